/*
 * Checks how the emulated 8051-style core chooses and enters interrupts. The priority and enable
 * tests describe a situation as data, which acceptedSource loads into a fresh rig before running
 * one step and reading the accepted source back from pc. The later tests drive a rig directly to
 * see what an entry leaves behind: cleared flags, the pushed return address, the recorded priority
 * and the cycle count.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

namespace
{
// Request flags by source, in polling order.
enum Source
{
    ext0,
    timer0,
    ext1,
    timer1,
    serial,
    compare,
    // Doubles as the number of real sources, so it must stay last for the loop in acceptedSource.
    none
};

// Indexed by Source, so the two lists must keep the same order; none has no vector and is out of
// range here.
constexpr uint16_t vectorOf[] = { 0x0003, 0x000B, 0x0013, 0x001B, 0x0023, 0x0063 };

struct InterruptState
{
    std::vector<Source> requested;
    // Bit 0 raises ext0 and so on up to bit 4 for serial, so 0x0C makes ext1 and timer1 high.
    uint8_t ip;
    std::vector<int32_t> inService; // priorities, outermost first
};

// ORs the flag in, since four sources share TCON and a plain assignment would drop an earlier
// request.
void request(MachineRig& rig, Source s)
{
    switch (s)
    {
        case ext0: rig.sfr(CpuCore::TCON) |= 0x02; break;
        case timer0: rig.sfr(CpuCore::TCON) |= 0x20; break;
        case ext1: rig.sfr(CpuCore::TCON) |= 0x08; break;
        case timer1: rig.sfr(CpuCore::TCON) |= 0x80; break;
        case serial: rig.sfr(CpuCore::SCON) |= 0x01; break;
        case compare: rig.sfr(CpuCore::TM2IR) |= 0x20; break;
        case none: break;
    }
}

// Sets up the requests and the in-service stack with pc at 0x0200, runs one
// instruction cycle and reports which source was entered.
Source acceptedSource(const InterruptState& state, uint8_t ie = 0x9F, uint8_t ien1 = 0x20)
{
    MachineRig rig(nopImage({}));
    for (Source s : state.requested)
        request(rig, s);
    rig.sfr(CpuCore::IE) = ie;
    rig.sfr(CpuCore::IEN1) = ien1;
    rig.sfr(CpuCore::IP) = state.ip;
    rig.machine.cpu.interruptDepth = int32_t(state.inService.size());
    for (size_t i = 0; i < state.inService.size(); ++i)
        rig.machine.cpu.interruptLevels[i] = state.inService[i];
    rig.machine.cpu.pc = 0x0200;

    rig.machine.run(1);

    // Entry and the first NOP of the handler run in the same step, so timer 0 shows as 0x000B + 1
    // = 0x000C.
    for (int s = 0; s < none; ++s)
        if (rig.machine.cpu.pc == vectorOf[s] + 1)
            return Source(s);
    // Without an entry only the NOP at 0x0200 ran; any other pc fails here instead of passing as
    // none.
    EXPECT_EQ(rig.machine.cpu.pc, 0x0201);
    return none;
}

struct PriorityCase
{
    const char* what;
    InterruptState state;
    Source expected;
};

TEST(Interrupts, PriorityMatrix)
{
    // Some cases set two rules against each other. With IP at 0x20 compare would beat serial if
    // that bit raised it, yet serial wins. With levels 0 then 1 in service, ext0 at level 1 would
    // get in if the outermost level counted.
    const PriorityCase cases[] = {
        { "polling order among low sources", { { serial, timer0, compare }, 0x00, {} }, timer0 },
        { "external 0 first of all", { { timer1, ext0, ext1 }, 0x00, {} }, ext0 },
        { "external 1 before timer 1", { { timer1, ext1 }, 0x00, {} }, ext1 },
        { "high priority before polling order", { { timer0, serial }, 0x10, {} }, serial },
        { "polling order among high sources", { { timer1, ext1 }, 0x0C, {} }, ext1 },
        { "compare alone", { { compare }, 0x00, {} }, compare },
        { "compare has no priority bit", { { compare, serial }, 0x20, {} }, serial },
        { "high over low in service", { { timer0 }, 0x02, { 0 } }, timer0 },
        { "nothing over high in service", { { timer0 }, 0x02, { 1 } }, none },
        { "low waits for low in service", { { timer0 }, 0x00, { 0 } }, none },
        { "low waits for high in service", { { serial }, 0x00, { 1 } }, none },
        { "compare waits for low in service", { { compare }, 0x20, { 0 } }, none },
        { "innermost decides: high inside low", { { ext0 }, 0x01, { 0, 1 } }, none },
        { "blocked high does not let low in", { { timer0, serial }, 0x02, { 1 } }, none },
        { "nothing requested", { {}, 0x1F, {} }, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(acceptedSource(c.state), c.expected);
    }
}

TEST(Interrupts, EnablesGateEachSource)
{
    // All six request at once, so the enable bits alone decide. IEN1 keeps its default 0x20 while
    // IE picks one source, but compare is polled last and so cannot hide the source under test.
    const InterruptState all{ { ext0, timer0, ext1, timer1, serial, compare }, 0x00, {} };
    EXPECT_EQ(acceptedSource(all, 0x1F), none) << "EA clear";
    EXPECT_EQ(acceptedSource(all, 0x80, 0x00), none) << "every source disabled";
    EXPECT_EQ(acceptedSource(all, 0x81), ext0);
    EXPECT_EQ(acceptedSource(all, 0x82), timer0);
    EXPECT_EQ(acceptedSource(all, 0x84), ext1);
    EXPECT_EQ(acceptedSource(all, 0x88), timer1);
    EXPECT_EQ(acceptedSource(all, 0x90), serial);
    EXPECT_EQ(acceptedSource(all, 0x80, 0x20), compare);
}

TEST(Interrupts, EntryClearsOnlyTheTimerAndExternalFlags)
{
    struct Case
    {
        Source source;
        uint8_t sfr;
        uint8_t flags;
        uint8_t after;
    };
    const Case cases[] = {
        { ext0, CpuCore::TCON, 0x02, 0x00 },   { timer0, CpuCore::TCON, 0x20, 0x00 },
        { ext1, CpuCore::TCON, 0x08, 0x00 },   { timer1, CpuCore::TCON, 0x80, 0x00 },
        { serial, CpuCore::SCON, 0x03, 0x03 }, // RI and TI stay for the firmware to clear
        { serial, CpuCore::SCON, 0x02, 0x02 }, { compare, CpuCore::TM2IR, 0x20, 0x20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.source));
        MachineRig rig(nopImage({}));
        rig.sfr(c.sfr) = c.flags;
        rig.sfr(CpuCore::IE) = 0x9F;
        rig.sfr(CpuCore::IEN1) = 0x20;
        rig.machine.run(1);
        EXPECT_EQ(rig.machine.cpu.pc, vectorOf[c.source] + 1);
        EXPECT_EQ(rig.sfr(c.sfr), c.after);
    }
}

TEST(Interrupts, EntryPushesThePcAndRecordsThePriority)
{
    MachineRig rig(nopImage({}));
    rig.machine.cpu.pc = 0x1234;
    rig.sfr(CpuCore::SP) = 0x7F; // the stack runs on into the upper internal RAM
    rig.sfr(CpuCore::TCON) = 0x20;
    rig.sfr(CpuCore::IE) = 0x82;
    rig.sfr(CpuCore::IP) = 0x02;

    rig.machine.run(1);

    // SP is raised before each byte is stored, low byte first: 0x34 goes to 0x80 and 0x12 to 0x81.
    EXPECT_EQ(rig.sfr(CpuCore::SP), 0x81);
    EXPECT_EQ(rig.machine.cpu.internalRam[0x80], 0x34);
    EXPECT_EQ(rig.machine.cpu.internalRam[0x81], 0x12);
    EXPECT_EQ(rig.machine.cpu.interruptDepth, 1);
    EXPECT_EQ(rig.machine.cpu.interruptLevels[0], 1);
    EXPECT_EQ(rig.machine.cpu.cycles, 3u); // entry 2, NOP at the vector 1
}

TEST(Interrupts, EntryCyclesAreNotCountedByTheTimers)
{
    MachineRig rig(nopImage({}));
    rig.sfr(CpuCore::TMOD) = 0x01;
    rig.sfr(CpuCore::TCON) = 0x10 | 0x80; // timer 0 running, timer 1's flag requesting
    rig.sfr(CpuCore::IE) = 0x88;

    rig.machine.run(1);

    EXPECT_EQ(rig.machine.cpu.cycles, 3u);
    // Three cycles passed but only the NOP's one reaches the counters; timer 2 needs no run bit to
    // count.
    EXPECT_EQ(rig.sfr(CpuCore::TL0), 1);
    EXPECT_EQ(rig.sfr(CpuCore::TML2), 1);
}

TEST(Interrupts, RetiReopensTheLevelAndTheNextCheckFollowsAtOnce)
{
    // Timer 0 handler: CLR TF0 is not needed (entry clears it); it sets TF1 and returns.
    MachineRig rig(nopImage({ { 0x000B, { 0xD2, 0x8F, 0x32 } }, // SETB TF1; RETI
                              { 0x001B, { 0x32 } } })); // RETI
    rig.machine.cpu.pc = 0x0100;
    rig.sfr(CpuCore::TCON) = 0x20;
    rig.sfr(CpuCore::IE) = 0x8A;

    rig.machine.run(1); // entry into timer 0, SETB TF1
    EXPECT_EQ(rig.machine.cpu.pc, 0x000D);
    rig.machine.run(1); // TF1 waits for timer 0's RETI
    EXPECT_EQ(rig.machine.cpu.pc, 0x0100);
    EXPECT_EQ(rig.machine.cpu.interruptDepth, 0);
    EXPECT_EQ(rig.machine.cpu.interruptLevels[0], -1);
    rig.machine.run(1); // accepted before the instruction after RETI
    // Entry and the second handler's RETI share this step, so pc is again 0x0100; had the NOP
    // there run, pc would be 0x0101. The cleared TF1 shows that the entry took place.
    EXPECT_EQ(rig.machine.cpu.pc, 0x0100);
    EXPECT_EQ(rig.sfr(CpuCore::TCON) & 0x80, 0);
    EXPECT_EQ(rig.machine.cpu.interruptDepth, 0);
}
}
