#pragma once

// Synthetic firmware images for the sound chip: the three word tables at their
// offsets, the drum kits and the sample area, with helpers that encode zones,
// envelopes and instrument entries from their bit layouts.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

#include <xmmintrin.h>

#include "SoundChip.h"
#include "image_map.h"

namespace chipfixture
{
constexpr size_t dspOffset = ZM14_DSP_TABLE_OFFSET;
constexpr size_t programOffset = ZM14_PROGRAM_TABLE_OFFSET;
constexpr size_t instrumentOffset = ZM14_INSTRUMENT_TABLE_OFFSET;
constexpr size_t drumKitOffset = ZM14_DRUM_KIT_OFFSET;
constexpr size_t dspWords = ZM14_DSP_TABLE_MIN_WORDS;
constexpr size_t programWords = ZM14_PROGRAM_TABLE_WORDS;
constexpr size_t instrumentWords = ZM14_INSTRUMENT_TABLE_WORDS;
constexpr size_t percussionWord = ZM14_PERCUSSION_POINTERS;

// Flush-to-zero and denormals-are-zero, as the audio callback runs.
inline void setFlushToZero()
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
}

inline uint16_t stageWord(int type, int level, int rate)
{
    return static_cast<uint16_t>((type << 13) | (level << 7) | rate);
}

struct EnvelopeDefinition
{
    int startLevel = 0;
    std::vector<uint16_t> stages; // stageWord values
};

// A sample or noise zone. Addresses are chip word addresses; for noise, start is the
// seed and loop the step. high is the high word that places the sample.
struct ZoneDefinition
{
    int mode = 0;
    uint32_t start = 0;
    uint32_t loop = 0;
    uint32_t end = 0;
    std::vector<EnvelopeDefinition> envelopes; // up to four pointers; empty gives one default pointer
    int tuneWord = 0; // pitch entry word 1 (tune / 256, fixed rate / 1024)
    bool fixedPitch = false;
    int pitchEnvDepth = 0;
    int pitchEnvSource = 2;
    int levelLeft = 31;
    int levelRight = 31;
    int reverbLevel = 20;
    int chorusLevel = 10;
    int filterDamping = -1;
    int filterInput = -1;
    int velocityToLevel = -1; // -1: no velocity entry
    bool velocityLevelOn = true;
    int levelByte = 0x7F;
};

class FirmwareImage
{
public:
    FirmwareImage() : dsp(dspWords, 0), programs(programWords, 0), instruments(instrumentWords, 0)
    {
        for (int p = 0; p < 128; ++p)
            dsp[146 + p] = static_cast<uint16_t>(32000 - 200 * p); // fall
        for (int p = 0; p < 100; ++p)
            dsp[146 + 128 + p] = static_cast<uint16_t>(40 + 60 * p); // rise
        for (int i = 0; i < 144; ++i)
            dsp[2 + i] = static_cast<uint16_t>(i < 128 ? 256 * i + 255 : 32767); // velocity curve
        for (int i = 0; i < 128; ++i)
            dsp[3965 + i] = static_cast<uint16_t>(20 * i + 5); // glide times
        for (int i = 0; i < 16; ++i)
            dsp[4101 + i] = static_cast<uint16_t>(64 + i - 8); // curve offsets
        for (int n = 0; n < 64; ++n)
        {
            const int far = -(63 - n) / 2; // the side the pan points away from
            const int near = -(n < 63 ? 1 : 2); // the side it points to
            dsp[3901 + n] = static_cast<uint16_t>(((near * 4) & 0xFF) << 8 | ((far * 4) & 0xFF));
        }
        next = 1;
    }

    std::vector<uint16_t> dsp;
    std::vector<uint16_t> programs;
    std::vector<uint16_t> instruments;
    std::vector<uint8_t> kits = std::vector<uint8_t>(20 * 12 * 6, 0);
    std::vector<uint8_t> sampleArea = std::vector<uint8_t>(0x40000, 0); // firmware bytes 40000h-7FFFFh

    // Appends words to the instrument table and returns the offset of the first.
    uint16_t append(std::initializer_list<uint16_t> words) { return append(std::vector<uint16_t>(words)); }
    uint16_t append(const std::vector<uint16_t>& words)
    {
        const size_t at = next;
        if (at + words.size() >= percussionWord)
            throw std::length_error("instrument table full");
        for (size_t i = 0; i < words.size(); ++i)
            instruments[at + i] = words[i];
        next = at + words.size();
        return static_cast<uint16_t>(at);
    }

    uint16_t envelope(const EnvelopeDefinition& e)
    {
        std::vector<uint16_t> w{ static_cast<uint16_t>(e.startLevel << 8) };
        w.insert(w.end(), e.stages.begin(), e.stages.end());
        while (w.size() < 10)
            w.push_back(stageWord(3, 0, 64));
        return append(w);
    }

    // Encodes a zone definition with lead 0, gap 0 and the sections in order.
    uint16_t zone(const ZoneDefinition& z)
    {
        std::vector<uint16_t> pointers;
        for (const auto& e : z.envelopes)
            pointers.push_back(envelope(e));
        if (pointers.empty())
            pointers.push_back(
                envelope({ 0, { stageWord(0, 63, 127), stageWord(2, 63, 127), stageWord(3, 0, 100) } }));
        const int p = static_cast<int>(pointers.size());

        std::vector<uint16_t> velocity, pitch, address, level;
        if (z.velocityToLevel >= 0)
            velocity = { static_cast<uint16_t>(0x0002 | (z.velocityLevelOn ? 0x1000 : 0)),
                         static_cast<uint16_t>((z.levelByte << 8) | z.velocityToLevel) };

        uint32_t high = 0;
        uint32_t base = 0;
        if (!isNoise(z.mode) && z.start >= 0x800000)
        {
            base = z.start & 0xF00000;
            high = base >> 12;
        }
        const auto field = [&](uint32_t a) { return isNoise(z.mode) ? a : (a - base) << 10; };
        const uint32_t loopField = field(z.loop);
        uint16_t w0 = static_cast<uint16_t>((z.fixedPitch ? 0x40 : 0) | 0x80);
        uint16_t x = static_cast<uint16_t>(high);
        if (z.pitchEnvDepth != 0)
        {
            w0 = static_cast<uint16_t>(w0 | 0x10 | (z.pitchEnvSource & 3));
            x = static_cast<uint16_t>((high & 0xFFC0) | (z.pitchEnvDepth & 63));
        }
        pitch = { w0, static_cast<uint16_t>(z.tuneWord & 0xFFFE), x, static_cast<uint16_t>(loopField >> 12),
                  static_cast<uint16_t>(((loopField & 0xFFF) << 4) | 1) };

        const uint32_t startField = field(z.start);
        const uint32_t endField = field(z.end);
        address = { static_cast<uint16_t>((startField & 0xFFF) << 4), static_cast<uint16_t>(startField >> 12),
                    static_cast<uint16_t>((z.reverbLevel << 9) | (z.chorusLevel << 4) | 1),
                    static_cast<uint16_t>(endField >> 12) };

        level = { static_cast<uint16_t>((z.levelLeft << 9) | (z.levelRight << 4) | 1) };
        if (z.filterDamping >= 0)
            level.push_back(static_cast<uint16_t>((z.filterDamping << 8) | 0x0E));
        if (z.filterInput >= 0)
            level.push_back(static_cast<uint16_t>((z.filterInput << 8) | 0x06));

        const int velocityEntries = velocity.empty() ? 0 : 1;
        // Section counts: velocity 4 - (g >> 14) needs at least one entry, so an
        // empty velocity section holds one entry that sets nothing.
        if (velocityEntries == 0)
            velocity = { 0x0000, 0x0000 };
        const uint16_t g = static_cast<uint16_t>((3 << 14) | ((8 - 2) << 11) | ((7 - 2) << 8) | (7 << 5) |
                                                 ((7 - static_cast<int>(level.size())) << 2));

        std::vector<uint16_t> def;
        def.push_back(static_cast<uint16_t>((z.mode << 8) | ((4 - p) << 5) | 0));
        def.push_back(0);
        def.push_back(0);
        def.push_back(0);
        def.push_back(0);
        def.insert(def.end(), pointers.begin(), pointers.end());
        def.push_back(0);
        def.push_back(0);
        def.push_back(g);
        def.insert(def.end(), velocity.begin(), velocity.end());
        def.insert(def.end(), pitch.begin(), pitch.end());
        def.insert(def.end(), address.begin(), address.end());
        def.insert(def.end(), level.begin(), level.end());
        while (def.size() < 64)
            def.push_back(0);
        return append(def);
    }

    struct Region
    {
        int keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
        uint16_t zone = 0;
    };

    // An instrument entry of up to four zone entries; flags go into the first word 0.
    uint16_t instrument(const std::vector<Region>& regions, bool overlapSameNote = false,
                        bool legatoGlide = true)
    {
        std::vector<uint16_t> w;
        for (size_t i = 0; i < regions.size(); ++i)
        {
            const Region& r = regions[i];
            uint16_t w0 = static_cast<uint16_t>((r.keyLow << 8) | r.velocityLow);
            if (i == 0)
                w0 = static_cast<uint16_t>(w0 | (overlapSameNote ? 0x80 : 0) | (legatoGlide ? 0 : 0x8000));
            const bool last = i + 1 == regions.size();
            w.push_back(w0);
            w.push_back(static_cast<uint16_t>((r.keyHigh << 8) | r.velocityHigh | (last ? 0x8000 : 0)));
            w.push_back(r.zone);
        }
        return append(w);
    }

    void setProgram(int j, uint16_t entry) { programs[j] = entry; }
    void setPercussion(int k, uint16_t entry) { instruments[percussionWord + k] = entry; }
    void setKitEntry(int kit, int entry, std::initializer_list<uint8_t> bytes)
    {
        size_t i = (kit * 12 + entry) * 6;
        for (uint8_t b : bytes)
            kits[i++] = b;
    }

    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> image(ZM14_FIRMWARE_SIZE, 0);
        writeTable(image, dspOffset, dsp);
        writeTable(image, programOffset, programs);
        writeTable(image, instrumentOffset, instruments);
        std::copy(kits.begin(), kits.end(), image.begin() + drumKitOffset);
        // The sample area must not overlap the tables: it starts at 40000h.
        std::copy(sampleArea.begin(), sampleArea.end(), image.begin() + 0x40000);
        return image;
    }

    static void writeTable(std::vector<uint8_t>& image, size_t offset, const std::vector<uint16_t>& words)
    {
        image[offset] = static_cast<uint8_t>(words.size() >> 8);
        image[offset + 1] = static_cast<uint8_t>(words.size());
        for (size_t i = 0; i < words.size(); ++i)
        {
            image[offset + 2 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
            image[offset + 3 + 2 * i] = static_cast<uint8_t>(words[i]);
        }
    }

    // Writes a big-endian sample word at a chip address of the firmware's sample area.
    void setSampleWord(uint32_t address, int16_t value)
    {
        const size_t b = (address - 0x18000) * 2;
        sampleArea[b] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
        sampleArea[b + 1] = static_cast<uint8_t>(value);
    }

private:
    static bool isNoise(int mode) { return mode == 2 || mode == 11 || mode == 19; }
    size_t next = 1;
};

// Program `program` plays a constant sample that loops from its 16th word on.
inline void setConstantLoopProgram(FirmwareImage& fw, int program)
{
    // One word past the end too: the interpolation reads it at the loop point.
    for (uint32_t a = 0x18000; a <= 0x18100; ++a)
        fw.setSampleWord(a, 8192);
    ZoneDefinition zone;
    zone.start = 0x18000;
    zone.loop = 0x18010;
    zone.end = 0x18100;
    const uint16_t z = fw.zone(zone);
    fw.setProgram(program, fw.instrument({ { .zone = z } }));
}

inline std::unique_ptr<SoundChip> loadedChip(const FirmwareImage& fw,
                                             const std::vector<uint8_t>& drumBoard = {})
{
    auto chip = std::make_unique<SoundChip>();
    chip->loadFirmwareDspTables(fw.build(), drumBoard);
    return chip;
}

inline void send(SoundChip& chip, std::initializer_list<uint8_t> bytes)
{
    const std::vector<uint8_t> b(bytes);
    chip.handleMidi(b.data(), static_cast<int>(b.size()));
}
} // namespace chipfixture
