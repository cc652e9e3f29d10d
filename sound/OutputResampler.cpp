#include "OutputResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZM14_RESAMPLER_SSE 1
#endif

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kBeta = 7.9;
constexpr double kI0OfBeta = 389.40628328215803;

double sanitiseRate(double rate)
{
    return std::isfinite(rate) && rate >= 8000.0 && rate <= 768000.0 ? rate : 44100.0;
}

// Modified Bessel function of the first kind, order 0, from the first 40 series terms.
double besselI0(double y)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double f = y / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

void computeRow(float* row, int p, int halfTaps, double fc)
{
    const int taps = 2 * halfTaps;
    double sum = 0.0;
    for (int j = 0; j < taps; ++j)
    {
        const double o = j - halfTaps + 1 - p / 512.0;
        const double x = 2.0 * fc * o;
        const double s = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        double w = 0.0;
        if (std::fabs(o) < halfTaps)
        {
            const double r = o / halfTaps;
            w = besselI0(kBeta * std::sqrt(1.0 - r * r)) / kI0OfBeta;
        }
        row[j] = float(2.0 * fc * s * w);
        sum += row[j];
    }
    for (int j = 0; j < taps; ++j)
        row[j] = float(row[j] / sum);
}
} // namespace

void OutputResampler::prepare(double inputRate, double outputRate)
{
    ratio = sanitiseRate(inputRate) / sanitiseRate(outputRate);
    passThrough = std::fabs(ratio - 1.0) < 1e-9 ? 1 : 0;
    const double r = std::max(ratio, 1.0);
    halfTaps = passThrough ? 0 : int(std::ceil(32.0 * r));
    taps = 2 * halfTaps;
    const double fc = 0.46 / r;

    const int width = std::max(taps, 1);
    // Three spare values let the last row be read in whole groups of four.
    coefficients.assign(size_t(kRows) * size_t(width) + 3, 0.0f);
    if (!passThrough)
        for (int p = 0; p < kRows; ++p)
            computeRow(coefficients.data() + size_t(p) * size_t(width), p, halfTaps, fc);

    fifoCapacity = taps + int(std::ceil(ratio * kMaxChunk)) + 8;
    for (std::vector<float>& fifo : fifos)
        fifo.assign(size_t(fifoCapacity), 0.0f);
    interleaved.assign(size_t(fifoCapacity) * kChannels, 0.0f);
    interpolated.assign(2 * size_t(width + 3), 0.0f);

    fill = passThrough ? 0 : halfTaps;
    phase = passThrough ? 0.0 : double(halfTaps - 1);
    mirrored = fill;
}

int OutputResampler::framesNeeded(int n) const
{
    if (passThrough)
        return n;
    const double last = std::floor(phase + ratio * double(n - 1));
    return std::max(0, int(last) + halfTaps + 1 - fill);
}

void OutputResampler::mirror()
{
    for (int f = mirrored; f < fill; ++f)
    {
        float* frame = interleaved.data() + size_t(f) * kChannels;
        for (int c = 0; c < kChannels; ++c)
            frame[c] = fifos[c][size_t(f)];
    }
    mirrored = std::max(mirrored, fill);
}

namespace
{
constexpr int kLanes = OutputResampler::kChannels;

void addSums(float* const* destinations, int k, const float* sum)
{
    for (int ch = 0; ch < kLanes; ++ch)
        if (destinations[ch] != nullptr)
            destinations[ch][k] += sum[ch];
}

// The filter of one output frame: its two coefficient rows blended by t. Blending the
// rows first halves the work; it differs from blending the two filtered values only in
// the last bits. Rows are padded, so whole groups of four are blended.
void blendRows(float* c, const float* a, const float* b, float t, int taps)
{
    const float u = 1.0f - t;
#ifdef ZM14_RESAMPLER_SSE
    const __m128 vu = _mm_set1_ps(u), vt = _mm_set1_ps(t);
    for (int j = 0; j < taps; j += 4)
        _mm_storeu_ps(c + j,
                      _mm_add_ps(_mm_mul_ps(vu, _mm_loadu_ps(a + j)), _mm_mul_ps(vt, _mm_loadu_ps(b + j))));
#else
    for (int j = 0; j < taps; ++j)
        c[j] = u * a[j] + t * b[j];
#endif
}

// Output frames through their filters, twelve channels side by side: each lane sums its
// own channel in ascending tap order. Two frames run together so that their independent
// sums overlap.
#ifdef ZM14_RESAMPLER_SSE
struct Lanes
{
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps();

    void step(const float* x, float c)
    {
        const __m128 cj = _mm_set1_ps(c);
        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(x), cj));
        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(x + 4), cj));
        s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(x + 8), cj));
    }

    void store(float* sum) const
    {
        _mm_storeu_ps(sum, s0);
        _mm_storeu_ps(sum + 4, s1);
        _mm_storeu_ps(sum + 8, s2);
    }
};
#else
struct Lanes
{
    float s[kLanes] = {};

    void step(const float* x, float c)
    {
        for (int ch = 0; ch < kLanes; ++ch)
            s[ch] += x[ch] * c;
    }

    void store(float* sum) const { std::copy(s, s + kLanes, sum); }
};
#endif

void filterOne(float* const* destinations, int k, const float* x, const float* c, int taps)
{
    Lanes l;
    for (int j = 0; j < taps; ++j, x += kLanes)
        l.step(x, c[j]);
    float sum[kLanes];
    l.store(sum);
    addSums(destinations, k, sum);
}

void filterTwo(float* const* destinations, int k, const float* x, const float* c, int k2, const float* x2,
               const float* c2, int taps)
{
    Lanes l, l2;
    for (int j = 0; j < taps; ++j, x += kLanes, x2 += kLanes)
    {
        l.step(x, c[j]);
        l2.step(x2, c2[j]);
    }
    float sum[kLanes];
    l.store(sum);
    addSums(destinations, k, sum);
    l2.store(sum);
    addSums(destinations, k2, sum);
}
} // namespace

int OutputResampler::produce(float* const* destinations, int n)
{
    if (passThrough)
    {
        const int m = std::min(fill, n);
        for (int c = 0; c < kChannels; ++c)
            if (destinations[c] != nullptr)
                for (int k = 0; k < m; ++k)
                    destinations[c][k] += fifos[c][size_t(k)];
        return std::max(m, 0);
    }
    mirror();
    const size_t width = size_t(taps);
    const size_t padded = interpolated.size() / 2;
    float* filters[2] = { interpolated.data(), interpolated.data() + padded };
    int pendingFrame = -1;
    const float* pendingInput = nullptr;
    for (int k = 0; k < n; ++k)
    {
        const double whole = std::floor(phase);
        const double f = (phase - whole) * 512.0;
        const int p = std::min(int(f), 511);
        const float t = float(f - p);
        const int first = int(whole) - halfTaps + 1;
        phase += ratio;
        if (first < 0 || first + taps > fill)
            continue;
        const float* a = coefficients.data() + size_t(p) * width;
        const float* x = interleaved.data() + size_t(first) * kChannels;
        float* c = filters[pendingFrame < 0 ? 0 : 1];
        blendRows(c, a, a + width, t, taps);
        if (pendingFrame < 0)
        {
            pendingFrame = k;
            pendingInput = x;
            continue;
        }
        filterTwo(destinations, pendingFrame, pendingInput, filters[0], k, x, c, taps);
        pendingFrame = -1;
    }
    if (pendingFrame >= 0)
        filterOne(destinations, pendingFrame, pendingInput, filters[0], taps);
    return std::max(0, int(std::floor(phase)) - halfTaps + 1);
}

void OutputResampler::consume(int count)
{
    const int b = std::min(fill, count);
    if (b <= 0)
        return;
    const size_t kept = size_t(fill - b);
    for (std::vector<float>& fifo : fifos)
        std::memmove(fifo.data(), fifo.data() + b, kept * sizeof(float));
    const int mirroredKept = std::max(0, mirrored - b);
    std::memmove(interleaved.data(), interleaved.data() + size_t(b) * kChannels,
                 size_t(mirroredKept) * kChannels * sizeof(float));
    mirrored = mirroredKept;
    fill -= b;
    phase -= b;
}

int OutputResampler::latency() const
{
    return passThrough ? 0 : int(std::round(double(halfTaps) / ratio));
}
