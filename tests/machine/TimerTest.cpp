/*
 * Checks the counters that advance with the machine's cycles: timers 0 and 1 in their modes, the
 * free-running timer 2 with its compare flag, and the serial transmit flag raised at a set cycle.
 * The tests write registers, run a number of cycles and read the registers back. A NOP takes one
 * cycle, so on an image of NOPs run(n) advances by exactly n. No test enables interrupts, so a
 * raised flag stays to be read.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint8_t tr0 = 0x10, tf0 = 0x20, tr1 = 0x40, tf1 = 0x80;

struct TimerCase
{
    const char* what;
    int timer;
    uint8_t tmod;
    uint8_t high, low;
    uint64_t cycles;
    uint8_t expectedHigh, expectedLow;
    bool overflow;
};

TEST(Timers, CountMachineCyclesInTheirMode)
{
    // In mode 2 the low byte counts alone and restarts from the high byte, keeping what ran over:
    // 0xF0 + 20 = 0x104, so 4 past the top gives 0x38 + 4 = 0x3C. The other modes count high and
    // low as one 16-bit number: 0xFFFF + 3 gives 0x0002.
    const TimerCase cases[] = {
        { "mode 2 below the top", 0, 0x02, 0x38, 0xF0, 15, 0x38, 0xFF, false },
        { "mode 2 reloads on overflow", 0, 0x02, 0x38, 0xF0, 16, 0x38, 0x38, true },
        { "mode 2 keeps the excess", 0, 0x02, 0x38, 0xF0, 20, 0x38, 0x3C, true },
        { "mode 2 full lap", 0, 0x02, 0x00, 0x00, 256, 0x00, 0x00, true },
        { "mode 1 below the top", 0, 0x01, 0xFF, 0xF0, 15, 0xFF, 0xFF, false },
        { "mode 1 overflows past 0xFFFF", 0, 0x01, 0xFF, 0xF0, 16, 0x00, 0x00, true },
        { "mode 1 carries into the high byte", 0, 0x01, 0x12, 0xFF, 1, 0x13, 0x00, false },
        { "mode 0 counts 16 bits", 0, 0x00, 0xFF, 0xFF, 1, 0x00, 0x00, true },
        { "mode 3 counts 16 bits", 0, 0x03, 0x12, 0xFF, 1, 0x13, 0x00, false },
        { "timer 1 mode 2", 1, 0x20, 0x80, 0xFF, 1, 0x80, 0x80, true },
        { "timer 1 mode 1", 1, 0x10, 0xFF, 0xFF, 3, 0x00, 0x02, true },
        { "timer 1 ignores timer 0's mode bits", 1, 0x02, 0x00, 0xFF, 1, 0x01, 0x00, false },
        { "GATE and C/T are not modelled", 0, 0x0E, 0x10, 0xFF, 1, 0x10, 0x10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MachineRig rig(nopImage({}));
        const uint8_t th = c.timer == 0 ? CpuCore::TH0 : CpuCore::TH1;
        const uint8_t tl = c.timer == 0 ? CpuCore::TL0 : CpuCore::TL1;
        const uint8_t tf = c.timer == 0 ? tf0 : tf1;
        rig.sfr(CpuCore::TMOD) = c.tmod;
        rig.sfr(th) = c.high;
        rig.sfr(tl) = c.low;
        rig.sfr(CpuCore::TCON) = c.timer == 0 ? tr0 : tr1;

        rig.machine.run(c.cycles);

        EXPECT_EQ(rig.machine.cpu.cycles, c.cycles);
        EXPECT_EQ(rig.sfr(th), c.expectedHigh);
        EXPECT_EQ(rig.sfr(tl), c.expectedLow);
        EXPECT_EQ((rig.sfr(CpuCore::TCON) & tf) != 0, c.overflow);
    }
}

TEST(Timers, Mode2ReloadAfterATwoCycleInstruction)
{
    MachineRig rig(nopImage({ { 0, { 0x75, 0xF0, 0x00 } } })); // MOV B,#0: two cycles
    rig.sfr(CpuCore::TMOD) = 0x02;
    rig.sfr(CpuCore::TH0) = 0x38;
    rig.sfr(CpuCore::TL0) = 0xFE;
    rig.sfr(CpuCore::TCON) = tr0;

    // The counter moves by the whole instruction: 0xFE + 2 = 0x100 is an overflow with nothing
    // left over, so TL0 is exactly the reload value.
    rig.machine.run(2);

    EXPECT_EQ(rig.machine.cpu.cycles, 2u);
    EXPECT_TRUE(rig.sfr(CpuCore::TCON) & tf0);
    EXPECT_EQ(rig.sfr(CpuCore::TL0), 0x38);
}

TEST(Timers, StoppedTimersDoNotCount)
{
    MachineRig rig(nopImage({}));
    rig.sfr(CpuCore::TMOD) = 0x11;
    // Both timers stand one count away from overflow, so even a single stray cycle would change
    // TL0 or TL1 and raise a flag.
    rig.sfr(CpuCore::TL0) = 0xFF;
    rig.sfr(CpuCore::TH0) = 0xFF;
    rig.sfr(CpuCore::TL1) = 0xFF;
    rig.sfr(CpuCore::TH1) = 0xFF;
    rig.machine.run(100);
    EXPECT_EQ(rig.sfr(CpuCore::TL0), 0xFF);
    EXPECT_EQ(rig.sfr(CpuCore::TL1), 0xFF);
    EXPECT_EQ(rig.sfr(CpuCore::TCON), 0);
}

TEST(Timer2, CompareMatchesTheHighByteOncePerStep)
{
    MachineRig rig(nopImage({}));
    rig.sfr(CpuCore::TMH2) = 0x11;
    rig.sfr(CpuCore::TML2) = 0xFE;
    rig.sfr(CpuCore::CMH1) = 0x12;

    // 0x11FE becomes 0x11FF; the next cycle steps the high byte to 0x12, which equals CMH1, and
    // raises 0x20.
    rig.machine.run(1);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0);

    rig.machine.run(1);
    EXPECT_EQ(rig.sfr(CpuCore::TMH2), 0x12);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0x20);

    rig.sfr(CpuCore::TM2IR) = 0;
    // Counts from 0x1200 up to 0x12FF; the flag, cleared by hand, must not come back while the
    // high byte just stays equal.
    rig.machine.run(255);
    EXPECT_EQ(rig.sfr(CpuCore::TMH2), 0x12);
    EXPECT_EQ(rig.sfr(CpuCore::TML2), 0xFF);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0);

    rig.machine.run(1);
    EXPECT_EQ(rig.sfr(CpuCore::TMH2), 0x13);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0);
}

TEST(Timer2, NoMatchWithoutAStepOfTheHighByte)
{
    MachineRig rig(nopImage({}));
    rig.sfr(CpuCore::TMH2) = 0x12;
    rig.sfr(CpuCore::TML2) = 0x00;
    rig.sfr(CpuCore::CMH1) = 0x12;
    // Runs from 0x1200 to 0x12C8: equal to CMH1 all the way, but never arriving there by a step.
    rig.machine.run(200);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0);
}

TEST(Timer2, WrapsAt16Bits)
{
    MachineRig rig(nopImage({}));
    rig.sfr(CpuCore::TMH2) = 0xFF;
    rig.sfr(CpuCore::TML2) = 0xFF;
    rig.sfr(CpuCore::CMH1) = 0x00;
    rig.sfr(CpuCore::TM2IR) = 0x01; // other flags are kept
    // 0xFFFF + 2 wraps to 0x0001, and the step of the high byte from 0xFF to 0x00 matches CMH1.
    rig.machine.run(2);
    EXPECT_EQ(rig.sfr(CpuCore::TMH2), 0x00);
    EXPECT_EQ(rig.sfr(CpuCore::TML2), 0x01);
    EXPECT_EQ(rig.sfr(CpuCore::TM2IR), 0x21);
}

TEST(SerialTransmit, TiFollowsTheCoresTransmitCycle)
{
    MachineRig rig(nopImage({}));
    rig.machine.cpu.txDoneCycle = 100;
    rig.machine.run(99);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & 0x02, 0);
    rig.machine.run(1);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & 0x02, 0x02);
    EXPECT_EQ(rig.machine.cpu.txDoneCycle, 0u);
}

TEST(SerialTransmit, ByteWrittenToSbufLeavesWithTheInstructionsEndCycle)
{
    MachineRig rig(nopImage({ { 0, { 0x75, 0x99, 0x55 } } })); // MOV SBUF,#55h
    std::vector<PortByte> sent;
    rig.machine.board.serialOut = [&](uint8_t b, uint64_t cycle) { sent.push_back({ b, cycle }); };

    // The MOV ends at cycle 2 and the flag follows 320 cycles later, at 322; 321 stops one cycle
    // short.
    rig.machine.run(321);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].byte, 0x55);
    EXPECT_EQ(sent[0].cycle, 2u);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & 0x02, 0);

    rig.machine.run(1);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & 0x02, 0x02);
}
}
