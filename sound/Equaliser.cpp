#include "Equaliser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SimdLevel.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZM14_EQ_SSE 1
#endif

namespace
{
// Position of a boost-or-cut parameter; the top value reaches 32,767/32,768, not 127/128.
float position(int32_t p)
{
    return p < 127 ? float(p) / 128.0f : 32767.0f / 32768.0f;
}

float clampState(float v)
{
    return std::clamp(v, -8.0f, 8.0f);
}

struct Band
{
    float& a;
    float& b;
    float coef;
    float gain;
    float value;
    uint8_t flat;
};

void runBand(const Band& band, float& x)
{
    if (band.flat && band.a == 0.0f && band.b == 0.0f)
        return;
    const float g = band.coef;
    const float l = band.gain;
    const float h = band.value;
    const float a = band.a;
    const float b = band.b;
    const float newA = clampState(a + b * g);
    const float o = (1.0f - h) * b + x;
    const float newB = clampState((1.0f - g) * b - newA * g - 4.0f * g * o);
    band.a = newA;
    band.b = newB;
    x = x + (l * g - 2.0f * l) * b + l * g * a + 3.0f * l * g * o;
}
} // namespace

void EqualiserState::updateCoefficients(const int32_t (&param)[kEqParams], double fs)
{
    const float c = float(37500.0 / fs);

    const float e = position(param[0]) - 0.5f;
    const float w = e >= 0.0f ? 0.25f : 0.25f - e;
    eqBassCoef = std::min(1.0f, w * float(param[4]) / 128.0f * c);
    eqBassGain = e >= 0.0f ? 1.5f * e * e + 0.75f * e : 0.5f * e * e + 0.62f * e;

    auto band = [c](int32_t boost, int32_t freq, float& value, float& gain, float& coef, uint8_t& flat) {
        value = position(boost);
        gain = value - 0.5f;
        const float k = float(freq) * 0.21875f / 128.0f * c;
        // The band's loop keeps its poles inside the unit circle only while the
        // coefficient stays below sqrt(u^2 + 4) - u, u = 5 - 4 value. Below a render
        // rate of 16 kHz the frequency term passes that bound, so it is held to 90 %
        // of it (poles within 0.94); at higher rates the limit is never reached.
        const float u = 5.0f - 4.0f * value;
        coef = std::min(k + k * k * gain, 0.9f * (std::sqrt(u * u + 4.0f) - u));
        flat = boost == 64 ? 1 : 0;
    };
    band(param[1], param[5], eqBand1Value, eqBand1Gain, eqBand1Coef, eqBand1Flat);
    band(param[2], param[6], eqBand2Value, eqBand2Gain, eqBand2Coef, eqBand2Flat);

    const float a = position(param[3]) - 0.5f;
    const float slope = a < 0.0f ? 0.8f * a + 0.7f : 1.0f;
    const float s = std::clamp(1.0f - slope * float(param[7]) / 128.0f, 0.0f, 0.9999f);
    eqShelfCoef = std::pow(s, c);
    eqShelfGain = a >= 0.0f ? 1.2f * a * a + 0.52f * a : 0.4f * a * a + 0.546f * a;

    auto laneBand = [](float coef, float gain, float value) {
        const float lg = gain * coef;
        return LaneBand{ Lanes{} + coef,
                         Lanes{} + (1.0f - value),
                         Lanes{} + (1.0f - coef),
                         Lanes{} + 4.0f * coef,
                         Lanes{} + (lg - 2.0f * gain),
                         Lanes{} + lg,
                         Lanes{} + 3.0f * gain * coef };
    };
    laneBand1 = laneBand(eqBand1Coef, eqBand1Gain, eqBand1Value);
    laneBand2 = laneBand(eqBand2Coef, eqBand2Gain, eqBand2Value);
    laneBassCoef = Lanes{} + eqBassCoef;
    laneBassGain = Lanes{} + eqBassGain;
    laneShelfCoef = Lanes{} + eqShelfCoef;
    laneShelfGain = Lanes{} + eqShelfGain;
}

void EqualiserState::process(float& sample, int ch)
{
    float x = sample;

    float& low = eqBassState[ch];
    low += (x - low) * eqBassCoef;
    x += low * 4.0f * eqBassGain;

    runBand({ eqBand1A[ch], eqBand1B[ch], eqBand1Coef, eqBand1Gain, eqBand1Value, eqBand1Flat }, x);
    runBand({ eqBand2A[ch], eqBand2B[ch], eqBand2Coef, eqBand2Gain, eqBand2Value, eqBand2Flat }, x);

    const float y = eqShelfOut[ch] * eqShelfCoef + x - eqShelfIn[ch];
    eqShelfOut[ch] = y;
    eqShelfIn[ch] = x;
    x += y * 4.0f * eqShelfGain;

    sample = x;
}

#ifdef ZM14_EQ_SSE
namespace
{
// Four channels side by side, in the same order of operations as process.
inline __m128 splat(float x)
{
    return _mm_set1_ps(x);
}

inline __m128 clampState4(__m128 v)
{
    return _mm_min_ps(_mm_max_ps(v, splat(-8.0f)), splat(8.0f));
}

inline __m128 select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

inline __m128 runBand4(const EqualiserState::LaneBand& c, bool flat, float* aState, float* bState, __m128 x)
{
    const __m128 a = _mm_loadu_ps(aState);
    const __m128 b = _mm_loadu_ps(bState);
    const __m128 g = c.coef;
    const __m128 newA = clampState4(_mm_add_ps(a, _mm_mul_ps(b, g)));
    const __m128 o = _mm_add_ps(_mm_mul_ps(c.keep, b), x);
    const __m128 newB = clampState4(
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(c.decay, b), _mm_mul_ps(newA, g)), _mm_mul_ps(c.feed, o)));
    __m128 y = _mm_add_ps(x, _mm_mul_ps(c.fromB, b));
    y = _mm_add_ps(y, _mm_mul_ps(c.fromA, a));
    y = _mm_add_ps(y, _mm_mul_ps(c.fromO, o));
    // A flat band whose states are exactly zero is left out.
    __m128 skip = _mm_setzero_ps();
    if (flat)
        skip = _mm_and_ps(_mm_cmpeq_ps(a, _mm_setzero_ps()), _mm_cmpeq_ps(b, _mm_setzero_ps()));
    _mm_storeu_ps(aState, select(skip, a, newA));
    _mm_storeu_ps(bState, select(skip, b, newB));
    return select(skip, x, y);
}
} // namespace

void EqualiserState::processAll(float (&samples)[kEqChannels])
{
    const __m128 bassWeight = splat(4.0f);
    for (int c = 0; c < kEqChannels; c += 4)
    {
        __m128 x = _mm_loadu_ps(samples + c);
        __m128 low = _mm_loadu_ps(eqBassState + c);
        low = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(x, low), laneBassCoef));
        _mm_storeu_ps(eqBassState + c, low);
        x = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(low, bassWeight), laneBassGain));

        x = runBand4(laneBand1, eqBand1Flat, eqBand1A + c, eqBand1B + c, x);
        x = runBand4(laneBand2, eqBand2Flat, eqBand2A + c, eqBand2B + c, x);

        const __m128 in = _mm_loadu_ps(eqShelfIn + c);
        const __m128 y =
            _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(eqShelfOut + c), laneShelfCoef), x), in);
        _mm_storeu_ps(eqShelfOut + c, y);
        _mm_storeu_ps(eqShelfIn + c, x);
        x = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(y, bassWeight), laneShelfGain));
        _mm_storeu_ps(samples + c, x);
    }
}
#else
void EqualiserState::processAll(float (&samples)[kEqChannels])
{
    for (int c = 0; c < kEqChannels; ++c)
        process(samples[c], c);
}
#endif

namespace
{
// The four stages over runs of samples, the channels side by side in lanes of V (four or
// eight floats) and in the operations of processAll: each lane computes what process
// computes for its channel.
// (Vectors pass by reference: the eight-lane forms are inlined into AVX2 code only.)
template <typename V>
[[gnu::always_inline]] inline void load(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void store(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void limitState(V& v)
{
    // As max with -8 and then min with 8 would: an unordered value becomes -8.
    v = v > -8.0f ? v : V{} - 8.0f;
    v = v < 8.0f ? v : V{} + 8.0f;
}

// One band's two states, held in registers over a run of samples.
template <typename V>
struct BandState
{
    V a, b;
};

// How a band runs over a block: in full; flat, left out in each lane whose states are
// exactly zero; or idle, flat with every lane's states zero from the start, which then
// stay so, leaving the band out throughout.
enum class BandMode
{
    live,
    flat,
    idle
};

template <typename V>
struct BandLanes
{
    V coef, keep, decay, feed, fromB, fromA, fromO;

    explicit BandLanes(const EqualiserState::LaneBand& c)
        : coef(V{} + c.coef[0]), keep(V{} + c.keep[0]), decay(V{} + c.decay[0]), feed(V{} + c.feed[0]),
          fromB(V{} + c.fromB[0]), fromA(V{} + c.fromA[0]), fromO(V{} + c.fromO[0])
    {
    }

    template <BandMode mode>
    [[gnu::always_inline]] inline void run(BandState<V>& s, V& x) const
    {
        if constexpr (mode == BandMode::idle)
            return;
        const V a = s.a;
        const V b = s.b;
        V newA = a + b * coef;
        limitState(newA);
        const V o = keep * b + x;
        V newB = (decay * b - newA * coef) - feed * o;
        limitState(newB);
        V y = x + fromB * b;
        y = y + fromA * a;
        y = y + fromO * o;
        if constexpr (mode == BandMode::flat)
        {
            // A flat band whose states are exactly zero is left out.
            const auto skip = a == 0.0f && b == 0.0f;
            s.a = skip ? a : newA;
            s.b = skip ? b : newB;
            x = skip ? x : y;
            return;
        }
        s.a = newA;
        s.b = newB;
        x = y;
    }
};

// Channels c to c + lanes of V over n samples, their states held in registers from the
// first sample to the last.
template <typename V, BandMode mode1, BandMode mode2>
[[gnu::always_inline]] inline void runLanes(EqualiserState& e, float (*rows)[kEqChannels], int n, int c)
{
    // Four times a gain is exact, so low * 4 * gain is low * (4 * gain) bit for bit.
    const V bassCoef = V{} + e.laneBassCoef[0], bassGain = V{} + 4.0f * e.laneBassGain[0];
    const V shelfCoef = V{} + e.laneShelfCoef[0], shelfGain = V{} + 4.0f * e.laneShelfGain[0];
    const BandLanes<V> band1(e.laneBand1), band2(e.laneBand2);
    V low, in, out;
    BandState<V> s1, s2;
    load(low, e.eqBassState + c);
    load(s1.a, e.eqBand1A + c);
    load(s1.b, e.eqBand1B + c);
    load(s2.a, e.eqBand2A + c);
    load(s2.b, e.eqBand2B + c);
    load(in, e.eqShelfIn + c);
    load(out, e.eqShelfOut + c);
    for (int i = 0; i < n; ++i)
    {
        V x;
        load(x, rows[i] + c);
        low = low + (x - low) * bassCoef;
        x = x + low * bassGain;
        band1.template run<mode1>(s1, x);
        band2.template run<mode2>(s2, x);
        out = (out * shelfCoef + x) - in;
        in = x;
        store(rows[i] + c, V(x + out * shelfGain));
    }
    store(e.eqBassState + c, low);
    store(e.eqBand1A + c, s1.a);
    store(e.eqBand1B + c, s1.b);
    store(e.eqBand2A + c, s2.a);
    store(e.eqBand2B + c, s2.b);
    store(e.eqShelfIn + c, in);
    store(e.eqShelfOut + c, out);
}

BandMode modeOf(uint8_t flat, const float* a, const float* b, int lanes)
{
    if (!flat)
        return BandMode::live;
    for (int l = 0; l < lanes; ++l)
        if (a[l] != 0.0f || b[l] != 0.0f)
            return BandMode::flat;
    return BandMode::idle;
}

// The channels of one register, each band in the way its flatness and states allow.
template <typename V>
[[gnu::always_inline]] inline void runGroup(EqualiserState& e, float (*rows)[kEqChannels], int n, int c)
{
    constexpr int lanes = int(sizeof(V) / sizeof(float));
    const BandMode m1 = modeOf(e.eqBand1Flat, e.eqBand1A + c, e.eqBand1B + c, lanes);
    const BandMode m2 = modeOf(e.eqBand2Flat, e.eqBand2A + c, e.eqBand2B + c, lanes);
    using M = BandMode;
    switch (3 * int(m1) + int(m2))
    {
        case 0: runLanes<V, M::live, M::live>(e, rows, n, c); break;
        case 1: runLanes<V, M::live, M::flat>(e, rows, n, c); break;
        case 2: runLanes<V, M::live, M::idle>(e, rows, n, c); break;
        case 3: runLanes<V, M::flat, M::live>(e, rows, n, c); break;
        case 4: runLanes<V, M::flat, M::flat>(e, rows, n, c); break;
        case 5: runLanes<V, M::flat, M::idle>(e, rows, n, c); break;
        case 6: runLanes<V, M::idle, M::live>(e, rows, n, c); break;
        case 7: runLanes<V, M::idle, M::flat>(e, rows, n, c); break;
        default: runLanes<V, M::idle, M::idle>(e, rows, n, c); break;
    }
}

using Four = float __attribute__((vector_size(16)));

void runRows(EqualiserState& e, float (*rows)[kEqChannels], int n)
{
    for (int c = 0; c < kEqChannels; c += 4)
        runGroup<Four>(e, rows, n, c);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZM14_EQ_AVX2 1
using Eight = float __attribute__((vector_size(32)));

// Channels 0-7 in one register, 8-11 in another.
__attribute__((target("avx2"))) void runRowsAvx2(EqualiserState& e, float (*rows)[kEqChannels], int n)
{
    runGroup<Eight>(e, rows, n, 0);
    runGroup<Four>(e, rows, n, 8);
}
#endif
} // namespace

void EqualiserState::processRows(float (*rows)[kEqChannels], int n)
{
#ifdef ZM14_EQ_AVX2
    if (simdLevel() == SimdLevel::avx2)
    {
        runRowsAvx2(*this, rows, n);
        return;
    }
#endif
    runRows(*this, rows, n);
}
