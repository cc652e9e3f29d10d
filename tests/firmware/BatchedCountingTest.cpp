#include "FirmwareRig.h"
#include "MachineRig.h"

#include <gtest/gtest.h>

#include <cstring>

// The machine counts its timers and serial timing only where something happens; run
// instruction by instruction it must end in the same state at every return from run:
// registers, memories, the display, the serial port and both byte streams to the cycle.
namespace
{
template <typename T>
bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameStream(const std::vector<TimedByte>& a, const std::vector<TimedByte>& b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(),
                   [](const auto& x, const auto& y) { return x.byte == y.byte && x.cycle == y.cycle; });
}

testing::AssertionResult sameState(const FirmwareRig& stepped, const FirmwareRig& batched)
{
    const CpuCore& a = stepped.machine.cpu;
    const CpuCore& b = batched.machine.cpu;
    const Board& x = stepped.machine.board;
    const Board& y = batched.machine.board;
    const std::pair<const char*, bool> checks[] = {
        { "cycles", a.cycles == b.cycles },
        { "pc", a.pc == b.pc },
        { "internal RAM", sameBytes(a.internalRam, b.internalRam) },
        { "SFRs", sameBytes(a.sfr, b.sfr) },
        { "interrupts in service",
          a.interruptDepth == b.interruptDepth && sameBytes(a.interruptLevels, b.interruptLevels) },
        { "core transmit cycle", a.txDoneCycle == b.txDoneCycle },
        { "RAM A", x.ramA == y.ramA },
        { "RAM B", x.ramB == y.ramB },
        { "display",
          sameBytes(x.lcdDdram, y.lcdDdram) && sameBytes(x.lcdCgram, y.lcdCgram) &&
              x.lcdAddress == y.lcdAddress && x.lcdCgramMode == y.lcdCgramMode },
        { "serial port",
          x.rxByte == y.rxByte && x.nextRxCycle == y.nextRxCycle && x.txDoneCycle == y.txDoneCycle &&
              x.serialIn.size() == y.serialIn.size() },
        { "keys", sameBytes(x.keyStates, y.keyStates) },
        { "converter", x.adcResult == y.adcResult },
        { "sound chip port",
          x.soundChipUartMode == y.soundChipUartMode && x.portCommand == y.portCommand &&
              x.portParamsReceived == y.portParamsReceived && x.portDataPending == y.portDataPending },
        { "sound chip bytes", sameStream(stepped.chip, batched.chip) },
        { "MIDI OUT bytes", sameStream(stepped.midiOut, batched.midiOut) },
    };
    for (const auto& [what, same] : checks)
        if (!same)
            return testing::AssertionFailure() << what << " differ at cycle " << a.cycles;
    return testing::AssertionSuccess();
}

struct Pair
{
    FirmwareRig stepped;
    FirmwareRig batched;

    Pair()
    {
        stepped.machine.batchPeripherals = false;
        stepped.machine.skipIdlePolls = false;
    }

    // The same action on both, then the states compared.
    testing::AssertionResult both(const std::function<void(FirmwareRig&)>& action)
    {
        action(stepped);
        action(batched);
        return sameState(stepped, batched);
    }
};
} // namespace

// A busy stretch: the factory reset, the densest pattern playing with MIDI OUT and the
// chip busy, MIDI IN arriving while it plays, panel keys, the wheel and a knob, and runs
// ending at odd cycles.
TEST(BatchedCounting, RealFirmwareMatchesInstructionByInstruction)
{
    Pair pair;
    ASSERT_TRUE(pair.both([](FirmwareRig& r) { r.initializeAll(); }));
    ASSERT_TRUE(pair.both([](FirmwareRig& r) {
        // MIDI menu: TxClock on, so MIDI OUT carries the clock while the pattern plays.
        for (int key : { keys::edit, keys::pageForward, keys::f3 })
            r.click(key);
        for (int i = 0; i < 7; ++i)
            r.click(keys::pageForward);
        r.wheel(1);
        r.click(keys::exit);
        r.click(keys::exit);
        r.click(keys::pad(7));
        r.click(keys::play);
    }));
    const std::vector<uint8_t> in[] = {
        { 0x90, 60, 100 }, { 0xF8 }, { 0x94, 40, 127, 0x84, 40, 0 },
        { 0xB0, 7, 90 },   { 0xFE }, { 0x93, 37, 70 },
    };
    for (int i = 0; i < 120; ++i)
    {
        ASSERT_TRUE(pair.both([&](FirmwareRig& r) {
            if (i % 5 == 0)
                r.midiIn(in[(i / 5) % std::size(in)]);
            r.machine.run(997 + uint64_t(i % 7) * 331);
        })) << "step "
            << i;
    }
    ASSERT_TRUE(pair.both([](FirmwareRig& r) {
        r.wheel(-3);
        r.knob(3, 40);
        r.hold(keys::select(4));
        r.release(keys::select(4));
        r.click(keys::stop);
        r.click(keys::play);
        r.settle(2000000);
    }));
    EXPECT_GT(pair.batched.midiOut.size(), 100u);
    EXPECT_GT(pair.batched.chip.size(), 1000u);
}

// Handlers shared by the images below. Timer 0 at 0030h: records R0, reloads TH0 and
// transmits a count.
Code timer0Handler(uint8_t reload)
{
    return { 0x0030,
             { 0x11, 0x80, // ACALL record
               0x75, 0x8C, reload, // MOV TH0,#reload
               0x05, 0x30, // INC 30h
               0xE5, 0x30, // MOV A,30h
               0xF5, 0x99, // MOV SBUF,A
               0x32 } }; // RETI
}

// The timer-2 compare at 0068h: ACALL record, ANL TM2IR,#DFh, INC 34h, RETI.
const Code compareHandler{ 0x0068, { 0x11, 0x80, 0x53, 0xC8, 0xDF, 0x05, 0x34, 0x32 } };

// record at 0080h: R0 stored at @R1, R1 kept in 40h-7Fh.
const Code recordR0{ 0x0080,
                     { 0xE8, // MOV A,R0
                       0xF7, // MOV @R1,A
                       0x09, // INC R1
                       0x43, 0x01, 0x40, // ORL 01h,#40h
                       0x53, 0x01, 0x7F, // ANL 01h,#7Fh
                       0x22 } }; // RET

// Every counter at once: timer 0 in mode 1 reloaded by its handler, which transmits a
// byte; timer 1 in mode 2 at high priority; the timer-2 compare; serial reception and
// transmission on one handler. The main code counts cycles in R0 with one-cycle
// instructions, so every cycle is an instruction boundary, and each handler first
// records R0: an event counted even one cycle late leaves a different record.
std::vector<uint8_t> allCountersImage()
{
    std::vector<uint8_t> image = nopImage({
        { 0x0000, { 0x02, 0x01, 0x00 } }, // LJMP setup
        { 0x000B, { 0x02, 0x00, 0x30 } }, // LJMP timer 0
        { 0x001B, { 0x02, 0x00, 0x40 } }, // LJMP timer 1
        { 0x0023, { 0x02, 0x00, 0x48 } }, // LJMP serial
        { 0x0063, { 0x02, 0x00, 0x68 } }, // LJMP compare
        timer0Handler(0xF0),
        { 0x0040, { 0x11, 0x80, 0x05, 0x31, 0x32 } }, // ACALL record, INC 31h, RETI
        { 0x0048,
          { 0x11, 0x80, // ACALL record
            0x30, 0x98, 0x05, // JNB RI,+5
            0xC2, 0x98, // CLR RI
            0x85, 0x99, 0x33, // MOV 33h,SBUF
            0x30, 0x99, 0x02, // JNB TI,+2
            0xC2, 0x99, // CLR TI
            0x05, 0x32, // INC 32h
            0x32 } }, // RETI
        compareHandler,
        recordR0,
        { 0x0100, { 0x79, 0x40, // MOV R1,#40h
                    0x75, 0x89, 0x21, // MOV TMOD,#21h: timer 1 mode 2, timer 0 mode 1
                    0x75, 0x8D, 0x40, // MOV TH1,#40h
                    0x75, 0x8B, 0x40, // MOV TL1,#40h
                    0x75, 0xCA, 0x12, // MOV CMH1,#12h
                    0x75, 0x98, 0x50, // MOV SCON,#50h: REN
                    0x75, 0xE8, 0x20, // MOV IEN1,#20h: ECM1
                    0x75, 0xB8, 0x08, // MOV IP,#08h: timer 1 high
                    0x75, 0xA8, 0x9A, // MOV IE,#9Ah: EA, ES, ET1, ET0
                    0x75, 0x88, 0x10, // MOV TCON,#10h: TR0
                    0xD2, 0x8E } }, // SETB TR1
    });
    // Then INC R0 up to the end of program memory, and round to 0.
    std::fill(image.begin() + 0x0120, image.end(), uint8_t(0x08));
    return image;
}

// Requests that wait while their interrupts are disabled: the timer-0 overflow while EA is
// clear, taken at SETB EA, and the timer-2 compare while ECM1 is clear, taken at MOV IEN1.
// An enable that the batched loop misses leaves the request waiting until the next counted
// event, and the handler records a later R0.
std::vector<uint8_t> lateEnablesImage()
{
    std::vector<uint8_t> image = nopImage({
        { 0x0000, { 0x02, 0x01, 0x00 } }, // LJMP setup
        { 0x000B, { 0x02, 0x00, 0x30 } }, // LJMP timer 0
        { 0x0063, { 0x02, 0x00, 0x68 } }, // LJMP compare
        timer0Handler(0xF8),
        compareHandler,
        recordR0,
        { 0x0100,
          { 0x79, 0x40, // MOV R1,#40h
            0x75, 0x89, 0x01, // MOV TMOD,#01h: timer 0 mode 1
            0x75, 0xCA, 0x12, // MOV CMH1,#12h
            0x75, 0xA8, 0x02, // MOV IE,#02h: ET0, EA clear
            0x75, 0x88, 0x10, // MOV TCON,#10h: TR0
            0x02, 0x01, 0x20 } }, // LJMP main
        { 0x0120, { 0xD2, 0xAF } }, // main: SETB EA
        { 0x024E, { 0x75, 0xE8, 0x20 } }, // MOV IEN1,#20h: ECM1
        { 0x037D, { 0x75, 0xE8, 0x00 } }, // MOV IEN1,#00h
        { 0x0380, { 0xC2, 0xAF } }, // CLR EA
        { 0x05DA, { 0x02, 0x01, 0x20 } }, // LJMP main
    });
    // INC R0 between them.
    for (const auto& [from, to] : { std::pair{ 0x0122, 0x024E }, { 0x0251, 0x037D }, { 0x0382, 0x05DA } })
        std::fill(image.begin() + from, image.begin() + to, uint8_t(0x08));
    return image;
}

// The test firmwares drive each counter alone: timer 0 in mode 2, timer 1 in mode 1,
// the timer-2 compare, and serial reception and transmission; then all of them at once,
// and requests that wait for their enables.
TEST(BatchedCounting, TestFirmwaresMatchInstructionByInstruction)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        uint8_t mode; // the test firmware's choice, read from RAM B at reset
        std::vector<uint8_t> midiIn;
    };
    const std::vector<uint8_t> midi{ 0x90, 0x3C, 0x64, 0xF8, 0x80, 0x3C, 0x00, 0xF0, 1, 2, 3, 0xF7 };
    const Case cases[] = {
        { "timer 0", readImage(ZM14_FIXTURE_TIMER_TICKS), 0, {} },
        { "timer 1", readImage(ZM14_FIXTURE_TIMER_TICKS), 1, {} },
        { "compare", readImage(ZM14_FIXTURE_COMPARE_TICKS), 0, {} },
        { "serial echo", readImage(ZM14_FIXTURE_SERIAL_ECHO), 0, midi },
        { "all counters", allCountersImage(), 0, midi },
        { "late enables", lateEnablesImage(), 0, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pair pair;
        for (int i = 0; i < 60; ++i)
        {
            ASSERT_TRUE(pair.both([&](FirmwareRig& r) {
                if (i == 0)
                {
                    r.machine.installFirmware(c.image);
                    r.machine.board.ramB[0] = c.mode;
                    r.machine.reset();
                }
                if (i % 20 == 1)
                    r.midiIn(c.midiIn);
                r.machine.run(1009 + uint64_t(i % 3) * 7919);
            })) << "step "
                << i;
        }
        EXPECT_FALSE(pair.batched.chip.empty() && pair.batched.midiOut.empty());
    }
}
