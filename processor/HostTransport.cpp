/*
 * Passes the host's play state, position and tempo to followHostTransport, which adds messages to
 * the block's MIDI buffer, but only once the firmware is ready to take a clock.
 */
#include "ZentoM14Processor.h"

#include "TransportClock.h"

void ZentoM14Processor::syncToHostTransport(juce::MidiBuffer& midi, int numSamples)
{
    bool playing = false;
    double ppq = 0.0;
    double bpm = 0.0;
    if (juce::AudioPlayHead* head = getPlayHead())
    {
        const auto position = head->getPosition();
        if (position.hasValue())
        {
            const auto hostPpq = position->getPpqPosition();
            const auto hostBpm = position->getBpm();
            ppq = hostPpq.hasValue() ? *hostPpq : 0.0;
            bpm = hostBpm.hasValue() ? *hostBpm : 0.0;
            playing = zentom14::hostCountsAsPlaying(true, position->getIsPlaying(), hostPpq.hasValue(), ppq,
                                                    hostBpm.hasValue(), bpm);
        }
    }

    // A reset or a boot starts the firmware afresh: it must show its main screen again
    // before it follows.
    const uint64_t cycles = machine.cpu.cycles;
    // A cycle count lower than last time reveals a reset. The boot count also catches a boot after
    // which the count has already passed the old value.
    if (cycles < lastSyncCycle || bootCount != transportBootCount)
    {
        transportReady = false;
        transportPlaying = false;
    }
    // Read and cleared before the early return below, so a block skipped while the firmware was
    // starting isn't reported later.
    const bool skipped = blockSkipped;
    blockSkipped = false;
    transportBootCount = bootCount;
    lastSyncCycle = cycles;

    // Readiness latches: the firmware is asked until it first says yes, then not again until a
    // restart.
    if (!transportReady)
    {
        if (!zentom14::firmwareTakesClock(machine.bootAutomationState, cycles, machine.board.lcdDdram))
        {
            transportPlaying = false;
            return;
        }
        transportReady = true;
    }

    const zentom14::TransportCursor cursor{ transportPlaying, startPending, startClock, nextClock,
                                            expectedPpq };
    zentom14::followHostTransport(
        cursor, playing, ppq, bpm, hostSampleRate, numSamples, skipped,
        [&midi](int sample, const uint8_t* bytes, int size) { midi.addEvent(bytes, size, sample); });
}
