#include "ZentoM14Processor.h"

void ZentoM14Processor::getStateInformation(juce::MemoryBlock&) {}

void ZentoM14Processor::setStateInformation(const void*, int) {}
