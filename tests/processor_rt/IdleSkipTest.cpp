#include "HostRig.h"

#include <cstring>

namespace
{
// What a processor put out and where its machine stands.
struct Trace
{
    std::vector<float> audio;
    std::vector<HostEvent> midi;
};

bool sameMachine(const Machine& a, const Machine& b)
{
    return a.cpu.cycles == b.cpu.cycles && a.cpu.pc == b.cpu.pc &&
        std::memcmp(a.cpu.internalRam, b.cpu.internalRam, sizeof a.cpu.internalRam) == 0 &&
        std::memcmp(a.cpu.sfr, b.cpu.sfr, sizeof a.cpu.sfr) == 0 && a.board.ramA == b.board.ramA &&
        a.board.ramB == b.board.ramB && std::memcmp(a.board.lcdDdram, b.board.lcdDdram, 80) == 0;
}
}

// The machine runs the firmware's wait for its tick in one step; the result must be
// that of running it instruction by instruction: the same boot, the same audio and MIDI
// to the sample, the same machine state.
TEST_F(ProcessorTest, SkippedIdlePollsChangeNothing)
{
    ZentoM14Processor stepped;
    ZentoM14Processor skipping;
    stepped.machine.skipIdlePolls = false;
    Host steppedHost(stepped, 48000.0, 2, 256);
    Host skippingHost(skipping, 48000.0, 2, 256);

    Trace traces[2];
    int index = 0;
    for (auto [p, host] : { std::pair{ &stepped, &steppedHost }, std::pair{ &skipping, &skippingHost } })
    {
        Trace& trace = traces[index++];
        p->resetMachine(); // boots again, with the machine's own setting
        p->hostSync = true;
        p->fxOn = true;
        p->midiOutputMode = 2;
        p->passClock = true;
        {
            const juce::ScopedLock lock(p->machineLock);
            p->machine.pressKey(49); // the Techno pattern, the busiest
            p->machine.releaseKey(49);
        }
        for (int b = 0; b < 600; ++b)
        {
            if (b == 400)
            {
                host->head.playing = true;
                host->head.ppq = 0.0;
            }
            if (b == 450)
                p->auditionRequest[2] = true;
            std::vector<HostEvent> in;
            if (b % 7 == 3)
                in.push_back({ b % 256, { 0x94, uint8_t(36 + b % 24), 100 } });
            if (b % 7 == 5)
                in.push_back({ 255 - b % 256, { 0x84, uint8_t(36 + (b - 2) % 24), 0 } });
            for (HostEvent& e : host->block(256, in))
                trace.midi.push_back(std::move(e));
            for (int c = 0; c < 2; ++c)
                trace.audio.insert(trace.audio.end(), host->buffer.getReadPointer(c),
                                   host->buffer.getReadPointer(c) + 256);
        }
    }
    EXPECT_TRUE(sameMachine(stepped.machine, skipping.machine));
    ASSERT_EQ(traces[0].audio.size(), traces[1].audio.size());
    EXPECT_TRUE(traces[0].audio == traces[1].audio);
    ASSERT_EQ(traces[0].midi.size(), traces[1].midi.size());
    EXPECT_GT(traces[0].midi.size(), 200u);
    for (size_t i = 0; i < traces[0].midi.size(); ++i)
    {
        EXPECT_EQ(traces[0].midi[i].sample, traces[1].midi[i].sample) << i;
        EXPECT_EQ(traces[0].midi[i].bytes, traces[1].midi[i].bytes) << i;
    }
    float peak = 0.0f;
    for (float v : traces[1].audio)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}
