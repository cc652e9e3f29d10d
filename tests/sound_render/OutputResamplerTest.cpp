#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "OutputResampler.h"
#include "SimdLevel.h"

namespace
{
constexpr int kChannels = OutputResampler::kChannels;
using Signal = std::function<float(int channel, int frame)>;

float sineAt(double frequency, int frame, double rate = 44100.0)
{
    return float(0.5 * std::sin(2.0 * 3.14159265358979323846 * frequency * frame / rate));
}

// A different signal on each channel: a sine whose frequency rises with the channel.
float scene(int channel, int frame)
{
    return sineAt(300.0 + 700.0 * channel, frame) + (frame % 13 == channel ? 0.1f : 0.0f);
}

// The straightforward per-channel form of one chunk, kept as the reference for the
// processor's fast path: each channel's two dot products in ascending tap order.
void plainProduce(const OutputResampler& r, std::vector<std::vector<float>>& out, int n)
{
    double phase = r.phase;
    const size_t width = size_t(std::max(r.taps, 1));
    for (int k = 0; k < n; ++k)
    {
        const double whole = std::floor(phase);
        const double f = (phase - whole) * 512.0;
        const int p = std::min(int(f), 511);
        const float t = float(f - p);
        const int first = int(whole) - r.halfTaps + 1;
        if (first >= 0 && first + r.taps <= r.fill)
            for (int c = 0; c < kChannels; ++c)
            {
                const float* a = r.coefficients.data() + size_t(p) * width;
                const float* b = a + width;
                float sa = 0.0f, sb = 0.0f;
                for (int j = 0; j < r.taps; ++j)
                {
                    sa += r.fifos[c][size_t(first + j)] * a[j];
                    sb += r.fifos[c][size_t(first + j)] * b[j];
                }
                out[size_t(c)][size_t(k)] += (1.0f - t) * sa + t * sb;
            }
        phase += r.ratio;
    }
}

// Drives a resampler the way the audio callback does, in output chunks of the given sizes.
class Driver
{
public:
    explicit Driver(double hostRate) : hostRate(hostRate) { resampler.prepare(44100.0, hostRate); }

    // Renders what the next chunk needs; returns the output of every channel.
    std::vector<std::vector<float>> run(const std::vector<int>& chunks, const Signal& signal,
                                        std::vector<std::vector<float>>* plain = nullptr)
    {
        std::vector<std::vector<float>> out(kChannels);
        if (plain)
            plain->assign(kChannels, {});
        for (int n : chunks)
        {
            render(signal, std::min(resampler.framesNeeded(n), resampler.fifoCapacity - resampler.fill));
            std::vector<std::vector<float>> chunk(kChannels, std::vector<float>(size_t(n), 0.0f));
            if (plain)
            {
                std::vector<std::vector<float>> reference = chunk;
                plainProduce(resampler, reference, n);
                for (int c = 0; c < kChannels; ++c)
                    (*plain)[size_t(c)].insert((*plain)[size_t(c)].end(), reference[size_t(c)].begin(),
                                               reference[size_t(c)].end());
            }
            float* destinations[kChannels];
            for (int c = 0; c < kChannels; ++c)
                destinations[c] = chunk[size_t(c)].data();
            resampler.consume(resampler.produce(destinations, n));
            for (int c = 0; c < kChannels; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), chunk[size_t(c)].begin(), chunk[size_t(c)].end());
        }
        return out;
    }

    OutputResampler resampler;
    double hostRate;

private:
    void render(const Signal& signal, int frames)
    {
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < frames; ++i)
                resampler.fifos[c][size_t(resampler.fill + i)] = signal(c, rendered + i);
        resampler.fill += frames;
        rendered += frames;
    }

    int rendered = 0;
};

std::vector<int> chunks(int count, int size)
{
    return std::vector<int>(size_t(count), size);
}

struct RateCase
{
    double hostRate;
    bool bypass;
    int halfTaps;
    int fifoCapacity;
    int latency;
    double cutoff; // cycles per input frame
};

const RateCase kRates[] = {
    { 44100.0, true, 0, 1032, 0, 0.0 },
    { 48000.0, false, 32, 1013, 35, 0.46 },
    { 22050.0, false, 64, 2184, 32, 0.23 },
    { 96000.0, false, 32, 543, 70, 0.46 },
};
} // namespace

TEST(OutputResampler, PreparationPerRate)
{
    for (const RateCase& c : kRates)
    {
        OutputResampler r;
        r.prepare(44100.0, c.hostRate);
        EXPECT_EQ(r.passThrough, c.bypass ? 1 : 0) << c.hostRate;
        EXPECT_EQ(r.halfTaps, c.halfTaps) << c.hostRate;
        EXPECT_EQ(r.taps, 2 * c.halfTaps) << c.hostRate;
        EXPECT_EQ(r.fifoCapacity, c.fifoCapacity) << c.hostRate;
        EXPECT_EQ(r.latency(), c.latency) << c.hostRate;
        EXPECT_EQ(r.fill, c.halfTaps) << c.hostRate;
        EXPECT_GE(r.coefficients.size(), size_t(513 * std::max(2 * c.halfTaps, 1))) << c.hostRate;
        for (const std::vector<float>& fifo : r.fifos)
            EXPECT_EQ(fifo.size(), size_t(c.fifoCapacity));
        if (c.bypass)
            continue;
        const size_t width = size_t(r.taps);
        for (int p = 0; p < OutputResampler::kRows; ++p)
        {
            double sum = 0.0;
            for (size_t j = 0; j < width; ++j)
                sum += r.coefficients[size_t(p) * width + j];
            ASSERT_NEAR(sum, 1.0, 1e-5) << c.hostRate << " row " << p;
        }
        // Row 0's centre tap is the sinc's peak, 2 fc, before the window's small normalisation.
        EXPECT_NEAR(r.coefficients[size_t(c.halfTaps - 1)], 2.0 * c.cutoff, 0.01) << c.hostRate;
        // Rows are mirror images around the half-way position.
        EXPECT_NEAR(r.coefficients[256 * width + 3], r.coefficients[256 * width + width - 4], 1e-6f);
    }
}

TEST(OutputResampler, FirstChunkAt48kNeeds971Frames)
{
    OutputResampler r;
    r.prepare(44100.0, 48000.0);
    EXPECT_DOUBLE_EQ(r.ratio, 0.91875);
    EXPECT_EQ(r.framesNeeded(1024), 971);
    EXPECT_EQ(r.framesNeeded(1), 32); // the window reaches halfTaps frames ahead
}

TEST(OutputResampler, BypassCopiesFramesOneForOne)
{
    Driver d(44100.0);
    const std::vector<std::vector<float>> out = d.run(chunks(5, 700), scene);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 3500; ++i)
            ASSERT_EQ(out[size_t(c)][size_t(i)], scene(c, i)) << c << " " << i;
}

TEST(OutputResampler, SineKeepsItsLevelAndFrequency)
{
    const double frequency = 1000.0;
    for (const RateCase& c : kRates)
    {
        Driver d(c.hostRate);
        const Signal sine = [frequency](int, int i) { return sineAt(frequency, i); };
        const std::vector<float> out = d.run(chunks(20, 1024), sine)[3];
        // Output frame k is centred on input frame k * ratio - 1 (the FIFOs start with
        // halfTaps zero frames and the read position with halfTaps - 1).
        double error = 0.0, energy = 0.0;
        for (size_t k = 2048; k < out.size(); ++k)
        {
            const double t = c.bypass ? double(k) : double(k) * d.resampler.ratio - 1.0;
            const double expected = 0.5 * std::sin(2.0 * 3.14159265358979323846 * frequency * t / 44100.0);
            error += (out[k] - expected) * (out[k] - expected);
            energy += expected * expected;
        }
        EXPECT_LT(std::sqrt(error / energy), 2e-3) << c.hostRate;
    }
}

TEST(OutputResampler, HighToneAboveTheHostBandIsRemoved)
{
    Driver d(22050.0);
    const Signal tone = [](int, int i) { return sineAt(15000.0, i); };
    const std::vector<float> out = d.run(chunks(20, 1024), tone)[0];
    double peak = 0.0;
    for (size_t i = 1024; i < out.size(); ++i)
        peak = std::max(peak, double(std::fabs(out[i])));
    EXPECT_LT(peak, 0.5 * 1e-3);
}

TEST(OutputResampler, ChunkedOutputEqualsOneLongRun)
{
    std::mt19937 random(7);
    for (const RateCase& c : kRates)
    {
        std::vector<int> ragged;
        int total = 0;
        while (total < 20 * 1024)
        {
            const int n = 1 + int(random() % 1024);
            ragged.push_back(n);
            total += n;
        }
        Driver even(c.hostRate), uneven(c.hostRate);
        const auto a = even.run(chunks(total / 1024 + 1, 1024), scene);
        const auto b = uneven.run(ragged, scene);
        for (int ch = 0; ch < kChannels; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_NEAR(a[size_t(ch)][size_t(i)], b[size_t(ch)][size_t(i)], 1e-6f)
                    << c.hostRate << " " << i;
    }
}

TEST(OutputResampler, FastPathStaysWithinTheLimitOfThePlainForm)
{
    // The fast path blends the two coefficient rows before filtering; on a full-scale
    // scene it must stay within 1e-5 of filtering with both rows and blending after.
    const Signal fullScale = [](int c, int i) { return 2.0f * scene(c, i) - (i % 29 == c ? 0.2f : 0.0f); };
    for (const RateCase& c : kRates)
    {
        if (c.bypass)
            continue;
        Driver d(c.hostRate);
        std::vector<std::vector<float>> plain;
        const auto out = d.run({ 1024, 100, 1, 1024, 517, 1024, 3, 1024 }, fullScale, &plain);
        float worst = 0.0f;
        for (int ch = 0; ch < kChannels; ++ch)
            for (size_t i = 0; i < out[size_t(ch)].size(); ++i)
                worst = std::max(worst, std::fabs(out[size_t(ch)][i] - plain[size_t(ch)][i]));
        EXPECT_LE(worst, 1e-5f) << c.hostRate;
    }
}

TEST(OutputResampler, AbsentDestinationIsSkipped)
{
    for (const RateCase& c : kRates)
    {
        Driver full(c.hostRate);
        const auto reference = full.run(chunks(3, 1024), scene);

        OutputResampler r;
        r.prepare(44100.0, c.hostRate);
        std::vector<std::vector<float>> out(kChannels, std::vector<float>(1024, 0.0f));
        int rendered = 0;
        for (int chunk = 0; chunk < 3; ++chunk)
        {
            const int frames = std::min(r.framesNeeded(1024), r.fifoCapacity - r.fill);
            for (int ch = 0; ch < kChannels; ++ch)
                for (int i = 0; i < frames; ++i)
                    r.fifos[ch][size_t(r.fill + i)] = scene(ch, rendered + i);
            r.fill += frames;
            rendered += frames;
            float* destinations[kChannels] = {};
            for (int ch = 0; ch < kChannels; ch += 3)
            {
                std::fill(out[size_t(ch)].begin(), out[size_t(ch)].end(), 0.0f);
                destinations[ch] = out[size_t(ch)].data();
            }
            r.consume(r.produce(destinations, 1024));
        }
        for (int ch = 0; ch < kChannels; ch += 3)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ(out[size_t(ch)][size_t(i)], reference[size_t(ch)][size_t(2048 + i)]) << c.hostRate;
    }
}

TEST(OutputResampler, EveryVectorPathGivesTheSameSamples)
{
    // Each rate steps its windows differently from one output frame to the next (by 0 or
    // 1 input frame, by 2, by 5 or 6; 8,000 Hz also has a tap count that is not a multiple
    // of four), and each destination set filters a different choice of channel groups.
    // Between 44,100 and 88,200 Hz all twelve channels go through frame pairs: 88,000 Hz
    // steps by 0 almost every other frame, so many frames stand alone, 60,000 Hz often.
    const double rates[] = { 48000.0, 96000.0, 22050.0, 8000.0, 88000.0, 60000.0 };
    const std::vector<std::vector<int>> sets = {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 0, 1 }, { 0, 5, 11 }, { 4, 5, 6, 7 }, { 1, 8 }
    };
    const std::vector<int> sizes = { 1024, 1, 2, 3, 7, 1000, 513, 1024, 64, 5, 1024 };
    const auto run = [&](SimdLevel level, double rate, const std::vector<int>& present) {
        limitSimdLevel(level);
        OutputResampler r;
        r.prepare(44100.0, rate);
        std::vector<float> out;
        int rendered = 0;
        for (int n : sizes)
        {
            const int frames = std::min(r.framesNeeded(n), r.fifoCapacity - r.fill);
            for (int c = 0; c < kChannels; ++c)
                for (int i = 0; i < frames; ++i)
                    r.fifos[c][size_t(r.fill + i)] = scene(c, rendered + i);
            r.fill += frames;
            rendered += frames;
            std::vector<std::vector<float>> chunk(kChannels, std::vector<float>(size_t(n), -0.0f));
            float* destinations[kChannels] = {};
            for (int c : present)
                destinations[c] = chunk[size_t(c)].data();
            const int used = r.produce(destinations, n);
            r.consume(used);
            out.push_back(float(used));
            for (int c : present)
                out.insert(out.end(), chunk[size_t(c)].begin(), chunk[size_t(c)].end());
        }
        limitSimdLevel(SimdLevel::avx2);
        return out;
    };
    for (double rate : rates)
        for (const std::vector<int>& present : sets)
        {
            const std::vector<float> baseline = run(SimdLevel::sse2, rate, present);
            for (int level = int(SimdLevel::sse2) + 1; level <= int(supportedSimdLevel()); ++level)
            {
                const std::vector<float> other = run(SimdLevel(level), rate, present);
                ASSERT_EQ(other.size(), baseline.size());
                EXPECT_EQ(std::memcmp(other.data(), baseline.data(), baseline.size() * sizeof(float)), 0)
                    << "level " << level << ", " << rate << " Hz, " << present.size() << " channels";
            }
        }
}

TEST(OutputResampler, WindowOutsideTheFifoAddsNothing)
{
    OutputResampler r;
    r.prepare(44100.0, 48000.0);
    std::vector<float> out(16, 0.25f);
    float* destinations[kChannels] = { out.data() };
    EXPECT_EQ(r.produce(destinations, 16), 14); // the read position still moves on
    for (float x : out)
        EXPECT_EQ(x, 0.25f);
}

TEST(OutputResampler, ConsumeDropsFramesFromTheFront)
{
    OutputResampler r;
    r.prepare(44100.0, 48000.0);
    for (int i = 0; i < 10; ++i)
        r.fifos[4][size_t(r.fill + i)] = float(i + 1);
    r.fill += 10;
    const double phase = r.phase;
    r.consume(35);
    EXPECT_EQ(r.fill, 7);
    EXPECT_DOUBLE_EQ(r.phase, phase - 35);
    EXPECT_EQ(r.fifos[4][0], 4.0f);
    r.consume(100); // never more than the FIFOs hold
    EXPECT_EQ(r.fill, 0);
    r.consume(0);
    r.consume(-3);
    EXPECT_EQ(r.fill, 0);
}

TEST(OutputResampler, UnusableRatesCountAs44100)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double input, output;
        bool bypass;
        int halfTaps;
    };
    const Case cases[] = {
        { 44100.0, nan, true, 0 },      { 44100.0, inf, true, 0 },       { 44100.0, 0.0, true, 0 },
        { 44100.0, -48000.0, true, 0 }, { 44100.0, 7999.0, true, 0 },    { 44100.0, 768001.0, true, 0 },
        { nan, 48000.0, false, 32 },    { 44100.0, 8000.0, false, 177 }, { 44100.0, 768000.0, false, 32 },
    };
    for (const Case& c : cases)
    {
        OutputResampler r;
        r.prepare(c.input, c.output);
        EXPECT_EQ(r.passThrough, c.bypass ? 1 : 0) << c.output;
        EXPECT_EQ(r.halfTaps, c.halfTaps) << c.output;
    }
}
