#include "OutputResampler.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstring>

#include "SimdLevel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZM14_RESAMPLER_SSE 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZM14_RESAMPLER_AVX2 1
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
    for (std::vector<float>& g : grouped)
        g.assign(size_t(fifoCapacity) * kGroupChannels, 0.0f);
    blended.assign(2 * size_t((width + 3) / 4 * 4), 0.0f);
    sums.assign(size_t(kGroups) * kMaxChunk * kGroupChannels, 0.0f);

    fill = passThrough ? 0 : halfTaps;
    phase = passThrough ? 0.0 : double(halfTaps - 1);
    for (int& m : mirrored)
        m = fill;
}

int OutputResampler::framesNeeded(int n) const
{
    if (passThrough)
        return n;
    const double last = std::floor(phase + ratio * double(n - 1));
    return std::max(0, int(last) + halfTaps + 1 - fill);
}

void OutputResampler::mirror(int group)
{
    const float* in[kGroupChannels];
    for (int l = 0; l < kGroupChannels; ++l)
        in[l] = fifos[group * kGroupChannels + l].data();
    float* out = grouped[group].data();
    int f = mirrored[group];
#ifdef ZM14_RESAMPLER_SSE
    for (; f + 4 <= fill; f += 4)
    {
        __m128 a = _mm_loadu_ps(in[0] + f), b = _mm_loadu_ps(in[1] + f);
        __m128 c = _mm_loadu_ps(in[2] + f), d = _mm_loadu_ps(in[3] + f);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        float* frame = out + size_t(f) * kGroupChannels;
        _mm_storeu_ps(frame, a);
        _mm_storeu_ps(frame + 4, b);
        _mm_storeu_ps(frame + 8, c);
        _mm_storeu_ps(frame + 12, d);
    }
#endif
    for (; f < fill; ++f)
        for (int l = 0; l < kGroupChannels; ++l)
            out[size_t(f) * kGroupChannels + size_t(l)] = in[l][f];
    mirrored[group] = std::max(mirrored[group], fill);
}

namespace
{
constexpr int kGroupChannels = OutputResampler::kGroupChannels;
using Floats = float __attribute__((vector_size(16)));

// A group of four channels as one call filters it: its frames, the sums of each output
// frame (four values per frame, added to the destinations after the filtering) and its
// destinations.
struct Group
{
    const float* frames;
    float* sums;
    float* destinations[kGroupChannels];
};

// One output frame: where it goes, where its window starts, and its filter.
struct Frame
{
    int k;
    size_t first;
    const float* row; // its coefficient row; the next row follows
    float t; // the position between the two rows
    const float* filter; // the blended filter, where it has one
};

inline Floats load(const float* p)
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void keepSums(const Group& g, int k, Floats sum)
{
    std::memcpy(g.sums + size_t(k) * kGroupChannels, &sum, sizeof sum);
}

// Adds the sums of frames [begin, end) to the group's destinations, four frames at a time
// turned into four runs of one channel each.
void addSums(const Group& g, int begin, int end)
{
    int k = begin;
#ifdef ZM14_RESAMPLER_SSE
    for (; k + 4 <= end; k += 4)
    {
        const float* s = g.sums + size_t(k) * kGroupChannels;
        __m128 c[4] = { _mm_loadu_ps(s), _mm_loadu_ps(s + 4), _mm_loadu_ps(s + 8), _mm_loadu_ps(s + 12) };
        _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
        for (int l = 0; l < kGroupChannels; ++l)
            if (float* d = g.destinations[l])
                _mm_storeu_ps(d + k, _mm_add_ps(_mm_loadu_ps(d + k), c[l]));
    }
#endif
    for (; k < end; ++k)
        for (int l = 0; l < kGroupChannels; ++l)
            if (float* d = g.destinations[l])
                d[k] += g.sums[size_t(k) * kGroupChannels + size_t(l)];
}

// The filter of one output frame: its two coefficient rows blended by t. Blending the
// rows first halves the work; it differs from blending the two filtered values only in
// the last bits. Rows are padded, so whole groups of four are blended.
void blendRows(float* c, const float* a, const float* b, float t, int taps)
{
    const float u = 1.0f - t;
    for (int j = 0; j < taps; j += 4)
    {
        const Floats v = u * load(a + j) + t * load(b + j);
        std::memcpy(c + j, &v, sizeof v);
    }
}

// Output frames through their filters, each lane summing its own channel in ascending
// tap order; two frames run together so that their independent sums overlap.
template <int G>
void filterOne(const Group* groups, const Frame& a, int taps)
{
    Floats s[G] = {};
    for (int j = 0; j < taps; ++j)
    {
        const Floats c = Floats{} + a.filter[j];
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g)
            s[g] += load(groups[g].frames + (a.first + size_t(j)) * kGroupChannels) * c;
    }
#pragma GCC unroll 3
    for (int g = 0; g < G; ++g)
        keepSums(groups[g], a.k, s[g]);
}

template <int G>
void filterTwo(const Group* groups, const Frame& a, const Frame& b, int taps)
{
    Floats s[G] = {}, s2[G] = {};
    for (int j = 0; j < taps; ++j)
    {
        const Floats c = Floats{} + a.filter[j];
        const Floats c2 = Floats{} + b.filter[j];
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g)
        {
            s[g] += load(groups[g].frames + (a.first + size_t(j)) * kGroupChannels) * c;
            s2[g] += load(groups[g].frames + (b.first + size_t(j)) * kGroupChannels) * c2;
        }
    }
#pragma GCC unroll 3
    for (int g = 0; g < G; ++g)
    {
        keepSums(groups[g], a.k, s[g]);
        keepSums(groups[g], b.k, s2[g]);
    }
}

#ifdef ZM14_RESAMPLER_AVX2
// The same sums eight lanes wide, two frames at once: the low half of each register
// holds a group of the first frame, the high half the same group of the second. When
// the second window starts one frame later, both halves are one load.
//
// Each step blends four taps of both frames' filters at once, the first frame's in the
// low half; one in-lane shuffle then gives each half its frame's coefficient.

// Four taps of both frames' filters: the rows blended by t, the first frame's in the low half.
struct Blend
{
    const float* a;
    const float* b;
    size_t width;
    __m256 u, t;

    [[gnu::always_inline, gnu::target("avx2")]] inline __m256 operator()(int j) const
    {
        const __m256 row = _mm256_loadu2_m128(b + j, a + j);
        const __m256 next = _mm256_loadu2_m128(b + j + width, a + j + width);
        return _mm256_add_ps(_mm256_mul_ps(u, row), _mm256_mul_ps(t, next));
    }
};

// P pairs of frames at once, G groups each: P x G independent chains of sums, so that
// the additions of one chain wait less on each other. Bit q of `same` says that pair q's
// windows start at the same frame; the others' second windows start one frame later, or
// anywhere when `apart`.
template <int G, int P, unsigned same, bool apart = false>
struct PairSums
{
    __m256 s[P][G];
    const float* x[P][G];
    const float* x2[P][G];

    template <int q, int l>
    [[gnu::always_inline, gnu::target("avx2")]] inline void tap(__m256 four, int j)
    {
        const __m256 c = _mm256_permute_ps(four, l * 0x55);
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g)
        {
            const float* p = x[q][g] + size_t(j) * kGroupChannels;
            __m256 v;
            if constexpr (apart)
                v = _mm256_loadu2_m128(x2[q][g] + size_t(j) * kGroupChannels, p);
            else if constexpr ((same >> q) & 1)
                v = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p));
            else
                v = _mm256_loadu_ps(p);
            s[q][g] = _mm256_add_ps(s[q][g], _mm256_mul_ps(v, c));
        }
    }

    template <int count, int q>
    [[gnu::always_inline, gnu::target("avx2")]] inline void pairTaps(const Blend* blend, int j)
    {
        const __m256 four = blend[q](j);
        tap<q, 0>(four, j);
        tap<q, 1>(four, j + 1);
        if constexpr (count == 4)
        {
            tap<q, 2>(four, j + 2);
            tap<q, 3>(four, j + 3);
        }
    }

    template <int count, int... q>
    [[gnu::always_inline, gnu::target("avx2")]] inline void taps(const Blend* blend, int j,
                                                                 std::integer_sequence<int, q...>)
    {
        (pairTaps<count, q>(blend, j), ...);
    }
};

// Frames a[0], a[1] form the first pair, a[2], a[3] the next, and so on.
template <int G, int P, unsigned same, bool apart = false>
__attribute__((target("avx2"))) void filterPairsAvx2(const Group* groups, const Frame* a, size_t width,
                                                     int taps)
{
    PairSums<G, P, same, apart> sums;
    Blend blend[P];
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q)
    {
        const Frame& first = a[2 * q];
        const Frame& second = a[2 * q + 1];
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g)
        {
            sums.s[q][g] = _mm256_setzero_ps();
            sums.x[q][g] = groups[g].frames + first.first * kGroupChannels;
            sums.x2[q][g] = groups[g].frames + second.first * kGroupChannels;
        }
        blend[q] = Blend{ first.row, second.row, width,
                          _mm256_setr_m128(_mm_set1_ps(1.0f - first.t), _mm_set1_ps(1.0f - second.t)),
                          _mm256_setr_m128(_mm_set1_ps(first.t), _mm_set1_ps(second.t)) };
    }
    constexpr auto pairs = std::make_integer_sequence<int, P>{};
    int j = 0;
    for (; j + 4 <= taps; j += 4)
        sums.template taps<4>(blend, j, pairs);
    if (j < taps) // an even number of taps leaves two
        sums.template taps<2>(blend, j, pairs);
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q)
#pragma GCC unroll 3
        for (int g = 0; g < G; ++g)
        {
            Floats lo, hi;
            _mm_storeu_ps(reinterpret_cast<float*>(&lo), _mm256_castps256_ps128(sums.s[q][g]));
            _mm_storeu_ps(reinterpret_cast<float*>(&hi), _mm256_extractf128_ps(sums.s[q][g], 1));
            keepSums(groups[g], a[2 * q].k, lo);
            keepSums(groups[g], a[2 * q + 1].k, hi);
        }
}

using PairsFilter = void (*)(const Group*, const Frame*, size_t, int);

template <int G, int P, unsigned... same>
constexpr std::array<PairsFilter, sizeof...(same)> pairsFilters(std::integer_sequence<unsigned, same...>)
{
    return { &filterPairsAvx2<G, P, same>... };
}

// A full batch whose pairs each start their second window at the first's frame or one
// later runs at once, any other pair on its own.
template <int G, int P>
void filterBatchWide(const Group* groups, const Frame* a, int pairs, size_t width, int taps)
{
    static constexpr auto full = pairsFilters<G, P>(std::make_integer_sequence<unsigned, 1u << P>{});
    static constexpr auto single = pairsFilters<G, 1>(std::make_integer_sequence<unsigned, 2>{});
    unsigned same = 0;
    bool apart = false;
    for (int q = 0; q < pairs; ++q)
    {
        const size_t step = a[2 * q + 1].first - a[2 * q].first;
        same |= unsigned(step == 0) << q;
        apart = apart || step > 1;
    }
    if (pairs == P && !apart)
    {
        full[same](groups, a, width, taps);
        return;
    }
    for (int q = 0; q < pairs; ++q)
    {
        if (a[2 * q + 1].first - a[2 * q].first > 1)
            filterPairsAvx2<G, 1, 0, true>(groups, a + 2 * q, width, taps);
        else
            single[(same >> q) & 1](groups, a + 2 * q, width, taps);
    }
}
#endif

// Pairs of frames filtered together on the wide path; fewer groups take more pairs, so
// that there are always enough independent sums.
constexpr int kMaxPairs = 4;
template <int G>
constexpr int kPairs = G == 1 ? kMaxPairs : 2;

// What one produce call filters with.
struct Plan
{
    Group groups[OutputResampler::kGroups];
    const float* coefficients;
    size_t width;
    float* filters[2];
    int taps;
    int halfTaps;
    int fill;
    double ratio;
    bool wide;
};

// The output frames of one call, in batches of pairs; returns the read position after them.
template <int G>
double runFrames(const Plan& plan, double phase, int n, int& begin, int& end)
{
    const int taps = plan.taps;
    begin = end = 0;
    Frame batch[2 * kMaxPairs];
    int held = 0;
    const int batchFrames = plan.wide ? 2 * kPairs<G> : 2;
    // The pairs held so far; an odd frame stays for the next batch.
    const auto flush = [&] {
        if constexpr (G > 0)
        {
#ifdef ZM14_RESAMPLER_AVX2
            if (plan.wide)
                filterBatchWide<G, kPairs<G>>(plan.groups, batch, held / 2, plan.width, taps);
            else
#endif
                for (int i = 0; i + 1 < held; i += 2)
                {
                    Frame& a = batch[i];
                    Frame& b = batch[i + 1];
                    a.filter = plan.filters[0];
                    b.filter = plan.filters[1];
                    blendRows(plan.filters[0], a.row, a.row + plan.width, a.t, taps);
                    blendRows(plan.filters[1], b.row, b.row + plan.width, b.t, taps);
                    filterTwo<G>(plan.groups, a, b, taps);
                }
            if (held % 2 == 1)
                batch[0] = batch[held - 1];
            held %= 2;
        }
    };
    for (int k = 0; k < n; ++k)
    {
        const double whole = std::floor(phase);
        const double f = (phase - whole) * 512.0;
        const int p = std::min(int(f), 511);
        const float t = float(f - p);
        const int first = int(whole) - plan.halfTaps + 1;
        phase += plan.ratio;
        if (first < 0 || first + taps > plan.fill)
            continue;
        // The windows move on with k, so the frames that get a value are one run.
        if (begin == end)
            begin = k;
        end = k + 1;
        if constexpr (G > 0)
        {
            batch[held++] = Frame{ k, size_t(first), plan.coefficients + size_t(p) * plan.width, t, nullptr };
            if (held == batchFrames)
                flush();
        }
    }
    if constexpr (G > 0)
    {
        if (held >= 2)
            flush();
        if (held == 1)
        {
            batch[0].filter = plan.filters[0];
            blendRows(plan.filters[0], batch[0].row, batch[0].row + plan.width, batch[0].t, taps);
            filterOne<G>(plan.groups, batch[0], taps);
        }
    }
    return phase;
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
    Plan plan{};
    int groupOf[kGroups] = {};
    int count = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        bool used = false;
        for (int l = 0; l < kGroupChannels; ++l)
            used = used || destinations[g * kGroupChannels + l] != nullptr;
        if (!used)
            continue;
        mirror(g);
        plan.groups[count].frames = grouped[g].data();
        plan.groups[count].sums = sums.data() + size_t(count) * kMaxChunk * kGroupChannels;
        groupOf[count] = g;
        ++count;
    }
    const size_t padded = blended.size() / 2;
    plan.coefficients = coefficients.data();
    plan.width = size_t(taps);
    plan.filters[0] = blended.data();
    plan.filters[1] = blended.data() + padded;
    plan.taps = taps;
    plan.halfTaps = halfTaps;
    plan.fill = fill;
    plan.ratio = ratio;
    plan.wide = simdLevel() == SimdLevel::avx2;
    // At most kMaxChunk frames at a time, as many as the sums hold.
    for (int done = 0; done < n; done += kMaxChunk)
    {
        const int slice = std::min(kMaxChunk, n - done);
        for (int i = 0; i < count; ++i)
            for (int l = 0; l < kGroupChannels; ++l)
            {
                float* d = destinations[groupOf[i] * kGroupChannels + l];
                plan.groups[i].destinations[l] = d != nullptr ? d + done : nullptr;
            }
        int begin = 0, end = 0;
        switch (count)
        {
            case 0: phase = runFrames<0>(plan, phase, slice, begin, end); break;
            case 1: phase = runFrames<1>(plan, phase, slice, begin, end); break;
            case 2: phase = runFrames<2>(plan, phase, slice, begin, end); break;
            default: phase = runFrames<3>(plan, phase, slice, begin, end); break;
        }
        for (int i = 0; i < count; ++i)
            addSums(plan.groups[i], begin, end);
    }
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
    for (int g = 0; g < kGroups; ++g)
    {
        const int groupKept = std::max(0, mirrored[g] - b);
        std::memmove(grouped[g].data(), grouped[g].data() + size_t(b) * kGroupChannels,
                     size_t(groupKept) * kGroupChannels * sizeof(float));
        mirrored[g] = groupKept;
    }
    fill -= b;
    phase -= b;
}

int OutputResampler::latency() const
{
    return passThrough ? 0 : int(std::round(double(halfTaps) / ratio));
}
