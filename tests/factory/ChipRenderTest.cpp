// How the factory instruments sound through the sound chip's render.

#include "LoadedChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace zm14factory;
using namespace chipcheck;

namespace {

struct Played {
    float peak = 0.0f;
    float endLevel = 0.0f;  // loudest sample just before the voices stopped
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
    constexpr int block = 16;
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
            // The last 2.5 ms, or the last eighth of a shorter sound.
            size_t tail = std::min<size_t>(recent.size() / 8, 110) + block;
            for (size_t i = recent.size() - tail; i < recent.size(); ++i)
                p.endLevel = std::max(p.endLevel, recent[i]);
            break;
        }
    }
    return p;
}

constexpr float kMinus40dB = 0.01f;

void expectSoundsWell(const Played& p)
{
    EXPECT_GT(p.peak, kMinus40dB);
    EXPECT_LT(p.peak, 1.0f) << "clips";
    EXPECT_TRUE(p.stopped) << "still sounding after ten seconds";
    EXPECT_LT(p.endLevel, 0.05f * p.peak) << "stops with a click";
}

}  // namespace

TEST(ChipRender, EveryListInstrumentSoundsClearOfClippingAndEndsQuietly)
{
    auto chip = loadedChip(true);
    const auto& f = factoryImages();
    for (const auto& list : kLists) {
        for (int k = 0; k < list.withBoard; ++k) {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            int r = ZM14_NAME_RECORD(list.partIndex, k);
            bool bass = list.partIndex == ZM14_PART_BASS;
            expectSoundsWell(play(*chip, ZM14_PART_CHANNEL(list.partIndex), ZM14_SELECT_BANK(r),
                                  ZM14_SELECT_PROGRAM(r), list.note, bass ? 0.5 : 0.05));
        }
    }
}

TEST(ChipRender, EveryKitPadSoundsClearOfClippingAndEndsQuietly)
{
    auto chip = loadedChip(true);
    const auto& f = factoryImages();
    for (int kit = 0; kit < ZM14_KIT_COUNT; ++kit) {
        for (int pad = 0; pad < ZM14_KIT_PADS; ++pad) {
            SCOPED_TRACE("kit " + std::to_string(kit) + " pad " + std::to_string(pad));
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            expectSoundsWell(play(*chip, ZM14_PERC_CHANNEL, ZM14_PERC_KIT_BANK(kit), -1, ZM14_PERC_PAD_NOTE(pad), 0.05));
        }
    }
}
