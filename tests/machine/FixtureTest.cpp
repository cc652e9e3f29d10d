/*
 * Runs small programs on the whole machine and checks timers, serial port, knob converter and key
 * matrix by what the programs report. The timer programs send a marker byte on each interrupt, and
 * the tests measure the distances between the cycles at which the markers arrived. The serial
 * program returns what it receives, both to MIDI out and to the sound chip. The panel program
 * writes its readings to RAM A over and over, so PanelReader has to let it finish fresh passes
 * before it looks at them.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

namespace
{
std::vector<uint64_t> intervals(const std::vector<uint64_t>& cycles)
{
    std::vector<uint64_t> gaps;
    // Starts at the second entry, so a list of one or none gives no gaps. Callers therefore check
    // the number of ticks as well, or an empty list would pass.
    for (size_t i = 1; i < cycles.size(); ++i)
        gaps.push_back(cycles[i] - cycles[i - 1]);
    return gaps;
}

// Each interrupt's two entry cycles are not counted by the timers, so a period of
// N counts takes N + 2 machine cycles.
TEST(FixtureTimers, Timer0Mode2InterruptsEvery200CountsPlusEntry)
{
    MachineRig rig(readImage(ZM14_FIXTURE_TIMER_TICKS));
    rig.machine.run(100000);

    const auto ticks = rig.cyclesOf(0x10);
    // 100,000 / 202 is about 495, which leaves ample room for the program's start.
    ASSERT_GT(ticks.size(), 400u);
    for (uint64_t gap : intervals(ticks))
        ASSERT_NEAR(double(gap), 202.0, 1.0);
    // One cycle of play in each gap must not add up: a period of 203 would pass every single check
    // above but miss this total by hundreds of cycles.
    EXPECT_NEAR(double(ticks.back() - ticks.front()), 202.0 * double(ticks.size() - 1), 2.0);
    EXPECT_TRUE(rig.cyclesOf(0x11).empty());
}

TEST(FixtureTimers, Timer1Mode1InterruptsEvery65536CountsPlusEntry)
{
    MachineRig rig(readImage(ZM14_FIXTURE_TIMER_TICKS));
    // Selects the program's other timer. The byte is set before the reset so that the program
    // finds it when it starts again.
    rig.machine.board.ramB[0] = 1;
    rig.machine.reset();
    rig.machine.run(400000);

    const auto ticks = rig.cyclesOf(0x11);
    // 400,000 / 65,538 is a little over 6.
    ASSERT_EQ(ticks.size(), 6u);
    for (uint64_t gap : intervals(ticks))
        EXPECT_NEAR(double(gap), 65538.0, 1.0);
    EXPECT_TRUE(rig.cyclesOf(0x10).empty());
}

TEST(FixtureTimers, CompareInterruptOncePerTimer2Lap)
{
    MachineRig rig(readImage(ZM14_FIXTURE_COMPARE_TICKS));
    rig.machine.run(400000);

    ASSERT_EQ(rig.portBytes.size(), 6u);
    for (const auto& p : rig.portBytes)
        EXPECT_EQ(p.byte, 0x80);
    for (uint64_t gap : intervals(rig.cyclesOf(0x80)))
        EXPECT_NEAR(double(gap), 65538.0, 1.0);
}

TEST(FixtureSerial, EchoesMidiInToMidiOutAndTheSoundChip)
{
    MachineRig rig(readImage(ZM14_FIXTURE_SERIAL_ECHO));
    std::vector<PortByte> midiOut;
    rig.machine.board.serialOut = [&](uint8_t b, uint64_t cycle) { midiOut.push_back({ b, cycle }); };

    const std::vector<uint8_t> in{ 0x90, 0x3C, 0x64, 0xF8, 0x80, 0x3C, 0x00 };
    rig.machine.board.queueSerialInput(in.data(), in.size());
    rig.machine.run(10000);

    EXPECT_EQ(rig.machine.board.soundChipUartMode, 1);
    ASSERT_EQ(midiOut.size(), in.size());
    ASSERT_EQ(rig.portBytes.size(), in.size());
    std::vector<uint64_t> outCycles;
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_EQ(midiOut[i].byte, in[i]) << i;
        EXPECT_EQ(rig.portBytes[i].byte, in[i]) << i;
        outCycles.push_back(midiOut[i].cycle);
    }
    // One byte per 320 cycles; each echo lags its reception by the interrupt latency,
    // which varies by a cycle or two with the instruction that was running.
    for (uint64_t gap : intervals(outCycles))
        EXPECT_NEAR(double(gap), 321.0, 2.0);
    EXPECT_GE(outCycles.back() - outCycles.front(), 320u * (in.size() - 1));
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & 0x03, 0); // the handler cleared RI and TI
}

TEST(FixtureSerial, AfterResetTheSoundChipPortStartsInCommandMode)
{
    MachineRig rig(readImage(ZM14_FIXTURE_SERIAL_ECHO));
    rig.machine.run(1000);
    // Without this check, the 0 after the reset could simply mean that the mode had never changed.
    ASSERT_EQ(rig.machine.board.soundChipUartMode, 1);
    rig.machine.reset();
    EXPECT_EQ(rig.machine.board.soundChipUartMode, 0);
    rig.machine.run(1000);
    EXPECT_EQ(rig.machine.board.soundChipUartMode, 1);
}

struct PanelReader : ::testing::Test
{
    MachineRig rig{ readImage(ZM14_FIXTURE_PANEL_READER) };

    // Two more passes of the reader, so that one whole pass saw the current state.
    void readTwice()
    {
        // The first pass to end may have begun before the test changed a pot or a key; the second
        // ran wholly after the change. The program changes the byte at 0xFF with each pass, and as
        // only a difference counts, wrapping to 0 does no harm.
        for (int pass = 0; pass < 2; ++pass)
        {
            const uint8_t start = rig.machine.board.ramA[0xFF];
            while (rig.machine.board.ramA[0xFF] == start)
                rig.machine.run(1000);
        }
    }

    uint16_t reading(int channel, int input) const
    {
        const size_t cell = 0x200 + 2 * size_t(8 * channel + input);
        // The first byte holds the upper eight of ten bits, the second the lower two in its top
        // bits: 0x80 and 0x00 give 0x80 << 2 = 512. Each input takes two bytes, so channel 1
        // starts at 0x210.
        return uint16_t(rig.machine.board.ramA[cell] << 2 | rig.machine.board.ramA[cell + 1] >> 6);
    }
};

TEST_F(PanelReader, InitialReadingsComeFromTheKnobTable)
{
    readTwice();
    EXPECT_EQ(reading(0, 0), 4); // Master Volume
    EXPECT_EQ(reading(0, 1), 1020); // Overblast
    EXPECT_EQ(reading(0, 2), 4); // a Level
    EXPECT_EQ(reading(0, 3), 512);
}

TEST_F(PanelReader, SeesThePotsThroughTheConverterMap)
{
    for (int pot = 0; pot < Board::potCount; ++pot)
        rig.machine.board.pots[pot] = uint16_t(100 + 27 * pot);
    readTwice();

    for (int channel = 0; channel < 8; ++channel)
        for (int input = 0; input < 8; ++input)
        {
            const bool mapped = channel < 7 && input < 5;
            const int expected = mapped ? 100 + 27 * (5 * channel + input) : 512;
            EXPECT_EQ(reading(channel, input), expected) << channel << "/" << input;
            // The low five bits of the second byte carry the channel number, so this also proves
            // that the cell was filled from the channel it belongs to.
            EXPECT_EQ(rig.machine.board.ramA[0x201 + 2 * (8 * channel + input)] & 0x1F, 0x18 | channel);
        }
}

TEST_F(PanelReader, SeesHeldKeysAndTheFootswitch)
{
    Machine& m = rig.machine;
    for (int key : { 0, 8, 24, 35, 63 })
        m.pressKey(key);
    // Number 64 lies past the 64 matrix keys and is the footswitch. It has its own byte after
    // theirs, where bit 7 is low while it is pressed: 0x7F against 0xFF.
    m.pressKey(64);
    readTwice();

    for (int key = 0; key < 64; ++key)
    {
        const bool down = key == 0 || key == 8 || key == 24 || key == 35 || key == 63;
        EXPECT_EQ(m.board.ramA[0x100 + key], down ? 1 : 0) << key;
    }
    EXPECT_EQ(m.board.ramA[0x140], 0x7F);

    for (int key : { 0, 8, 24, 35, 63, 64 })
        m.releaseKey(key);
    m.run(60000);
    readTwice();
    for (int key = 0; key < 64; ++key)
        EXPECT_EQ(m.board.ramA[0x100 + key], 0) << key;
    EXPECT_EQ(m.board.ramA[0x140], 0xFF);
}
}
