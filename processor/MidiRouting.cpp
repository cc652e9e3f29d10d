#include "ZentoM14Processor.h"

void ZentoM14Processor::connectMachineCallbacks()
{
    machine.board.soundChipMidiOut = [this](uint8_t byte, uint64_t cycle) {
        soundChipPortCallback(byte, cycle);
    };
    machine.board.serialOut = [this](uint8_t byte, uint64_t cycle) { serialOutCallback(byte, cycle); };
}

void ZentoM14Processor::soundChipPortCallback(uint8_t, uint64_t) {}

void ZentoM14Processor::serialOutCallback(uint8_t, uint64_t) {}

bool ZentoM14Processor::shouldForwardRealtime(const TimedMidiMessage&) const
{
    return true;
}

bool ZentoM14Processor::mapDrumNote(const uint8_t*, uint8_t*)
{
    return false;
}

void ZentoM14Processor::auditionNote(int, int, int, uint64_t) {}

void ZentoM14Processor::sortQueuedMidi(std::vector<QueuedMidiMessage>&) {}
