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
    // Seven spare values let the last row be read in whole groups of eight.
    coefficients.assign(size_t(kRows) * size_t(width) + 7, 0.0f);
    if (!passThrough)
        for (int p = 0; p < kRows; ++p)
            computeRow(coefficients.data() + size_t(p) * size_t(width), p, halfTaps, fc);

    fifoCapacity = taps + int(std::ceil(ratio * kMaxChunk)) + 8;
    for (std::vector<float>& fifo : fifos)
        fifo.assign(size_t(fifoCapacity), 0.0f);
    for (std::vector<float>& g : grouped)
        g.assign(size_t(fifoCapacity) * kGroupChannels, 0.0f);
    blended.assign(2 * size_t((width + 3) / 4 * 4), 0.0f);
    for (std::vector<float>& g : paired)
        g.assign(size_t(fifoCapacity) * kPairedWidth, 0.0f);
    pairedFilterWidth = 2 * size_t((width + 7) / 8 * 8);
    pairedFilters.assign(size_t(kPairedBatch) * pairedFilterWidth, 0.0f);
    sums.assign(size_t(kGroups) * kMaxChunk * kGroupChannels, 0.0f);

    fill = passThrough ? 0 : halfTaps;
    phase = passThrough ? 0.0 : double(halfTaps - 1);
    for (int& m : mirrored)
        m = fill;
    pairedUpTo = std::max(fill - 1, 0);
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

#ifdef ZM14_RESAMPLER_AVX2
namespace
{
// Input frames [from, to) of one group in pairs of frames m and m + 1, eight at a time;
// frame `to` must be there.
[[gnu::target("avx2")]] int pairUpAvx2(float* out, const float* const* in, int from, int to)
{
    constexpr int width = OutputResampler::kPairedWidth;
    int m = from;
    for (; m + 8 <= to; m += 8)
    {
        __m256d lo[4], hi[4];
        for (int i = 0; i < 4; ++i)
        {
            const __m256 now = _mm256_loadu_ps(in[i] + m);
            const __m256 next = _mm256_loadu_ps(in[i] + m + 1);
            lo[i] = _mm256_castps_pd(_mm256_unpacklo_ps(now, next)); // frames m, m+1 | m+4, m+5
            hi[i] = _mm256_castps_pd(_mm256_unpackhi_ps(now, next)); // frames m+2, m+3 | m+6, m+7
        }
        const __m256d rows[4][2] = {
            { _mm256_unpacklo_pd(lo[0], lo[1]), _mm256_unpacklo_pd(lo[2], lo[3]) },
            { _mm256_unpackhi_pd(lo[0], lo[1]), _mm256_unpackhi_pd(lo[2], lo[3]) },
            { _mm256_unpacklo_pd(hi[0], hi[1]), _mm256_unpacklo_pd(hi[2], hi[3]) },
            { _mm256_unpackhi_pd(hi[0], hi[1]), _mm256_unpackhi_pd(hi[2], hi[3]) },
        };
        float* frame = out + size_t(m) * width;
        for (int r = 0; r < 4; ++r)
        {
            _mm256_storeu_pd(reinterpret_cast<double*>(frame + size_t(r) * width),
                             _mm256_permute2f128_pd(rows[r][0], rows[r][1], 0x20));
            _mm256_storeu_pd(reinterpret_cast<double*>(frame + size_t(r + 4) * width),
                             _mm256_permute2f128_pd(rows[r][0], rows[r][1], 0x31));
        }
    }
    return m;
}
} // namespace
#endif

void OutputResampler::mirrorPaired()
{
    const int last = fill - 1; // its next frame is not there yet
    for (int g = 0; g < kGroups; ++g)
    {
        const float* in[kGroupChannels];
        for (int i = 0; i < kGroupChannels; ++i)
            in[i] = fifos[g * kGroupChannels + i].data();
        float* out = paired[g].data();
        int m = pairedUpTo;
#ifdef ZM14_RESAMPLER_AVX2
        m = pairUpAvx2(out, in, m, last);
#endif
        for (; m < fill; ++m)
            for (int i = 0; i < kGroupChannels; ++i)
            {
                out[size_t(m) * kPairedWidth + size_t(2 * i)] = in[i][m];
                out[size_t(m) * kPairedWidth + size_t(2 * i + 1)] = m < last ? in[i][m + 1] : 0.0f;
            }
    }
    pairedUpTo = std::max(pairedUpTo, last);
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

// Where the output frame at read position `phase` starts its window, and its two
// coefficient rows (row p and the next) with the position t between them.
struct Position
{
    int first;
    int p;
    float t;
};

inline Position positionAt(double phase, int halfTaps)
{
    const double whole = std::floor(phase);
    const double f = (phase - whole) * 512.0;
    const int p = std::min(int(f), 511);
    return { int(whole) - halfTaps + 1, p, float(f - p) };
}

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

// With all twelve channels wanted and windows that move on by at most one input frame per
// output frame, two consecutive output frames share one register per group: lane 2i holds
// channel i of the first frame, lane 2i + 1 the same channel of the second, whose window
// starts one input frame later. Each group's copy holds, for every input frame m, each
// channel's values at m and m + 1 side by side, so that one load serves both frames, and
// the two blended filters are stored interleaved, so that one broadcast gives each lane
// its frame's coefficient; no shuffles are left in the tap loop.
constexpr int kPairedWidth = OutputResampler::kPairedWidth;
constexpr int kPairedBatch = OutputResampler::kPairedBatch;
constexpr int kPairedGroups = OutputResampler::kGroups;

// Where a tap's pair of coefficients sits in its block of eight, as the in-lane unpacking
// of the two filters leaves them.
constexpr int kPairSlot[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };

// Two consecutive output frames (or one, with `count` 1 and its own filter twice).
struct Pair
{
    int k; // the first frame's place in the output
    int count;
    size_t first; // the first frame's window start
    const float* rows[2];
    float t[2];
};

// The pair's two filters, blended, interleaved block by block.
[[gnu::target("avx2")]] inline void blendPair(float* filter, const Pair& pair, size_t width, int taps)
{
    const __m256 ua = _mm256_set1_ps(1.0f - pair.t[0]), ta = _mm256_set1_ps(pair.t[0]);
    const __m256 ub = _mm256_set1_ps(1.0f - pair.t[1]), tb = _mm256_set1_ps(pair.t[1]);
    const float* a = pair.rows[0];
    const float* b = pair.rows[1];
    for (int j = 0; j < taps; j += 8)
    {
        const __m256 ca = _mm256_add_ps(_mm256_mul_ps(ua, _mm256_loadu_ps(a + j)),
                                        _mm256_mul_ps(ta, _mm256_loadu_ps(a + width + j)));
        const __m256 cb = _mm256_add_ps(_mm256_mul_ps(ub, _mm256_loadu_ps(b + j)),
                                        _mm256_mul_ps(tb, _mm256_loadu_ps(b + width + j)));
        _mm256_storeu_ps(filter + 2 * j, _mm256_unpacklo_ps(ca, cb));
        _mm256_storeu_ps(filter + 2 * j + 8, _mm256_unpackhi_ps(ca, cb));
    }
}

// One pair on its own, each group's sums in ascending tap order.
[[gnu::target("avx2")]] void filterPair(__m256 (&out)[kPairedGroups], const float* const* groups,
                                        const Pair& pair, const float* filter, int taps)
{
    __m256 s[kPairedGroups];
    const float* x[kPairedGroups];
    for (int g = 0; g < kPairedGroups; ++g)
    {
        s[g] = _mm256_setzero_ps();
        x[g] = groups[g] + pair.first * kPairedWidth;
    }
    for (int j = 0; j < taps; ++j)
    {
        const int slot = j / 8 * 8 + kPairSlot[j % 8];
        const __m256 c =
            _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(filter + 2 * slot)));
        for (int g = 0; g < kPairedGroups; ++g)
            s[g] = _mm256_add_ps(s[g], _mm256_mul_ps(_mm256_loadu_ps(x[g] + size_t(j) * kPairedWidth), c));
    }
    for (int g = 0; g < kPairedGroups; ++g)
        out[g] = s[g];
}

// Three pairs whose windows start O1 and O2 input frames after the first's: each input
// frame m is loaded once and serves pair q at tap m - Oq. The taps run in blocks of eight:
// the first block holds back the pairs that have not started, the last one finishes them.
template <int O1, int O2>
struct SharedPairs
{
    static constexpr int offset[kPairedBatch] = { 0, O1, O2 };

    // Where pair q's coefficients of tap m0 + l sit, relative to m0.
    static constexpr int slot(int q, int l)
    {
        const int r = l - offset[q];
        const int block = r >= 0 ? r / 8 * 8 : -8;
        return block + kPairSlot[r - block];
    }

    template <int section>
    [[gnu::target("avx2"), gnu::always_inline]] static inline void
    block(__m256 (&s)[kPairedBatch][kPairedGroups], const float* const (&x)[kPairedGroups],
          const float* const (&filter)[kPairedBatch], int m0)
    {
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l)
        {
            if (section == 2 && l >= offset[kPairedBatch - 1])
                break; // every pair is done
            __m256 d[kPairedGroups];
#pragma GCC unroll 3
            for (int g = 0; g < kPairedGroups; ++g)
                d[g] = _mm256_loadu_ps(x[g] + size_t(m0 + l) * kPairedWidth);
#pragma GCC unroll 3
            for (int q = 0; q < kPairedBatch; ++q)
            {
                // section 0: the first block, 1: a full one, 2: the block after the last tap.
                if ((section == 0 && l < offset[q]) || (section == 2 && l >= offset[q]))
                    continue;
                const __m256 c = _mm256_castpd_ps(
                    _mm256_broadcast_sd(reinterpret_cast<const double*>(filter[q] + 2 * (m0 + slot(q, l)))));
#pragma GCC unroll 3
                for (int g = 0; g < kPairedGroups; ++g)
                    s[q][g] = _mm256_add_ps(s[q][g], _mm256_mul_ps(d[g], c));
            }
            // Keeps the sums in registers from tap to tap: left alone, the compiler runs
            // each sum's eight taps back to back and spills the coefficients meanwhile.
            asm(""
                : "+x"(s[0][0]), "+x"(s[0][1]), "+x"(s[0][2]), "+x"(s[1][0]), "+x"(s[1][1]), "+x"(s[1][2]),
                  "+x"(s[2][0]), "+x"(s[2][1]), "+x"(s[2][2]));
        }
    }

    // Taps a multiple of eight, at least sixteen.
    [[gnu::target("avx2")]] static void run(__m256 (&out)[kPairedBatch][kPairedGroups],
                                            const float* const* groups, const Pair* pairs,
                                            const float* const* filters, int taps)
    {
        __m256 s[kPairedBatch][kPairedGroups];
        const float* x[kPairedGroups];
        const float* filter[kPairedBatch];
#pragma GCC unroll 3
        for (int q = 0; q < kPairedBatch; ++q)
        {
            filter[q] = filters[q];
#pragma GCC unroll 3
            for (int g = 0; g < kPairedGroups; ++g)
                s[q][g] = _mm256_setzero_ps();
        }
#pragma GCC unroll 3
        for (int g = 0; g < kPairedGroups; ++g)
            x[g] = groups[g] + pairs[0].first * kPairedWidth;
        block<0>(s, x, filter, 0);
        for (int m0 = 8; m0 < taps; m0 += 8)
            block<1>(s, x, filter, m0);
        block<2>(s, x, filter, taps);
#pragma GCC unroll 3
        for (int q = 0; q < kPairedBatch; ++q)
#pragma GCC unroll 3
            for (int g = 0; g < kPairedGroups; ++g)
                out[q][g] = s[q][g];
    }
};

using SharedFilter = void (*)(__m256 (&)[kPairedBatch][kPairedGroups], const float* const*, const Pair*,
                              const float* const*, int);

// By the two offsets, each 0, 1 or 2 after the pair before (a frame alone shares its
// window start with the next pair).
constexpr SharedFilter kSharedFilters[3][3] = {
    { &SharedPairs<0, 0>::run, &SharedPairs<0, 1>::run, &SharedPairs<0, 2>::run },
    { &SharedPairs<1, 1>::run, &SharedPairs<1, 2>::run, &SharedPairs<1, 3>::run },
    { &SharedPairs<2, 2>::run, &SharedPairs<2, 3>::run, &SharedPairs<2, 4>::run },
};

// Adds a pair's sums to the destinations: channel 4g + i's two frames are lanes 2i and
// 2i + 1 of group g's register, and sit side by side in the destination.
[[gnu::target("avx2")]] void addPairSums(const __m256 (&s)[kPairedGroups], const Pair& pair,
                                         float* const* destinations)
{
    for (int g = 0; g < kPairedGroups; ++g)
    {
        const __m128 lo = _mm256_castps256_ps128(s[g]);
        const __m128 hi = _mm256_extractf128_ps(s[g], 1);
        const __m128 two[4] = { lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi) };
        for (int i = 0; i < kGroupChannels; ++i)
        {
            float* out = destinations[g * kGroupChannels + i];
            if (out == nullptr)
                continue;
            out += pair.k;
            if (pair.count == 2)
            {
                __m128 d = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out)));
                d = _mm_add_ps(d, two[i]);
                _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(d));
            }
            else
                out[0] += _mm_cvtss_f32(two[i]);
        }
    }
}

// Adds three pairs of consecutive frames, from output frame k on, to all twelve
// destinations: the first two pairs give each channel a run of four frames.
[[gnu::target("avx2")]] void addBatchSums(const __m256 (&s)[kPairedBatch][kPairedGroups], int k,
                                          float* const* destinations)
{
#pragma GCC unroll 3
    for (int g = 0; g < kPairedGroups; ++g)
    {
        const __m256 even =
            _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(s[0][g]), _mm256_castps_pd(s[1][g])));
        const __m256 odd =
            _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(s[0][g]), _mm256_castps_pd(s[1][g])));
        const __m128 four[4] = { _mm256_castps256_ps128(even), _mm256_castps256_ps128(odd),
                                 _mm256_extractf128_ps(even, 1), _mm256_extractf128_ps(odd, 1) };
        const __m128 lo = _mm256_castps256_ps128(s[2][g]);
        const __m128 hi = _mm256_extractf128_ps(s[2][g], 1);
        const __m128 two[4] = { lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi) };
#pragma GCC unroll 4
        for (int i = 0; i < kGroupChannels; ++i)
        {
            float* out = destinations[g * kGroupChannels + i] + k;
            _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), four[i]));
            __m128 d = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out + 4)));
            d = _mm_add_ps(d, two[i]);
            _mm_store_sd(reinterpret_cast<double*>(out + 4), _mm_castps_pd(d));
        }
    }
}

// What the paired path filters with.
struct PairedPlan
{
    const float* groups[kPairedGroups];
    const float* coefficients;
    size_t width;
    float* filters[kPairedBatch];
    int taps;
    int halfTaps;
    int fill;
    double ratio;
};

// The output frames of one call, paired and filtered kPairedBatch pairs at a time; returns
// the read position after them.
[[gnu::target("avx2")]] double runPaired(const PairedPlan& plan, double phase, int n,
                                         float* const* destinations, bool all)
{
    Pair pairs[kPairedBatch] = {};
    int held = 0;
    Pair open{}; // a first frame still waiting for its partner
    bool waiting = false;
    const auto flush = [&] {
        __m256 sums[kPairedBatch][kPairedGroups];
        for (int q = 0; q < held; ++q)
            blendPair(plan.filters[q], pairs[q], plan.width, plan.taps);
        const size_t o1 = pairs[1].first - pairs[0].first;
        const size_t o2 = pairs[2].first - pairs[1].first;
        if (held == kPairedBatch && o1 <= 2 && o2 <= 2)
            kSharedFilters[o1][o2](sums, plan.groups, pairs, plan.filters, plan.taps);
        else
            for (int q = 0; q < held; ++q)
                filterPair(sums[q], plan.groups, pairs[q], plan.filters[q], plan.taps);
        if (all && held == kPairedBatch && pairs[0].count == 2 && pairs[1].count == 2 &&
            pairs[2].count == 2 && pairs[2].k == pairs[0].k + 4)
            addBatchSums(sums, pairs[0].k, destinations);
        else
            for (int q = 0; q < held; ++q)
                addPairSums(sums[q], pairs[q], destinations);
        held = 0;
    };
    const auto hold = [&](const Pair& pair) {
        pairs[held++] = pair;
        if (held == kPairedBatch)
            flush();
    };
    // A frame alone keeps its own filter for the second lanes, whose sums are dropped.
    const auto alone = [&](Pair pair) {
        pair.count = 1;
        pair.rows[1] = pair.rows[0];
        pair.t[1] = pair.t[0];
        hold(pair);
    };
    for (int k = 0; k < n; ++k)
    {
        const auto [first, p, t] = positionAt(phase, plan.halfTaps);
        phase += plan.ratio;
        if (first < 0 || first + plan.taps > plan.fill)
            continue;
        const float* row = plan.coefficients + size_t(p) * plan.width;
        // The frames that get a value are one run, so a waiting frame is the one before.
        if (waiting && size_t(first) == open.first + 1)
        {
            open.count = 2;
            open.rows[1] = row;
            open.t[1] = t;
            hold(open);
            waiting = false;
            continue;
        }
        if (waiting)
            alone(open);
        open = Pair{ k, 1, size_t(first), { row, row }, { t, t } };
        waiting = true;
    }
    if (waiting)
        alone(open);
    if (held > 0)
        flush();
    return phase;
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
        const auto [first, p, t] = positionAt(phase, plan.halfTaps);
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
    bool used[kGroups] = {};
    int count = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        for (int l = 0; l < kGroupChannels; ++l)
            used[g] = used[g] || destinations[g * kGroupChannels + l] != nullptr;
        count += used[g] ? 1 : 0;
    }
    const bool wide = simdLevel() == SimdLevel::avx2;
#ifdef ZM14_RESAMPLER_AVX2
    // Such rates have 64 taps and windows that move on by 0 or 1 input frame.
    if (wide && count == kGroups && ratio > 0.5 && ratio < 1.0 && taps % 8 == 0 && taps >= 16)
    {
        mirrorPaired();
        PairedPlan pairedPlan{};
        for (int g = 0; g < kGroups; ++g)
            pairedPlan.groups[g] = paired[g].data();
        pairedPlan.coefficients = coefficients.data();
        pairedPlan.width = size_t(taps);
        for (int q = 0; q < kPairedBatch; ++q)
            pairedPlan.filters[q] = pairedFilters.data() + size_t(q) * pairedFilterWidth;
        pairedPlan.taps = taps;
        pairedPlan.halfTaps = halfTaps;
        pairedPlan.fill = fill;
        pairedPlan.ratio = ratio;
        bool all = true;
        for (int c = 0; c < kChannels; ++c)
            all = all && destinations[c] != nullptr;
        phase = runPaired(pairedPlan, phase, n, destinations, all);
        return std::max(0, int(std::floor(phase)) - halfTaps + 1);
    }
#endif
    Plan plan{};
    int groupOf[kGroups] = {};
    count = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        if (!used[g])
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
    plan.wide = wide;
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
    const int pairedKept = std::max(0, pairedUpTo - b);
    for (std::vector<float>& g : paired)
        std::memmove(g.data(), g.data() + size_t(b) * kPairedWidth,
                     size_t(pairedKept) * kPairedWidth * sizeof(float));
    pairedUpTo = pairedKept;
    fill -= b;
    phase -= b;
}

int OutputResampler::latency() const
{
    return passThrough ? 0 : int(std::round(double(halfTaps) / ratio));
}
