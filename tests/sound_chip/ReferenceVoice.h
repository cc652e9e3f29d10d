/*
 * Computes one sample of one voice and adds it to the stereo outputs and the chip's reverb and
 * chorus sends. Envelopes, fade and glide advance first, because pitch, cutoff and level use their
 * new values. Noise or interpolated memory then passes through the filter to the gains. Progress
 * is kept in the voice, so calls must follow sample order.
 */
#pragma once

// The voice render in its plain per-sample form, with the maths library's asin, sin
// and pow, against which the engine's faster form is compared.

#include <algorithm>
#include <cmath>

#include "SoundChip.h"

namespace chipfixture
{
// Output is added, not assigned, so several voices can share one pair. The early returns clear
// active and leave outputs and sends untouched.
inline void referenceRenderVoice(SoundChip& chip, SoundChip::Voice& v, float& left, float& right)
{
    chip.stepEnvelope(v, 0);
    chip.stepEnvelope(v, 1);
    chip.stepEnvelope(v, 2);
    if (v.fading)
    {
        v.fadeLevel -= v.fadeStep;
        if (v.fadeLevel <= 0.0f)
        {
            v.active = 0;
            return;
        }
    }
    if (v.envelope[0].finished)
    {
        v.active = 0;
        return;
    }
    v.amplitude = static_cast<float>(v.envelope[0].level) * v.fadeLevel;
    if (v.glideOffset > 0.0)
        v.glideOffset = std::max(v.glideOffset - v.glideRate, 0.0);
    else if (v.glideOffset < 0.0)
        v.glideOffset = std::min(v.glideOffset + v.glideRate, 0.0);

    const SoundChip::Zone& z = *v.zone;
    const SoundChip::Channel& ch = chip.channel[v.channel];
    double p = 0.0;
    if (z.pitchEnvDepth != 0)
        p = z.pitchEnvDepth * v.envelope[std::min(z.pitchEnvSource, 2)].level * 0.984375;
    if (!z.fixedPitch)
        p += static_cast<double>(ch.cc[29] * ch.lfoValue * ch.cc[26] / 4096.0f) + v.glideOffset +
            static_cast<double>(ch.pitchBend);
    const double factor = p == 0.0 ? 1.0 : std::pow(2.0, p / 12.0);

    float x;
    bool ends = false;
    if (v.generated)
    {
        uint32_t n;
        // Mode 2 feeds back the filter states left by the previous sample, so this must run before
        // the filter below overwrites them.
        if (v.mode == 2)
            n = static_cast<uint32_t>(static_cast<int32_t>(std::lround(
                    (v.filterState[2] + v.filterState[0] + v.filterState[3] * v.damping) * 134217728.0f))) +
                2u * v.generatorState;
        else
            n = 3u * v.generatorState + v.generatorStep;
        v.generatorState = n & 0xFFFFFFFu;
        // Shifting up and back down by 4 copies bit 27 into the sign: state 0xA234567 reads as
        // negative, and x lies in [-1, 1).
        x = static_cast<float>(static_cast<int32_t>(v.generatorState << 4) >> 4) / 134217728.0f;
    }
    else
    {
        const int64_t i = static_cast<int64_t>(v.position) - static_cast<int64_t>(v.sampleBase);
        // Interpolation reads words i and i + 1, so both must be inside: with 1000 words from base
        // 0, position 998.5 plays and 999.0 ends the voice.
        if (i < 0 || static_cast<uint64_t>(i + 1) >= v.sampleLength)
        {
            v.active = 0;
            return;
        }
        const float f = static_cast<float>(v.position - std::floor(v.position));
        x = (v.sampleData[i] * (1.0f - f) + v.sampleData[i + 1] * f) / 32768.0f;
        const double step = v.zonePitch * v.increment * factor;
        if (v.alternating && v.backwards)
        {
            v.position -= step;
            if (v.loopStart >= v.position)
            {
                // Overshoot is mirrored about the loop start: from 100.2 with step 0.5 and loop
                // start 100, 99.7 becomes 100.3. The min stops a very long step from landing past
                // the end.
                v.backwards = 0;
                v.position = std::min(2.0 * v.loopStart - v.position, static_cast<double>(v.zoneEnd));
            }
        }
        else if (v.alternating)
        {
            v.position += step;
            if (v.position >= v.zoneEnd)
            {
                v.backwards = 1;
                v.position = std::max(2.0 * v.zoneEnd - v.position, static_cast<double>(v.loopStart));
            }
        }
        else
        {
            v.position += step;
            if (v.position >= v.zoneEnd)
            {
                if (v.looping && v.loopStart < v.zoneEnd)
                    v.position -= v.zoneEnd - v.loopStart;
                else
                    ends = true;
            }
        }
    }

    const float t = ch.lfoValue * 0.5f + 0.5f;
    const float a = std::max(0.0f, 1.0f - ch.cc[31] * ch.cc[26] / 16384.0f * t);
    const float l = -0.75f * ch.cc[30] * ch.cc[26] / 16384.0f * t;
    float m = (1.0f - (1.0f - static_cast<float>(v.envelope[1].level)) * v.filterEnvAmount) *
        std::max(0.0f, (v.cutoffControl * 127.0f + 1.0f) / 128.0f + l) * v.velocityCutoffFactor;
    // Keeps asin within its domain and bounds the cutoff: m = 1 gives asin(0.5) * 11936.62, about
    // 6250 Hz.
    m = std::clamp(m, 0.0f, 1.0f);
    const float fs = static_cast<float>(chip.sampleRate);
    const float fc = std::asin(m / 2.0f) * 11936.6201171875f;
    const float coefficient =
        std::min(2.0f * std::sin(3.14159265358979f * std::min(0.45f * fs, fc) / fs), 0.99f);
    const float q = v.damping;
    const float limit = v.stateLimit;
    const auto clamp = [limit](float s) { return std::clamp(s, -limit, limit); };

    const float u = x * v.filterDrive;
    const float low = v.filterState[0];
    const float band = v.filterState[1];
    const float newLow = clamp(low + coefficient * band);
    v.filterState[0] = newLow;
    const float high = u - newLow - q * band;
    v.filterState[1] = clamp(band + coefficient * high);
    float y;
    if (v.mode == 0 || v.mode == 19)
        y = newLow;
    else if (v.mode == 11 || v.mode == 18)
        y = high;
    else
    {
        // The second stage takes low from before this sample's update, and its new band feeds its
        // low-pass at once, so the order of these lines affects the output.
        const float low2 = v.filterState[2];
        const float band2 = v.filterState[3];
        const float newBand2 = clamp(band2 + coefficient * (low - low2 - q * band2));
        v.filterState[3] = newBand2;
        v.filterState[2] = clamp(low2 + coefficient * newBand2);
        y = v.filterState[2];
    }
    const float s = v.amplitude * v.velocityGain * std::max(ch.smoothedGain, 0.0f) * a * y;
    chip.reverbSend += chip.sendGain(v, 0, ch.cc[91]) * s;
    chip.chorusSend += chip.sendGain(v, 1, ch.cc[93]) * s;
    left += s * v.gainLeft;
    right += s * v.gainRight;
    // Deferred to here so that a one-shot's last sample, read before the position passed the end,
    // is still output.
    if (ends)
        v.active = 0;
}
} // namespace chipfixture
