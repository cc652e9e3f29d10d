// 21 voices held on looping samples, with moving filter envelopes and LFOs, rendered
// for 60 seconds of 44.1 kHz output: through the block render the chip's render loop
// uses, through renderVoice sample by sample, and in the plain per-sample form, the
// yardstick of the engine's speed-up.

#include <chrono>
#include <cstdio>
#include <string_view>

#include "ReferenceVoice.h"
#include "VoiceLoad.h"

namespace
{
constexpr int seconds = 60;
constexpr int totalSamples = seconds * 44100;

template <typename Run>
double realtimeFactor(Run&& run)
{
    chipfixture::VoiceScene scene;
    const auto begin = std::chrono::steady_clock::now();
    const float sink = run(scene);
    const double cpu = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("voices still sounding: %d (checksum %g)\n", scene.activeVoices(), static_cast<double>(sink));
    return seconds / cpu;
}

template <typename Render>
double perSampleFactor(Render&& render)
{
    return realtimeFactor([&](chipfixture::VoiceScene& scene) {
        float sink = 0.0f;
        for (int i = 0; i < totalSamples; ++i)
        {
            float left = 0.0f, right = 0.0f;
            scene.renderSample(render, left, right);
            sink += left + right;
        }
        return sink;
    });
}

double blockFactor()
{
    const voiceload::Run run = voiceload::renderVoiceScene(seconds);
    std::printf("voices still sounding: %d (checksum %g)\n", run.sounding, static_cast<double>(run.checksum));
    return seconds / run.elapsed;
}
} // namespace

// With the argument "engine" only the block render is timed (for profiling).
int main(int argc, char** argv)
{
    chipfixture::setFlushToZero();
    const double engine = blockFactor();
    std::printf("RESULT voices_realtime_factor=%.2f\n", engine);
    if (argc > 1 && std::string_view(argv[1]) == "engine")
        return 0;
    const double single = perSampleFactor(
        [](SoundChip& c, SoundChip::Voice& v, float& l, float& r) { c.renderVoice(v, l, r); });
    std::printf("RESULT voices_single_realtime_factor=%.2f\n", single);
    const double plain = perSampleFactor(chipfixture::referenceRenderVoice);
    std::printf("RESULT voices_plain_realtime_factor=%.2f\n", plain);
    std::printf("RESULT voices_engine_over_plain=%.2f\n", engine / plain);
    return 0;
}
