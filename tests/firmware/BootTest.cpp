#include "FirmwareRig.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
bool questionShown (FirmwareRig& rig) { return rig.line (0).find ("Initialize All?") != std::string::npos; }

TEST (FirmwareBoot, InitializeAllFromBlankRamReachesTheMainScreen)
{
    FirmwareRig rig;
    rig.machine.reset();
    rig.machine.startInitializeAll();
    const uint64_t asked = rig.runUntil ([&] { return questionShown (rig); }, FirmwareRig::bootLimit);
    ASSERT_GT (asked, 0u);
    rig.settle();
    EXPECT_NE (rig.line (1).find ("F1"), std::string::npos);

    const uint64_t confirmed = rig.runUntil ([&] { return rig.machine.bootAutomationState == 3; }, 1000000);
    ASSERT_GT (confirmed, 0u);
    const uint64_t toMain = rig.runUntil ([&] { return rig.mainScreen(); }, FirmwareRig::bootLimit);
    ASSERT_GT (toMain, 0u);
    rig.settle();
    EXPECT_EQ (rig.line (0).substr (0, 3), "01:");
    EXPECT_EQ (rig.line (1), "STOP  Tempo:120 ");
}

TEST (FirmwareBoot, ExitDeclinesAndKeepsTheMemory)
{
    InitializedRig rig;
    rig.wheel (3);   // tempo 123, stored in the settings
    ASSERT_EQ (rig.line (1), "STOP  Tempo:123 ");
    rig.machine.reset();
    rig.board().keyStates[keys::write] = 1;
    ASSERT_GT (rig.runUntil ([&] { return questionShown (rig); }, FirmwareRig::bootLimit), 0u);
    rig.board().keyStates[keys::write] = 0;
    rig.click (keys::exit);
    ASSERT_GT (rig.runUntil ([&] { return rig.mainScreen(); }, FirmwareRig::bootLimit), 0u);
    rig.settle();
    EXPECT_EQ (rig.line (1), "STOP  Tempo:123 ");
}

// A warm boot keeps what the musician changed: nothing valid is rebuilt.
TEST (FirmwareBoot, ValidMemorySurvivesAPowerCycle)
{
    InitializedRig rig;
    rig.wheel (-5);                 // tempo 115
    rig.click (keys::pad (3));      // pattern 3
    rig.knob (4, 77);               // Kick level of the current Sound
    const std::vector<uint8_t> ramA = rig.board().ramA;

    const uint64_t cycles = rig.boot();
    ASSERT_GT (cycles, 0u);
    EXPECT_LT (cycles, 1000000u);
    EXPECT_EQ (rig.line (1), "STOP  Tempo:115 ");
    EXPECT_EQ (rig.line (0).substr (0, 3), "03:");
    EXPECT_EQ (rig.ramA (ram::current (0) + 3), 77);
    for (size_t a = ram::sound (0, 0); a < ram::current (4) + 32; ++a)
        ASSERT_EQ (rig.board().ramA[a], ramA[a]) << "RAM A " << a;
}

// Whatever the battery RAM holds, the instrument comes up, and its own data is
// valid afterwards (the next boot rebuilds nothing and is quick).
TEST (FirmwareBoot, AnyRamContentsBootToAValidMainScreen)
{
    for (unsigned seed : { 1u, 77u, 2026u })
    {
        SCOPED_TRACE (seed);
        FirmwareRig rig;
        std::mt19937 random (seed);
        for (auto& b : rig.board().ramA) b = (uint8_t) random();
        for (auto& b : rig.board().ramB) b = (uint8_t) random();
        const uint64_t first = rig.boot();
        ASSERT_GT (first, 0u);
        EXPECT_LT (first, FirmwareRig::bootLimit);
        EXPECT_EQ (rig.line (1), "STOP  Tempo:120 ");
        rig.settle (100000);
        const std::vector<uint8_t> ramB = rig.board().ramB;
        const uint64_t second = rig.boot();
        ASSERT_GT (second, 0u);
        EXPECT_LT (second, 1000000u);
        for (size_t a = 0; a < 0x8000; ++a)
            ASSERT_EQ (rig.board().ramB[a], ramB[a]) << "RAM B " << a;
    }
    FirmwareRig blank;
    const uint64_t cycles = blank.boot();
    EXPECT_GT (cycles, 0u);
    EXPECT_LT (cycles, FirmwareRig::bootLimit);
}

TEST (FirmwareBoot, LampsAreWrittenAtStartUp)
{
    FirmwareRig rig;
    for (int latch = 0x19; latch <= 0x1C; ++latch)
        rig.machine.cpu.internalRam[latch] = 0;
    ASSERT_GT (rig.boot(), 0u);
    EXPECT_TRUE (rig.lampLit (0x1A, 7));    // STOP
    EXPECT_FALSE (rig.lampLit (0x1A, 5));   // PLAY
    EXPECT_TRUE (rig.lampLit (0x19, 6));    // SELECT Kick
    EXPECT_TRUE (rig.lampLit (0x1B, 0));    // pad 1: pattern 1
    EXPECT_EQ (rig.lamp (0x1C), 0xFF);      // no loop track
}

// The chip is opened and set up before any MIDI: 0x3F first, then every
// part's selection and controllers, the equaliser and the effect macros once.
TEST (FirmwareBoot, SetsUpTheSoundChipAtEveryBoot)
{
    InitializedRig rig;
    rig.boot();
    const auto messages = rig.chipMessages();
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (rig.board().soundChipUartMode, 1);
    for (int part = 0; part < 5; ++part)
    {
        SCOPED_TRACE (part);
        EXPECT_TRUE (rig.chipReceived ({ (uint8_t) (0xB0 + part), 7, 100 }));
        EXPECT_TRUE (rig.chipReceived ({ (uint8_t) (0xB0 + part), 18, 64 }));
        EXPECT_TRUE (rig.chipReceived ({ (uint8_t) (0xB0 + part), 20, 64 }));
        EXPECT_TRUE (rig.chipReceived ({ (uint8_t) (0xB0 + part), 21, 64 }));
        bool selected = false;
        for (const auto& m : messages)
            if (part == 3 ? (m.bytes.size() == 3 && m.bytes[0] == 0xB3 && m.bytes[1] == 0)
                          : (m.bytes.size() == 2 && m.bytes[0] == 0xC0 + part))
                selected = true;
        EXPECT_TRUE (selected);
    }
    int macros = 0;
    for (const auto& m : messages)
        if (m.bytes.size() == 3 && m.bytes[0] == 0xB0 && (m.bytes[1] == 80 || m.bytes[1] == 81))
            ++macros;
    EXPECT_EQ (macros, 2);
    EXPECT_TRUE (rig.chipReceived ({ 0xB0, 99, 55 }));
    EXPECT_TRUE (rig.chipReceived ({ 0xBF, 7, 127 }));
}

struct ExpansionCase
{
    unsigned mask;
    const char* expanded;
    int kickSounds;
};

TEST (FirmwareBoot, DetectsTheExpansionsInEachCombination)
{
    const ExpansionCase cases[] = {
        { 0, "-----", 64 }, { 1, "D----", 128 }, { 2, "-S---", 64 }, { 4, "--I/O", 64 }, { 7, "DSI/O", 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        InitializedRig rig (c.mask);
        EXPECT_EQ (rig.ramA (ram::synthFlag) != 0, (c.mask & 2) != 0);
        rig.click (keys::edit);
        rig.click (keys::pageForward);
        rig.click (keys::pageForward);
        rig.click (keys::f1);
        EXPECT_EQ (rig.line (0).substr (0, 6), "System");
        EXPECT_EQ (rig.line (1).substr (0, 10 + std::string (c.expanded).size()),
                   std::string (">Expanded:") + c.expanded);
        rig.click (keys::pageForward);
        EXPECT_EQ (rig.line (1).substr (0, 12), ">Mem:48 free");   // Initialize All fills 16 of 64
        rig.click (keys::exit);
        rig.click (keys::exit);
        rig.knob (5, 127);   // the Kick's Sound knob at its top: the last Sound
        EXPECT_EQ (rig.ramA (ram::current (0) + 1), c.kickSounds - 1);
    }
}
} // namespace
