#include "HostRig.h"

#include <algorithm>
#include <cmath>

namespace
{
// Note onsets in a mono signal: a 1 ms frame whose peak is above 0.01 and more than
// twice the loudest of the frames 3-25 ms before it; the onset is the first sample
// there that passes that level. Onsets closer than 40 ms to the last one are taken
// as the same note.
std::vector<int64_t> findOnsets(const std::vector<float>& x, int frame)
{
    const int64_t frames = int64_t(x.size()) / frame;
    std::vector<float> peak(size_t(frames), 0.0f);
    for (int64_t k = 0; k < frames; ++k)
        for (int i = 0; i < frame; ++i)
            peak[size_t(k)] = std::max(peak[size_t(k)], std::fabs(x[size_t(k * frame + i)]));

    std::vector<int64_t> onsets;
    int64_t last = -1000;
    for (int64_t k = 0; k < frames; ++k)
    {
        float before = 0.0f;
        for (int64_t j = std::max<int64_t>(0, k - 25); j < k - 2; ++j)
            before = std::max(before, peak[size_t(j)]);
        if (peak[size_t(k)] <= 0.01f || peak[size_t(k)] <= 2.0f * before || k - last <= 40)
            continue;
        const float level = std::max(2.0f * before, 0.005f);
        int64_t at = std::max<int64_t>(0, k - 2) * frame;
        while (std::fabs(x[size_t(at)]) <= level)
            ++at;
        onsets.push_back(at);
        last = k;
    }
    return onsets;
}
}

// The built-in firmware and images, the host's transport at 120 BPM from the song's
// start: four bars of the first factory pattern at 48 kHz.
TEST_F(ProcessorTest, FourBarsOfTheFirstPatternFollowTheHost)
{
    ZentoM14Processor p;
    Host host(p, 48000.0, 2, 512);
    p.hostSync = true;
    for (int b = 0; b < 400 && !p.transportReady; ++b)
        host.block(512);
    ASSERT_TRUE(p.transportReady);

    host.head.playing = true;
    host.head.ppq = 0.0;
    const int sixteenth = 6000; // samples at 120 BPM
    const int bar = 16 * sixteenth;
    std::vector<float> left, right;
    for (int done = 0; done < 4 * bar; done += 512)
    {
        host.block(512);
        left.insert(left.end(), host.buffer.getReadPointer(0), host.buffer.getReadPointer(0) + 512);
        right.insert(right.end(), host.buffer.getReadPointer(1), host.buffer.getReadPointer(1) + 512);
    }

    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max({ peak, std::fabs(left[i]), std::fabs(right[i]) });
    const double peakDb = 20.0 * std::log10(double(peak));
    EXPECT_GE(peakDb, -30.0);
    EXPECT_LE(peakDb, -1.0);
    EXPECT_LE(peak, 1.0f);

    // Every onset lies within 8 ms of a sixteenth; the pattern plays at least its eighths.
    const std::vector<int64_t> onsets = findOnsets(left, 48);
    EXPECT_GE(onsets.size(), 28u);
    int64_t barStart[4] = { -1, -1, -1, -1 };
    for (int64_t at : onsets)
    {
        const int64_t step = (at + sixteenth / 2) / sixteenth;
        const int64_t off = at - step * sixteenth;
        EXPECT_LE(std::llabs(off), 384) << "onset at sample " << at;
        const int64_t b = step / 16;
        if (b < 4 && step % 16 == 0 && barStart[b] < 0)
            barStart[b] = at;
    }
    // Bar after bar the pattern starts 2,000 ms (96,000 samples) after the last, to 1 ms.
    for (int b = 0; b < 4; ++b)
        ASSERT_GE(barStart[b], 0) << "bar " << b;
    for (int b = 1; b < 4; ++b)
        EXPECT_LE(std::llabs(barStart[b] - barStart[b - 1] - bar), 48) << "bar " << b;
}
