#pragma once

// 21 voices held on looping samples, with moving filter envelopes and LFOs, rendered
// through the block render that the chip's render loop uses.

#include <algorithm>
#include <chrono>

#include "VoiceScene.h"

namespace voiceload
{
struct Run
{
    double elapsed = 0.0; // seconds of wall time
    int sounding = 0; // voices still sounding at the end
    float checksum = 0.0f;
};

// Renders `seconds` of 44.1 kHz output of a fresh scene, one voice block at a time.
inline Run renderVoiceScene(int seconds)
{
    chipfixture::setFlushToZero();
    chipfixture::VoiceScene scene;
    constexpr int block = SoundChip::voiceBlockSamples;
    const int totalSamples = seconds * 44100;
    float left[block], right[block];
    Run run;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < totalSamples; i += block)
    {
        const int n = std::min(block, totalSamples - i);
        scene.renderBlock(n, left, right);
        for (int k = 0; k < n; ++k)
            run.checksum += left[k] + right[k];
    }
    run.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.sounding = scene.activeVoices();
    return run;
}
} // namespace voiceload
