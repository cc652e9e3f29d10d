#include "FirmwareRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct NoteCase
{
    std::vector<uint8_t> in;
    std::vector<uint8_t> chip; // empty: nothing plays
};

// With Sys.Chan 1 the parts listen on MIDI channels 1-5.
TEST(FirmwareMidi, IncomingNotesPlayTheParts)
{
    const NoteCase cases[] = {
        { { 0x90, 60, 100 }, { 0x90, 36, 100 } }, // Kick: its own note whatever comes in
        { { 0x91, 10, 90 }, { 0x91, 38, 90 } },
        { { 0x92, 70, 80 }, { 0x92, 42, 80 } },
        { { 0x92, 46, 80 }, { 0x92, 46, 80 } }, // HiHat: 46 is the open hat
        { { 0x82, 46, 64 }, { 0x92, 46, 0 } },
        { { 0x93, 36, 70 }, { 0x93, 1, 70 } }, // Perc: 36-47 are pads 1-12
        { { 0x93, 47, 70 }, { 0x93, 12, 70 } },
        { { 0x93, 48, 70 }, {} },
        { { 0x94, 61, 127 }, { 0x94, 61, 127 } }, // Bass as played
        { { 0x84, 61, 64 }, { 0x94, 61, 0 } },
        { { 0x95, 61, 127 }, {} }, // channel 6: no part
    };
    InitializedRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in[0]);
        rig.chip.clear();
        rig.midiIn(c.in);
        rig.settle(10000);
        const auto messages = rig.chipMessages();
        if (c.chip.empty())
            EXPECT_TRUE(messages.empty());
        else
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].bytes, c.chip);
        }
    }
}

// Sys.Chan moves the parts' channels: at 3 the Kick listens on channel 3.
TEST(FirmwareMidi, SysChanSetsTheKicksChannel)
{
    InitializedRig rig;
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f3);
    rig.wheel(2);
    EXPECT_EQ(rig.line(1).substr(0, 11), ">Sys.Chan:3");
    rig.click(keys::exit);
    rig.click(keys::exit);
    rig.chip.clear();
    rig.midiIn({ 0x90, 60, 100 }); // channel 1: no part now
    rig.midiIn({ 0x92, 60, 100 }); // channel 3: the Kick
    rig.midiIn({ 0x96, 50, 90 }); // channel 7: the Bass
    rig.settle(20000);
    const auto messages = rig.chipMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes, std::vector<uint8_t>({ 0x90, 36, 100 }));
    EXPECT_EQ(messages[1].bytes, std::vector<uint8_t>({ 0x94, 50, 90 }));
}

TEST(FirmwareMidi, ProgramChangesAndControllersEditTheParts)
{
    InitializedRig rig;
    rig.midiIn({ 0xC1, 5 });
    rig.settle(20000);
    EXPECT_EQ(rig.ramA(ram::current(1) + 1), 5);
    rig.chip.clear();
    rig.midiIn({ 0xB4, 16, 33 });
    rig.settle(20000);
    EXPECT_EQ(rig.ramA(ram::current(4) + 8), 33);
    EXPECT_TRUE(rig.chipReceived({ 0xB4, 16, 33 }));
}

void feedAt(FirmwareRig& rig, uint64_t cycle, uint8_t byte)
{
    if (rig.now() < cycle)
        rig.machine.run(cycle - rig.now());
    rig.midiIn({ byte });
}

void openMidiMenu(FirmwareRig& rig, int item)
{
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f3);
    for (int i = 0; i < item; ++i)
        rig.click(keys::pageForward);
}

void leaveMenus(FirmwareRig& rig)
{
    rig.click(keys::exit);
    rig.click(keys::exit);
}

struct SyncCase
{
    const char* how;
    std::function<void(FirmwareRig&)> follow;
};

// With RAM A 6531 at 1, or MidiSync at EXT, the sequencer follows MIDI IN:
// Start, then a step every six clocks, each played at the clock that completes it.
TEST(FirmwareMidi, SyncFollowsTheIncomingClock)
{
    const SyncCase cases[] = {
        { "host", [](FirmwareRig& rig) { rig.board().ramA[ram::hostSync] = 1; } },
        { "MidiSync",
          [](FirmwareRig& rig) {
              openMidiMenu(rig, 2);
              rig.wheel(1);
              EXPECT_EQ(rig.line(1).substr(0, 13), ">MidiSync:EXT");
              leaveMenus(rig);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        InitializedRig rig;
        rig.click(keys::pad(7));
        c.follow(rig);
        rig.settle(50000);
        rig.click(keys::play); // ignored: the clock's source starts it
        EXPECT_EQ(rig.line(1).substr(0, 4), "STOP");
        rig.chip.clear();
        const uint64_t start = rig.now() + 1000;
        const uint64_t clock = 10000; // 250 BPM
        feedAt(rig, start, 0xFA);
        std::vector<uint64_t> steps;
        for (int i = 0; i < 13; ++i)
        {
            const uint64_t at = start + 1000 + clock * (uint64_t)i;
            feedAt(rig, at, 0xF8);
            if (i % 6 == 0)
                steps.push_back(at);
        }
        rig.settle(5000);
        std::vector<uint64_t> kicks;
        for (const auto& m : rig.chipMessages())
            if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] > 0)
                kicks.push_back(m.cycle);
        ASSERT_EQ(kicks.size(), steps.size());
        for (size_t i = 0; i < kicks.size(); ++i)
        {
            EXPECT_GE(kicks[i], steps[i]);
            EXPECT_LT(kicks[i], steps[i] + 1500);
        }
        EXPECT_EQ(rig.line(1).substr(0, 4), "PLAY");
        feedAt(rig, rig.now() + 1000, 0xFC);
        // The display is redrawn at most every 32 ticks, in a housekeeping slot.
        rig.settle(40000);
        EXPECT_EQ(rig.line(1).substr(0, 4), "STOP");
    }
}

// A host that loops sends Stop, Start and a clock at one instant: the pattern
// starts again from its first step at once.
TEST(FirmwareMidi, StopStartAndClockTogetherRestartThePattern)
{
    InitializedRig rig; // pattern 1: a kick on every beat only
    rig.board().ramA[ram::hostSync] = 1;
    rig.settle(50000);
    feedAt(rig, rig.now() + 1000, 0xFA);
    for (int i = 0; i < 18; ++i) // steps 1-3 played
        feedAt(rig, rig.now() + 10000, 0xF8);
    rig.settle(10000);
    rig.chip.clear();
    const uint64_t restart = rig.now();
    rig.midiIn({ 0xFC, 0xFA, 0xF8 });
    rig.settle(5000);
    int kicks = 0;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] > 0)
        {
            EXPECT_LT(m.cycle, restart + 3000);
            ++kicks;
        }
    EXPECT_EQ(kicks, 1);
    EXPECT_EQ(rig.line(1).substr(0, 4), "PLAY");
}

TEST(FirmwareMidi, SongPositionAndContinueResumeMidPattern)
{
    InitializedRig rig;
    rig.click(keys::pad(2)); // Break: snare alone on step 4
    rig.board().ramA[ram::hostSync] = 1;
    rig.settle(50000);
    rig.chip.clear();
    rig.midiIn({ 0xF2, 4, 0 });
    rig.settle(2000);
    rig.midiIn({ 0xFB });
    rig.settle(2000);
    rig.midiIn({ 0xF8 });
    rig.settle(5000);
    const auto messages = rig.chipMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].bytes[0], 0x91);
}

TEST(FirmwareMidi, MidiOutCarriesClockKnobsAndLocalOffNotes)
{
    InitializedRig rig;
    openMidiMenu(rig, 7); // TxClock
    rig.wheel(1);
    EXPECT_EQ(rig.line(1).substr(0, 12), ">TxClock:ON ");
    rig.click(keys::pageBack); // TxParam
    rig.wheel(1);
    rig.click(keys::exit);
    rig.click(keys::exit);
    rig.midiOut.clear();
    rig.click(keys::play);
    rig.settle(500000);
    const auto out = rig.midiOutMessages();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].bytes, std::vector<uint8_t>({ 0xFA }));
    int clocks = 0;
    for (const auto& m : out)
        clocks += m.bytes == std::vector<uint8_t>({ 0xF8 });
    const double expected = (double)(rig.now() - out[0].cycle) / (2500000.0 / 120.0); // 24 a beat
    EXPECT_NEAR(clocks, expected, 1.5);
    rig.midiOut.clear();
    rig.knob(4, 55);
    bool sent = false;
    for (const auto& m : rig.midiOutMessages())
        sent = sent || m.bytes == std::vector<uint8_t>({ 0xB0, 7, 55 });
    EXPECT_TRUE(sent);

    openMidiMenu(rig, 1); // Local OFF: the sequencer plays MIDI OUT
    rig.wheel(-1);
    EXPECT_EQ(rig.line(1).substr(0, 10), ">Local:OFF");
    rig.settle(300000);
    rig.chip.clear();
    rig.midiOut.clear();
    rig.settle(600000);
    int chipNotes = 0, outNotes = 0;
    for (const auto& m : rig.chipMessages())
        chipNotes += m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && (m.bytes[0] & 0x0F) < 5;
    for (const auto& m : rig.midiOutMessages())
        outNotes += m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
    EXPECT_EQ(chipNotes, 0);
    EXPECT_GE(outNotes, 4);
    // paced on the transmit flag: a byte takes 320 cycles on the wire
    for (size_t i = 1; i < rig.midiOut.size(); ++i)
        ASSERT_GE(rig.midiOut[i].cycle - rig.midiOut[i - 1].cycle, 320u) << "byte " << i;
}
} // namespace

namespace
{
struct ReceptionCase
{
    int item; // of the MIDI menu
    std::vector<uint8_t> in;
    size_t field; // of the part's current Sound that would change
    int part;
};

// With RxPrgChg or RxParam OFF, program changes and controllers change nothing.
TEST(FirmwareMidi, ReceptionCanBeSwitchedOff)
{
    const ReceptionCase cases[] = {
        { 3, { 0xC1, 5 }, 1, 1 },
        { 5, { 0xB4, 16, 33 }, 8, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        InitializedRig rig;
        openMidiMenu(rig, c.item);
        rig.wheel(-1);
        EXPECT_NE(rig.line(1).find(":OFF"), std::string::npos) << rig.line(1);
        leaveMenus(rig);
        const uint8_t before = rig.ramA(ram::current(c.part) + c.field);
        rig.chip.clear();
        rig.midiIn(c.in);
        rig.settle(50000);
        EXPECT_EQ(rig.ramA(ram::current(c.part) + c.field), before);
        EXPECT_TRUE(rig.chipMessages().empty());
    }
}

// A part whose TrckMode is EXT plays on MIDI OUT instead of the chip; the
// others stay on the chip.
TEST(FirmwareMidi, ExtPartsPlayOnMidiOut)
{
    InitializedRig rig;
    rig.click(keys::pad(7));
    rig.click(keys::edit);
    rig.click(keys::f1); // the Sound menu of the selected Kick
    for (int i = 0; i < 15; ++i)
        rig.click(keys::pageForward);
    rig.wheel(1);
    EXPECT_EQ(rig.line(1).substr(0, 13), ">TrckMode:EXT");
    leaveMenus(rig);
    rig.chip.clear();
    rig.midiOut.clear();
    rig.click(keys::play);
    rig.settle(600000);
    int chipKicks = 0, chipSnares = 0, outKicks = 0, outOthers = 0;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[2] > 0)
        {
            chipKicks += m.bytes[0] == 0x90;
            chipSnares += m.bytes[0] == 0x91;
        }
    for (const auto& m : rig.midiOutMessages())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
        {
            outKicks += m.bytes[0] == 0x90;
            outOthers += m.bytes[0] != 0x90;
        }
    EXPECT_EQ(chipKicks, 0);
    EXPECT_GE(chipSnares, 4);
    EXPECT_GE(outKicks, 4);
    EXPECT_EQ(outOthers, 0);
}
} // namespace

namespace
{
// With TxPrgChg on, each Sound the panel loads is announced as a program
// change on its part's channel.
TEST(FirmwareMidi, TxPrgChgAnnouncesTheSounds)
{
    InitializedRig rig;
    openMidiMenu(rig, 4);
    rig.wheel(1);
    EXPECT_EQ(rig.line(1).substr(0, 12), ">TxPrgChg:ON");
    leaveMenus(rig);
    rig.midiOut.clear();
    rig.knob(11, 20); // Snare Sound 10 of 64
    ASSERT_EQ(rig.ramA(ram::current(1) + 1), 10);
    bool sent = false;
    for (const auto& m : rig.midiOutMessages())
        sent = sent || m.bytes == std::vector<uint8_t>({ 0xC1, 10 });
    EXPECT_TRUE(sent);
}

// A Perc step entered on the drumgrid with the accent (SHIFT and pad 12) plays at
// the loudest velocity, and both bytes after its status are data bytes: on the chip
// and, with Local OFF, on MIDI OUT.
TEST(FirmwareMidi, GridAccentedPercStepsSendTheLoudestValidVelocity)
{
    for (const bool localOff : { false, true })
    {
        SCOPED_TRACE(localOff ? "MIDI OUT" : "chip");
        InitializedRig rig;
        rig.click(keys::pad(6)); // HipHop: no Perc of its own
        if (localOff)
        {
            openMidiMenu(rig, 1);
            rig.wheel(-1);
            ASSERT_EQ(rig.line(1).substr(0, 10), ">Local:OFF");
            leaveMenus(rig);
        }
        rig.click(keys::select(3));
        rig.click(keys::record);
        rig.hold(keys::tap);
        rig.click(keys::pad(12));
        rig.release(keys::tap);
        rig.click(keys::pad(1));
        rig.click(keys::exit);
        rig.chip.clear();
        rig.midiOut.clear();
        rig.click(keys::play);
        rig.settle(2500000); // past the second bar's first step
        const auto& bytes = localOff ? rig.midiOut : rig.chip;
        int hits = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i].byte == 0x93)
            {
                ASSERT_LT(i + 2, bytes.size()) << "byte " << i;
                EXPECT_LT(bytes[i + 1].byte, 0x80) << "byte " << i;
                EXPECT_EQ(bytes[i + 2].byte, 0x7F) << "byte " << i;
                ++hits;
            }
        EXPECT_GE(hits, 2);
    }
}
} // namespace
