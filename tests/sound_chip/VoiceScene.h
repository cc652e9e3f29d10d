#pragma once

// A busy voice scene: 21 voices held on looping samples, with moving filter envelopes,
// a pitch envelope, sends and per-channel LFOs on pitch, cutoff and level.

#include <algorithm>
#include <cmath>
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
            lfoRate[c] = 0.5 + 0.37 * c;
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
        {
            SoundChip::Channel& ch = chip->channel[c];
            ch.lfoPhase += lfoRate[c] / 44100.0;
            if (ch.lfoPhase >= 1.0)
                ch.lfoPhase -= 1.0;
            value[c] = static_cast<float>(ch.lfoPhase);
        }
        // std::sin(phase * 2π) of each, as the render computes it.
        scaledSines(value, 16, 6.28318531f);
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
        for (int i = 0; i < numSamples; ++i)
        {
            advanceChannels();
            for (int c = 0; c < 16; ++c)
            {
                b.lfoValue[c][i] = chip->channel[c].lfoValue;
                b.smoothedGain[c][i] = chip->channel[c].smoothedGain;
            }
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
    double lfoRate[16] = {};
};
} // namespace chipfixture
