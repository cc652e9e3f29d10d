// What the chip really plays after the firmware's selection messages: the
// parts' MIDI stream fed into a sound chip loaded from the built image.

#include "FirmwareRig.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace
{
std::vector<uint8_t> builtImage(const std::string& name)
{
    std::ifstream in(std::string(ZM14_IMAGE_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::unique_ptr<SoundChip> chipOf(const std::vector<uint8_t>& firmware)
{
    auto chip = std::make_unique<SoundChip>();
    chip->setSampleRom(0, builtImage("kd-zv-1.bin"));
    chip->setSampleRom(1, builtImage("kd-zv-2.bin"));
    chip->loadFirmwareDspTables(firmware, {});
    return chip;
}

const SoundChip::Instrument& instrumentOfRecord(const SoundChip& chip, int record)
{
    const int value = ZM14_SELECT_VALUE(record);
    return value <= 156 ? chip.instrument[value - 1] : chip.drumInstrument[value - 157];
}

// The instrument the newest voice of the channel plays, or null.
const SoundChip::Instrument* sounding(const SoundChip& chip, int channel,
                                      const SoundChip::Instrument& candidate)
{
    for (const auto& v : chip.voice)
        if (v.active && v.channel == channel && v.zone != nullptr)
            return v.zone >= candidate.zone && v.zone < candidate.zone + candidate.zoneCount ? &candidate
                                                                                             : nullptr;
    return nullptr;
}

struct WaveCase
{
    unsigned expansions;
    int waves;
};

// Every Wave the Bass list knob reaches selects its instrument with plain MIDI
// (bank 43 and a program below 128 for the chip values from 128 up).
TEST(FirmwareChip, EveryBassWavePlaysItsInstrument)
{
    const WaveCase cases[] = { { 4, ZM14_BASS_COUNT }, { 6, ZM14_BASS_COUNT_SYNTH_BOARD } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.waves);
        InitializedRig rig(c.expansions);
        auto chip = chipOf(rig.board().firmware);
        ASSERT_TRUE(chip->running);
        rig.knob(22, 60);
        for (int wave = 0; wave < c.waves; ++wave)
        {
            SCOPED_TRACE(wave);
            rig.chip.clear();
            rig.knob(22, (wave * 128 + c.waves - 1) / c.waves); // the first value of its slice
            ASSERT_EQ(rig.ramA(ram::current(4) + 2), wave);
            for (const auto& m : rig.chipMessages())
            {
                if ((m.bytes[0] & 0x0F) != 4)
                    continue;
                const int kind = m.bytes[0] & 0xF0;
                EXPECT_EQ(m.bytes.size(), kind == 0xC0 ? 2u : 3u);
                if (kind == 0xB0 && m.bytes.size() == 3 && m.bytes[1] == 0)
                {
                    EXPECT_TRUE(m.bytes[2] == 0 || m.bytes[2] == 43) << (int)m.bytes[2];
                }
                chip->handleMidi(m.bytes.data(), (int)m.bytes.size());
            }
            const uint8_t note[3] = { 0x94, 48, 100 };
            chip->handleMidi(note, 3);
            const auto& expected = instrumentOfRecord(*chip, ZM14_NAME_RECORD(ZM14_PART_BASS, wave));
            EXPECT_EQ(sounding(*chip, 4, expected), &expected);
            for (auto& v : chip->voice)
                v.active = 0;
        }
    }
}
} // namespace

namespace
{
// The chip as the firmware's stream since the last boot leaves it (every boot
// reloads the chip's tables, so a fresh chip fed that stream stands for it).
std::unique_ptr<SoundChip> chipAfter(FirmwareRig& rig)
{
    auto chip = chipOf(rig.board().firmware);
    for (const auto& m : rig.chipMessages())
        chip->handleMidi(m.bytes.data(), (int)m.bytes.size());
    return chip;
}

void editPercTune(FirmwareRig& rig, int steps)
{
    rig.click(keys::edit);
    rig.click(keys::f1);
    for (int i = 0; i < 4; ++i)
        rig.click(keys::pageForward);
    ASSERT_EQ(rig.line(1).substr(0, 6), ">Tune:");
    rig.wheel(steps);
    rig.click(keys::exit);
    rig.click(keys::exit);
}

// With the drum board: 20 sets on the knob.
void choosePercSet(FirmwareRig& rig, int set)
{
    rig.knob(17, (set * 128 + 19) / 20);
    ASSERT_EQ(rig.ramA(ram::current(3) + 2), set);
}

struct KitStep
{
    const char* what;
    std::function<void(FirmwareRig&)> act;
    int kit; // the kit then selected on channel 4
    int semitones; // how far each of its pads is tuned from the image's tuning
};

// The kit the Perc part plays is tuned by its Sound's Tune, and only by it:
// a kit left behind keeps no edit into its next use, and a set that needs the
// drum board falls back to the first, tuning and all, without it.
TEST(FirmwareChip, PercKitsFollowTheSoundsTune)
{
    InitializedRig rig(5);
    rig.click(keys::select(3));
    choosePercSet(rig, 2);
    ASSERT_EQ(rig.ramA(ram::current(3) + 4), 64);
    rig.boot();
    rig.click(keys::select(3));
    const KitStep steps[] = {
        { "tuned up", [](FirmwareRig& r) { editPercTune(r, 8); }, 2, 2 },
        { "another set", [](FirmwareRig& r) { choosePercSet(r, 15); }, 15, 2 },
        { "tuned back", [](FirmwareRig& r) { editPercTune(r, -8); }, 15, 0 },
        { "the first set again", [](FirmwareRig& r) { choosePercSet(r, 2); }, 2, 0 },
        { "a drum-board set tuned",
          [](FirmwareRig& r) {
              choosePercSet(r, 15);
              editPercTune(r, 8);
          },
          15, 2 },
        { "the drum board taken out",
          [](FirmwareRig& r) {
              r.setExpansions(4);
              ASSERT_GT(r.boot(), 0u);
          },
          0, 2 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(rig);
        const auto chip = chipAfter(rig);
        ASSERT_EQ(chip->channel[3].bank, step.kit);
        for (int pad = 0; pad < 12; ++pad)
        {
            const int image = rig.board().firmware[ZM14_DRUM_KIT_OFFSET +
                                                   (size_t)(step.kit * ZM14_KIT_SIZE +
                                                            pad * ZM14_KIT_PAD_SIZE + ZM14_KIT_PAD_TUNING)];
            EXPECT_EQ(chip->drumKit[step.kit][pad][5], image + step.semitones) << "pad " << pad + 1;
        }
    }
}
} // namespace
