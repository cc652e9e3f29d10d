// 21 voices held on looping samples, with moving filter envelopes and LFOs, rendered
// through the voice render for 60 seconds of 44.1 kHz output. The plain per-sample
// form is timed too, as the yardstick of the engine's speed-up.

#include <chrono>
#include <cstdio>
#include <string_view>

#include "ReferenceVoice.h"
#include "VoiceScene.h"

namespace
{
constexpr int seconds = 60;

template <typename Render> double realtimeFactor(Render&& render)
{
    chipfixture::VoiceScene scene;
    float sink = 0.0f;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds * 44100; ++i)
    {
        float left = 0.0f, right = 0.0f;
        scene.renderSample(render, left, right);
        sink += left + right;
    }
    const double cpu = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("voices still sounding: %d (checksum %g)\n", scene.activeVoices(), static_cast<double>(sink));
    return seconds / cpu;
}
} // namespace

// With the argument "engine" only the engine is timed (for profiling).
int main(int argc, char** argv)
{
    chipfixture::setFlushToZero();
    const double engine
        = realtimeFactor([](SoundChip& c, SoundChip::Voice& v, float& l, float& r) { c.renderVoice(v, l, r); });
    std::printf("RESULT voices_realtime_factor=%.2f\n", engine);
    if (argc > 1 && std::string_view(argv[1]) == "engine")
        return 0;
    const double plain = realtimeFactor(chipfixture::referenceRenderVoice);
    std::printf("RESULT voices_plain_realtime_factor=%.2f\n", plain);
    return 0;
}
