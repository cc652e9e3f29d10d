/*
 * Turns ROM images into playable data: sample words, curve tables and instruments made of key and
 * velocity zones. The firmware load reads its word tables first, checks them, and then replaces
 * the samples, curves, effects state, instruments and drum kits in one pass. An instrument entry
 * points at zone definitions, whose packed sections are read in sequence through one shared
 * cursor, so an error in one entry's length shifts everything after it. The two sample ROMs are
 * loaded separately, and a voice still playing from a slot is cut before its data changes.
 */
#include "SoundChip.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t programTableOffset = ZM14_PROGRAM_TABLE_OFFSET;
constexpr size_t instrumentTableOffset = ZM14_INSTRUMENT_TABLE_OFFSET;
constexpr size_t dspTableOffset = ZM14_DSP_TABLE_OFFSET;
constexpr size_t drumKitOffset = ZM14_DRUM_KIT_OFFSET;
constexpr size_t percussionOffsets = ZM14_PERCUSSION_POINTERS;
constexpr size_t minimumProgramWords = 2;
constexpr size_t minimumInstrumentWords = ZM14_INSTRUMENT_TABLE_WORDS;
constexpr size_t minimumDspWords = ZM14_DSP_TABLE_MIN_WORDS;
constexpr uint16_t fallCurveLimit = 32768;

constexpr uint32_t romBase[2] = { ZM14_SAMPLE_ROM_BASE_0, ZM14_SAMPLE_ROM_BASE_1 };

// Copies big-endian words from the image into the sample memory.
void copyBigEndianWords(std::vector<int16_t>& memory, size_t firstWord, const std::vector<uint8_t>& image,
                        size_t firstByte, size_t bytes)
{
    // Neither range is checked here; the caller must make sure that both the image and the memory
    // are large enough.
    for (size_t i = 0; i < bytes / 2; ++i)
    {
        const size_t b = firstByte + 2 * i;
        memory[firstWord + i] = static_cast<int16_t>((image[b] << 8) | image[b + 1]);
    }
}

// Reads the sections of a zone definition in order; every read stops at the limit.
struct ZoneReader
{
    const std::vector<uint16_t>& table;
    size_t pos;
    size_t limit;

    // Guards the start of an entry, not each word of it. parseZone keeps the limit three words
    // before the table's end, so at(0) to at(2) stay inside.
    bool more() const { return pos < limit; }
    uint16_t at(size_t k) const { return table[pos + k]; }
};

// An envelope ends with its first stage whose type is not 0, 2 or 4.
bool endsEnvelope(int type)
{
    return type != 0 && type != 2 && type != 4;
}

// Each stage word holds the type in its top 3 bits, then a 6-bit level and a 7-bit rate: 0x5FE4 is
// type 2, level 63, rate 100. The ending stage is counted too.
void readEnvelope(const std::vector<uint16_t>& t, size_t e, SoundChip::Zone& z, int i)
{
    if (e + 9 >= t.size())
        return;
    z.startLevel[i] = (t[e] >> 8) & 0x7F;
    int count = 0;
    while (count < SoundChip::maxStages)
    {
        const uint16_t w = t[e + 1 + count];
        SoundChip::Stage& s = z.stages[i][count];
        s.type = static_cast<uint8_t>(w >> 13);
        s.level = static_cast<uint8_t>((w >> 7) & 63);
        s.rate = static_cast<uint8_t>(w & 127);
        ++count;
        if (endsEnvelope(s.type))
            break;
    }
    z.stageCount[i] = count;
}

void readVelocitySection(ZoneReader& r, int entries, SoundChip::Zone& z)
{
    for (int n = 0; n < entries && r.more(); ++n)
    {
        const uint16_t w0 = r.at(0);
        const uint16_t w1 = r.at(1);
        // Entries are two or three words long; a wrong length here would misalign all the sections
        // that follow.
        r.pos += (w0 & 0x41) != 0 ? 3 : 2;
        if ((w0 & 0xC00) == 0x800)
        {
            z.velocityCutoffOn = (w0 >> 12) & 1;
            z.velocityToCutoff = w1 & 15;
        }
        else if (w0 & 2)
        {
            z.velocityLevelOn = (w0 >> 12) & 1;
            z.velocityToLevel = w1 & 15;
            const int l = w1 & 0x7F00;
            z.level = l == 0x7F00 ? 0.99997f : static_cast<float>(l) / 32768.0f;
        }
    }
}

struct ZoneAddresses
{
    uint32_t start = 0;
    uint32_t loop = 0;
    uint32_t end = 0;
    uint32_t high = 0;
    bool loopMet = false;
    int addressEntries = 0;
};

// Odd second words mark loop addresses, of which the first one counts. Other entries carry the
// pitch, with the same word kept both as signed tune (0x0180 is 1.5) and as unsigned fixed rate,
// and may add a third word with the high address bits.
void readPitchSection(ZoneReader& r, int entries, SoundChip::Zone& z, ZoneAddresses& a)
{
    for (int n = 0; n < entries && r.more(); ++n)
    {
        const uint16_t w0 = r.at(0);
        const uint16_t w1 = r.at(1);
        if (w1 & 1)
        {
            if (!a.loopMet)
                a.loop = (static_cast<uint32_t>(w1) >> 4) | (static_cast<uint32_t>(w0) << 12);
            a.loopMet = true;
            r.pos += 2;
            continue;
        }
        z.fixedPitch = (w0 >> 6) & 1;
        z.tune = static_cast<float>(static_cast<int16_t>(w1)) / 256.0f;
        z.fixedRate = static_cast<float>(w1) / 1024.0f;
        if ((w0 & 0x90) == 0)
        {
            r.pos += 2;
            continue;
        }
        const uint16_t x = r.at(2);
        a.high = x;
        if (w0 & 0x10)
        {
            a.high = x & 0xFFC0;
            // The low six bits are a signed depth, so 63 means -1; they are masked out of the
            // address above.
            const int depth = x & 63;
            z.pitchEnvDepth = depth >= 32 ? depth - 64 : depth;
            z.pitchEnvSource = w0 & 3;
        }
        r.pos += 3;
    }
}

// Entries with bit 2 set are single words and are skipped. Of the two-word entries the first gives
// the start and the second the end, with the effect sends if its bit 0 is set; later ones just
// move the cursor.
void readAddressSection(ZoneReader& r, int entries, SoundChip::Zone& z, ZoneAddresses& a)
{
    for (int n = 0; n < entries && r.more(); ++n)
    {
        const uint16_t w = r.at(0);
        if (w & 4)
        {
            r.pos += 1;
            continue;
        }
        const uint32_t w1 = r.at(1);
        r.pos += 2;
        if (a.addressEntries == 0)
            a.start = (w1 << 12) | (static_cast<uint32_t>(w) >> 4);
        else if (a.addressEntries == 1)
        {
            a.end = w1 << 12;
            if (w & 1)
            {
                z.reverbLevel = (w >> 9) & 31;
                z.chorusLevel = (w >> 4) & 31;
            }
        }
        ++a.addressEntries;
    }
}

void readLevelSection(ZoneReader& r, int entries, SoundChip::Zone& z)
{
    for (int n = 0; n < entries && r.more(); ++n)
    {
        const uint16_t w = r.at(0);
        if (w & 2)
        {
            const int v = (w >> 8) & 0x7F;
            if ((w & 0x0C) == 0x0C)
                z.filterDamping = v;
            else if ((w & 0x0C) == 0x04 && v != 0)
                z.filterInput = v;
            r.pos += (w & 0xC0) != 0 ? 2 : 1;
            continue;
        }
        if (w & 1)
        {
            z.levelLeft = (w >> 9) & 31;
            z.levelRight = (w >> 4) & 31;
        }
        r.pos += 1;
    }
}

// Places the zone's sample addresses; the upper images of both ROMs fold onto them.
bool placeSample(SoundChip::Zone& z, const ZoneAddresses& a)
{
    // The addresses carry 10 fraction bits, which are dropped before the base is added.
    const uint32_t base = a.high << 12;
    uint32_t s = base + (a.start >> 10);
    uint32_t l = base + (a.loop >> 10);
    uint32_t e = base + (a.end >> 10);
    // The start alone decides, and all three addresses move together to keep their distances:
    // 0xA12345 becomes 0x812345.
    if (s >= 0x800000 && (s & 0x200000) != 0)
    {
        s -= 0x200000;
        l -= 0x200000;
        e -= 0x200000;
    }
    z.loopStart = l;
    // An alternating zone needs its start above the loop point; any other zone needs its end above
    // the lower of start and loop.
    if (z.alternating)
    {
        z.start = s;
        z.end = std::max(s, e);
        return s > l;
    }
    z.end = e;
    z.start = std::min(l, s);
    return e > z.start;
}
} // namespace

// The first big-endian word is the count and is not part of the result: bytes 00 02 12 34 56 78
// give 0x1234 and 0x5678. An image that ends early gives a shorter table, so callers check the
// size.
std::vector<uint16_t> readWordTable(const std::vector<uint8_t>& image, size_t offset)
{
    std::vector<uint16_t> words;
    if (offset >= image.size() || offset + 1 >= image.size())
        return words;
    const size_t count = 256u * image[offset] + image[offset + 1];
    words.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (offset + 2 * i + 3 >= image.size())
            break;
        words.push_back(static_cast<uint16_t>(256u * image[offset + 2 + 2 * i] + image[offset + 3 + 2 * i]));
    }
    return words;
}

bool SoundChip::setSampleRom(int slot, const std::vector<uint8_t>& image)
{
    // A wrong slot or size is refused before any voice or sample is touched.
    if (slot < 0 || slot > 1 || image.size() != sampleRomBytes)
        return false;
    // Voices playing from this slot hold a pointer into it.
    for (auto& v : voice)
        if (v.active && !v.generated && v.sampleBase == romBase[slot])
            v.active = 0;
    std::vector<int16_t>& rom = sampleRom[slot];
    rom.resize(sampleRomBytes / 2);
    for (size_t j = 0; j < rom.size(); ++j)
        rom[j] = static_cast<int16_t>(image[2 * j] | (image[2 * j + 1] << 8));
    return true;
}

// Fetches each image outside the lock and holds the lock just for the copy. underLock must run the
// step before it returns, because ok is read right after. Returns the number of slots filled.
int SoundChip::loadSampleRoms(const RomImageSource& source, const LockedStep& underLock)
{
    int filled = 0;
    for (int n = 0; n < 2; ++n)
    {
        const std::vector<uint8_t> image =
            source ? source("kd-zv-" + std::to_string(n + 1) + ".bin") : std::vector<uint8_t>{};
        if (image.empty())
            continue;
        bool ok = false;
        const auto copy = [&] { ok = setSampleRom(n, image); };
        if (underLock)
            underLock(copy);
        else
            copy();
        if (ok)
            ++filled;
    }
    return filled;
}

void SoundChip::loadFirmwareDspTables(const std::vector<uint8_t>& firmware,
                                      const std::vector<uint8_t>& drumBoard)
{
    if (firmware.size() < minimumFirmwareBytes)
        return;

    // Everything is checked before anything changes, so that a failed image never
    // leaves old instruments playing over new samples.
    std::vector<uint16_t> programs, instruments, dsp;
    // An image of another size leaves the three tables empty, so the check below stops the chip.
    // One under the minimum size has already returned with nothing changed.
    if (firmware.size() == firmwareBytes)
    {
        programs = readWordTable(firmware, programTableOffset);
        instruments = readWordTable(firmware, instrumentTableOffset);
        dsp = readWordTable(firmware, dspTableOffset);
    }
    if (programs.size() < minimumProgramWords || instruments.size() < minimumInstrumentWords ||
        dsp.size() < minimumDspWords)
    {
        running = 0;
        switchOffAllVoices();
        return;
    }

    switchOffAllVoices();
    std::fill(sampleMemory.begin(), sampleMemory.end(), int16_t{ 0 });
    if (drumBoard.empty())
        copyBigEndianWords(sampleMemory, ZM14_FIRMWARE_SAMPLES_WORD, firmware, ZM14_FIRMWARE_SAMPLES_OFFSET,
                           ZM14_FIRMWARE_SAMPLES_BYTES);
    else
    {
        copyBigEndianWords(sampleMemory, ZM14_FIRMWARE_SAMPLES_WORD, firmware, ZM14_FIRMWARE_SAMPLES_OFFSET,
                           ZM14_FIRMWARE_SAMPLES_BYTES_DRUM_BOARD);
        if (drumBoard.size() >= ZM14_DRUM_BOARD_SAMPLES_BYTES)
            copyBigEndianWords(sampleMemory, ZM14_DRUM_BOARD_SAMPLES_WORD, drumBoard, 0,
                               ZM14_DRUM_BOARD_SAMPLES_BYTES);
    }

    // Entries 0 to 127 are the envelope fall factors and those from 128 the rise rates that
    // setStageMotion reads. The last copy reads up to dsp word 4116, so the minimum table size
    // must cover 4117 words.
    std::copy(dsp.begin() + 146, dsp.begin() + 374, curveTable);
    std::copy(dsp.begin() + 2, dsp.begin() + 146, curveTable + 228);
    std::copy(dsp.begin() + 3965, dsp.begin() + 4093, curveTable + 372);
    std::copy(dsp.begin() + 4101, dsp.begin() + 4117, curveTable + 500);
    // A fall value above unity would make the envelope diverge instead of decay.
    for (int i = 0; i < 128; ++i)
        curveTable[i] = std::min(curveTable[i], fallCurveLimit);
    dspTable = std::move(dsp);

    reserveEffectMemory();
    reverb.program = -1;
    chorus.program = -1;

    // Emptied first because a short program table ends the loops below early, and the remaining
    // slots would otherwise keep old zones.
    for (auto& inst : instrument)
        inst.zoneCount = 0;
    for (auto& inst : drumInstrument)
        inst.zoneCount = 0;
    // Word 0 is not used as a program: words 1 to 156 fill instruments 0 to 155, and 157 to 287
    // fill drum instruments 0 to 130.
    for (size_t j = 1; j <= 156 && j < programs.size(); ++j)
        loadInstrument(instruments, programs[j], instrument[j - 1]);
    for (size_t j = 157; j <= 287 && j < programs.size(); ++j)
        loadInstrument(instruments, programs[j], drumInstrument[j - 157]);
    for (size_t k = 0; k < 256; ++k)
        loadInstrument(instruments, instruments[percussionOffsets + k], instrument[percussionBase + k]);

    // The kits are a writable copy that drumKitEdit changes, so a reload discards those edits.
    std::memcpy(drumKit, firmware.data() + drumKitOffset, sizeof(drumKit));

    running = 1;
    for (auto& ch : channel)
        ch = Channel();
    lfoRandomState = 22222;
}

// Reads up to four three-word entries: lower key and velocity, upper key and velocity, zone
// offset. For example, 0x3C01 is key 60, velocity 1. The spare top bits carry flags, and bit 15 of
// the second word marks the last entry, which is honoured even when its zone is rejected.
void SoundChip::loadInstrument(const std::vector<uint16_t>& table, size_t offset, Instrument& inst)
{
    inst.zoneCount = 0;
    if (offset < table.size())
    {
        inst.overlapSameNote = (table[offset] >> 7) & 1;
        inst.legatoGlide = (table[offset] & 0x8000) == 0 ? 1 : 0;
    }
    for (size_t i = 0; i < 4; ++i)
    {
        const size_t a = offset + 3 * i;
        if (a + 2 >= table.size())
            break;
        Zone z;
        if (parseZone(table, table[a + 2], z))
        {
            z.keyLow = (table[a] >> 8) & 0x7F;
            z.velocityLow = table[a] & 0x7F;
            z.keyHigh = (table[a + 1] >> 8) & 0x7F;
            z.velocityHigh = table[a + 1] & 0x7F;
            inst.zone[inst.zoneCount++] = z;
        }
        if (table[a + 1] & 0x8000)
            break;
    }
}

bool SoundChip::parseZone(const std::vector<uint16_t>& t, size_t d, Zone& z)
{
    // Offset 0 means no zone, and the 40-word margin covers the header, the pointers and the word
    // with the section sizes.
    if (d == 0 || d + 40 >= t.size())
        return false;
    const uint16_t h = t[d];
    const size_t lead = h & 7;
    const size_t gap = (h >> 3) & 3;
    if (lead > 4 || gap > 2)
        return false;
    const size_t pointers = 4 - ((h >> 5) & 3);

    z.mode = (h >> 8) & 31;
    z.alternating = z.mode == 1;
    z.generated = z.mode == 2 || z.mode == 11 || z.mode == 19;

    const size_t firstPointer = d + 5 - lead;
    // A fourth pointer is not read, but it still counts when the position of the sections is
    // worked out below.
    for (size_t i = 0; i < pointers && i < 3; ++i)
        readEnvelope(t, t[firstPointer + i], z, static_cast<int>(i));
    // With a single pointer, envelopes 0 and 1 share the same stages.
    if (pointers == 1)
    {
        std::copy(std::begin(z.stages[0]), std::end(z.stages[0]), z.stages[1]);
        z.stageCount[1] = z.stageCount[0];
        z.startLevel[1] = z.startLevel[0];
    }

    // With lead 4, two pointers and gap 0, the pointers start at d + 1, the section sizes are at d
    // + 5 and the first section at d + 6.
    const size_t s = firstPointer + pointers - gap;
    const uint16_t g = t[s + 2];
    ZoneReader r{ t, s + 3, std::min(t.size() - 3, d + 60) };
    ZoneAddresses a;
    // The sizes are stored as the number of missing entries, so a 0 field means the full section.
    // The calls must keep this order, since each one starts where the last one stopped.
    readVelocitySection(r, 4 - (g >> 14), z);
    readPitchSection(r, 8 - ((g >> 11) & 7), z, a);
    readAddressSection(r, 7 - ((g >> 8) & 7), z, a);
    r.pos += 7 - ((g >> 5) & 7);
    readLevelSection(r, 7 - ((g >> 2) & 7), z);

    // Generated zones have no sample to place; their start and loop fields hold the generator's
    // 28-bit state and step instead.
    if (z.generated)
    {
        z.alternating = 0;
        z.generatorState = a.start & 0xFFFFFFF;
        z.generatorStep = a.loop & 0xFFFFFFF;
        return true;
    }
    return placeSample(z, a);
}
