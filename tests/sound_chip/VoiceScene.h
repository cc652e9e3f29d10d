#pragma once

// A busy voice scene: 21 voices held on looping samples, with moving filter envelopes,
// a pitch envelope, sends and per-channel LFOs on pitch, cutoff and level.

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <memory>

#include "ChipFixture.h"
#include "ScaledSines.h"

namespace chipfixture
{
class VoiceScene
{
public:
    static constexpr int waveWords = 4096;

    VoiceScene()
    {
        FirmwareImage fw;
        // Slow curves so that the envelopes keep moving for tens of seconds.
        for (int p = 0; p < 128; ++p)
            fw.dsp[146 + p] = static_cast<uint16_t>(32767 - 12 * p);
        for (int p = 0; p < 100; ++p)
            fw.dsp[146 + 128 + p] = static_cast<uint16_t>(1 + 3 * p);
        for (int i = 0; i < waveWords + 2; ++i)
        {
            const double ph = 2.0 * 3.141592653589793 * i / waveWords;
            const double w =
                0.5 * std::sin(ph) + 0.25 * std::sin(3 * ph + 0.3) + 0.12 * std::sin(7 * ph + 1.1);
            fw.setSampleWord(0x18000 + i, static_cast<int16_t>(std::lround(w * 30000.0)));
        }
        const EnvelopeDefinition amp{ 10,
                                      { stageWord(0, 63, 40), stageWord(2, 50, 30), stageWord(3, 0, 20) } };
        const EnvelopeDefinition filter{ 0,
                                         { stageWord(0, 63, 5), stageWord(0, 10, 3), stageWord(0, 50, 8),
                                           stageWord(0, 20, 2), stageWord(2, 40, 4), stageWord(3, 0, 10) } };
        const EnvelopeDefinition mod{
            0, { stageWord(0, 63, 6), stageWord(0, 0, 2), stageWord(2, 30, 3), stageWord(3, 0, 5) }
        };
        ZoneDefinition forward{ .mode = 17, .start = 0x18000, .loop = 0x18000, .end = 0x18000 + waveWords };
        forward.envelopes = { amp, filter, mod };
        forward.filterDamping = 60;
        forward.velocityToLevel = 4;
        ZoneDefinition lowPass = forward;
        lowPass.mode = 0;
        lowPass.pitchEnvDepth = -5;
        lowPass.pitchEnvSource = 2;
        ZoneDefinition alternating = forward;
        alternating.mode = 1;
        alternating.start = 0x18000 + waveWords / 2;
        alternating.loop = 0x18000 + 64;
        alternating.end = 0x18000 + waveWords - 4;
        fw.setProgram(1, fw.instrument({ { .zone = fw.zone(forward) } }));
        fw.setProgram(2, fw.instrument({ { .zone = fw.zone(lowPass) } }));
        fw.setProgram(3, fw.instrument({ { .zone = fw.zone(alternating) } }));
        chip = loadedChip(fw);

        for (int c = 0; c < 16; ++c)
        {
            if (c == 3)
                continue; // the drum channel
            const auto s = static_cast<uint8_t>(0xB0 + c);
            send(*chip, { static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(1 + c % 3) });
            send(*chip, { s, 26, static_cast<uint8_t>(40 + 5 * c) });
            send(*chip, { s, 29, static_cast<uint8_t>(10 + c) });
            send(*chip, { s, 30, static_cast<uint8_t>(60 + 3 * c) });
            send(*chip, { s, 31, static_cast<uint8_t>(20 + 2 * c) });
            send(*chip, { s, 91, static_cast<uint8_t>(30 + 4 * c) });
            send(*chip, { s, 93, static_cast<uint8_t>(70 + 2 * c) });
            send(*chip, { s, 16, static_cast<uint8_t>(70 + 3 * c) });
            send(*chip, { s, 17, static_cast<uint8_t>(20 + 5 * c) });
            send(*chip, { s, 24, 40 });
            lfoStep[c] = (0.5 + 0.37 * c) / 44100.0; // 0.5 Hz and up
        }
        int n = 0;
        for (int round = 0; n < SoundChip::numVoices; ++round)
            for (int c = 0; c < 16 && n < SoundChip::numVoices; ++c)
            {
                if (c == 3)
                    continue;
                send(*chip,
                     { static_cast<uint8_t>(0x90 + c), static_cast<uint8_t>(40 + 7 * round + c), 100 });
                ++n;
            }
    }

    // Moves each channel's LFO and gain the way the render loop does between samples.
    void advanceChannels()
    {
        float value[16];
        for (int c = 0; c < 16; ++c)
            value[c] = static_cast<float>(advancePhase(c));
        // std::sin(phase * 2π) of each, as the render computes it.
        scaledSines(value, 16, lfoScale);
        for (int c = 0; c < 16; ++c)
            chip->channel[c].lfoValue = value[c];
    }

    // Renders one sample of every active voice with the given voice render.
    template <typename Render>
    void renderSample(Render&& render, float& left, float& right)
    {
        advanceChannels();
        for (auto& v : chip->voice)
            if (v.active)
                render(*chip, v, left, right);
        chip->reverbSend = 0.0f;
        chip->chorusSend = 0.0f;
    }

    // Renders numSamples (up to a voice block) of every active voice through the block
    // render, all into one pair; left and right receive the sums of each sample.
    void renderBlock(int numSamples, float* left, float* right)
    {
        auto& b = *block;
        // The same values as advanceChannels sample by sample: the phases of each sample,
        // two channels to a register, then each channel's sines over the block, as the
        // chip's render loop has them. Taking 0 where the phase stays below 1 changes nothing.
        __m128d phase[8], step[8];
        for (int p = 0; p < 8; ++p)
        {
            phase[p] = _mm_set_pd(chip->channel[2 * p + 1].lfoPhase, chip->channel[2 * p].lfoPhase);
            step[p] = _mm_set_pd(lfoStep[2 * p + 1], lfoStep[2 * p]);
        }
        const __m128d one = _mm_set1_pd(1.0);
        for (int i = 0; i < numSamples; ++i)
            for (int p = 0; p < 8; ++p)
            {
                __m128d x = _mm_add_pd(phase[p], step[p]);
                x = _mm_sub_pd(x, _mm_and_pd(_mm_cmple_pd(one, x), one));
                phase[p] = x;
                const __m128 value = _mm_cvtpd_ps(x);
                _mm_store_ss(&b.lfoValue[2 * p][i], value);
                _mm_store_ss(&b.lfoValue[2 * p + 1][i], _mm_shuffle_ps(value, value, 1));
            }
        for (int p = 0; p < 8; ++p)
        {
            _mm_storel_pd(&chip->channel[2 * p].lfoPhase, phase[p]);
            _mm_storeh_pd(&chip->channel[2 * p + 1].lfoPhase, phase[p]);
        }
        for (int c = 0; c < 16; ++c)
        {
            scaledSines(b.lfoValue[c], numSamples, lfoScale);
            chip->channel[c].lfoValue = b.lfoValue[c][numSamples - 1];
            const __m128 gain = _mm_set1_ps(chip->channel[c].smoothedGain);
            for (int i = 0; i < numSamples; i += 4) // the rows hold whole groups of four
                _mm_storeu_ps(b.smoothedGain[c] + i, gain);
        }
        std::fill(std::begin(b.slot), std::end(b.slot), 0);
        std::fill_n(b.left[0], numSamples, 0.0f);
        std::fill_n(b.right[0], numSamples, 0.0f);
        std::fill_n(b.reverbSend, numSamples, 0.0f);
        std::fill_n(b.chorusSend, numSamples, 0.0f);
        chip->renderVoiceBlock(b, numSamples);
        std::copy_n(b.left[0], numSamples, left);
        std::copy_n(b.right[0], numSamples, right);
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : chip->voice)
            n += v.active;
        return n;
    }

    std::unique_ptr<SoundChip> chip;
    std::unique_ptr<SoundChip::VoiceBlock> block = std::make_unique<SoundChip::VoiceBlock>();

private:
    static constexpr float lfoScale = 6.28318531f;

    // Channel c's LFO phase one sample on.
    double advancePhase(int c)
    {
        double& phase = chip->channel[c].lfoPhase;
        phase += lfoStep[c];
        if (phase >= 1.0)
            phase -= 1.0;
        return phase;
    }

    double lfoStep[16] = {}; // phase per sample
};
} // namespace chipfixture
