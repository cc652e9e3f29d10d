// Structure of the generated factory data: image sizes and tags, reproducibility,
// the firmware ranges, the DSP table's curves, names, the sound map and the kits.

#include "ChipTables.h"
#include "FactoryImages.h"
#include "sound_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace zm14factory;

namespace
{

// Checks the generated factory data as bytes, without running the chip. The tests share the images
// that factoryImages builds once, and read their tables as big-endian words behind a count word.
// Some compare the images with the files on disk or with the declared ranges; others follow the
// links the firmware relies on, from list entry to name record, select value and program, and from
// kit pad to percussion instrument. No test changes the images, so their order does not matter.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct PartList
{
    const char* part;
    int partIndex;
    int nameBase;
    int count; // with the part's board installed
};

// The counts include the board entries, because their names and programs lie in the firmware too
// and must pass the same checks.
const PartList kLists[] = {
    { "Kick", ZM14_PART_KICK, ZM14_KICK_NAME_BASE, ZM14_KICK_COUNT_DRUM_BOARD },
    { "Snare", ZM14_PART_SNARE, ZM14_SNARE_NAME_BASE, ZM14_SNARE_COUNT_DRUM_BOARD },
    { "HiHat", ZM14_PART_HIHAT, ZM14_HIHAT_NAME_BASE, ZM14_HIHAT_COUNT_DRUM_BOARD },
    { "Bass", ZM14_PART_BASS, ZM14_BASS_NAME_BASE, ZM14_BASS_COUNT_SYNTH_BOARD },
};

// Returns the eight name characters with their padding spaces. The byte after them is left out and
// checked on its own in the names test.
std::string nameRecord(const std::vector<uint8_t>& fw, int record)
{
    size_t at = ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * static_cast<size_t>(record);
    return std::string(fw.begin() + static_cast<long>(at), fw.begin() + static_cast<long>(at) + 8);
}

uint16_t dspWord(int i)
{
    return tableWord(factoryImages().firmware, kDspTableOffset, static_cast<size_t>(i));
}

} // namespace

TEST(FactoryImages, HaveTheirSizesAndBoardTags)
{
    const auto& f = factoryImages();
    struct Case
    {
        const char* image;
        // A reference, so the table of cases does not copy whole images.
        const std::vector<uint8_t>& bytes;
        size_t size;
        char kind; // 0: no tag
    } cases[] = {
        { "firmware", f.firmware, kFirmwareSize, 0 },
        { "sample ROM 1", f.sampleRom[0], kSampleRomSize, 0 },
        { "sample ROM 2", f.sampleRom[1], kSampleRomSize, 0 },
        { "drum board", f.drumBoard, kExpansionSize, '1' },
        { "synth board", f.synthBoard, kExpansionSize, '2' },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.image);
        // Stops here on a wrong size, because the tag checks below index straight into the image.
        ASSERT_EQ(c.bytes.size(), c.size);
        if (c.kind != 0)
        {
            EXPECT_EQ(std::string(c.bytes.begin() + ZM14_EXPANSION_TAG_OFFSET,
                                  c.bytes.begin() + ZM14_EXPANSION_TAG_OFFSET + 4),
                      "KDSB");
            // The board kind is stored as an ASCII digit, so the drum board holds 31h and not 1.
            EXPECT_EQ(c.bytes[0x1FFFE], c.kind);
        }
    }
}

TEST(FactoryImages, ARebuildGivesTheBytesTheBuildWrote)
{
    const auto& f = factoryImages();
    // Built afresh on purpose: factoryImages keeps its first result, so asking it again would
    // compare the images with themselves.
    FactoryImages again = buildFactoryImages();
    struct Case
    {
        const char* file;
        const std::vector<uint8_t>& first;
        const std::vector<uint8_t>& second;
    } cases[] = {
        { ZM14_FACTORY_DIR "/firmware_data.bin", f.firmware, again.firmware },
        { ZM14_IMAGE_DIR "/kd-zv-1.bin", f.sampleRom[0], again.sampleRom[0] },
        { ZM14_IMAGE_DIR "/kd-zv-2.bin", f.sampleRom[1], again.sampleRom[1] },
        { ZM14_IMAGE_DIR "/Ordovane Zentrola M14 Kettlor Exp v1.1.bin", f.drumBoard, again.drumBoard },
        { ZM14_IMAGE_DIR "/Ordovane Zentrola M14 Orvalis Exp v1.0.bin", f.synthBoard, again.synthBoard },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Compared inside EXPECT_TRUE so that a mismatch does not try to print the contents of two
        // images.
        EXPECT_TRUE(c.first == c.second);
        // A file that cannot be opened reads as empty and so fails here.
        EXPECT_TRUE(readFile(c.file) == c.first);
    }
}

TEST(FactoryImages, FirmwareDataStaysInsideItsDeclaredRanges)
{
    const auto& f = factoryImages();
    ASSERT_FALSE(f.ranges.empty());
    std::vector<bool> declared(f.firmware.size(), false);
    size_t previousEnd = 0;
    for (const auto& [start, end] : f.ranges)
    {
        // Ranges may touch, since an end is exclusive: one that ends at 100 may be followed by one
        // that starts at 100.
        EXPECT_LE(previousEnd, start) << "ranges overlap or are out of order";
        // These two must stop the test, as the loop below uses start and end as indexes into
        // declared.
        ASSERT_LT(start, end);
        ASSERT_LE(end, f.firmware.size());
        if (start < ZM14_CODE_SPACE)
        {
            EXPECT_TRUE(start >= ZM14_NAME_TABLE_OFFSET &&
                        end <= ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * ZM14_NAME_RECORD_COUNT)
                << "below 64 KB only the names are ours";
        }
        for (size_t i = start; i < end; ++i)
            declared[i] = true;
        previousEnd = end;
    }
    // FFh is the fill value, so any other byte outside the declared ranges is data the generator
    // placed without declaring it.
    size_t strays = 0;
    for (size_t i = 0; i < f.firmware.size(); ++i)
        if (!declared[i] && f.firmware[i] != 0xFF)
            ++strays;
    EXPECT_EQ(strays, 0u);

    // The list on disk must match to the byte: one range a line, start and exclusive end in
    // decimal with a space between. The file is read as binary, so other line endings would fail
    // too.
    std::vector<uint8_t> file = readFile(ZM14_FACTORY_DIR "/firmware_data.ranges");
    std::string text(file.begin(), file.end());
    std::string expected;
    for (const auto& [start, end] : f.ranges)
        expected += std::to_string(start) + " " + std::to_string(end) + "\n";
    EXPECT_EQ(text, expected);
}

TEST(WordTables, HaveTheLengthsTheChipNeedsAndDoNotOverlap)
{
    const auto& fw = factoryImages().firmware;
    size_t dsp = bigEndianWord(fw, kDspTableOffset);
    EXPECT_GE(dsp, 8437u) << "the effect records must be reachable";
    EXPECT_LE(dsp, 11135u);
    // A table takes two bytes for its count and two for each word, so 8437 words fill 16876 bytes.
    // The same sum below keeps each table clear of the next.
    EXPECT_LE(kDspTableOffset + 2 + 2 * dsp, kProgramTableOffset);
    size_t programs = bigEndianWord(fw, kProgramTableOffset);
    EXPECT_EQ(programs, size_t{ ZM14_PROGRAM_TABLE_WORDS });
    EXPECT_LE(kProgramTableOffset + 2 + 2 * programs, kInstrumentTableOffset);
    size_t instruments = bigEndianWord(fw, kInstrumentTableOffset);
    EXPECT_GE(instruments, size_t{ ZM14_INSTRUMENT_TABLE_WORDS });
    EXPECT_LE(kInstrumentTableOffset + 2 + 2 * instruments, 131072u);
}

TEST(DspTable, EnvelopeCurvesStayInTheChipsRange)
{
    for (int p = 0; p < 100; ++p)
        EXPECT_NE(dspWord(kDspRiseCurve + p), 0) << "rise rate " << p;
    for (int p = 0; p < 128; ++p)
    {
        // 32768 is a factor of 1, as in the velocity curve, so no fall rate can make a level grow.
        EXPECT_LE(dspWord(kDspFallCurve + p), 32768) << "fall rate " << p;
        if (p > 0)
        {
            EXPECT_LE(dspWord(kDspFallCurve + p), dspWord(kDspFallCurve + p - 1))
                << "higher rates fall faster";
        }
    }
    // Rise words run the opposite way to fall words: larger is faster. Equal neighbours pass in
    // both curves, so rounding may give two rates the same word.
    for (int p = 1; p < 100; ++p)
        EXPECT_GE(dspWord(kDspRiseCurve + p), dspWord(kDspRiseCurve + p - 1)) << "higher rates rise faster";
}

TEST(DspTable, VelocityGlideAndOffsetCurves)
{
    // Starts at 1 because a MIDI note on with velocity 0 is a note off. Entry 0 is only read as
    // the neighbour of entry 1.
    for (int v = 1; v < 128; ++v)
    {
        EXPECT_LT(dspWord(kDspVelocityCurve + v), 32768) << "velocity gain stays below 1";
        EXPECT_GE(dspWord(kDspVelocityCurve + v), dspWord(kDspVelocityCurve + v - 1));
    }
    EXPECT_GT(dspWord(kDspVelocityCurve + 127), 32000);
    for (int c = 0; c < 128; ++c)
        EXPECT_NE(dspWord(kDspGlideTimes + c), 0) << "CC 5 = " << c << " must still glide";
    for (int i = 0; i < 16; ++i)
    {
        // CC 25 = 8i+4 scales the velocity; the offset keeps velocity 96 near 96.
        int cc25 = 8 * i + 4;
        // At CC 25 = 4 the scaling leaves 6 of the 96, so the table must hold 109 to add 90; at
        // 124 it gives 186 and the table must hold 19 to take 90 off. The offset moves in steps of
        // 2, hence the small tolerance.
        int v = 96 * cc25 / 64 + 2 * (dspWord(kDspVelocityOffsets + i) - 64);
        EXPECT_NEAR(v, 96, 3) << "CC 25 = " << cc25;
    }
}

TEST(DspTable, PanCurveSilencesASendOfZeroAndMeetsInTheCentre)
{
    // The low byte is a signed level, so 80h to 84h means -128 to -124, the bottom of its range.
    uint16_t first = dspWord(kDspPanCurve);
    EXPECT_GE(first & 0xFF, 0x80);
    EXPECT_LE(first & 0xFF, 0x84);
    uint16_t centre = dspWord(kDspPanCurve + 63);
    EXPECT_EQ(centre >> 8, centre & 0xFF);
    for (int n = 1; n < 64; ++n)
    {
        // The signed cast matters: as unsigned bytes, 80h would rank above 7Fh and the order of
        // the levels would be lost.
        auto nearSide = static_cast<int8_t>(dspWord(kDspPanCurve + n) >> 8);
        auto farSide = static_cast<int8_t>(dspWord(kDspPanCurve + n) & 0xFF);
        EXPECT_GE(nearSide, farSide) << n;
        EXPECT_GE(farSide, static_cast<int8_t>(dspWord(kDspPanCurve + n - 1) & 0xFF)) << n;
    }
}

TEST(Names, ListNamesArePrintableAndUniqueWithinEachPart)
{
    const auto& fw = factoryImages().firmware;
    for (const auto& list : kLists)
    {
        SCOPED_TRACE(list.part);
        // A new set for each part, so two parts may use the same name but one part may not repeat
        // it.
        std::set<std::string> seen;
        for (int k = 0; k < list.count; ++k)
        {
            std::string raw = nameRecord(fw, list.nameBase + k);
            for (char c : raw)
                EXPECT_TRUE(c >= 32 && c <= 126) << "entry " << k;
            EXPECT_EQ(fw[ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * (list.nameBase + k) + 8], 0);
            // For a name of spaces only, find_last_not_of returns npos, and adding 1 wraps it to
            // 0. The result is an empty string, which the next check catches.
            std::string trimmed = raw.substr(0, raw.find_last_not_of(' ') + 1);
            EXPECT_FALSE(trimmed.empty()) << "entry " << k;
            EXPECT_TRUE(seen.insert(trimmed).second) << "duplicate " << trimmed;
        }
    }
    // One set spans all the kits, so a percussion name may not recur in another kit either.
    std::set<std::string> percussion;
    for (int n = 0; n < ZM14_KIT_COUNT * ZM14_KIT_PADS; ++n)
        EXPECT_TRUE(percussion.insert(nameRecord(fw, ZM14_PERC_INSTRUMENT_NAME_BASE + n)).second);
}

TEST(SoundMap, SelectionsFollowTheChipsBankRule)
{
    // The chip adds (3·bank) & 180h to the program number; value 0 is the kit path.
    for (int r = 0; r < ZM14_PERC_INSTRUMENT_NAME_BASE; ++r)
    {
        int bank = ZM14_SELECT_BANK(r), program = ZM14_SELECT_PROGRAM(r);
        EXPECT_LE(program, 127);
        EXPECT_LE(bank, 127);
        // For example, bank 43 gives 129, whose masked part is 128, so program 28 reaches value
        // 156. Bank 86 gives 258 and adds 256.
        EXPECT_EQ(((3 * bank) & 0x180) + program, ZM14_SELECT_VALUE(r)) << "record " << r;
        EXPECT_NE(ZM14_SELECT_VALUE(r), 0);
    }
    EXPECT_EQ(ZM14_NAME_RECORD(ZM14_PART_BASS, ZM14_BASS_COUNT_SYNTH_BOARD - 1), 156);
    // The part before the bass must end below the bass's first record, or two entries would share
    // a name and a select value.
    EXPECT_LT(ZM14_NAME_RECORD(ZM14_PART_HIHAT, ZM14_HIHAT_COUNT_DRUM_BOARD - 1), ZM14_BASS_NAME_BASE);
}

TEST(SoundMap, EveryListEntrySelectsAFilledProgramAndNoOtherValueDoes)
{
    const auto& fw = factoryImages().firmware;
    // A set, so the check below asks only whether a value is listed, not how often.
    std::set<int> listed;
    for (const auto& list : kLists)
        for (int k = 0; k < list.count; ++k)
            listed.insert(ZM14_SELECT_VALUE(ZM14_NAME_RECORD(list.partIndex, k)));
    for (int value = 0; value < kProgramTableWords; ++value)
    {
        bool filled = tableWord(fw, kProgramTableOffset, static_cast<size_t>(value)) !=
            InstrumentTableWriter::kEmptyInstrument;
        // Works both ways: a listed value without a program fails, and so does a program no list
        // entry can reach. Value 0 is never listed, so its word must be empty.
        EXPECT_EQ(filled, listed.count(value) == 1) << "value " << value;
    }
}

TEST(DrumKits, EveryEntryNamesAFilledPercussionInstrument)
{
    const auto& fw = factoryImages().firmware;
    for (int k = 0; k < ZM14_KIT_COUNT; ++k)
    {
        for (int i = 0; i < ZM14_KIT_PADS; ++i)
        {
            // Kits lie one after another, each a run of fixed-size pad entries. Byte 0 of an entry
            // picks the percussion instrument, counted from the first percussion pointer.
            const uint8_t* e = &fw[kDrumKitOffset + ZM14_KIT_SIZE * k + ZM14_KIT_PAD_SIZE * i];
            SCOPED_TRACE("kit " + std::to_string(k) + " pad " + std::to_string(i));
            uint16_t pointer =
                tableWord(fw, kInstrumentTableOffset, InstrumentTableWriter::kPercussionPointers + e[0]);
            EXPECT_NE(pointer, InstrumentTableWriter::kEmptyInstrument);
            EXPECT_LE(e[1], 127);
            EXPECT_GT(e[1], 0);
            EXPECT_LE(e[2], 127);
            // 64 is the untuned centre and a step is a semitone, so 40 to 88 is allowed.
            EXPECT_NEAR(e[5], 64, 24) << "tuning within two octaves";
        }
    }
}
