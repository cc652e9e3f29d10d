// Zone and instrument definitions written word by word from their bit layouts.

#include <gtest/gtest.h>

#include <map>

#include "SoundChip.h"

namespace
{
using Table = std::vector<uint16_t>;

Table tableOf(size_t size, const std::map<size_t, std::vector<uint16_t>>& runs)
{
    Table t(size, 0);
    for (const auto& [at, words] : runs)
        for (size_t i = 0; i < words.size(); ++i)
            t[at + i] = words[i];
    return t;
}

// Lead 4, gap 1, three envelope pointers, mode 0; two velocity, two pitch, three
// address entries, one skipped word and two level entries.
Table sampleZoneTable()
{
    return tableOf(
        200,
        {
            { 10,
              { 0x002C, // h: L = 4, G = 1, 4 - p = 1, mode 0
                100,    120,    140, // envelope pointers at d + 5 - L
                0x0000, // s = d + 3; g is word s + 2
                0xB4D4, // g: 2 velocity, 2 pitch, 3 address, 1 skip, 2 level
                0x0801, 0x0007, 0xFFFF, // velocity: cutoff off, scaling 7, three words
                0x1002, 0x4009, // velocity: level on, scaling 9, level 0.5
                0x6040, 0x0001, // pitch: loop address 6040000h
                0x0092, 0xFF00, 0x003E, // pitch: tune -1, depth -2, source 2, high word 0
                0x0004, // address: one-word entry, skipped
                0x1230, 0x6000, // address: start 6000123h
                0x2A51, 0x6080, // address: end 6080000h, reverb 21, chorus 5
                0xFFFF, // skipped
                0x5A0E, // level: damping 90
                0x2991 } }, // level: left 20, right 25
            { 100, { 0x2500, 0x1F94, 0x5432, 0x853C, 0x2046, 0x0081 } },
            { 120, { 0x0000, 0x6289 } },
            { 140, { 0x0300, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081, 0x0081 } },
        });
}
} // namespace

TEST(ZoneDecoder, SampleZoneReadsEveryEntryForm)
{
    const Table t = sampleZoneTable();
    SoundChip::Zone z;
    ASSERT_TRUE(SoundChip::parseZone(t, 10, z));

    EXPECT_EQ(z.mode, 0);
    EXPECT_EQ(z.alternating, 0);
    EXPECT_EQ(z.generated, 0);
    EXPECT_EQ(z.velocityCutoffOn, 0);
    EXPECT_EQ(z.velocityToCutoff, 7);
    EXPECT_EQ(z.velocityLevelOn, 1);
    EXPECT_EQ(z.velocityToLevel, 9);
    EXPECT_FLOAT_EQ(z.level, 0.5f);
    EXPECT_FLOAT_EQ(z.tune, -1.0f);
    EXPECT_FLOAT_EQ(z.fixedRate, 63.75f);
    EXPECT_EQ(z.fixedPitch, 0);
    EXPECT_EQ(z.pitchEnvDepth, -2);
    EXPECT_EQ(z.pitchEnvSource, 2);
    EXPECT_EQ(z.start, 0x18000u);
    EXPECT_EQ(z.loopStart, 0x18100u);
    EXPECT_EQ(z.end, 0x18200u);
    EXPECT_EQ(z.reverbLevel, 21);
    EXPECT_EQ(z.chorusLevel, 5);
    EXPECT_EQ(z.filterDamping, 90);
    EXPECT_EQ(z.filterInput, 100);
    EXPECT_EQ(z.levelLeft, 20);
    EXPECT_EQ(z.levelRight, 25);
}

TEST(ZoneDecoder, EnvelopesEndAtTheFirstStageOfAnotherType)
{
    const Table t = sampleZoneTable();
    SoundChip::Zone z;
    ASSERT_TRUE(SoundChip::parseZone(t, 10, z));

    // Types 0, 2 and 4 run on; the type-1 stage ends envelope 0 and is its last.
    EXPECT_EQ(z.startLevel[0], 0x25);
    ASSERT_EQ(z.stageCount[0], 4);
    const int expected[4][3] = { { 0, 63, 20 }, { 2, 40, 50 }, { 4, 10, 60 }, { 1, 0, 70 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(z.stages[0][i].type, expected[i][0]) << i;
        EXPECT_EQ(z.stages[0][i].level, expected[i][1]) << i;
        EXPECT_EQ(z.stages[0][i].rate, expected[i][2]) << i;
    }
    EXPECT_EQ(z.stageCount[1], 1);
    EXPECT_EQ(z.stages[1][0].type, 3);
    EXPECT_EQ(z.stages[1][0].level, 5);
    EXPECT_EQ(z.stages[1][0].rate, 9);
    // Eight running stages: the envelope stops at eight.
    EXPECT_EQ(z.stageCount[2], 8);
    EXPECT_EQ(z.startLevel[2], 3);
}

TEST(ZoneDecoder, OnePointerCopiesEnvelopeZeroIntoEnvelopeOne)
{
    // h 0064h: L = 4, G = 0, p = 1; pointer at d + 1; g FDFCh at d + 4: one velocity,
    // one pitch and two address entries (start 0, end 100000h), nothing else.
    const Table t = tableOf(200,
                            {
                                { 10, { 0x0064, 100, 0, 0, 0xFDFC, 0, 0, 0x0080, 0, 0, 0, 0, 0, 0x0100 } },
                                { 100, { 0x1100, 0x1F94, 0x6289 } },
                            });
    SoundChip::Zone z;
    ASSERT_TRUE(SoundChip::parseZone(t, 10, z));
    EXPECT_EQ(z.end, 0x400u);
    EXPECT_EQ(z.stageCount[0], 2);
    EXPECT_EQ(z.stageCount[1], 2);
    EXPECT_EQ(z.startLevel[1], 0x11);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(z.stages[1][i].type, z.stages[0][i].type);
        EXPECT_EQ(z.stages[1][i].level, z.stages[0][i].level);
        EXPECT_EQ(z.stages[1][i].rate, z.stages[0][i].rate);
    }
    EXPECT_EQ(z.stages[1][1].type, 3);
}

TEST(ZoneDecoder, UpperRomImagesFoldOntoTheRoms)
{
    // h 0024h: L = 4, G = 0, p = 3; g F5FCh at d + 6. The pitch entry's third word
    // A00h places the sample at A00000h; start A12345h folds to 812345h.
    const Table t = tableOf(200,
                            {
                                { 10,
                                  { 0x0024, 100, 100, 100, 0, 0, 0xF5FC, 0, 0, 0x4900, 0x0001, 0x0080, 0x0000,
                                    0x0A00, 0x4000, 0x48D1, 0x0000, 0x4A00 } },
                                { 100, { 0x0000, 0x6289 } },
                            });
    SoundChip::Zone z;
    ASSERT_TRUE(SoundChip::parseZone(t, 10, z));
    EXPECT_EQ(z.start, 0x812345u);
    EXPECT_EQ(z.loopStart, 0x812400u);
    EXPECT_EQ(z.end, 0x812800u);
}

TEST(ZoneDecoder, NoiseZoneTakesSeedAndStep)
{
    // Mode 2, L = 4, G = 0, p = 4: pointers d+1..d+4, s = d + 5, g at d + 7.
    const Table t = tableOf(200,
                            {
                                { 10,
                                  { 0x0204, 100, 100, 100, 100, 0, 0, 0xF5FC, 0x0000, 0x0000, 0x1234, 0x5671,
                                    0x0000, 0x0000, 0xDEF0, 0x0ABC, 0x0000, 0x0000 } },
                                { 100, { 0x0000, 0x6289 } },
                            });
    SoundChip::Zone z;
    ASSERT_TRUE(SoundChip::parseZone(t, 10, z));
    EXPECT_EQ(z.generated, 1);
    EXPECT_EQ(z.mode, 2);
    EXPECT_EQ(z.generatorState, 0xABCDEFu);
    EXPECT_EQ(z.generatorStep, 0x1234567u);
    EXPECT_EQ(z.alternating, 0);
}

TEST(ZoneDecoder, LoopKindsDecideAcceptance)
{
    // Mode m, L = 4, G = 0, p = 4; one velocity, two pitch (loop), two address entries.
    struct Case
    {
        int mode;
        uint16_t loopHigh, startHigh, endHigh;
        bool accepted;
        uint32_t start, end;
    };
    const Case cases[] = {
        { 1, 0x0400, 0x0800, 0x0C00, true, 0x2000, 0x3000 }, // alternating: start above loop
        { 1, 0x0800, 0x0400, 0x0C00, false, 0, 0 }, // alternating: start below loop
        { 1, 0x0400, 0x0800, 0x0400, true, 0x2000, 0x2000 }, // alternating: end raised to start
        { 0, 0x0400, 0x0800, 0x0C00, true, 0x1000, 0x3000 }, // forward: start lowered to loop
        { 0, 0x0C00, 0x0800, 0x0800, false, 0, 0 }, // one-shot: end not above start
    };
    for (const Case& c : cases)
    {
        Table t = tableOf(200,
                          {
                              { 10,
                                { static_cast<uint16_t>(0x0004 | (c.mode << 8)), 100, 100, 100, 100, 0, 0,
                                  0xF5FC, 0x0000, 0x0000, c.loopHigh, 0x0001, 0x0080, 0x0000, 0x0000, 0x0000,
                                  c.startHigh, 0x0000, c.endHigh } },
                              { 100, { 0x0000, 0x6289 } },
                          });
        SoundChip::Zone z;
        ASSERT_EQ(SoundChip::parseZone(t, 10, z), c.accepted) << c.mode << " " << c.startHigh;
        if (c.accepted)
        {
            EXPECT_EQ(z.start, c.start);
            EXPECT_EQ(z.end, c.end);
            EXPECT_EQ(z.alternating, c.mode == 1);
        }
    }
}

TEST(ZoneDecoder, MalformedDefinitionsAreRejected)
{
    struct Case
    {
        const char* what;
        size_t size;
        size_t offset;
        uint16_t header;
    };
    const Case cases[] = {
        { "offset 0", 200, 0, 0x0004 },
        { "definition runs past the table", 50, 10, 0x0004 },
        { "lead above 4", 200, 10, 0x0005 },
        { "gap above 2", 200, 10, 0x001C },
    };
    for (const Case& c : cases)
    {
        Table t(c.size, 0);
        t[c.offset] = c.header;
        SoundChip::Zone z;
        EXPECT_FALSE(SoundChip::parseZone(t, c.offset, z)) << c.what;
    }
}

TEST(ZoneDecoder, SectionsStopAtTheTableEnd)
{
    // g 3818h: 4 velocity entries of three words, 1 pitch, 7 address entries, 7 skipped
    // words, then one level entry at d + 39. With 51 words reads stop at 48, so the level
    // entry is not read; with 60 words it is. Pointer 45 + 9 lies outside the short table.
    for (const size_t size : { size_t{ 51 }, size_t{ 60 } })
    {
        Table t(size, 0);
        const uint16_t def[] = { 0x0004, 45, 1, 1, 1,      0, 0, 0x3818, 1,      0, 0,      1, 0, 0, 1, 0,
                                 0,      1,  0, 0, 0x0080, 0, 0, 0,      0x0800, 0, 0x0C00, 4, 4, 4, 4, 4 };
        std::copy(std::begin(def), std::end(def), t.begin() + 10);
        t[49] = (5 << 9) | (6 << 4) | 1;
        SoundChip::Zone z;
        ASSERT_TRUE(SoundChip::parseZone(t, 10, z)) << size;
        EXPECT_EQ(z.end, 0x3000u);
        EXPECT_EQ(z.levelLeft, size == 51 ? 28 : 5) << size;
        EXPECT_EQ(z.levelRight, size == 51 ? 28 : 6) << size;
        EXPECT_EQ(z.stageCount[0], size == 51 ? 2 : 8) << size;
    }
}

TEST(InstrumentDecoder, ZoneEntriesAndEndings)
{
    // A valid zone definition at 100 (the noise form needs no addresses) and an
    // invalid one at 0.
    const std::vector<uint16_t> noise = { 0x0204, 160,    160,    160, 160, 0,      0,      0xF5FC, 0,
                                          0,      0x0000, 0x0011, 0,   0,   0x0010, 0x0000, 0,      0 };
    struct Case
    {
        const char* what;
        std::vector<uint16_t> entry;
        int zones;
        uint8_t overlap, legato;
    };
    const Case cases[] = {
        { "rejected first zone, second marked last",
          { 0x2410, 0x3020, 0, 0x3111, 0xB07F, 100, 0x0000, 0x7F7F, 100 },
          1,
          0,
          1 },
        { "first zone marked last", { 0x8080, 0xFFFF, 100, 0x0000, 0x7F7F, 100 }, 1, 1, 0 },
        { "four zones, none marked",
          { 0, 0x7F7F, 100, 0, 0x7F7F, 100, 0, 0x7F7F, 100, 0, 0x7F7F, 100 },
          4,
          0,
          1 },
    };
    for (const Case& c : cases)
    {
        Table t(300, 0);
        std::copy(noise.begin(), noise.end(), t.begin() + 100);
        t[160] = 0x0000;
        t[161] = 0x6289;
        std::copy(c.entry.begin(), c.entry.end(), t.begin() + 20);
        SoundChip::Instrument inst;
        SoundChip::loadInstrument(t, 20, inst);
        EXPECT_EQ(inst.zoneCount, c.zones) << c.what;
        EXPECT_EQ(inst.overlapSameNote, c.overlap) << c.what;
        EXPECT_EQ(inst.legatoGlide, c.legato) << c.what;
    }

    // The regions come from words 0 and 1 of the kept entry.
    Table t(300, 0);
    std::copy(noise.begin(), noise.end(), t.begin() + 100);
    const uint16_t entry[] = { 0x2410, 0xB07F, 100 };
    std::copy(std::begin(entry), std::end(entry), t.begin() + 20);
    SoundChip::Instrument inst;
    SoundChip::loadInstrument(t, 20, inst);
    ASSERT_EQ(inst.zoneCount, 1);
    EXPECT_EQ(inst.zone[0].keyLow, 0x24);
    EXPECT_EQ(inst.zone[0].velocityLow, 0x10);
    EXPECT_EQ(inst.zone[0].keyHigh, 0x30);
    EXPECT_EQ(inst.zone[0].velocityHigh, 0x7F);
}

TEST(InstrumentDecoder, EntryBeyondTheTableKeepsTheFlags)
{
    Table t(50, 0);
    SoundChip::Instrument inst;
    inst.overlapSameNote = 1;
    inst.legatoGlide = 0;
    inst.zoneCount = 3;
    SoundChip::loadInstrument(t, 60, inst);
    EXPECT_EQ(inst.zoneCount, 0);
    EXPECT_EQ(inst.overlapSameNote, 1);
    EXPECT_EQ(inst.legatoGlide, 0);
}
