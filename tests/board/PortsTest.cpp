/*
 * Tests what the board does when the core reads or writes its special function registers: the key
 * matrix on P3, the footswitch on P5 and the analogue converter behind ADCON and ADCH. A hook
 * returns true when it has dealt with the access and false when the core's own value stands. The
 * converter depends on tables that readFirmwareMaps extracts from the firmware image, so those
 * tests write the table bytes first, then call it, and only then start a conversion.
 */
#include "BoardRig.h"

#include <gtest/gtest.h>

namespace
{
struct KeyScanCase
{
    const char* what;
    int keyDown; // -1: none
    uint8_t p4;
    uint8_t p3Latch;
    uint8_t expected;
};

TEST(KeyMatrix, P3Bit5IsLowWhileTheSelectedKeyIsDown)
{
    // The low six bits of P4 select the key: 0xC5 & 0x3F is 5. A pressed key clears bit 5 of the
    // latch value and leaves the rest, so 0x3A becomes 0x1A. With six bits, index 64 cannot be
    // selected, and P4 = 0 looks at key 0.
    const KeyScanCase cases[] = {
        { "selected key down", 5, 0x05, 0xFF, 0xDF },
        { "selected key down, P4 upper bits ignored", 5, 0xC5, 0xFF, 0xDF },
        { "selected key down, other latch bits kept", 5, 0x05, 0x3A, 0x1A },
        { "selected key up", -1, 0x05, 0xFF, 0xFF },
        { "another key down", 6, 0x05, 0xFF, 0xFF },
        { "key 63", 63, 0x3F, 0xFF, 0xDF },
        { "footswitch flag is not in the matrix", 64, 0x00, 0xFF, 0xFF },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BoardRig rig;
        if (c.keyDown >= 0)
            rig.board.keyStates[c.keyDown] = 1;
        rig.sfr(CpuCore::P4) = c.p4;
        rig.sfr(CpuCore::P3) = c.p3Latch;

        // The caller passes the latch value in and the hook edits it in place, so the latch bits
        // outside the key line survive.
        uint8_t value = c.p3Latch;
        EXPECT_TRUE(rig.board.readSfr(CpuCore::P3, value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(KeyMatrix, FootswitchReadsOnP5)
{
    BoardRig rig;
    EXPECT_EQ(rig.readSfr(CpuCore::P5), 0xFF);
    rig.board.keyStates[Board::footswitchKey] = 1;
    // The pressed footswitch pulls bit 7 low: 0xFF becomes 0x7F.
    EXPECT_EQ(rig.readSfr(CpuCore::P5), 0x7F);
}

TEST(SfrHooks, UnhookedRegistersAreLeftToTheCore)
{
    BoardRig rig;
    for (uint8_t address : { CpuCore::P1, CpuCore::P4, CpuCore::SCON, CpuCore::ACC, CpuCore::TM2IR })
    {
        uint8_t value = 0x5A;
        EXPECT_FALSE(rig.board.readSfr(address, value)) << int(address);
        EXPECT_EQ(value, 0x5A);
        EXPECT_FALSE(rig.board.writeSfr(address, 0x5A)) << int(address);
    }
}

// Firmware whose converter bytes and knob records the tests choose.
struct MapsRig : BoardRig
{
    // Must run before the table helpers, which index into the image. The 0xFF fill also makes the
    // unset knob records name section 255, so they do not change a pot's reading.
    MapsRig() { board.firmware.assign(Board::firmwareSize, 0xFF); }

    void mapPot(int pot, int channel, int input)
    {
        // The channel sits in the upper nibble and the input in the lower one: channel 3, input 2
        // is stored as 0x32.
        board.firmware[size_t(Board::converterMapOffset + pot)] = uint8_t(channel << 4 | input);
    }

    void knob(int pot, uint8_t section, uint8_t field)
    {
        // Knob records are seven bytes apart and start with the section and the field, so pot 3
        // uses bytes 21 and 22 of the table.
        board.firmware[size_t(Board::knobTableOffset + 7 * pot)] = section;
        board.firmware[size_t(Board::knobTableOffset + 7 * pot + 1)] = field;
    }

    // Every pot on channel 7 except the ones a test maps elsewhere.
    void mapAllToChannel7()
    {
        // The pots share the eight cells of channel 7, which leaves the cells of other channels
        // empty until a test fills one.
        for (int i = 0; i < Board::potCount; ++i)
            mapPot(i, 7, i % 8);
    }
};

TEST(Converter, ConvertsTheMappedPotAtOnce)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    rig.mapPot(7, 3, 2);
    rig.board.readFirmwareMaps();
    rig.board.pots[7] = 679; // 0b1010100111

    rig.sfr(CpuCore::P4) = 0x3A; // input 2; the upper bits select a key, not the input
    // 0x0B is the start bit 0x08 plus channel 3. The conversion ends within this write, and the
    // hook stores ADCON itself with the done bit 0x10 added.
    EXPECT_TRUE(rig.writeSfr(CpuCore::ADCON, 0x0B));

    EXPECT_EQ(rig.board.adcResult, 679);
    EXPECT_EQ(rig.sfr(CpuCore::ADCON), 0x1B);
    EXPECT_EQ(rig.readSfr(CpuCore::ADCH), 679 >> 2);
    // The low two result bits appear in bits 6 and 7 only on reading: 679 & 3 is 3, so 0x1B reads
    // as 0xDB while the stored register stays 0x1B. ADCH carries the upper eight bits, 169.
    EXPECT_EQ(rig.readSfr(CpuCore::ADCON), 0x1B | (679 & 3) << 6);
}

TEST(Converter, UnmappedCellReads512)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    rig.board.readFirmwareMaps();
    // A value other than 512, so the result checked below must come from the conversion. 512
    // splits into 0x80 in ADCH and zero low bits, leaving ADCON at 0x08 | 0x10.
    rig.board.adcResult = 3;

    rig.sfr(CpuCore::P4) = 0x01;
    EXPECT_TRUE(rig.writeSfr(CpuCore::ADCON, 0x08)); // channel 0, nothing mapped

    EXPECT_EQ(rig.board.adcResult, 512);
    EXPECT_EQ(rig.readSfr(CpuCore::ADCH), 0x80);
    EXPECT_EQ(rig.readSfr(CpuCore::ADCON), 0x18);
}

TEST(Converter, WriteWithoutStartConvertsNothing)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    rig.board.readFirmwareMaps();
    rig.board.adcResult = 0x3FF;

    // 0x07 selects a channel but lacks the start bit, so the hook returns false and the old result
    // stays. Its low bits still show on reading: 0x07 | 3 << 6 is 0xC7.
    EXPECT_FALSE(rig.writeSfr(CpuCore::ADCON, 0x07));
    EXPECT_EQ(rig.board.adcResult, 0x3FF);
    EXPECT_EQ(rig.sfr(CpuCore::ADCON), 0x07);
    EXPECT_EQ(rig.readSfr(CpuCore::ADCON), 0xC7);
}

TEST(FirmwareMaps, LaterPotWinsACellNamedTwice)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    rig.mapPot(3, 1, 4);
    rig.mapPot(20, 1, 4);
    rig.board.readFirmwareMaps();
    // Pot 20 overwrites pot 3 because the table is taken in ascending pot order.
    EXPECT_EQ(rig.board.adcMap[1][4], 20);
}

TEST(FirmwareMaps, ChannelAndInputComeFromTheirOwnBits)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    // 0xDD is 1101 1101 in binary: bits 4 to 6 give channel 5 and bits 0 to 2 give input 5.
    rig.board.firmware[Board::converterMapOffset + 9] = 0xDD; // bit 7 and bit 3 are not part of the cell
    rig.board.readFirmwareMaps();
    EXPECT_EQ(rig.board.adcMap[5][5], 9);
}

TEST(FirmwareMaps, AnotherImageLeavesNoStaleCells)
{
    MapsRig rig;
    rig.mapAllToChannel7();
    rig.mapPot(0, 1, 1);
    rig.board.readFirmwareMaps();
    ASSERT_EQ(rig.board.adcMap[1][1], 0);

    // Moves the pot and reads the tables again; its former cell has to return to -1, or two cells
    // would deliver the same pot.
    rig.mapPot(0, 2, 2);
    rig.board.readFirmwareMaps();
    EXPECT_EQ(rig.board.adcMap[1][1], -1);
    EXPECT_EQ(rig.board.adcMap[2][2], 0);
}

TEST(FirmwareMaps, KnobTableSetsTheInitialReadings)
{
    struct Case
    {
        int pot;
        uint8_t section;
        uint8_t field;
        uint16_t expected;
    };
    const Case cases[] = {
        { 0, 0, 7, 4 }, // Level, section 0
        { 1, 3, 7, 4 }, // Level in any section
        { 2, 0, 254, 4 }, // Master Volume
        { 3, 0, 255, 1020 }, // Overblast
        { 4, 2, 254, 100 }, // Master Volume outside section 0: kept
        { 5, 1, 255, 100 }, // Overblast outside section 0: kept
        { 6, 0, 11, 100 }, // Cutoff: kept
    };

    MapsRig rig;
    rig.mapAllToChannel7();
    for (const auto& c : cases)
    {
        rig.knob(c.pot, c.section, c.field);
        // 100 differs from the presets 4 and 1020, so it shows whether a reading was kept. It has
        // to be set before the maps are read, since that call applies the presets.
        rig.board.pots[c.pot] = 100;
    }
    rig.board.readFirmwareMaps();

    for (const auto& c : cases)
        EXPECT_EQ(rig.board.pots[c.pot], c.expected) << "pot " << c.pot;
}
}
