// What the chip really plays after the firmware's selection messages: the
// parts' MIDI stream fed into a sound chip loaded from the built image.

#include "FirmwareRig.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
std::vector<uint8_t> builtImage (const std::string& name)
{
    std::ifstream in (std::string (ZM14_IMAGE_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::unique_ptr<SoundChip> chipOf (const std::vector<uint8_t>& firmware)
{
    auto chip = std::make_unique<SoundChip>();
    chip->setSampleRom (0, builtImage ("kd-zv-1.bin"));
    chip->setSampleRom (1, builtImage ("kd-zv-2.bin"));
    chip->loadFirmwareDspTables (firmware, {});
    return chip;
}

const SoundChip::Instrument& instrumentOfRecord (const SoundChip& chip, int record)
{
    const int value = ZM14_SELECT_VALUE (record);
    return value <= 156 ? chip.instrument[value - 1] : chip.drumInstrument[value - 157];
}

// The instrument the newest voice of the channel plays, or null.
const SoundChip::Instrument* sounding (const SoundChip& chip, int channel, const SoundChip::Instrument& candidate)
{
    for (const auto& v : chip.voice)
        if (v.active && v.channel == channel && v.zone != nullptr)
            return v.zone >= candidate.zone && v.zone < candidate.zone + candidate.zoneCount ? &candidate : nullptr;
    return nullptr;
}

struct WaveCase
{
    unsigned expansions;
    int waves;
};

// Every Wave the Bass list knob reaches selects its instrument with plain MIDI
// (bank 43 and a program below 128 for the chip values from 128 up).
TEST (FirmwareChip, EveryBassWavePlaysItsInstrument)
{
    const WaveCase cases[] = { { 4, ZM14_BASS_COUNT }, { 6, ZM14_BASS_COUNT_SYNTH_BOARD } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.waves);
        InitializedRig rig (c.expansions);
        auto chip = chipOf (rig.board().firmware);
        ASSERT_TRUE (chip->running);
        rig.knob (22, 60);
        for (int wave = 0; wave < c.waves; ++wave)
        {
            SCOPED_TRACE (wave);
            rig.chip.clear();
            rig.knob (22, (wave * 128 + c.waves - 1) / c.waves);   // the first value of its slice
            ASSERT_EQ (rig.ramA (ram::current (4) + 2), wave);
            for (const auto& m : rig.chipMessages())
            {
                if ((m.bytes[0] & 0x0F) != 4)
                    continue;
                const int kind = m.bytes[0] & 0xF0;
                EXPECT_EQ (m.bytes.size(), kind == 0xC0 ? 2u : 3u);
                if (kind == 0xB0 && m.bytes.size() == 3 && m.bytes[1] == 0)
                {
                    EXPECT_TRUE (m.bytes[2] == 0 || m.bytes[2] == 43) << (int) m.bytes[2];
                }
                chip->handleMidi (m.bytes.data(), (int) m.bytes.size());
            }
            const uint8_t note[3] = { 0x94, 48, 100 };
            chip->handleMidi (note, 3);
            const auto& expected = instrumentOfRecord (*chip, ZM14_NAME_RECORD (ZM14_PART_BASS, wave));
            EXPECT_EQ (sounding (*chip, 4, expected), &expected);
            for (auto& v : chip->voice)
                v.active = 0;
        }
    }
}
} // namespace
