#include "HostRig.h"

#include "AllocationCounter.h"

// The audio thread's steady state: the densest factory pattern playing from the host's
// transport, host notes going in and MIDI coming out on both streams.
TEST_F(ProcessorTest, TheAudioCallbackDoesNotAllocate)
{
    ZentoM14Processor processor;
    Host host(processor, 48000.0, 2, 256);
    processor.hostSync = true;
    processor.fxOn = true;
    processor.midiOutputMode = 2;
    processor.passClock = true;
    {
        const juce::ScopedLock lock(processor.machineLock);
        processor.machine.pressKey(49); // pad 7: the Techno pattern
        processor.machine.releaseKey(49);
    }
    for (int b = 0; b < 400; ++b) // until the firmware takes clock
        host.block(256);
    ASSERT_TRUE(processor.transportReady);
    host.head.playing = true;
    host.head.ppq = 0.0;

    auto blockWithNotes = [&](int b) {
        std::vector<HostEvent> in;
        if (b % 4 == 0)
            in.push_back({ 17, { 0x94, uint8_t(40 + b % 12), 100 } });
        if (b % 4 == 2)
            in.push_back({ 200, { 0x84, uint8_t(40 + (b - 2) % 12), 0 } });
        return in;
    };
    // Warm up: every queue and buffer reaches the size it keeps.
    size_t sent = 0;
    for (int b = 0; b < 300; ++b)
        sent += host.block(256, blockWithNotes(b)).size();
    ASSERT_GT(sent, 0u);

    // The events of the measured stretch are built beforehand, so that only the
    // processor's own allocations count.
    std::vector<std::vector<HostEvent>> script;
    for (int b = 300; b < 1300; ++b)
        script.push_back(blockWithNotes(b));
    juce::MidiBuffer& midi = host.midi;
    const size_t before = allocation::count();
    int produced = 0;
    for (const std::vector<HostEvent>& in : script)
    {
        midi.clear();
        for (const HostEvent& e : in)
            midi.addEvent(e.bytes.data(), int(e.bytes.size()), e.sample);
        processor.processBlock(host.buffer, midi);
        produced += midi.getNumEvents();
        *host.head.ppq += 256 * 120.0 / (60.0 * 48000.0);
    }
    const size_t allocations = allocation::count() - before;
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(produced, 500);
    EXPECT_TRUE(processor.transportPlaying);
}
