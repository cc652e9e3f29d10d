#include "ZentoM14Processor.h"

void ZentoM14Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
    lastProcessBlockMs = juce::Time::getMillisecondCounterHiRes();
}

void ZentoM14Processor::runMachineUntil(uint64_t cycle)
{
    if (machine.cpu.cycles < cycle)
        machine.run(cycle - machine.cpu.cycles);
}

void ZentoM14Processor::renderUpTo(int) {}
