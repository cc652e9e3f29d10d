// The factory data as the sound chip itself reads and plays it: every instrument
// the panel can select, every kit entry, and how each sounds.

#include "FactoryImages.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace zm14factory;

namespace {

struct PartList {
    const char* part;
    int partIndex;
    int builtIn;
    int withBoard;
    int note;
};

const PartList kLists[] = {
    {"Kick", ZM14_PART_KICK, ZM14_KICK_COUNT, ZM14_KICK_COUNT_DRUM_BOARD, ZM14_KICK_NOTE},
    {"Snare", ZM14_PART_SNARE, ZM14_SNARE_COUNT, ZM14_SNARE_COUNT_DRUM_BOARD, ZM14_SNARE_NOTE},
    {"HiHat", ZM14_PART_HIHAT, ZM14_HIHAT_COUNT, ZM14_HIHAT_COUNT_DRUM_BOARD, ZM14_HIHAT_OPEN_NOTE},
    {"Bass", ZM14_PART_BASS, ZM14_BASS_COUNT, ZM14_BASS_COUNT_SYNTH_BOARD, 48},
};

std::unique_ptr<SoundChip> loadedChip(bool drumBoard)
{
    const auto& f = factoryImages();
    auto chip = std::make_unique<SoundChip>();
    chip->setSampleRom(0, f.sampleRom[0]);
    chip->setSampleRom(1, f.sampleRom[1]);
    chip->loadFirmwareDspTables(f.firmware, drumBoard ? f.drumBoard : std::vector<uint8_t>{});
    return chip;
}

const SoundChip::Instrument& selected(const SoundChip& chip, int record)
{
    int value = ZM14_SELECT_VALUE(record);
    return value <= 156 ? chip.instrument[value - 1] : chip.drumInstrument[value - 157];
}

// The memory a zone's start lies in, as the chip maps it; null when none.
const std::vector<int16_t>* memoryOf(const SoundChip& chip, uint32_t address, uint32_t& base)
{
    if (address < 0x40000) {
        base = 0;
        return &chip.sampleMemory;
    }
    if (address >= 0x800000 && address < 0xA00000) {
        base = 0x800000;
        return &chip.sampleRom[0];
    }
    if (address >= 0xC00000 && address < 0xE00000) {
        base = 0xC00000;
        return &chip.sampleRom[1];
    }
    return nullptr;
}

// A zone that plays: a noise generator, or a sample that lies in loaded memory,
// is not silence, loops on itself without a jump and ends a one-shot at zero.
void expectPlayable(const SoundChip& chip, const SoundChip::Zone& z)
{
    if (z.generated)
        return;
    uint32_t base = 0;
    const std::vector<int16_t>* memory = memoryOf(chip, z.start, base);
    ASSERT_NE(memory, nullptr) << "start " << z.start;
    ASSERT_LT(z.start, z.end);
    ASSERT_LT(z.end - base + 1, memory->size());
    const int16_t* w = memory->data() + (z.start - base);
    size_t length = z.end - z.start;
    int loudest = 0;
    for (size_t i = 0; i < length; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(w[i])));
    EXPECT_GT(loudest, 16000) << "sample at " << z.start << " is missing or quiet";
    bool looping = z.start <= z.loopStart && z.loopStart < z.end;
    if (looping) {
        const int16_t* loop = memory->data() + (z.loopStart - base);
        EXPECT_EQ(w[length], loop[0]) << "guard word after the loop";
        int largestStep = 0;
        for (size_t i = 1; z.loopStart - z.start + i < length; ++i)
            largestStep = std::max(largestStep, std::abs(loop[i] - loop[i - 1]));
        EXPECT_LE(std::abs(loop[0] - w[length - 1]), largestStep + 64) << "jump at the loop point";
    } else {
        EXPECT_GE(z.loopStart, z.end) << "one-shot";
        EXPECT_LT(std::abs(static_cast<int>(w[length - 1])), 64) << "one-shot ends at silence";
    }
}

}  // namespace

TEST(ChipDecode, EveryListEntryParsesToZonesInPopulatedMemory)
{
    auto bare = loadedChip(false);
    auto boarded = loadedChip(true);
    ASSERT_TRUE(bare->running);
    ASSERT_TRUE(boarded->running);
    for (const auto& list : kLists) {
        for (int k = 0; k < list.withBoard; ++k) {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            // Built-in entries must play without the drum board; the synth board adds no memory.
            bool needsDrumBoard = k >= list.builtIn && list.partIndex != ZM14_PART_BASS;
            const SoundChip& chip = needsDrumBoard ? *boarded : *bare;
            const auto& inst = selected(chip, ZM14_NAME_RECORD(list.partIndex, k));
            ASSERT_GE(inst.zoneCount, 1);
            for (int z = 0; z < inst.zoneCount; ++z)
                expectPlayable(chip, inst.zone[z]);
        }
    }
}

TEST(ChipDecode, HiHatsHoldClosedAndOpenHatsOnTheirNotes)
{
    auto chip = loadedChip(true);
    for (int k = 0; k < ZM14_HIHAT_COUNT_DRUM_BOARD; ++k) {
        const auto& inst = selected(*chip, ZM14_NAME_RECORD(ZM14_PART_HIHAT, k));
        ASSERT_EQ(inst.zoneCount, 2);
        auto covers = [](const SoundChip::Zone& z, int note) {
            return (note > z.keyLow || z.keyLow == 0) && note <= z.keyHigh;
        };
        EXPECT_TRUE(covers(inst.zone[0], ZM14_HIHAT_CLOSED_NOTE) && !covers(inst.zone[0], ZM14_HIHAT_OPEN_NOTE));
        EXPECT_TRUE(covers(inst.zone[1], ZM14_HIHAT_OPEN_NOTE) && !covers(inst.zone[1], ZM14_HIHAT_CLOSED_NOTE));
        EXPECT_LT(inst.zone[0].end - inst.zone[0].start, inst.zone[1].end - inst.zone[1].start);
    }
}

TEST(ChipDecode, EveryKitEntryPlaysAFixedPitchPercussionInstrument)
{
    auto bare = loadedChip(false);
    auto boarded = loadedChip(true);
    for (int k = 0; k < ZM14_KIT_COUNT; ++k) {
        const SoundChip& chip = k >= ZM14_PERC_COUNT ? *boarded : *bare;
        for (int i = 0; i < ZM14_KIT_PADS; ++i) {
            SCOPED_TRACE("kit " + std::to_string(k) + " pad " + std::to_string(i));
            const auto& inst = chip.instrument[SoundChip::percussionBase + chip.drumKit[k][i][0]];
            ASSERT_GE(inst.zoneCount, 1);
            EXPECT_TRUE(inst.zone[0].fixedPitch);
            expectPlayable(chip, inst.zone[0]);
        }
    }
}

namespace {

struct Played {
    float peak = 0.0f;
    float endLevel = 0.0f;  // loudest sample of the last 5 ms before the voices stopped
    bool stopped = false;
};

// Plays one note on a fresh chip with the effects off and follows it until every
// voice has stopped (or ten seconds have passed).
Played play(SoundChip& chip, int channel, int bank, int program, int note, double holdSeconds)
{
    chip.fxOn = 0;
    auto send = [&](std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> m(bytes);
        chip.handleMidi(m.data(), static_cast<int>(m.size()));
    };
    send({static_cast<uint8_t>(0xB0 | channel), 0, static_cast<uint8_t>(bank)});
    if (program >= 0)
        send({static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)});
    send({static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), 127});
    constexpr int block = 64;
    float left[block], right[block], sepL[5][block], sepR[5][block];
    float* sl[5] = {sepL[0], sepL[1], sepL[2], sepL[3], sepL[4]};
    float* sr[5] = {sepR[0], sepR[1], sepR[2], sepR[3], sepR[4]};
    std::vector<float> recent;
    Played p;
    int holdBlocks = static_cast<int>(holdSeconds * 44100 / block);
    for (int b = 0; b < 10 * 44100 / block; ++b) {
        if (b == holdBlocks)
            send({static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0});
        std::fill(left, left + block, 0.0f);
        std::fill(right, right + block, 0.0f);
        chip.render(left, right, sl, sr, 0, block);
        for (int i = 0; i < block; ++i) {
            float x = std::max(std::fabs(left[i]), std::fabs(right[i]));
            p.peak = std::max(p.peak, x);
            recent.push_back(x);
        }
        bool anyActive = false;
        for (const auto& v : chip.voice)
            anyActive = anyActive || v.active;
        if (!anyActive) {
            p.stopped = true;
            size_t tail = std::min<size_t>(recent.size(), 220 + block);
            for (size_t i = recent.size() - tail; i < recent.size(); ++i)
                p.endLevel = std::max(p.endLevel, recent[i]);
            break;
        }
    }
    return p;
}

constexpr float kMinus40dB = 0.01f;

}  // namespace

TEST(ChipRender, EveryInstrumentSoundsClearOfClippingAndEndsQuietly)
{
    auto chip = loadedChip(true);
    const auto& f = factoryImages();
    for (const auto& list : kLists) {
        for (int k = 0; k < list.withBoard; ++k) {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            int r = ZM14_NAME_RECORD(list.partIndex, k);
            bool bass = list.partIndex == ZM14_PART_BASS;
            Played p = play(*chip, ZM14_PART_CHANNEL(list.partIndex), ZM14_SELECT_BANK(r), ZM14_SELECT_PROGRAM(r),
                            list.note, bass ? 0.5 : 0.05);
            EXPECT_GT(p.peak, kMinus40dB);
            EXPECT_LT(p.peak, 1.0f);
            EXPECT_TRUE(p.stopped);
            EXPECT_LT(p.endLevel, 0.05f * p.peak);
        }
    }
    for (int kit = 0; kit < ZM14_KIT_COUNT; ++kit) {
        for (int pad = 0; pad < ZM14_KIT_PADS; ++pad) {
            SCOPED_TRACE("kit " + std::to_string(kit) + " pad " + std::to_string(pad));
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            Played p = play(*chip, ZM14_PERC_CHANNEL, ZM14_PERC_KIT_BANK(kit), -1, ZM14_PERC_PAD_NOTE(pad), 0.05);
            EXPECT_GT(p.peak, kMinus40dB);
            EXPECT_LT(p.peak, 1.0f);
            EXPECT_TRUE(p.stopped);
            EXPECT_LT(p.endLevel, 0.05f * p.peak);
        }
    }
}
