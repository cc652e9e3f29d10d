#include "ZentoM14Processor.h"

void ZentoM14Processor::syncToHostTransport(juce::MidiBuffer&, int) {}
