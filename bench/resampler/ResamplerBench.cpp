// Twelve channels from 44,100 to 48,000 Hz through the output resampler, driven in
// 1,024-frame chunks as the audio callback drives it.

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "OutputResampler.h"

int main()
{
    constexpr double kHostRate = 48000.0;
    constexpr int kChunk = 1024;
    constexpr double kSeconds = 120.0;
    const int chunks = int(kSeconds * kHostRate / kChunk);

    OutputResampler resampler;
    resampler.prepare(44100.0, kHostRate);
    std::vector<std::vector<float>> out(OutputResampler::kChannels, std::vector<float>(kChunk));
    float* destinations[OutputResampler::kChannels];
    for (int c = 0; c < OutputResampler::kChannels; ++c)
        destinations[c] = out[size_t(c)].data();

    // A fixed stretch of input per channel, copied in as the render would write it.
    constexpr int kSource = 8192;
    std::vector<std::vector<float>> source(OutputResampler::kChannels, std::vector<float>(kSource));
    for (int c = 0; c < OutputResampler::kChannels; ++c)
        for (int i = 0; i < kSource; ++i)
            source[size_t(c)][size_t(i)] = 0.5f * float(std::sin(0.001 * (c + 1) * i));

    long rendered = 0;
    double check = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < chunks; ++n)
    {
        const int frames = std::min(resampler.framesNeeded(kChunk), resampler.fifoCapacity - resampler.fill);
        // Copied in at most two runs, so that the copy costs little beside the resampler.
        for (int c = 0; c < OutputResampler::kChannels; ++c)
            for (int i = 0; i < frames;)
            {
                const int from = int((rendered + i) % kSource);
                const int run = std::min(frames - i, kSource - from);
                std::copy_n(source[size_t(c)].data() + from, run,
                            resampler.fifos[c].data() + resampler.fill + i);
                i += run;
            }
        resampler.fill += frames;
        rendered += frames;
        for (auto& o : out)
            std::fill(o.begin(), o.end(), 0.0f);
        resampler.consume(resampler.produce(destinations, kChunk));
        check += out[5][17];
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("# %d chunks, %.3f s, checksum %.6f\n", chunks, elapsed, check);
    std::printf("RESULT resampler_realtime_factor=%.1f\n", kSeconds / elapsed);
    return 0;
}
