#include "FirmwareRig.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace
{
bool questionShown(FirmwareRig& rig)
{
    return rig.line(0).find("Initialize All?") != std::string::npos;
}

TEST(FirmwareBoot, InitializeAllFromBlankRamReachesTheMainScreen)
{
    FirmwareRig rig;
    rig.machine.reset();
    rig.machine.startInitializeAll();
    const uint64_t asked = rig.runUntil([&] { return questionShown(rig); }, FirmwareRig::bootLimit);
    ASSERT_GT(asked, 0u);
    rig.settle();
    EXPECT_NE(rig.line(1).find("F1"), std::string::npos);

    const uint64_t confirmed = rig.runUntil([&] { return rig.machine.bootAutomationState == 3; }, 1000000);
    ASSERT_GT(confirmed, 0u);
    const uint64_t toMain = rig.runUntil([&] { return rig.mainScreen(); }, FirmwareRig::bootLimit);
    ASSERT_GT(toMain, 0u);
    rig.settle();
    EXPECT_EQ(rig.line(0).substr(0, 3), "01:");
    EXPECT_EQ(rig.line(1), "STOP  Tempo:120 ");
}

TEST(FirmwareBoot, ExitDeclinesAndKeepsTheMemory)
{
    InitializedRig rig;
    rig.wheel(3); // tempo 123, stored in the settings
    ASSERT_EQ(rig.line(1), "STOP  Tempo:123 ");
    rig.machine.reset();
    rig.board().keyStates[keys::write] = 1;
    ASSERT_GT(rig.runUntil([&] { return questionShown(rig); }, FirmwareRig::bootLimit), 0u);
    rig.board().keyStates[keys::write] = 0;
    rig.click(keys::exit);
    ASSERT_GT(rig.runUntil([&] { return rig.mainScreen(); }, FirmwareRig::bootLimit), 0u);
    rig.settle();
    EXPECT_EQ(rig.line(1), "STOP  Tempo:123 ");
}

// A warm boot keeps what the musician changed: nothing valid is rebuilt.
TEST(FirmwareBoot, ValidMemorySurvivesAPowerCycle)
{
    InitializedRig rig;
    rig.wheel(-5); // tempo 115
    rig.click(keys::pad(3)); // pattern 3
    rig.knob(4, 77); // Kick level of the current Sound
    const std::vector<uint8_t> ramA = rig.board().ramA;

    const uint64_t cycles = rig.boot();
    ASSERT_GT(cycles, 0u);
    EXPECT_LT(cycles, 1000000u);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:115 ");
    EXPECT_EQ(rig.line(0).substr(0, 3), "03:");
    EXPECT_EQ(rig.ramA(ram::current(0) + 3), 77);
    for (size_t a = ram::sound(0, 0); a < ram::current(4) + 32; ++a)
        ASSERT_EQ(rig.board().ramA[a], ramA[a]) << "RAM A " << a;
}

// Whatever the battery RAM holds, the instrument comes up, and its own data is
// valid afterwards (the next boot rebuilds nothing and is quick).
TEST(FirmwareBoot, AnyRamContentsBootToAValidMainScreen)
{
    for (unsigned seed : { 1u, 77u, 2026u })
    {
        SCOPED_TRACE(seed);
        FirmwareRig rig;
        std::mt19937 random(seed);
        for (auto& b : rig.board().ramA)
            b = (uint8_t)random();
        for (auto& b : rig.board().ramB)
            b = (uint8_t)random();
        const uint64_t first = rig.boot();
        ASSERT_GT(first, 0u);
        EXPECT_LT(first, FirmwareRig::bootLimit);
        EXPECT_EQ(rig.line(1), "STOP  Tempo:120 ");
        rig.settle(100000);
        const std::vector<uint8_t> ramB = rig.board().ramB;
        const uint64_t second = rig.boot();
        ASSERT_GT(second, 0u);
        EXPECT_LT(second, 1000000u);
        for (size_t a = 0; a < 0x8000; ++a)
            ASSERT_EQ(rig.board().ramB[a], ramB[a]) << "RAM B " << a;
    }
    FirmwareRig blank;
    const uint64_t cycles = blank.boot();
    EXPECT_GT(cycles, 0u);
    EXPECT_LT(cycles, FirmwareRig::bootLimit);
}

TEST(FirmwareBoot, LampsAreWrittenAtStartUp)
{
    FirmwareRig rig;
    for (int latch = 0x19; latch <= 0x1C; ++latch)
        rig.machine.cpu.internalRam[latch] = 0;
    ASSERT_GT(rig.boot(), 0u);
    EXPECT_TRUE(rig.lampLit(0x1A, 7)); // STOP
    EXPECT_FALSE(rig.lampLit(0x1A, 5)); // PLAY
    EXPECT_TRUE(rig.lampLit(0x19, 6)); // SELECT Kick
    EXPECT_TRUE(rig.lampLit(0x1B, 0)); // pad 1: pattern 1
    EXPECT_EQ(rig.lamp(0x1C), 0xFF); // no loop track
}

// The chip is opened and set up before any MIDI: 0x3F first, then every
// part's selection and controllers, the equaliser and the effect macros once.
TEST(FirmwareBoot, SetsUpTheSoundChipAtEveryBoot)
{
    InitializedRig rig;
    rig.boot();
    const auto messages = rig.chipMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(rig.board().soundChipUartMode, 1);
    // The factory Sounds' levels: the Perc and Bass parts a little above the drums.
    const uint8_t level[5] = { 115, 115, 115, 127, 124 };
    for (int part = 0; part < 5; ++part)
    {
        SCOPED_TRACE(part);
        EXPECT_TRUE(rig.chipReceived({ (uint8_t)(0xB0 + part), 7, level[part] }));
        EXPECT_TRUE(rig.chipReceived({ (uint8_t)(0xB0 + part), 18, 64 }));
        EXPECT_TRUE(rig.chipReceived({ (uint8_t)(0xB0 + part), 20, 64 }));
        EXPECT_TRUE(rig.chipReceived({ (uint8_t)(0xB0 + part), 21, 64 }));
        bool selected = false;
        for (const auto& m : messages)
            if (part == 3 ? (m.bytes.size() == 3 && m.bytes[0] == 0xB3 && m.bytes[1] == 0)
                          : (m.bytes.size() == 2 && m.bytes[0] == 0xC0 + part))
                selected = true;
        EXPECT_TRUE(selected);
    }
    int macros = 0;
    for (const auto& m : messages)
        if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && (m.bytes[1] == 80 || m.bytes[1] == 81))
            ++macros;
    EXPECT_EQ(macros, 2);
    EXPECT_TRUE(rig.chipReceived({ 0xB0, 99, 55 }));
    EXPECT_TRUE(rig.chipReceived({ 0xBF, 7, 127 }));
}

// Nothing reaches the chip's MIDI port before the command that opens it, and
// each effect unit is set up once (every macro or GS message restarts it).
TEST(FirmwareBoot, OpensTheChipPortFirstAndStartsEachEffectOnce)
{
    InitializedRig rig;
    int early = 0;
    rig.board().soundChipMidiOut = [&](uint8_t b, uint64_t c) {
        early += rig.board().soundChipUartMode == 0;
        rig.chip.push_back({ b, c });
    };
    ASSERT_GT(rig.boot(), 0u);
    ASSERT_FALSE(rig.chip.empty());
    EXPECT_EQ(early, 0);
    std::map<int, int> gsAddresses;
    int macros[2] = { 0, 0 };
    for (const auto& m : rig.chipMessages())
    {
        if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && (m.bytes[1] == 80 || m.bytes[1] == 81))
            ++macros[m.bytes[1] - 80];
        if (m.bytes.size() == 11 && m.bytes[0] == 0xF0)
            ++gsAddresses[m.bytes[7]];
    }
    EXPECT_EQ(macros[0], 1);
    EXPECT_EQ(macros[1], 1);
    for (const auto& [address, count] : gsAddresses)
        EXPECT_EQ(count, 1) << "GS address " << address;
}

// The knob table and the converter map are read by the rest of the instrument:
// record i is the panel's knob i, each (section, kind) once, and each list
// knob carries its part's built-in list count less one.
TEST(FirmwareBoot, FixedTablesDescribeThePanelsKnobs)
{
    struct Row
    {
        uint8_t section, kind, listTop;
    };
    const Row rows[35] = {
        { 0, 2, 25 }, { 0, 8, 0 },  { 0, 13, 0 }, { 0, 14, 0 }, { 0, 7, 0 },  { 0, 1, 0 },   { 1, 2, 24 },
        { 1, 8, 0 },  { 1, 11, 0 }, { 1, 14, 0 }, { 1, 7, 0 },  { 1, 1, 0 },  { 2, 2, 6 },   { 2, 8, 0 },
        { 2, 14, 0 }, { 2, 7, 0 },  { 2, 1, 0 },  { 3, 2, 9 },  { 3, 11, 0 }, { 3, 14, 0 },  { 3, 7, 0 },
        { 3, 1, 0 },  { 4, 2, 27 }, { 4, 13, 0 }, { 4, 14, 0 }, { 4, 15, 0 }, { 4, 29, 0 },  { 4, 27, 0 },
        { 4, 12, 0 }, { 4, 18, 0 }, { 4, 7, 0 },  { 4, 11, 0 }, { 4, 1, 0 },  { 0, 254, 0 }, { 0, 255, 0 },
    };
    const std::vector<uint8_t> image = firmwareImage();
    ASSERT_EQ(image.size(), ZM14_FIRMWARE_SIZE);
    std::set<std::pair<int, int>> pairs, cells;
    for (size_t i = 0; i < 35; ++i)
    {
        SCOPED_TRACE(i);
        const uint8_t* record = &image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * i];
        EXPECT_EQ(record[0], rows[i].section);
        EXPECT_EQ(record[1], rows[i].kind);
        if (rows[i].kind == 2)
        {
            EXPECT_EQ(record[5], rows[i].listTop);
        }
        EXPECT_TRUE(pairs.insert({ record[0], record[1] }).second);
        const uint8_t cell = image[ZM14_CONVERTER_MAP_OFFSET + i];
        EXPECT_EQ(cell & 0x88, 0); // channel in bits 6-4, input in bits 2-0
        EXPECT_TRUE(cells.insert({ cell >> 4, cell & 7 }).second);
    }
}

// The display shows only what an HD44780 prints as text: ASCII 32-126 and the
// eight user characters, on every screen the panel reaches.
TEST(FirmwareBoot, TheDisplayHoldsOnlyPlainCharacters)
{
    FirmwareRig rig(7);
    rig.machine.reset();
    ASSERT_GT(rig.runUntil([&] { return rig.banner(); }, FirmwareRig::bootLimit), 0u);
    EXPECT_TRUE(rig.plainDisplay()) << rig.line(0);
    ASSERT_GT(rig.initializeAll(), 0u);
    EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
    struct Menu
    {
        int page, key, items;
    };
    const Menu menus[] = { { 0, keys::f1, 16 }, { 0, keys::f2, 3 }, { 0, keys::f3, 3 }, { 1, keys::f1, 5 },
                           { 1, keys::f2, 4 },  { 1, keys::f3, 8 }, { 2, keys::f1, 2 } };
    for (const auto& menu : menus)
    {
        rig.click(keys::edit);
        for (int i = 0; i < menu.page; ++i)
            rig.click(keys::pageForward);
        EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
        rig.click(menu.key);
        for (int item = 0; item < menu.items; ++item)
        {
            for (int steps : { -2, 4, -2 })
            {
                rig.wheel(steps);
                EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
            }
            rig.click(keys::pageForward);
        }
        rig.click(keys::exit);
        rig.click(keys::exit);
    }
    for (int part = 0; part < 5; ++part)
    {
        rig.click(keys::select(part));
        rig.click(keys::record);
        EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
        rig.click(keys::exit);
        rig.click(keys::write);
        EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
        rig.click(keys::f2);
        EXPECT_TRUE(rig.plainDisplay()) << rig.line(0) << "|" << rig.line(1);
        rig.click(keys::exit);
    }
    rig.knob(32, 127);
    EXPECT_TRUE(rig.plainDisplay()) << rig.line(0);
}

struct ExpansionCase
{
    unsigned mask;
    const char* expanded;
    int kickSounds;
    int listCounts[5]; // Kick, Snare, HiHat, Perc, Bass
};

TEST(FirmwareBoot, DetectsTheExpansionsInEachCombination)
{
    const int builtIn[5] = { 26, 25, 7, 10, 28 };
    const int drums[4] = { 40, 36, 15, 20 };
    const char* const shown[8] = { "-----", "D----", "-S---", "DS---", "--I/O", "D-I/O", "-SI/O", "DSI/O" };
    std::vector<ExpansionCase> cases;
    for (unsigned mask = 0; mask < 8; ++mask)
    {
        ExpansionCase c{ mask, shown[mask], (mask & 1) ? 128 : 64, {} };
        for (int part = 0; part < 4; ++part)
            c.listCounts[part] = (mask & 1) ? drums[part] : builtIn[part];
        c.listCounts[4] = (mask & 2) ? 65 : builtIn[4];
        cases.push_back(c);
    }
    const int listKnob[5] = { 0, 6, 12, 17, 22 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        InitializedRig rig(c.mask);
        EXPECT_EQ(rig.board().soundChipUartMode, 1);
        EXPECT_EQ(rig.ramA(ram::synthFlag) != 0, (c.mask & 2) != 0);
        rig.click(keys::edit);
        rig.click(keys::pageForward);
        rig.click(keys::pageForward);
        rig.click(keys::f1);
        EXPECT_EQ(rig.line(0).substr(0, 6), "System");
        EXPECT_EQ(rig.line(1).substr(0, 10 + std::string(c.expanded).size()),
                  std::string(">Expanded:") + c.expanded);
        rig.click(keys::pageForward);
        EXPECT_EQ(rig.line(1).substr(0, 12), ">Mem:48 free"); // Initialize All fills 16 of 64
        rig.click(keys::exit);
        rig.click(keys::exit);
        rig.knob(5, 127); // the Kick's Sound knob at its top: the last Sound
        EXPECT_EQ(rig.ramA(ram::current(0) + 1), c.kickSounds - 1);
        for (int part = 0; part < 5; ++part)
        {
            rig.knob(listKnob[part], 127); // the list knob at its top: the last entry
            EXPECT_EQ(rig.ramA(ram::current(part) + 2), c.listCounts[part] - 1) << "part " << part;
        }
    }
}
} // namespace
