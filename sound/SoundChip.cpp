/*
 * Turns controller and level values into linear gains, and handles voice shut-off and sample rate
 * changes. For a send, panCurve or a shift gives a level offset, which levelGain converts by
 * table. Shut-off clears the active flag at once, with no release stage.
 */
#include "SoundChip.h"

#include <algorithm>
#include <cmath>

namespace
{
// Controllers whose initial value is not 0.
struct ControllerDefault
{
    int controller;
    uint8_t value;
};

constexpr ControllerDefault controllerDefaults[] = {
    { 7, 100 }, { 10, 64 },  { 11, 127 }, { 14, 64 }, { 15, 64 }, { 16, 127 }, { 19, 64 },
    { 20, 32 }, { 23, 127 }, { 25, 64 },  { 28, 32 }, { 80, 4 },  { 81, 2 },
};

// 2^((f - 31) / 4) for f = 0..31; index 0 stands for "no level" and is 0.
struct LevelGainTable
{
    float gain[32];
    LevelGainTable()
    {
        gain[0] = 0.0f;
        for (int f = 1; f < 32; ++f)
            gain[f] = std::exp2(static_cast<float>(f - 31) / 4.0f);
    }
};

const LevelGainTable levelGains;
} // namespace

int scaleValue(int value, int depth)
{
    const int64_t d = std::clamp(depth, -128, 127);
    const int64_t a = value;
    if (d == 0)
        return value;
    // Rounds the reduction up: value 100 at depth -64 loses (255 + 12800) >> 8 = 50.
    if (d < 0)
        return static_cast<int>(std::max<int64_t>(a - ((255 - 2 * a * d) >> 8), 0));
    // Adds a share of the distance to 127: value 100 at depth 64 gains 3509 >> 8 = 13.
    return static_cast<int>(std::min<int64_t>(a + ((((127 - a) * (65536 * d + 65280)) / 32768) >> 8), 127));
}

float levelGain(int attenuation, int baseLevel)
{
    int f = attenuation + baseLevel;
    // Only a non-negative attenuation is capped at full level; -2 with base 37 gives f = 35, a
    // gain of 2.
    if (attenuation >= 0)
        f = std::min(f, 31);
    if (f <= 0)
        return 0.0f;
    if (f < 32)
        return levelGains.gain[f];
    return std::exp2(static_cast<float>(f - 31) / 4.0f);
}

SoundChip::Channel::Channel()
{
    std::fill(std::begin(cc), std::end(cc), uint8_t{ 0 });
    for (const auto& d : controllerDefaults)
        cc[d.controller] = d.value;
}

SoundChip::SoundChip() : sampleMemory(sampleMemoryWords, 0)
{
    // Needed here because setSampleRate returns early when given the default rate.
    refreshRateConstants();
}

SoundChip::~SoundChip() = default;

void SoundChip::setSampleRate(double rate)
{
    // The rate scales every time constant and delay length: outside this range they
    // leave the ranges the integer conversions hold, so the last good rate stays.
    if (!(rate >= minimumSampleRate && rate <= maximumSampleRate) || rate == sampleRate)
        return;
    sampleRate = rate;
    refreshRateConstants();
    switchOffAllVoices();
    reserveEffectMemory();
    reverb.program = -1;
    chorus.program = -1;
}

void SoundChip::switchOffAllVoices()
{
    for (auto& v : voice)
        v.active = 0;
}

void SoundChip::switchOffChannel(int c)
{
    for (auto& v : voice)
        if (v.channel == c)
            v.active = 0;
}

uint16_t SoundChip::panCurve(int n) const
{
    const size_t index = 3901 + static_cast<size_t>(std::clamp(n, 0, 63));
    return index < dspTable.size() ? dspTable[index] : uint16_t{ 0 };
}

float SoundChip::sendGain(const Voice& v, int index, int sendValue) const
{
    int b;
    // Below 64 the table word's low byte is signed, so it can lower the level; from 64 up b runs
    // from 0 to 4.
    if (sendValue < 64)
        b = static_cast<int8_t>(panCurve(sendValue) & 0xFF) >> 2;
    else
        b = (sendValue - 60) >> 4;
    const int offset = index == 0 ? v.reverbOffset : v.chorusOffset;
    const int level = index == 0 ? v.reverbLevel : v.chorusLevel;
    return levelGain(std::clamp(offset + b, -32, 31), level);
}

float SoundChip::channelGainTarget(const Channel& ch)
{
    // A controller at 0 still leaves 255 / 32768, so the gain never reaches zero. Volume 100 with
    // expression 127 gives about 0.62 after squaring.
    const float volume = static_cast<float>(256 * ch.cc[7] + 255) / 32768.0f;
    const float expression = static_cast<float>(256 * ch.cc[11] + 255) / 32768.0f;
    const float g = volume * expression;
    return g * g;
}
