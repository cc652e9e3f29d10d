// Loading the firmware's tables, the sample memory map and the sample ROMs.

#include <gtest/gtest.h>

#include "ChipFixture.h"

using namespace chipfixture;

// A table is a big-endian word count at the offset, then that many big-endian words. `{ 0, 2,
// 0x12, 0x34, 0xAB, 0xCD, 0xFF }` has count 2, gives 0x1234 and 0xABCD, and leaves 0xFF unread.
// Where the count promises more than the image holds, the complete words are still returned and a
// lone half word is dropped; where the count itself doesn't fit, the result is empty.
TEST(WordTable, ReadsBigEndianWordsAndStopsAtTheImageEnd)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> image;
        // Position of the count, not of the first word: offset 1 in the second case skips the 9
        // and reads count 1 from the bytes 0 and 1.
        size_t offset;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        { "two words", { 0, 2, 0x12, 0x34, 0xAB, 0xCD, 0xFF }, 0, { 0x1234, 0xABCD } },
        { "at an offset", { 9, 0, 1, 0x80, 0x01 }, 1, { 0x8001 } },
        { "count runs past the end", { 0, 5, 0x12, 0x34, 0x56 }, 0, { 0x1234 } },
        { "the last word ends at the image end", { 0, 1, 0x12, 0x34 }, 0, { 0x1234 } },
        { "half a word at the end", { 0, 2, 0x12, 0x34, 0x56 }, 0, { 0x1234 } },
        { "count's second byte outside", { 0, 0, 7 }, 2, {} },
        { "offset outside", { 0, 1, 2 }, 9, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(readWordTable(c.image, c.offset), c.words) << c.what;
}

// The three instruments have one, two and three zones, so a zone count tells which one landed in a
// slot. Program 1 arrives in `instrument[0]`, program 157 in `drumInstrument[0]` rather than
// `instrument[156]`, and percussion entry 255 at `instrument[157 + 255]`.
TEST(FirmwareLoad, FillsInstrumentsKitsCurvesAndStartsRunning)
{
    FirmwareImage fw;
    const uint16_t z = fw.zone({ .mode = 0, .start = 0x18000, .loop = 0x18000, .end = 0x18100 });
    fw.setProgram(1, fw.instrument({ { .zone = z } }));
    fw.setProgram(157, fw.instrument({ { .zone = z }, { .zone = z } }));
    fw.setPercussion(255, fw.instrument({ { .zone = z }, { .zone = z }, { .zone = z } }));
    fw.setKitEntry(19, 11, { 1, 2, 3, 4, 5, 6 });
    // The curve table is gathered from separate stretches of the DSP words: 146 goes to entry 0,
    // 146 + 128 to entry 128, 2 to entry 228, 3965 to entry 372 and 4116 to entry 515. Each word
    // set here is checked at the entry it must reach.
    fw.dsp[146] = 40000; // a fall value above unity
    fw.dsp[147] = 1234;
    fw.dsp[146 + 128] = 50000;
    fw.dsp[2] = 777;
    fw.dsp[3965] = 888;
    fw.dsp[4116] = 999;
    auto chip = loadedChip(fw);

    EXPECT_EQ(chip->running, 1);
    EXPECT_EQ(chip->instrument[0].zoneCount, 1);
    EXPECT_EQ(chip->instrument[1].zoneCount, 0);
    EXPECT_EQ(chip->drumInstrument[0].zoneCount, 2);
    EXPECT_EQ(chip->instrument[157 + 255].zoneCount, 3);
    EXPECT_EQ(chip->instrument[156].zoneCount, 0);
    const uint8_t kit[6] = { 1, 2, 3, 4, 5, 6 };
    EXPECT_TRUE(std::equal(kit, kit + 6, chip->drumKit[19][11]));
    EXPECT_EQ(chip->curveTable[0], 32768) << "fall values are clamped to unity";
    EXPECT_EQ(chip->curveTable[1], 1234);
    EXPECT_EQ(chip->curveTable[128], 50000) << "rise values are not clamped";
    EXPECT_EQ(chip->curveTable[228], 777);
    EXPECT_EQ(chip->curveTable[372], 888);
    EXPECT_EQ(chip->curveTable[515], 999);
    EXPECT_EQ(chip->dspTable.size(), dspWords);
    EXPECT_EQ(chip->lfoRandomState, 22222u);
}

// Addresses count 16-bit words. The firmware fills 0x18000-0x1FFFF with or without a board, while
// its data from 0x20000 to 0x37FFF appears only with one. The board's own 64 KB are 0x8000
// big-endian words at 0x38000-0x3FFFF, the end of the 262144-word memory.
TEST(FirmwareLoad, SampleMemoryMapWithAndWithoutTheDrumBoard)
{
    FirmwareImage fw;
    fw.setSampleWord(0x18000, 0x1234);
    fw.setSampleWord(0x1FFFF, -2);
    fw.setSampleWord(0x20000, 0x5678);
    fw.setSampleWord(0x37FFF, 0x2468);
    std::vector<uint8_t> board(0x10000, 0);
    board[0] = 0xAB;
    board[1] = 0xCD;
    board[0xFFFE] = 0x01;
    board[0xFFFF] = 0x02;

    auto plain = loadedChip(fw);
    EXPECT_EQ(plain->sampleMemory[0x18000], 0x1234);
    EXPECT_EQ(plain->sampleMemory[0x1FFFF], -2);
    // The firmware image does hold 0x5678 for this address, but without a board it stays zero.
    EXPECT_EQ(plain->sampleMemory[0x20000], 0);
    EXPECT_EQ(plain->sampleMemory[0x37FFF], 0);
    EXPECT_EQ(plain->sampleMemory[0x38000], 0);
    EXPECT_EQ(plain->sampleMemory.size(), 262144u);

    auto withBoard = loadedChip(fw, board);
    EXPECT_EQ(withBoard->sampleMemory[0x18000], 0x1234);
    EXPECT_EQ(withBoard->sampleMemory[0x20000], 0x5678);
    EXPECT_EQ(withBoard->sampleMemory[0x37FFF], 0x2468);
    // The cast is needed because the memory is signed: the bytes AB CD are stored as -21555, which
    // would not equal the plain int 0xABCD (43981).
    EXPECT_EQ(withBoard->sampleMemory[0x38000], static_cast<int16_t>(0xABCD));
    EXPECT_EQ(withBoard->sampleMemory[0x3FFFF], 0x0102);

    // A board image shorter than 64 KB still brings the firmware's upper half.
    auto shortBoard = loadedChip(fw, std::vector<uint8_t>(100, 0xFF));
    EXPECT_EQ(shortBoard->sampleMemory[0x20000], 0x5678);
    // The board's own bytes are not taken from a short image; a partial copy of its 0xFF bytes
    // would show as -1 here.
    EXPECT_EQ(shortBoard->sampleMemory[0x38000], 0);
}

// Two kinds of failure are told apart. An image below 64 KB is refused with the chip still
// playing; the other bad images stop it and silence its voices. In both kinds the sample memory,
// instruments and controllers of the earlier good load survive.
TEST(FirmwareLoad, FailingImagesLeaveTheChipSilentAndUnchanged)
{
    FirmwareImage good;
    const uint16_t z = good.zone({ .mode = 0, .start = 0x18000, .loop = 0x18000, .end = 0x18100 });
    good.setProgram(1, good.instrument({ { .zone = z } }));
    good.setSampleWord(0x18000, 0x1111);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> image;
        // True if the chip must keep running with its voice sounding; it is compared directly with
        // the 0/1 fields `running` and `active`.
        bool stays;
    };
    std::vector<uint8_t> image = good.build();
    // Only the table's count word is rewritten, so the image keeps its full size and fails on that
    // one table. For 21011 the two count bytes become 82 and 19 (82 * 256 + 19).
    auto shortened = [&](size_t offset, size_t words) {
        std::vector<uint8_t> b = image;
        b[offset] = static_cast<uint8_t>(words >> 8);
        b[offset + 1] = static_cast<uint8_t>(words);
        b[0x40000] = 0x22; // new sample data that must not be taken
        return b;
    };
    std::vector<uint8_t> wrongSize = image;
    // Exactly 64 KB passes the lower limit and fails only the 512 KB check; `tiny`, one byte
    // shorter, falls below that limit.
    wrongSize.resize(0x10000);
    std::vector<uint8_t> tiny = image;
    tiny.resize(0xFFFF);
    // The 4116-word case is one short: its last index is 4115, while the curve table needs word
    // 4116.
    const Case cases[] = {
        { "below 64 KB: nothing at all", tiny, true },
        { "not 512 KB", wrongSize, false },
        { "program table of one word", shortened(programOffset, 1), false },
        { "instrument table too short", shortened(instrumentOffset, 21011), false },
        { "DSP table of 373 words", shortened(dspOffset, 373), false },
        { "DSP table of 4116 words", shortened(dspOffset, 4116), false },
    };
    for (const Case& c : cases)
    {
        auto chip = loadedChip(good);
        // Differs from the default of 100, so a channel reset during a failed load would be
        // noticed.
        chip->channel[0].cc[7] = 5;
        send(*chip, { 0xC0, 1 });
        send(*chip, { 0x90, 60, 100 });
        // Without a sounding voice, the later check for silence would pass even if the load
        // silenced nothing.
        ASSERT_EQ(chip->voice[0].active, 1);
        chip->loadFirmwareDspTables(c.image, {});
        EXPECT_EQ(chip->running, c.stays) << c.what;
        EXPECT_EQ(chip->voice[0].active, c.stays) << c.what;
        EXPECT_EQ(chip->sampleMemory[0x18000], 0x1111) << c.what;
        EXPECT_EQ(chip->instrument[0].zoneCount, 1) << c.what;
        EXPECT_EQ(chip->channel[0].cc[7], 5) << c.what;
    }
}

// A successful load starts afresh: volume returns from 12 to 100, mono mode is cleared and the
// random state goes back to its seed.
TEST(FirmwareLoad, ReloadSilencesVoicesAndResetsChannels)
{
    FirmwareImage fw;
    const uint16_t z = fw.zone({ .mode = 0, .start = 0x18000, .loop = 0x18000, .end = 0x18100 });
    fw.setProgram(1, fw.instrument({ { .zone = z } }));
    auto chip = loadedChip(fw);
    send(*chip, { 0xB0, 7, 12 });
    send(*chip, { 0xB2, 126, 1 });
    send(*chip, { 0xC0, 1 });
    send(*chip, { 0x90, 60, 100 });
    chip->lfoRandomState = 5;
    chip->loadFirmwareDspTables(fw.build(), {});
    EXPECT_EQ(chip->voice[0].active, 0);
    EXPECT_EQ(chip->channel[0].cc[7], 100);
    EXPECT_EQ(chip->channel[2].mono, 0);
    EXPECT_EQ(chip->lfoRandomState, 22222u);
}

// A ROM image must be exactly 4194304 bytes, giving 2097152 signed words. Unlike the firmware
// tables these are little-endian: 34 12 becomes 0x1234 and FE FF becomes -2.
TEST(SampleRoms, OnlyExactImagesFillTheirSlots)
{
    std::vector<uint8_t> rom(4194304, 0);
    rom[0] = 0x34;
    rom[1] = 0x12;
    rom[4194302] = 0xFE;
    rom[4194303] = 0xFF;
    struct Case
    {
        const char* what;
        size_t first, second;
        int filled;
    };
    const Case cases[] = {
        { "both", 4194304, 4194304, 2 },
        { "second missing", 4194304, 0, 1 },
        { "first one byte short", 4194303, 4194304, 1 },
        { "none", 0, 0, 0 },
    };
    for (const Case& c : cases)
    {
        auto chip = std::make_unique<SoundChip>();
        std::vector<std::string> asked;
        const int filled = chip->loadSampleRoms([&](const std::string& name) {
            asked.push_back(name);
            const size_t size = name == "kd-zv-1.bin" ? c.first : c.second;
            // Size 0 yields an empty vector, which is how the reader reports a missing image.
            std::vector<uint8_t> image(rom.begin(),
                                       rom.begin() + static_cast<std::ptrdiff_t>(std::min(size, rom.size())));
            return image;
        });
        EXPECT_EQ(filled, c.filled) << c.what;
        // Both names are requested in this order even if the first image is rejected, so one bad
        // ROM doesn't keep the other out.
        EXPECT_EQ(asked, (std::vector<std::string>{ "kd-zv-1.bin", "kd-zv-2.bin" })) << c.what;
        EXPECT_EQ(chip->sampleRom[0].empty(), c.first != 4194304) << c.what;
        EXPECT_EQ(chip->sampleRom[1].empty(), c.second != 4194304) << c.what;
        if (!chip->sampleRom[0].empty())
        {
            EXPECT_EQ(chip->sampleRom[0].size(), 2097152u);
            EXPECT_EQ(chip->sampleRom[0][0], 0x1234);
            EXPECT_EQ(chip->sampleRom[0][2097151], -2);
        }
    }
}

// One note starts a voice per zone, in zone order: voice 0 reads ROM 0 at 0x800010 and voice 1
// reads the sample memory at 0x18000. Only the first loses its data when the ROM is replaced.
TEST(SampleRoms, ReplacingARomSilencesItsVoicesAndUsesTheLock)
{
    FirmwareImage fw;
    const uint16_t inRom = fw.zone({ .mode = 0, .start = 0x800010, .loop = 0x800010, .end = 0x800100 });
    const uint16_t inMemory = fw.zone({ .mode = 0, .start = 0x18000, .loop = 0x18000, .end = 0x18100 });
    fw.setProgram(1, fw.instrument({ { .zone = inRom }, { .zone = inMemory } }));
    auto chip = loadedChip(fw);
    const std::vector<uint8_t> rom(4194304, 1);
    ASSERT_TRUE(chip->setSampleRom(0, rom));
    send(*chip, { 0xC0, 1 });
    send(*chip, { 0x90, 60, 100 });
    ASSERT_EQ(chip->voice[0].active, 1);
    ASSERT_EQ(chip->voice[1].active, 1);

    int locked = 0;
    // The second callback receives the work as a function and must call it, which lets a caller
    // hold a lock around it. It runs once per ROM, hence two calls for two filled slots.
    EXPECT_EQ(chip->loadSampleRoms([&](const std::string&) { return rom; },
                                   [&](const std::function<void()>& step) {
                                       ++locked;
                                       step();
                                   }),
              2);
    EXPECT_EQ(locked, 2);
    EXPECT_EQ(chip->voice[0].active, 0) << "played from the replaced ROM";
    EXPECT_EQ(chip->voice[1].active, 1) << "played from the sample memory";
}
