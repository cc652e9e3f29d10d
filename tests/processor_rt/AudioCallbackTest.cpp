#include "HostRig.h"

#include "HostTime.h"

#include <algorithm>
#include <cmath>

namespace
{
// The echoes come back on MIDI OUT.
class EchoTest : public EchoProcessorTest
{
protected:
    void SetUp() override
    {
        EchoProcessorTest::SetUp();
        processor->midiOutputMode = 1;
    }
};

// The cycles the processor's next block of numSamples will cover.
uint64_t nextBlockCycles(const ZentoM14Processor& p, int numSamples)
{
    double fraction = p.cycleFraction;
    return zentom14::blockCycles(zentom14::cyclesPerSample(p.hostSampleRate), numSamples, fraction);
}

std::vector<uint8_t> drainSerialInput(Board& board)
{
    std::vector<uint8_t> bytes;
    while (!board.serialIn.empty())
    {
        bytes.push_back(board.serialIn.front());
        board.serialIn.pop_front();
    }
    return bytes;
}
}

TEST_F(EchoTest, MachineTimeFollowsTheBlocks)
{
    Host host(*processor, 44100.0);
    // The first block starts from the machine's own counter.
    const uint64_t booted = processor->machine.cpu.cycles;
    host.block(441);
    EXPECT_EQ(processor->blockStartCycle, booted + 10000);
    EXPECT_GE(processor->machine.cpu.cycles, booted + 10000);
    EXPECT_EQ(processor->blockBootCount, processor->bootCount);

    // One second in blocks of 441 samples is one million cycles, to the cycle.
    const uint64_t start = processor->blockStartCycle;
    host.run(44100, 441);
    EXPECT_EQ(processor->blockStartCycle, start + 1000000);

    // Uneven blocks at 48 kHz keep the exact total too.
    Host host48(*processor, 48000.0);
    const uint64_t start48 = processor->blockStartCycle;
    host48.run(48000 * 3, 333);
    EXPECT_EQ(processor->blockStartCycle, start48 + 3000000);
}

TEST_F(EchoTest, ResetAndARunawayMachineResynchronise)
{
    Host host(*processor);
    host.block(512);

    // A reset restarts the machine's counter and raises the boot count.
    processor->resetMachine();
    const uint64_t afterReset = processor->machine.cpu.cycles;
    uint64_t n = nextBlockCycles(*processor, 512);
    host.block(512);
    EXPECT_EQ(processor->blockBootCount, processor->bootCount);
    EXPECT_EQ(processor->blockStartCycle, afterReset + n);

    struct Case
    {
        uint64_t ahead; // cycles the machine runs on its own between two blocks
        bool resyncs;
    };
    for (const Case c : { Case{ 90000, false }, Case{ 100500, true } })
    {
        const uint64_t expected = processor->blockStartCycle;
        processor->machine.run(c.ahead);
        const uint64_t cycles = processor->machine.cpu.cycles;
        n = nextBlockCycles(*processor, 512);
        host.block(512);
        EXPECT_EQ(processor->blockStartCycle - n, c.resyncs ? cycles : expected) << c.ahead;
    }
}

TEST_F(EchoTest, WithoutFirmwareEveryBlockIsSkipped)
{
    Host host(*processor);
    host.block(512);
    processor->machine.board.firmware.resize(65535);
    processor->lastOutput[0] = 0.5f;
    const uint64_t cycles = processor->machine.cpu.cycles;
    EXPECT_TRUE(host.block(512, { { 0, { 0x90, 60, 100 } } }).empty());
    EXPECT_EQ(processor->machine.cpu.cycles, cycles);
    EXPECT_EQ(processor->deferredHostMidi.size(), 1u);
    EXPECT_FLOAT_EQ(host.buffer.getSample(0, 0), 0.5f * 63.0f / 64.0f);
    EXPECT_TRUE(processor->blockSkipped);
}

TEST_F(EchoTest, HostMessagesEnterMidiInAtTheirSample)
{
    // Echoed on MIDI OUT once its three bytes have passed the 320-cycle serial line
    // twice: about 700 cycles, 34 samples at 48 kHz, after it entered.
    Host host(*processor);
    host.block(512);
    struct Case
    {
        int position;
        int echoedFrom, echoedTo; // where the echo may come back in this block
    };
    const Case cases[] = { { 0, 25, 60 }, { 200, 225, 260 }, { -300, 25, 60 } };
    for (const Case& c : cases)
    {
        const std::vector<HostEvent> out = host.block(512, { { c.position, { 0x90, 60, 100 } } });
        ASSERT_EQ(out.size(), 1u) << c.position;
        EXPECT_EQ(out[0].bytes, (std::vector<uint8_t>{ 0x90, 60, 100 }));
        EXPECT_GE(out[0].sample, c.echoedFrom) << c.position;
        EXPECT_LE(out[0].sample, c.echoedTo) << c.position;
        host.block(512);
    }

    // At the last sample, or far beyond the block: queued once the machine reached the
    // block's end, never run past it; the echo comes in the next block.
    for (int position : { 511, 1 << 30 })
    {
        const uint64_t end = processor->blockStartCycle + 10666;
        EXPECT_TRUE(host.block(512, { { position, { 0x90, 61, 100 } } }).empty()) << position;
        EXPECT_LT(processor->machine.cpu.cycles, end + 30) << position;
        const std::vector<HostEvent> next = host.block(512);
        ASSERT_EQ(next.size(), 1u) << position;
        EXPECT_LE(next[0].sample, 40) << position;
    }
}

TEST_F(EchoTest, HostSysExGoesInWholeOrNotAtAll)
{
    Host host(*processor);
    host.block(512);
    std::vector<uint8_t> sysEx(20, 0x22);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    processor->midiOutputMode = 0;
    processor->machine.board.soundChipUartMode = 0; // keep the echoes out of the way

    // Room for the SysEx: queued whole, behind what waits.
    Board& board = processor->machine.board;
    std::vector<uint8_t> filler(Board::serialQueueLimit - 100, 0x30);
    board.serialIn.clear();
    board.queueSerialInput(filler.data(), filler.size());
    host.block(1, { { 0, sysEx } });
    std::vector<uint8_t> queued = drainSerialInput(board);
    ASSERT_GE(queued.size(), sysEx.size());
    EXPECT_TRUE(std::equal(sysEx.begin(), sysEx.end(), queued.end() - long(sysEx.size())));

    // Ten bytes of room: the SysEx is left out; a note that fits still goes in.
    board.queueSerialInput(filler.data(), Board::serialQueueLimit - 10);
    host.block(1, { { 0, sysEx }, { 0, { 0x90, 62, 90 } } });
    queued = drainSerialInput(board);
    EXPECT_EQ(std::count(queued.begin(), queued.end(), uint8_t(0xF0)), 0);
    ASSERT_GE(queued.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(queued.end() - 3, queued.end()), (std::vector<uint8_t>{ 0x90, 62, 90 }));
}

TEST_F(EchoTest, BlocksThatCannotTakeTheMachineFadeAndHoldShortMessages)
{
    Host host(*processor);
    host.block(512);
    processor->lastOutput[0] = 0.5f;
    processor->lastOutput[1] = -0.25f;
    Board& board = processor->machine.board;
    std::vector<uint8_t> held;
    {
        const LockHolder busy(processor->machineLock);
        // The first skipped block fades from the last output to exactly 0 over 64 samples.
        std::vector<HostEvent> in;
        for (int i = 0; i < 300; ++i)
            in.push_back({ i, { uint8_t(0x90 + i % 16), uint8_t(i % 128), 100 } });
        in.push_back({ 300, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 } }); // SysEx: dropped
        EXPECT_TRUE(host.block(512, in).empty());
        const float* left = host.buffer.getReadPointer(0);
        const float* right = host.buffer.getReadPointer(1);
        EXPECT_FLOAT_EQ(left[0], 0.5f * (1.0f - 1.0f / 64.0f));
        EXPECT_FLOAT_EQ(right[31], -0.25f * (1.0f - 32.0f / 64.0f));
        EXPECT_EQ(left[63], 0.0f);
        EXPECT_EQ(right[63], 0.0f);
        for (int i = 64; i < 512; ++i)
            ASSERT_EQ(left[i], 0.0f) << i;
        EXPECT_TRUE(processor->blockSkipped);

        // The following skipped blocks are silent; the held list stops at 512.
        std::vector<HostEvent> more;
        for (int i = 0; i < 300; ++i)
            more.push_back({ i, { 0xC0, uint8_t(i % 128) } });
        more.push_back({ 400, { 0xF8 } });
        host.block(16, more);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(host.buffer.getSample(0, i), 0.0f);
        EXPECT_EQ(processor->deferredHostMidi.size(), 512u);
        EXPECT_EQ(processor->deferredHostMidi.capacity(), 512u);

        for (int i = 0; i < 300; ++i)
            held.insert(held.end(), { uint8_t(0x90 + i % 16), uint8_t(i % 128), 100 });
        for (int i = 0; i < 212; ++i)
            held.insert(held.end(), { 0xC0, uint8_t(i % 128) });
    }
    // The next block that runs feeds the held messages first, then its own.
    board.serialIn.clear();
    host.block(1, { { 0, { 0x80, 5, 0 } } });
    EXPECT_TRUE(processor->deferredHostMidi.empty());
    held.insert(held.end(), { 0x80, 5, 0 });
    const std::vector<uint8_t> queued = drainSerialInput(board);
    // A one-sample block runs the machine long enough to take one byte at most.
    ASSERT_LE(queued.size(), held.size());
    EXPECT_LE(held.size() - queued.size(), 1u);
    EXPECT_TRUE(std::equal(queued.begin(), queued.end(), held.end() - long(queued.size())));
}

TEST_F(EchoTest, AFadeIsNoLongerThanItsBlock)
{
    Host host(*processor);
    host.block(512);
    processor->lastOutput[0] = 1.0f;
    const LockHolder busy(processor->machineLock);
    host.block(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(host.buffer.getSample(0, i), 1.0f - float(i + 1) / 10.0f) << i;
    EXPECT_EQ(host.buffer.getSample(0, 9), 0.0f);
    EXPECT_EQ(processor->lastOutput[0], 0.0f);
}

TEST_F(EchoTest, AnEmptyBlockKeepsTheChipsMessages)
{
    Host host(*processor);
    host.block(512);
    processor->midiOutputMode = 1;
    processor->auditionRequest[4] = true;
    host.block(0);
    ASSERT_EQ(processor->soundChipMidi.size(), 1u);
    EXPECT_EQ(processor->soundChipMidi[0].message.bytes.data()[0], 0x94);
    host.block(512);
    EXPECT_TRUE(processor->soundChipMidi.empty());
}

namespace
{
// The Kick audition rendered with the given buses: what main and Kick put out.
struct Render
{
    std::vector<float> mainLeft, mainRight, kickLeft;

    float peak(const std::vector<float>& x) const
    {
        float p = 0.0f;
        for (float v : x)
            p = std::max(p, std::fabs(v));
        return p;
    }
};
}

class OutputBusTest : public ProcessorTest
{
protected:
    Render auditionKick(bool separate, bool kickBusOn, bool monoMain = false)
    {
        ZentoM14Processor p;
        auto layout = p.getBusesLayout();
        layout.outputBuses.getReference(0) =
            monoMain ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.outputBuses.getReference(1) =
            kickBusOn ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
        EXPECT_TRUE(p.setBusesLayout(layout));
        p.separateOuts = separate;
        Host host(p, 48000.0, p.getTotalNumOutputChannels());
        host.block(512);
        p.auditionRequest[0] = true;
        Render out;
        for (int b = 0; b < 20; ++b)
        {
            host.block(512);
            const float* left = host.buffer.getReadPointer(0);
            out.mainLeft.insert(out.mainLeft.end(), left, left + 512);
            if (!monoMain)
            {
                const float* right = host.buffer.getReadPointer(1);
                out.mainRight.insert(out.mainRight.end(), right, right + 512);
            }
            if (kickBusOn)
            {
                const float* kick =
                    host.buffer.getReadPointer(p.getChannelIndexInProcessBlockBuffer(false, 1, 0));
                out.kickLeft.insert(out.kickLeft.end(), kick, kick + 512);
            }
        }
        return out;
    }
};

TEST_F(OutputBusTest, PartsGoToTheirOwnBusOnlyWhileSeparateOutputsAreOn)
{
    const Render together = auditionKick(false, true);
    EXPECT_GT(together.peak(together.mainLeft), 0.01f);
    EXPECT_EQ(together.peak(together.kickLeft), 0.0f);

    const Render apart = auditionKick(true, true);
    EXPECT_GT(apart.peak(apart.kickLeft), 0.01f);
    EXPECT_LT(apart.peak(apart.mainLeft), 0.0001f);

    // Without its bus the part stays in the main mix.
    const Render noBus = auditionKick(true, false);
    EXPECT_GT(noBus.peak(noBus.mainLeft), 0.01f);
}

TEST_F(OutputBusTest, AMonoMainBusCarriesTheMeanOfLeftAndRight)
{
    const Render stereo = auditionKick(false, false);
    const Render mono = auditionKick(false, false, true);
    ASSERT_EQ(mono.mainLeft.size(), stereo.mainLeft.size());
    EXPECT_GT(stereo.peak(stereo.mainLeft), 0.01f);
    for (size_t i = 0; i < mono.mainLeft.size(); ++i)
        ASSERT_EQ(mono.mainLeft[i], 0.5f * (stereo.mainLeft[i] + stereo.mainRight[i])) << i;
}
