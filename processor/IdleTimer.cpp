#include "ZentoM14Processor.h"

void ZentoM14Processor::prepareToPlay(double sampleRate, int)
{
    hostSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    cycleFraction = 0.0;
}

void ZentoM14Processor::hiResTimerCallback() {}
