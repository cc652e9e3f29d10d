// How the factory instruments sound through the sound chip's render.

#include "Catalogue.h"
#include "LoadedChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

using namespace zm14factory;
using namespace chipcheck;

namespace
{

// Renders single notes through the sound chip with its effects off and judges the result by level,
// by how it ends and by pitch. Two paths feed the tests. play renders in short blocks, sends the
// note off partway and stops once no voice is active, which gives loudness and ending. capture
// renders one unbroken stretch of a held note, and frequency turns that into a pitch to compare
// with the recipe. One chip serves all the sounds of a test, so its tables are reloaded before
// each one: capture does this itself, while callers of play must do it first.
struct Played
{
    float peak = 0.0f;
    float endLevel = 0.0f; // loudest sample just before the voices stopped
    // Stays false when the ten seconds run out, and endLevel then stays 0.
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
    send({ static_cast<uint8_t>(0xB0 | channel), 0, static_cast<uint8_t>(bank) });
    // Kits pass -1, because for them the bank alone makes the choice and no program change is
    // sent.
    if (program >= 0)
        send({ static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program) });
    send({ static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), 127 });
    // The voices are checked once a block, so a stop is noticed to within 16 samples, about 0.4
    // ms.
    constexpr int block = 16;
    float left[block], right[block], sepL[5][block], sepR[5][block];
    float* sl[5] = { sepL[0], sepL[1], sepL[2], sepL[3], sepL[4] };
    float* sr[5] = { sepR[0], sepR[1], sepR[2], sepR[3], sepR[4] };
    std::vector<float> recent;
    Played p;
    // Rounded down to whole blocks: 0.05 s is 2205 samples, so 137 blocks or 2192 samples. A sound
    // that stops by itself before then leaves the loop and never gets its note off.
    int holdBlocks = static_cast<int>(holdSeconds * 44100 / block);
    for (int b = 0; b < 10 * 44100 / block; ++b)
    {
        if (b == holdBlocks)
            send({ static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0 });
        // Cleared before each render, so nothing from the previous block can count again towards
        // the peak if the render adds to its buffers.
        std::fill(left, left + block, 0.0f);
        std::fill(right, right + block, 0.0f);
        chip.render(left, right, sl, sr, 0, block);
        for (int i = 0; i < block; ++i)
        {
            float x = std::max(std::fabs(left[i]), std::fabs(right[i]));
            p.peak = std::max(p.peak, x);
            recent.push_back(x);
        }
        bool anyActive = false;
        for (const auto& v : chip.voice)
            anyActive = anyActive || v.active;
        if (!anyActive)
        {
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

// An amplitude ratio against a full scale of 1: 20·log10(0.01) = -40.
constexpr float kMinus40dB = 0.01f;

// The end level is judged against the sound's own peak, so a peak of 0.4 allows 0.02. A note that
// never stopped has an end level of 0 and passes that check, which leaves the stopped check to
// report it. None of the checks aborts, so one run shows all that is wrong with a sound.
void expectSoundsWell(const Played& p)
{
    EXPECT_GT(p.peak, kMinus40dB);
    EXPECT_LT(p.peak, 1.0f) << "clips";
    EXPECT_TRUE(p.stopped) << "still sounding after ten seconds";
    EXPECT_LT(p.endLevel, 0.05f * p.peak) << "stops with a click";
}

} // namespace

TEST(ChipRender, EveryListInstrumentSoundsClearOfClippingAndEndsQuietly)
{
    auto chip = loadedChip(true);
    const auto& f = factoryImages();
    for (const auto& list : kLists)
    {
        for (int k = 0; k < list.withBoard; ++k)
        {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            // play loads nothing, so without this an entry would start from whatever the previous
            // one left in the chip.
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            int r = ZM14_NAME_RECORD(list.partIndex, k);
            // A bass note is held for half a second, so its level is judged over a sustained note
            // as well as its release. The drum parts get their note off after 50 ms.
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
    for (int kit = 0; kit < ZM14_KIT_COUNT; ++kit)
    {
        for (int pad = 0; pad < ZM14_KIT_PADS; ++pad)
        {
            SCOPED_TRACE("kit " + std::to_string(kit) + " pad " + std::to_string(pad));
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            expectSoundsWell(
                play(*chip, ZM14_PERC_CHANNEL, ZM14_PERC_KIT_BANK(kit), -1, ZM14_PERC_PAD_NOTE(pad), 0.05));
        }
    }
}

namespace
{

// The main left output after the given messages, effects off.
std::vector<float> capture(SoundChip& chip, const std::vector<std::vector<uint8_t>>& messages, double seconds)
{
    const auto& f = factoryImages();
    chip.loadFirmwareDspTables(f.firmware, f.drumBoard);
    chip.fxOn = 0;
    for (const auto& m : messages)
        chip.handleMidi(m.data(), static_cast<int>(m.size()));
    std::vector<float> out(static_cast<size_t>(seconds * 44100));
    // Only the main left output is returned. The right output is dropped, and the ten separate
    // outputs can share one scratch buffer because nobody reads them.
    std::vector<float> right(out.size()), sep(out.size());
    float* sl[5] = { sep.data(), sep.data(), sep.data(), sep.data(), sep.data() };
    // A single call covers the whole length and no note off is sent here, so the note stays held
    // while its pitch is measured.
    chip.render(out.data(), right.data(), sl, sl, 0, static_cast<int>(out.size()));
    return out;
}

// One note of name record r's instrument on a part's channel.
std::vector<float> capture(SoundChip& chip, int part, int record, int note, double seconds)
{
    auto c = static_cast<uint8_t>(ZM14_PART_CHANNEL(part));
    // The bank goes before the program change, since MIDI applies a bank select with the program
    // change that follows it.
    return capture(chip,
                   { { static_cast<uint8_t>(0xB0 | c), 0, static_cast<uint8_t>(ZM14_SELECT_BANK(record)) },
                     { static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(ZM14_SELECT_PROGRAM(record)) },
                     { static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(note), 127 } },
                   seconds);
}

// Mean frequency from the rising zero crossings between two times.
double frequency(const std::vector<float>& x, double from, double to)
{
    // Positions in fractional samples, found by a straight line between neighbours: -0.1 followed
    // by 0.3 crosses a quarter of the way from the first sample to the second. Whole samples would
    // be too coarse for the 0.2% check on the sine.
    std::vector<double> crossings;
    for (size_t i = static_cast<size_t>(from * 44100) + 1;
         i < static_cast<size_t>(to * 44100) && i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    // Fewer than two full cycles give 0, which fails the callers' relative tolerance for any
    // positive pitch.
    if (crossings.size() < 3)
        return 0.0;
    // n crossings enclose n - 1 cycles: 11 crossings spread over 4410 samples are 10 cycles in 0.1
    // s, or 100 Hz.
    return (crossings.size() - 1) * 44100.0 / (crossings.back() - crossings.front());
}

} // namespace

TEST(ChipRender, KicksAndWavesPlayAtTheirOwnPitch)
{
    auto chip = loadedChip(true);
    const auto& kicks = kickList();
    for (size_t k = 0; k < kicks.size(); ++k)
    {
        const KickRecipe& r = kicks[k];
        if (r.hold + r.decay < 0.15 || r.drive > 3.0)
            continue; // too short to measure, or distorted past a clean fundamental
        SCOPED_TRACE(r.name);
        std::vector<float> out =
            capture(*chip, ZM14_PART_KICK, ZM14_NAME_RECORD(ZM14_PART_KICK, static_cast<int>(k)),
                    ZM14_KICK_NOTE, 0.3);
        // The pitch is still gliding in the measured window and frequency returns a mean, so the
        // expected value is the mean of the sweep at 100 points 1 ms apart. A sweep from 200 to 50
        // Hz with a 40 ms constant is still at about 57.5 Hz at 0.12 s.
        double expected = 0.0;
        for (int i = 0; i < 100; ++i)
        {
            double t = 0.12 + 0.001 * i;
            expected += (r.endHz + (r.startHz - r.endHz) * std::exp(-t / r.sweep)) / 100.0;
        }
        EXPECT_NEAR(frequency(out, 0.12, 0.22), expected, 0.05 * expected);
    }
    const auto& waves = waveList();
    for (size_t k = 0; k < waves.size(); ++k)
    {
        // A wave with strong harmonics can rise through zero more than once a cycle, so counting
        // crossings suits only the sine here.
        if (std::string(waves[k].name) != "Sine")
            continue;
        for (int note : { 33, 45, 57, 69, 81 })
        {
            SCOPED_TRACE("note " + std::to_string(note));
            std::vector<float> out = capture(
                *chip, ZM14_PART_BASS, ZM14_NAME_RECORD(ZM14_PART_BASS, static_cast<int>(k)), note, 0.5);
            double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            // 0.2% is about 3.5 cents, far tighter than for the kicks, because this pitch does not
            // move.
            EXPECT_NEAR(frequency(out, 0.1, 0.5), expected, 0.002 * expected);
        }
    }
}

TEST(ChipRender, TomKitPadsPlayAtTheirTunings)
{
    auto chip = loadedChip(true);
    const auto& kits = kitList();
    int kit = 0;
    // kitList must hold a kit named Toms. Its index also picks the bank sent below.
    while (std::string(kits[kit].name) != "Toms")
        ++kit;
    std::map<std::string, double> pitch;
    for (const auto& sound : percussionPalette())
        pitch[sound.name] = sound.recipe.pitch;
    for (int pad = 0; pad < ZM14_KIT_PADS; ++pad)
    {
        const KitPad& p = kits[kit].pads[pad];
        SCOPED_TRACE(std::string(p.sound) + " " + std::to_string(p.semitones));
        std::vector<float> out =
            capture(*chip,
                    { { 0xB0 | ZM14_PERC_CHANNEL, 0, static_cast<uint8_t>(ZM14_PERC_KIT_BANK(kit)) },
                      { 0x90 | ZM14_PERC_CHANNEL, static_cast<uint8_t>(ZM14_PERC_PAD_NOTE(pad)), 127 } },
                    0.25);
        // A tom starts 60% sharp and settles with a 40 ms time constant, all scaled by its tuning.
        double expected = 0.0;
        double scale = std::pow(2.0, p.semitones / 12.0);
        for (int i = 0; i < 100; ++i)
        {
            // Tuning works like playback speed, so time inside the sound is scaled as well as
            // pitch. Untuned, 0.1 s in, the tom is still 4.9% sharp; an octave up it is already at
            // 0.2 s of its sweep and only 0.4% sharp.
            double t = scale * (0.1 + 0.001 * i);
            expected += pitch[p.sound] * scale * (1.0 + 0.6 * std::exp(-t / 0.04)) / 100.0;
        }
        EXPECT_NEAR(frequency(out, 0.1, 0.2), expected, 0.06 * expected);
    }
}
