#include "HostRig.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
// The processor's transport follower driven block by block through its play head, its
// messages read straight from the block's MIDI before the machine takes them.
class TransportTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZentoM14Processor>();
        processor->stopTimer();
        processor->setPlayHead(&head);
        processor->prepareToPlay(48000.0, 512);
        // The firmware takes clock once it has run two million cycles with its main
        // screen up.
        const juce::ScopedLock lock(processor->machineLock);
        const uint64_t cycles = processor->machine.cpu.cycles;
        if (cycles <= 2000000)
            processor->machine.run(2000000 - cycles + 20000);
        processor->soundChipMidi.clear();
        processor->hostMidiOut.clear();
    }

    void TearDown() override
    {
        processor->setPlayHead(nullptr);
        ProcessorTest::TearDown();
    }

    // One block: "sample:status" of every message the follower adds, the SPP with its
    // data bytes. The host then moves on by the block's length while it plays.
    std::string block(int numSamples = 512)
    {
        juce::MidiBuffer midi;
        processor->syncToHostTransport(midi, numSamples);
        std::string text;
        for (const juce::MidiMessageMetadata m : midi)
        {
            char item[32];
            std::snprintf(item, sizeof item, "%d:%02X", m.samplePosition, m.data[0]);
            text += item;
            for (int k = 1; k < m.numBytes; ++k)
            {
                std::snprintf(item, sizeof item, ",%02X", m.data[k]);
                text += item;
            }
            text += " ";
        }
        if (head.playing && head.ppq && head.bpm)
            *head.ppq += numSamples * *head.bpm / (60.0 * 48000.0);
        return text;
    }

    void play(double ppq, double bpm = 120.0)
    {
        head.playing = true;
        head.ppq = ppq;
        head.bpm = bpm;
    }

    std::unique_ptr<ZentoM14Processor> processor;
    ScriptedPlayHead head;
};
}

TEST_F(TransportTest, StartsFromTheHostsPosition)
{
    struct Case
    {
        double ppq;
        std::vector<const char*> blocks;
    };
    const Case cases[] = {
        // From the song's start: Start and a clock at sample 0, the next clock 1,000
        // samples later.
        { 0.0, { "0:FA 0:F8 ", "488:F8 ", "", "464:F8 " } },
        // From PPQ 4.1: nothing before sixteenth 17 (PPQ 4.25, 3,600 samples on), then SPP
        // 17, Continue and a clock there.
        { 4.1, { "", "", "", "", "", "", "", "16:F2,11,00 16:FB 16:F8 ", "504:F8 " } },
        // A pre-roll from PPQ -0.01: Start where the host reaches 0, 240 samples on.
        { -0.01, { "240:FA 240:F8 " } },
        // A hair past 0 counts as the start.
        { 0.0000005, { "0:FA 0:F8 " } },
    };
    for (const Case& c : cases)
    {
        play(c.ppq);
        for (size_t b = 0; b < c.blocks.size(); ++b)
            EXPECT_EQ(block(), c.blocks[b]) << "from " << c.ppq << " block " << b;
        head.playing = false;
        EXPECT_EQ(block(), "0:FC ");
    }
}

TEST_F(TransportTest, LoopStopAndUnusableReadings)
{
    play(7.9);
    for (int b = 0; b < 5; ++b)
        block();
    // The host loops back to the start: Stop, Start and a clock, all at sample 0.
    head.ppq = 0.0;
    EXPECT_EQ(block(), "0:FC 0:FA 0:F8 ");

    // It stops: one Stop, then nothing.
    head.playing = false;
    EXPECT_EQ(block(), "0:FC ");
    EXPECT_EQ(block(), "");

    // Readings it cannot follow count as stopped.
    struct Case
    {
        bool hasPosition;
        std::optional<double> ppq, bpm;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case unusable[] = { { false, 1.0, 120.0 },
                              { true, std::nullopt, 120.0 },
                              { true, 1.0, std::nullopt },
                              { true, nan, 120.0 },
                              { true, 1.0, std::numeric_limits<double>::infinity() } };
    for (const Case& c : unusable)
    {
        play(0.0);
        block();
        head.hasPosition = c.hasPosition;
        head.ppq = c.ppq;
        head.bpm = c.bpm;
        EXPECT_EQ(block(), "0:FC ");
        head.hasPosition = true;
    }

    // Without a play head at all the host is not playing either.
    play(0.0);
    block();
    processor->setPlayHead(nullptr);
    EXPECT_EQ(block(), "0:FC ");
}

TEST_F(TransportTest, WaitsUntilTheFirmwareTakesClock)
{
    play(0.0);
    // A reset forgets the transport; nothing is sent before two million cycles...
    processor->resetMachine();
    processor->machine.cpu.cycles = 2000000;
    EXPECT_EQ(block(), "");
    EXPECT_FALSE(processor->transportReady);
    // ...nor while the boot automation runs...
    processor->machine.cpu.cycles = 3000000;
    processor->machine.bootAutomationState = 1;
    EXPECT_EQ(block(), "");
    // ...nor before "Tempo" shows on line 2 or fifteen million cycles have passed.
    processor->machine.bootAutomationState = 0;
    std::memset(processor->machine.board.lcdDdram, ' ', 80);
    EXPECT_EQ(block(), "");
    std::memcpy(processor->machine.board.lcdDdram + 64 + 3, "Tempo", 5);
    head.ppq = 0.0;
    EXPECT_EQ(block(), "0:FA 0:F8 ");
    EXPECT_TRUE(processor->transportReady);

    // A boot starts the wait again, without a Stop.
    processor->bootCount += 1;
    std::memset(processor->machine.board.lcdDdram, ' ', 80);
    EXPECT_EQ(block(), "");
    EXPECT_FALSE(processor->transportPlaying);
    EXPECT_FALSE(processor->transportReady);
}

TEST_F(TransportTest, ASkippedBlockIsCaughtUp)
{
    play(0.0);
    for (int b = 0; b < 4; ++b)
        block(); // clocks at samples 0, 1,000 and 2,000
    // One block missed: the next one continues from where the last synced block ended.
    *head.ppq += 512 * 120.0 / (60.0 * 48000.0);
    processor->blockSkipped = true;
    EXPECT_EQ(block(), "511:F8 ");
    EXPECT_FALSE(processor->blockSkipped);
}

TEST_F(TransportTest, HostSyncHoldsTheFirmwaresSyncByte)
{
    Host host(*processor);
    std::vector<uint8_t>& ram = processor->machine.board.ramA;
    processor->hostSync = true;
    host.head.playing = true;
    host.head.ppq = 0.0;
    // Long enough for the firmware to take clock after its boot.
    for (int b = 0; b < 200; ++b)
    {
        ram[6531] = 0;
        host.block(512);
        ASSERT_EQ(ram[6531], 1) << b;
    }
    EXPECT_TRUE(processor->transportPlaying);

    // Off: the byte goes back to 0 once, the follower stops without a Stop.
    processor->hostSync = false;
    host.block(512);
    EXPECT_EQ(ram[6531], 0);
    EXPECT_FALSE(processor->transportPlaying);
    ram[6531] = 7;
    host.block(512);
    EXPECT_EQ(ram[6531], 7);
}
