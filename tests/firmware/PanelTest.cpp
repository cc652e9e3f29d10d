#include "FirmwareRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct KnobCase
{
    int pot;
    int value;
    std::vector<uint8_t> controller; // what the chip receives
    size_t field; // byte of the part's current Sound, 0 = none
    int part;
};

// Each pot's value is kept in RAM A and moves its part's Sound at once.
TEST(FirmwarePanel, KnobsKeepTheirValueAndMoveTheChip)
{
    const KnobCase cases[] = {
        { 4, 90, { 0xB0, 7, 90 }, 3, 0 }, // Kick Level
        { 1, 70, { 0xB0, 14, 70 }, 4, 0 }, // Kick Tune
        { 8, 33, { 0xB1, 16, 33 }, 8, 1 }, // Snare Tone
        { 14, 21, { 0xB2, 19, 21 }, 5, 2 }, // HiHat Decay
        { 25, 99, { 0xB4, 20, 99 }, 7, 4 }, // Bass Sustain
        { 28, 111, { 0xB4, 17, 111 }, 9, 4 }, // Bass Resonance
        { 29, 12, { 0xB4, 23, 12 }, 10, 4 }, // Bass EnvMod
        { 31, 5, { 0xB4, 16, 5 }, 8, 4 }, // Bass Cutoff
        { 27, 40, { 0xB4, 5, 40 }, 11, 4 }, // Bass Glide
        { 2, 61, { 0xB0, 18, 61 }, 6, 0 }, // Kick Attack
        { 7, 80, { 0xB1, 14, 80 }, 4, 1 }, // Snare Tune
        { 18, 45, { 0xB3, 16, 45 }, 8, 3 }, // Perc Tone
        { 19, 66, { 0xB3, 19, 66 }, 5, 3 }, // Perc Decay
        { 23, 9, { 0xB4, 18, 9 }, 6, 4 }, // Bass Attack
        { 26, 88, { 0xB4, 24, 88 }, 12, 4 }, // Bass Accent
        { 30, 97, { 0xB4, 7, 97 }, 3, 4 }, // Bass Level
        { 33, 101, { 0xBF, 7, 101 }, 0, 0 }, // Master Volume on channel 16
        { 34, 127, { 0xB0, 6, 64 + 4 * 15 }, 0, 0 }, // Overblast: the equaliser's low boost
    };
    InitializedRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pot);
        rig.chip.clear();
        rig.knob(c.pot, c.value);
        EXPECT_EQ(rig.ramA(ram::knobs + (size_t)c.pot), c.value);
        EXPECT_TRUE(rig.chipReceived(c.controller));
        if (c.field != 0)
        {
            EXPECT_EQ(rig.ramA(ram::current(c.part) + c.field), c.value);
        }
    }
}

// Every pot reaches its own byte of RAM A: the converter map and the firmware's
// scan agree on which pot sits on which converter input.
TEST(FirmwarePanel, EveryPotReachesItsKnobByte)
{
    InitializedRig rig;
    for (int pot = 0; pot < 35; ++pot)
        rig.board().pots[pot] = (uint16_t)(1020 - 8 * (10 + 3 * pot));
    rig.settle(400000);
    for (int pot = 0; pot < 35; ++pot)
        EXPECT_EQ(rig.ramA(ram::knobs + (size_t)pot), 10 + 3 * pot) << "pot " << pot;
}

// The Sound knob divides its travel into equal slices, one per Sound; the
// list knob likewise over the part's instruments.
TEST(FirmwarePanel, SoundAndListKnobsChooseBySlices)
{
    InitializedRig rig;
    rig.knob(11, 127); // Snare Sound: 64 Sounds
    EXPECT_EQ(rig.ramA(ram::current(1) + 1), 63);
    EXPECT_EQ(rig.line(0).substr(0, 9), "Sound:063");
    rig.knob(11, 2);
    EXPECT_EQ(rig.ramA(ram::current(1) + 1), 1);
    EXPECT_EQ(rig.ramA(ram::current(1) + 2), rig.ramA(ram::sound(1, 1) + 2));

    rig.knob(32, 64); // Bass Sound: 128 Sounds
    EXPECT_EQ(rig.ramA(ram::current(4) + 1), 64);

    rig.knob(0, 127); // Kick instrument: 26 built in
    EXPECT_EQ(rig.ramA(ram::current(0) + 2), 25);
    rig.knob(17, 0); // Perc set: chosen by CC0 on channel 4
    EXPECT_EQ(rig.ramA(ram::current(3) + 2), 0);
    rig.chip.clear();
    rig.knob(17, 127);
    EXPECT_EQ(rig.ramA(ram::current(3) + 2), 9);
    EXPECT_TRUE(rig.chipReceived({ 0xB3, 0, 9 }));
    rig.settle(1300000);
    EXPECT_EQ(rig.line(0).substr(0, 3), "01:");
}

// Holding a part's SELECT makes the Bass-Lead knobs edit that part.
TEST(FirmwarePanel, HeldSelectLendsTheBassKnobs)
{
    InitializedRig rig;
    rig.hold(keys::select(1));
    rig.knob(30, 44); // the Bass Level knob, lent to the Snare
    rig.release(keys::select(1));
    EXPECT_EQ(rig.ramA(ram::current(1) + 3), 44);
    EXPECT_TRUE(rig.chipReceived({ 0xB1, 7, 44 }));
    EXPECT_NE(rig.ramA(ram::current(4) + 3), 44);
}

TEST(FirmwarePanel, PadsAndSongPatternChooseThePattern)
{
    InitializedRig rig;
    rig.click(keys::pad(5));
    EXPECT_EQ(rig.line(0).substr(0, 3), "05:");
    EXPECT_TRUE(rig.lampLit(0x1B, 4));
    rig.click(keys::songForward);
    EXPECT_EQ(rig.line(0).substr(0, 3), "06:");
    rig.click(keys::songBack);
    rig.click(keys::songBack);
    EXPECT_EQ(rig.line(0).substr(0, 3), "04:");
    rig.click(keys::pad(1));
    rig.click(keys::songBack);
    EXPECT_EQ(rig.line(0).substr(0, 3), "64:");
}

TEST(FirmwarePanel, TheWheelAndTapSetTheTempo)
{
    InitializedRig rig;
    rig.wheel(4);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:124 ");
    rig.wheel(-90);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:40  ");
    rig.wheel(215);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:250 ");
    rig.wheel(-130);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:120 ");
    for (int i = 0; i < 3; ++i)
    {
        rig.machine.pressKey(keys::tap);
        rig.machine.releaseKey(keys::tap);
        rig.settle(500000); // 120 BPM
    }
    EXPECT_EQ(rig.line(1).substr(0, 12), "STOP  Tempo:");
    const int tempo = std::stoi(rig.line(1).substr(12));
    EXPECT_NEAR(tempo, 120, 2);
}

TEST(FirmwarePanel, MuteAndSelectLamps)
{
    InitializedRig rig;
    rig.click(keys::mute(2));
    EXPECT_TRUE(rig.lampLit(0x19, 3));
    rig.click(keys::mute(2));
    EXPECT_FALSE(rig.lampLit(0x19, 3));
    rig.click(keys::select(4));
    EXPECT_TRUE(rig.lampLit(0x1A, 2));
    EXPECT_FALSE(rig.lampLit(0x19, 6));
    rig.click(keys::vcaGate);
    EXPECT_TRUE(rig.lampLit(0x19, 0));
}

// RECORD opens the selected part's drumgrid; pads toggle its steps.
TEST(FirmwarePanel, DrumgridEditsTheSelectedPart)
{
    InitializedRig rig;
    rig.click(keys::select(1));
    rig.click(keys::record);
    EXPECT_EQ(rig.line(0).substr(0, 10), "Grid Snare");
    const std::string before = rig.line(1);
    EXPECT_EQ(before, "....*.......*..."); // pattern 1's snare
    rig.click(keys::pad(1));
    rig.click(keys::pad(14));
    EXPECT_EQ(rig.line(1), "*...*.......**..");
    EXPECT_TRUE(rig.lampLit(0x1B, 0));
    EXPECT_TRUE(rig.lampLit(0x1C, 2));
    rig.click(keys::pad(14));
    EXPECT_EQ(rig.line(1), "*...*.......*...");
    rig.click(keys::exit);
    EXPECT_NE(rig.line(1).find("Tempo:"), std::string::npos);
    // stored with its checksum: kept over a power cycle
    rig.boot();
    rig.click(keys::select(1));
    rig.click(keys::record);
    EXPECT_EQ(rig.line(1), "*...*.......*...");
}

// PAGE moves the drumgrid through the bars of a longer pattern; a step set
// in the second bar plays a bar after the first.
TEST(FirmwarePanel, DrumgridPagesThroughTheBars)
{
    InitializedRig rig;
    rig.click(keys::pad(2)); // Break: a snare on step 5 alone
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f2);
    rig.click(keys::pageForward);
    rig.wheel(1);
    ASSERT_EQ(rig.line(1).substr(0, 6), ">Len:2");
    rig.click(keys::exit);
    rig.click(keys::exit);
    rig.click(keys::select(1));
    rig.click(keys::record);
    EXPECT_EQ(rig.line(0).substr(11, 4), "Bar1");
    rig.click(keys::pageForward);
    EXPECT_EQ(rig.line(0).substr(11, 4), "Bar2");
    const std::string second = rig.line(1);
    rig.click(keys::pageForward); // no third bar
    EXPECT_EQ(rig.line(0).substr(11, 4), "Bar2");
    rig.click(keys::pad(1));
    EXPECT_EQ(rig.line(1).substr(1), second.substr(1));
    EXPECT_EQ(rig.line(1)[0], '*');
    rig.click(keys::pageBack);
    EXPECT_EQ(rig.line(0).substr(11, 4), "Bar1");
    EXPECT_EQ(rig.line(1)[0], '.');
    rig.click(keys::exit);
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(2500000);
    std::vector<uint64_t> snares;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x91 && m.bytes[2] > 0)
            snares.push_back(m.cycle);
    ASSERT_FALSE(snares.empty());
    // step 5 to step 17; within the step, the other parts' notes may go first
    const uint64_t secondBar = snares[0] + 12 * 125000;
    EXPECT_TRUE(std::any_of(snares.begin(), snares.end(),
                            [&](uint64_t c) { return c + 1000 > secondBar && c < secondBar + 1000; }));
}

// SHIFT with pads 9-12 picks the velocity the next grid steps get; the
// highest is the accent.
TEST(FirmwarePanel, ShiftedPadsChooseTheGridVelocity)
{
    InitializedRig rig;
    rig.click(keys::select(1));
    rig.click(keys::record);
    rig.hold(keys::tap);
    rig.click(keys::pad(12));
    rig.release(keys::tap);
    EXPECT_EQ(rig.line(1), "....*.......*..."); // no step toggled by the shifted pad
    rig.click(keys::pad(1));
    rig.hold(keys::tap);
    rig.click(keys::pad(9));
    rig.release(keys::tap);
    rig.click(keys::pad(2));
    EXPECT_EQ(rig.line(1), "#*..*.......*...");
    rig.click(keys::exit);
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(700000);
    std::vector<int> velocities;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x91 && m.bytes[2] > 0)
            velocities.push_back(m.bytes[2]);
    ASSERT_GE(velocities.size(), 3u);
    EXPECT_GE(velocities[0], 100); // the Snare's accent level
    EXPECT_EQ(velocities[1], 50);
}

// VCA-GATE holds the Bass at full sustain; off again, its Sound's own returns.
TEST(FirmwarePanel, VcaGateHoldsTheBassSustain)
{
    InitializedRig rig;
    rig.knob(25, 40);
    rig.chip.clear();
    rig.click(keys::vcaGate);
    EXPECT_TRUE(rig.chipReceived({ 0xB4, 20, 127 }));
    rig.click(keys::vcaGate);
    EXPECT_TRUE(rig.chipReceived({ 0xB4, 20, 40 }));
    EXPECT_FALSE(rig.lampLit(0x19, 0));
}

// The menus show each setting as "Label:value" behind the cursor, with the
// menu's name on line 1.
TEST(FirmwarePanel, MenuWalkShowsTheLabels)
{
    struct Menu
    {
        int page, key;
        const char* name;
        std::vector<std::string> labels;
    };
    const Menu menus[] = {
        { 0,
          keys::f1,
          "Sound",
          { "Level", "Pan", "Fx1Send", "Fx2Send", "Tune", "CutFreq", "Resonan", "EnvMod", "EG-Att", "EG-Dec",
            "EG-Sus", "EG-Rel", "LFOWave", "LFORate", "LFODpth", "TrckMode" } },
        { 0, keys::f2, "Fx1", { "Typ", "Time", "Feedback" } },
        { 0, keys::f3, "Fx2", { "Typ", "Time", "Feedback" } },
        { 1, keys::f1, "EQ", { "EQ1-Freq", "EQ1-Gain", "EQ2-Freq", "EQ2-Gain", "Ovrblast" } },
        { 1, keys::f2, "Pattern", { "Tempo", "Len", "Groove", "Transp" } },
        { 1,
          keys::f3,
          "MIDI",
          { "Sys.Chan", "Local", "MidiSync", "RxPrgChg", "TxPrgChg", "RxParam", "TxParam", "TxClock" } },
        { 2, keys::f1, "System", { "Expanded", "Mem" } },
    };
    InitializedRig rig;
    for (const auto& menu : menus)
    {
        SCOPED_TRACE(menu.name);
        rig.click(keys::edit);
        for (int i = 0; i < menu.page; ++i)
            rig.click(keys::pageForward);
        rig.click(menu.key);
        EXPECT_EQ(rig.line(0).substr(0, std::string(menu.name).size()), menu.name);
        for (const auto& label : menu.labels)
        {
            const std::string l = rig.line(1);
            const size_t cursor = l.find('>');
            ASSERT_LT(cursor, 5u);
            EXPECT_EQ(l.substr(cursor + 1, label.size() + 1), label + ":");
            rig.click(keys::pageForward);
        }
        EXPECT_EQ(rig.line(1).substr(1, menu.labels[0].size()), menu.labels[0]); // wraps round
        rig.click(keys::exit);
        rig.click(keys::exit);
        ASSERT_TRUE(rig.mainScreen());
    }
}

struct SettingCase
{
    int page, key, pageSteps, wheel;
    std::string shown;
    std::vector<std::vector<uint8_t>> sent; // messages that begin with these bytes
};

bool receivedStartingWith(const FirmwareRig& rig, const std::vector<uint8_t>& head)
{
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() >= head.size() && std::equal(head.begin(), head.end(), m.bytes.begin()))
            return true;
    return false;
}

const std::vector<uint8_t> gs{ 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01 };
std::vector<uint8_t> gsAt(uint8_t address)
{
    std::vector<uint8_t> m = gs;
    m.push_back(address);
    return m;
}

// Every setting acts: on the chip or the sequencer. Only an effect's Typ
// restarts its unit with a macro, and only the effect settings send GS messages.
TEST(FirmwarePanel, MenuSettingsAct)
{
    const SettingCase cases[] = {
        { 0, keys::f1, 0, -1, ">Level:", { { 0xB0, 7 } } },
        { 0, keys::f1, 1, 3, ">Pan:+3", { { 0xB0, 10, 67 } } },
        { 0, keys::f1, 2, 1, ">Fx1Send:", { { 0xB0, 91 } } },
        { 0, keys::f1, 3, 1, ">Fx2Send:", { { 0xB0, 93 } } },
        { 0, keys::f1, 4, 1, ">Tune:", { { 0xB0, 14 } } },
        { 0, keys::f1, 5, -7, ">CutFreq:", { { 0xB0, 16, 120 } } },
        { 0, keys::f1, 6, 1, ">Resonan:", { { 0xB0, 17 } } },
        { 0, keys::f1, 7, 1, ">EnvMod:", { { 0xB0, 23 } } },
        { 0, keys::f1, 8, 1, ">EG-Att:", { { 0xB0, 18 } } },
        { 0, keys::f1, 9, -1, ">EG-Dec:", { { 0xB0, 19 } } },
        { 0, keys::f1, 10, -1, ">EG-Sus:", { { 0xB0, 20 } } },
        { 0, keys::f1, 11, 1, ">EG-Rel:", { { 0xB0, 21 } } },
        { 0, keys::f1, 12, 1, ">LFOWave:", { { 0xB0, 27 } } },
        { 0, keys::f1, 13, 1, ">LFORate:", { { 0xB0, 28 } } },
        { 0, keys::f1, 14, 1, ">LFODpth:", { { 0xB0, 26 } } },
        { 0, keys::f2, 0, 1, ">Typ:5", { { 0xB0, 80, 5 } } },
        { 0, keys::f2, 1, 1, ">Time:", { gsAt(0x34) } },
        { 0, keys::f2, 2, 1, ">Feedback:", { gsAt(0x35) } },
        { 0, keys::f3, 0, 1, ">Typ:", { { 0xB0, 81 } } },
        { 0, keys::f3, 1, 1, ">Time:", { gsAt(0x3C) } },
        { 0, keys::f3, 2, 1, ">Feedback:", { gsAt(0x3B) } },
        { 1, keys::f1, 0, 1, ">EQ1-Freq:", { { 0xB0, 99, 55 }, { 0xB0, 98, 9 }, { 0xB0, 6 } } },
        { 1, keys::f1, 1, 2, ">EQ1-Gain:+2", { { 0xB0, 6, 66 } } },
        { 1, keys::f1, 2, 1, ">EQ2-Freq:", { { 0xB0, 99, 55 }, { 0xB0, 98, 10 }, { 0xB0, 6 } } },
        { 1, keys::f1, 3, 1, ">EQ2-Gain:", { { 0xB0, 99, 55 }, { 0xB0, 98, 2 }, { 0xB0, 6 } } },
        { 1, keys::f1, 4, 1, ">Ovrblast:1", { { 0xB0, 99, 55 }, { 0xB0, 98, 0 }, { 0xB0, 6, 68 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        InitializedRig rig;
        rig.click(keys::edit);
        for (int i = 0; i < c.page; ++i)
            rig.click(keys::pageForward);
        rig.click(c.key);
        for (int i = 0; i < c.pageSteps; ++i)
            rig.click(keys::pageForward);
        rig.chip.clear();
        rig.wheel(c.wheel);
        EXPECT_EQ(rig.line(1).substr(0, c.shown.size()), c.shown);
        for (const auto& head : c.sent)
            EXPECT_TRUE(receivedStartingWith(rig, head)) << (int)head[1];
        const bool typ = c.shown.rfind(">Typ", 0) == 0;
        const bool effect = typ || c.shown.rfind(">Time", 0) == 0 || c.shown.rfind(">Feedback", 0) == 0;
        if (!typ)
        {
            EXPECT_FALSE(receivedStartingWith(rig, { 0xB0, 80 }));
            EXPECT_FALSE(receivedStartingWith(rig, { 0xB0, 81 }));
        }
        if (!effect)
        {
            EXPECT_FALSE(receivedStartingWith(rig, gs));
        }
    }
}

// The chip tunes kit pads only through their kit entries: the Perc Sound's
// Tune edits every pad of its kit, from the pad's own tuning in the image.
TEST(FirmwarePanel, PercTuneEditsTheKit)
{
    InitializedRig rig;
    rig.click(keys::select(3));
    rig.click(keys::edit);
    rig.click(keys::f1);
    for (int i = 0; i < 4; ++i)
        rig.click(keys::pageForward);
    ASSERT_EQ(rig.line(1).substr(0, 6), ">Tune:");
    rig.chip.clear();
    rig.wheel(8); // +8: two semitones
    const int kit = rig.ramA(ram::current(3) + 2);
    std::vector<std::vector<uint8_t>> expected;
    for (int pad = 0; pad < 12; ++pad)
    {
        const int tuning =
            rig.machine.board
                .firmware[ZM14_DRUM_KIT_OFFSET +
                          (size_t)(kit * ZM14_KIT_SIZE + pad * ZM14_KIT_PAD_SIZE + ZM14_KIT_PAD_TUNING)];
        expected.push_back({ 0xB0, 98, (uint8_t)(pad + 1) });
        expected.push_back({ 0xB0, 6, (uint8_t)(tuning + 2) });
    }
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && (m.bytes[1] == 98 || m.bytes[1] == 6))
            sent.push_back(m.bytes);
    // the last wheel step's twelve edits
    ASSERT_GE(sent.size(), expected.size());
    sent.erase(sent.begin(), sent.end() - (long)expected.size());
    EXPECT_EQ(sent, expected);

    // a power cycle reloads the chip's kits: the edits are sent again
    rig.boot();
    sent.clear();
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && (m.bytes[1] == 98 || m.bytes[1] == 6))
            sent.push_back(m.bytes);
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_TRUE(std::search(sent.begin(), sent.end(), expected.begin(), expected.end()) != sent.end());
}

TEST(FirmwarePanel, WriteStoresTheSelectedSound)
{
    InitializedRig rig;
    rig.click(keys::select(2));
    rig.knob(15, 50); // HiHat level
    rig.click(keys::write);
    EXPECT_EQ(rig.line(0).substr(0, 11), "Write Sound");
    rig.wheel(7);
    EXPECT_EQ(rig.line(1).substr(0, 6), "To:007");
    rig.click(keys::f1);
    EXPECT_TRUE(rig.mainScreen());
    EXPECT_EQ(rig.ramA(ram::sound(2, 7) + 3), 50);
    EXPECT_EQ(rig.ramA(ram::sound(2, 7) + 1), 7);
    EXPECT_EQ(rig.ramA(ram::current(2) + 1), 7);
    // EXIT leaves without storing
    rig.knob(15, 10);
    rig.click(keys::write);
    rig.wheel(1);
    rig.click(keys::exit);
    EXPECT_EQ(rig.ramA(ram::sound(2, 8) + 3), rig.ramA(ram::sound(2, 0) + 3));
    // the stored Sound survives a power cycle (its bank's checksum was updated)
    rig.boot();
    EXPECT_EQ(rig.ramA(ram::sound(2, 7) + 3), 50);
}

TEST(FirmwarePanel, WriteCopiesThePattern)
{
    InitializedRig rig;
    rig.click(keys::pad(4));
    rig.click(keys::write);
    rig.click(keys::f2);
    EXPECT_EQ(rig.line(0).substr(0, 13), "Write Pattern");
    rig.wheel(20);
    rig.click(keys::f1);
    EXPECT_EQ(rig.line(0).substr(0, 10), "24:Acid  1");
}

// The synth board's example Sounds lie past the Bass's Sound 127: SELECT Bass
// held with the Sound knob at its top, each wheel step goes one further.
TEST(FirmwarePanel, ExampleSoundsFollowTheLastBassSound)
{
    InitializedRig rig(7);
    rig.knob(32, 120);
    rig.knob(32, 127);
    rig.hold(keys::select(4));
    rig.wheel(3);
    rig.release(keys::select(4));
    EXPECT_NE(rig.ramA(ram::synthFlag), 0);
    EXPECT_EQ(rig.ramA(ram::example), 0x80 | 2);
    EXPECT_EQ(rig.ramA(ram::current(4) + 1), 2);
    EXPECT_EQ(rig.ramA(ram::current(4) + 2), rig.machine.board.firmware[56039 + 32 * 2]);
    EXPECT_EQ(rig.line(0).substr(0, 9), "Sound:130");
    // still the example after a power cycle: the next step goes on from it
    rig.boot();
    EXPECT_EQ(rig.ramA(ram::example), 0x80 | 2);
    rig.hold(keys::select(4));
    rig.wheel(1);
    rig.release(keys::select(4));
    EXPECT_EQ(rig.ramA(ram::example), 0x80 | 3);
    rig.knob(32, 0);
    EXPECT_EQ(rig.ramA(ram::example), 0);
    EXPECT_EQ(rig.ramA(ram::current(4) + 1), 0);
}

TEST(FirmwarePanel, WithoutTheSynthBoardTheBassStopsAtSound127)
{
    InitializedRig rig(5);
    rig.knob(32, 127);
    rig.hold(keys::select(4));
    rig.wheel(2);
    rig.release(keys::select(4));
    EXPECT_EQ(rig.ramA(ram::example), 0);
    EXPECT_EQ(rig.ramA(ram::current(4) + 1), 127);
}
} // namespace
