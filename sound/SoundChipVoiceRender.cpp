#include "SoundChip.h"
#include "SimdLevel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The helpers of the wider vectors are always inlined into the AVX2 functions, so no
// such vector crosses a call of the baseline ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float oneStep = 1.0f / 126.0f;
constexpr float cutoffScale = 11936.6201171875f;

// The filter coefficient for a cutoff control m (0-1), as the chip defines it.
float exactFilterCoefficient(float m, float fs)
{
    const float fc = std::asin(m / 2.0f) * cutoffScale;
    const float f = 2.0f * std::sin(pi * std::min(0.45f * fs, fc) / fs);
    return std::min(f, 0.99f);
}

// 2^(k / 4096) for k = 0..4095.
constexpr int exp2Steps = 4096;
struct Exp2Table
{
    double value[exp2Steps];
    Exp2Table()
    {
        for (int k = 0; k < exp2Steps; ++k)
            value[k] = std::exp2(static_cast<double>(k) / exp2Steps);
    }
};

const Exp2Table exp2Table;

// 2^x to within 1e-13: x is rounded to a multiple of 1/4096 by the float adder (no
// conversions), the table gives that power and a short series the small rest.
[[gnu::always_inline]] inline double fastExp2(double x)
{
    if (!(x > -1000.0 && x < 1000.0))
        return std::exp2(x);
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    const double y = x * exp2Steps + shifter;
    const double rounded = (y - shifter) * (1.0 / exp2Steps);
    const double r = x - rounded; // |r| <= 1 / 8192
    const int64_t steps =
        static_cast<int64_t>(std::bit_cast<uint64_t>(y) & ((uint64_t{ 1 } << 52) - 1)) - (int64_t{ 1 } << 51);
    const int64_t n = steps >> 12;
    const auto k = static_cast<size_t>(steps & (exp2Steps - 1));
    // ln(2) and ln(2)^2 / 2; the first term left out is below 1e-13 of the result.
    constexpr double c1 = 0.69314718055994530942, c2 = 0.24022650695910071233;
    const double series = 1.0 + r * (c1 + r * c2);
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52);
    return exp2Table.value[k] * scale * series;
}

// 2^(p / 12) for each pitch offset p, 1 where p is 0, L at a time with the same
// operations as fastExp2, as far as every lane of a group lies in its range; returns
// the offsets done.
template <int L>
struct PitchVectors;

template <>
struct PitchVectors<2>
{
    using Doubles = double __attribute__((vector_size(16)));
    using Words = uint64_t __attribute__((vector_size(16)));
    using Steps = int64_t __attribute__((vector_size(16)));
};

template <>
struct PitchVectors<4>
{
    using Doubles = double __attribute__((vector_size(32)));
    using Words = uint64_t __attribute__((vector_size(32)));
    using Steps = int64_t __attribute__((vector_size(32)));
};

template <int L>
[[gnu::always_inline]] inline int pitchFactorLanes(const double* p, double* factor, int n)
{
    using Doubles = typename PitchVectors<L>::Doubles;
    using Words = typename PitchVectors<L>::Words;
    using Steps = typename PitchVectors<L>::Steps;
    constexpr double shifter = 6755399441055744.0;
    constexpr double c1 = 0.69314718055994530942, c2 = 0.24022650695910071233;
    int i = 0;
    for (; i + L <= n; i += L)
    {
        Doubles offsets;
        std::memcpy(&offsets, p + i, sizeof offsets);
        const Doubles x = offsets * (1.0 / 12.0);
        // All lanes' range checks at once: one test where several would branch.
        const Steps inRange = (x > -1000.0) & (x < 1000.0);
        int64_t all = inRange[0];
        for (int l = 1; l < L; ++l)
            all &= inRange[l];
        if (!all)
            break;
        const Doubles y = x * static_cast<double>(exp2Steps) + shifter;
        const Doubles r = x - (y - shifter) * (1.0 / exp2Steps);
        const Steps steps = std::bit_cast<Steps>(std::bit_cast<Words>(y) & ((uint64_t{ 1 } << 52) - 1)) -
            (int64_t{ 1 } << 51);
        const Steps whole = steps >> 12;
        const Steps k = steps & (exp2Steps - 1);
        const Doubles series = 1.0 + r * (c1 + r * c2);
        const Doubles scale = std::bit_cast<Doubles>(std::bit_cast<Words>(whole + 1023) << 52);
        Doubles table;
        for (int l = 0; l < L; ++l)
            table[l] = exp2Table.value[k[l]];
        const Doubles power = table * scale * series;
        const Doubles result = offsets == 0.0 ? Doubles{} + 1.0 : power; // 1 where p is 0, lane by lane
        std::memcpy(factor + i, &result, sizeof result);
    }
    return i;
}

__attribute__((target("avx2"))) int pitchFactorLanesAvx2(const double* p, double* factor, int n)
{
    return pitchFactorLanes<4>(p, factor, n);
}

// 2^(p / 12) for each pitch offset p, 1 where p is 0.
void pitchFactors(const double* p, double* factor, int n)
{
    // A voice whose pitch does not move through the block needs a single power.
    if (n > 0 && std::all_of(p + 1, p + n, [p](double x) { return x == p[0]; }))
    {
        std::fill_n(factor, n, p[0] == 0.0 ? 1.0 : fastExp2(p[0] * (1.0 / 12.0)));
        return;
    }
    int i = simdLevel() == SimdLevel::avx2 ? pitchFactorLanesAvx2(p, factor, n)
                                           : pitchFactorLanes<2>(p, factor, n);
    for (; i < n; ++i)
        factor[i] = p[i] == 0.0 ? 1.0 : fastExp2(p[i] * (1.0 / 12.0));
}

// p[0..n) := value, two or four at a time.
inline void fillBlock(double* p, int n, double value)
{
    using Pair = double __attribute__((vector_size(16)));
    const Pair v = Pair{} + value;
    int i = 0;
    for (; i + 2 <= n; i += 2)
        std::memcpy(p + i, &v, sizeof v);
    if (i < n)
        p[i] = value;
}

inline void fillBlock(float* p, int n, float value)
{
    const SoundChip::Floats v = SoundChip::Floats{} + value;
    int i = 0;
    for (; i + 4 <= n; i += 4)
        std::memcpy(p + i, &v, sizeof v);
    for (; i < n; ++i)
        p[i] = value;
}

inline float clampState(float v, float limit)
{
    return std::clamp(v, -limit, limit);
}

// The raw sample of a noise voice; mode 2 feeds the filter's previous states back.
inline float noiseSample(SoundChip::Voice& v)
{
    uint32_t n;
    if (v.mode == 2)
    {
        const float fed = (v.filterState[2] + v.filterState[0] + v.filterState[3] * v.damping) * 134217728.0f;
        n = static_cast<uint32_t>(static_cast<int32_t>(std::lround(fed))) + 2u * v.generatorState;
    }
    else
        n = 3u * v.generatorState + v.generatorStep;
    v.generatorState = n & 0xFFFFFFFu;
    const int32_t s = static_cast<int32_t>(v.generatorState << 4) >> 4;
    return static_cast<float>(s) / 134217728.0f;
}

} // namespace

void SoundChip::refreshRateConstants()
{
    const auto fs = static_cast<float>(sampleRate);
    for (int i = 0; i <= cutoffTableSize; ++i)
        cutoffTable[i].value = exactFilterCoefficient(static_cast<float>(i) / cutoffTableSize, fs);
    for (int i = 0; i <= cutoffTableSize; ++i)
    {
        const int below = std::max(i - 1, 0);
        const int above = std::min(i + 1, cutoffTableSize);
        cutoffTable[i].slope =
            (cutoffTable[above].value - cutoffTable[below].value) / static_cast<float>(above - below);
    }
    fallPullPerSample = (1.5 / 32256.0) / tickSamples();
    constantsRate = sampleRate;
}

void SoundChip::stepEnvelope(Voice& v, int j)
{
    if (constantsRate != sampleRate)
        refreshRateConstants();
    advanceEnvelope(v, j);
}

// The per-sample step of envelope j. The rare transitions leave through out-of-line calls.
[[gnu::always_inline]] inline void SoundChip::advanceEnvelope(Voice& v, int j)
{
    Envelope& e = v.envelope[j];
    if (e.sustaining || e.finished)
        return;
    e.elapsed += 1.0f;

    if (e.pendingStage >= 0)
    {
        advancePendingStage(v, j);
        return;
    }

    if (e.tickWait)
    {
        e.tickCounter -= 1.0f;
        if (e.tickCounter > 0.0f)
            return;
        e.tickWait = 0;
        if (e.snapAtTick)
            e.level = e.target;
        stageDone(v, j);
        return;
    }

    if (e.target > e.level)
    {
        e.level += e.rate;
        const double perTick =
            e.rate * static_cast<double>(0.0099f) * static_cast<double>(static_cast<float>(sampleRate));
        if (perTick > static_cast<double>(oneStep))
        {
            if (e.level >= e.target)
            {
                e.level = e.target;
                e.tickWait = 1;
                e.snapAtTick = 0;
                e.tickCounter = countdown(Envelope(e));
            }
        }
        else if (e.target - e.level <= static_cast<double>(oneStep))
        {
            e.level = e.target;
            stageDone(v, j);
        }
        return;
    }

    e.level += (e.target - e.level) * e.fallCoefficient - fallPullPerSample;
    const double close =
        e.target > 0.0 ? static_cast<double>(256.0f / 32256.0f) : static_cast<double>(32.0f / 32256.0f);
    if (e.level - e.target <= close)
    {
        e.tickWait = 1;
        e.snapAtTick = 1;
        e.tickCounter = countdown(Envelope(e));
    }
}

// A legato takeover: rise to the old voice's level, wait for the tick, enter its stage.
void SoundChip::advancePendingStage(Voice& v, int j)
{
    Envelope& e = v.envelope[j];
    if (e.target > e.level)
    {
        e.level += e.rate;
        if (e.target > e.level)
            return;
        e.level = e.target;
        e.tickCounter = countdown(e);
    }
    e.tickCounter -= 1.0f;
    if (e.tickCounter > 0.0f)
        return;
    const int b = e.pendingStage;
    e.pendingStage = -1;
    enterStage(v, j, b);
}

void SoundChip::stageDone(Voice& v, int j)
{
    Envelope& e = v.envelope[j];
    const int type = v.zone->stages[j][e.stage].type;
    if (type == 0)
        enterStage(v, j, e.stage + 1);
    else if (type == 2)
    {
        if (v.releasing)
            enterStage(v, j, e.stage + 1);
        else
            e.sustaining = 1;
    }
    else
        e.finished = 1;
}

// From a table of the exact curve, which is smooth over 0..1: the nearest entry and its
// slope. The float adder rounds to the entry, so no conversion is needed.
inline float SoundChip::filterCoefficient(float m) const
{
    constexpr float shifter = 8388608.0f; // 2^23
    const float y = m * cutoffTableSize + shifter;
    const float f = m * cutoffTableSize - (y - shifter);
    const CutoffEntry& e =
        cutoffTable[std::min<uint32_t>(std::bit_cast<uint32_t>(y) & 0x7FFFFF, cutoffTableSize)];
    return e.value + e.slope * f;
}

// filterCoefficient of four cutoff controls.
inline SoundChip::Floats SoundChip::filterCoefficients(Floats m) const
{
    constexpr float shifter = 8388608.0f; // 2^23
    const Floats y = m * static_cast<float>(cutoffTableSize) + shifter;
    const Floats f = m * static_cast<float>(cutoffTableSize) - (y - shifter);
    Floats value, slope;
    for (int l = 0; l < 4; ++l)
    {
        const CutoffEntry& e =
            cutoffTable[std::min<uint32_t>(std::bit_cast<uint32_t>(y[l]) & 0x7FFFFF, cutoffTableSize)];
        value[l] = e.value;
        slope[l] = e.slope;
    }
    return value + slope * f;
}

// A voice's sample playback in locals: where it reads, its playback point and loop, and
// the pitch factor of the last offset; taken from the voice and stored back.
struct SoundChip::Playback
{
    const int16_t* data;
    int64_t base;
    uint64_t length;
    double position;
    double stepBase;
    double loopStart, zoneEnd, loopLength;
    bool alternating, wraps;
    uint8_t backwards;
    double lastOffset, lastFactor;

    Playback(const Voice& v, double pitchOffset, double pitchFactor)
        : data(v.sampleData), base(static_cast<int64_t>(v.sampleBase)), length(v.sampleLength),
          position(v.position), stepBase(v.zonePitch * v.increment), loopStart(v.loopStart),
          zoneEnd(v.zoneEnd),
          loopLength(v.looping && v.loopStart < v.zoneEnd ? static_cast<double>(v.zoneEnd - v.loopStart)
                                                          : 0.0),
          alternating(v.alternating), wraps(v.looping && v.loopStart < v.zoneEnd), backwards(v.backwards),
          lastOffset(pitchOffset), lastFactor(pitchFactor)
    {
    }

    void store(Voice& v, double& pitchOffset, double& pitchFactor) const
    {
        v.position = position;
        v.backwards = backwards;
        pitchOffset = lastOffset;
        pitchFactor = lastFactor;
    }

    // The interpolated sample at the playback point; false when the read would leave
    // the memory that holds the sample.
    [[gnu::always_inline]] inline bool read(float& x) const
    {
        const auto whole = static_cast<int64_t>(position);
        const int64_t i = whole - base;
        if (i < 0 || static_cast<uint64_t>(i + 1) >= length)
            return false;
        const auto f = static_cast<float>(position - static_cast<double>(whole));
        x = (static_cast<float>(data[i]) * (1.0f - f) + static_cast<float>(data[i + 1]) * f) / 32768.0f;
        return true;
    }

    // 2^(p / 12), computed again only when the offset has changed.
    [[gnu::always_inline]] inline double pitchFactor(double p)
    {
        if (p == 0.0)
            return 1.0;
        if (p != lastOffset)
        {
            lastOffset = p;
            lastFactor = fastExp2(p * (1.0 / 12.0));
        }
        return lastFactor;
    }

    // Moves the playback point at the pitch offset p; false when a one-shot sample has
    // passed its end.
    [[gnu::always_inline]] inline bool advance(double p) { return advanceBy(pitchFactor(p)); }

    // The same with the pitch factor given.
    [[gnu::always_inline]] inline bool advanceBy(double factor)
    {
        const double step = stepBase * factor;
        if (alternating)
        {
            if (backwards)
            {
                position -= step;
                if (loopStart >= position)
                {
                    backwards = 0;
                    position = std::min(2.0 * loopStart - position, zoneEnd);
                }
            }
            else
            {
                position += step;
                if (position >= zoneEnd)
                {
                    backwards = 1;
                    position = std::max(2.0 * zoneEnd - position, loopStart);
                }
            }
            return true;
        }
        position += step;
        if (position >= zoneEnd)
        {
            if (!wraps)
                return false;
            position -= loopLength;
        }
        return true;
    }
};

namespace
{
// The channel's LFO depths as factors of t (the LFO moved to 0..1). The integer
// products are exact in single precision, so these give the same values as the
// expressions written out in full.
struct LfoDepths
{
    float level;
    float cutoff;

    explicit LfoDepths(const SoundChip::Channel& ch)
    {
        const float depth = static_cast<float>(ch.cc[26]);
        level = static_cast<float>(ch.cc[31]) * depth / 16384.0f;
        cutoff = -0.75f * static_cast<float>(ch.cc[30]) * depth / 16384.0f;
    }
};

// What the voice's pitch offset is made of besides the envelope level and the glide,
// read once from its zone and channel.
struct PitchInputs
{
    double envelopeDepth;
    int source;
    bool follows; // the zone's pitch is not fixed
    float lfoDepth, lfoScale;
    double bend;

    PitchInputs(const SoundChip::Voice& v, const SoundChip::Channel& ch)
        : envelopeDepth(v.zone->pitchEnvDepth), source(std::min(v.zone->pitchEnvSource, 2)),
          follows(!v.zone->fixedPitch), lfoDepth(ch.cc[29]), lfoScale(ch.cc[26]), bend(ch.pitchBend)
    {
    }

    // The pitch offset in semitones for this sample, with the level of the source
    // envelope and the voice's glide offset.
    [[gnu::always_inline]] inline double offset(double glide, double level, float lfoValue) const
    {
        double p = 0.0;
        if (envelopeDepth != 0.0)
            p = envelopeDepth * level * 0.984375;
        if (follows)
        {
            const float lfo = lfoDepth * lfoValue * lfoScale / 4096.0f;
            p += static_cast<double>(lfo) + glide + bend;
        }
        return p;
    }
};

// The cutoff control m (0-1) from the filter envelope and the LFO term.
inline float cutoffControl(const SoundChip::Voice& v, float base, float envelope1, float lfoTerm)
{
    const float m = (1.0f - (1.0f - envelope1) * v.filterEnvAmount) * std::max(0.0f, base + lfoTerm) *
        v.velocityCutoffFactor;
    return std::clamp(m, 0.0f, 1.0f);
}

inline float cutoffBase(const SoundChip::Voice& v)
{
    return (v.cutoffControl * 127.0f + 1.0f) / 128.0f;
}

// The voice's filter with its states in locals, loaded from and stored back to the voice.
struct VoiceFilter
{
    enum Output
    {
        lowPass,
        highPass,
        twoStage
    };

    float low, band, low2, band2;
    float q, limit, drive;
    Output output;

    explicit VoiceFilter(const SoundChip::Voice& v)
        : low(v.filterState[0]), band(v.filterState[1]), low2(v.filterState[2]), band2(v.filterState[3]),
          q(v.damping), limit(v.stateLimit), drive(v.filterDrive),
          output(v.mode == 0 || v.mode == 19        ? lowPass
                     : v.mode == 11 || v.mode == 18 ? highPass
                                                    : twoStage)
    {
    }

    void store(SoundChip::Voice& v) const
    {
        v.filterState[0] = low;
        v.filterState[1] = band;
        v.filterState[2] = low2;
        v.filterState[3] = band2;
    }

    // One sample; the second stage runs on the first stage's low-pass one sample behind.
    inline float run(float coefficient, float x)
    {
        const float u = x * drive;
        const float before = low;
        low = clampState(before + coefficient * band, limit);
        const float high = u - low - q * band;
        band = clampState(band + coefficient * high, limit);
        if (output == lowPass)
            return low;
        if (output == highPass)
            return high;
        const float high2 = before - low2 - q * band2;
        band2 = clampState(band2 + coefficient * high2, limit);
        low2 = clampState(low2 + coefficient * band2, limit);
        return low2;
    }
};
} // namespace

// Envelopes, fade and glide of one sample; false when the voice has ended without output.
[[gnu::always_inline]] inline bool SoundChip::startVoiceSample(Voice& v)
{
    advanceEnvelope(v, 0);
    advanceEnvelope(v, 1);
    advanceEnvelope(v, 2);

    if (v.fading)
    {
        v.fadeLevel -= v.fadeStep;
        if (v.fadeLevel <= 0.0f)
        {
            v.active = 0;
            return false;
        }
    }
    if (v.envelope[0].finished)
    {
        v.active = 0;
        return false;
    }
    v.amplitude = static_cast<float>(v.envelope[0].level) * v.fadeLevel;

    if (v.glideOffset > 0.0)
        v.glideOffset = std::max(v.glideOffset - v.glideRate, 0.0);
    else if (v.glideOffset < 0.0)
        v.glideOffset = std::min(v.glideOffset + v.glideRate, 0.0);
    return true;
}

// The raw sample x of the voice's source, moving its playback point by the pitch offset p.
[[gnu::always_inline]] inline SoundChip::SourceResult SoundChip::sourceSample(Voice& v, Playback& play,
                                                                              double p, float& x)
{
    if (v.generated)
    {
        x = noiseSample(v);
        return SourceResult::goesOn;
    }
    if (!play.read(x))
    {
        v.active = 0;
        return SourceResult::endedBefore;
    }
    return play.advance(p) ? SourceResult::goesOn : SourceResult::endsAfter;
}

// The send gains for the channel's current send controllers, looked up again only when
// a controller has changed.
inline void SoundChip::refreshSendGains(const Voice& v, int index, const Channel& ch)
{
    VoiceCache& cache = voiceCache[index];
    const int sends[2] = { ch.cc[91], ch.cc[93] };
    for (int k = 0; k < 2; ++k)
        if (sends[k] != cache.sendValue[k])
        {
            cache.sendValue[k] = sends[k];
            cache.sendGain[k] = sendGain(v, k, sends[k]);
        }
}

// One sample of one voice, the channel's values given: its output s, or false when the
// voice gave none. A voice that ends after this sample is already marked so.
inline bool SoundChip::voiceSample(Voice& v, float lfoValue, float smoothedGain, float& s)
{
    if (!startVoiceSample(v))
        return false;

    const Channel& ch = channel[v.channel];
    VoiceCache& cache = voiceCache[&v - voice];
    Playback play(v, cache.pitchOffset, cache.pitchFactor);
    float x;
    const PitchInputs pitch(v, ch);
    const SourceResult source =
        sourceSample(v, play, pitch.offset(v.glideOffset, v.envelope[pitch.source].level, lfoValue), x);
    play.store(v, cache.pitchOffset, cache.pitchFactor);
    if (source == SourceResult::endedBefore)
        return false;

    const LfoDepths depths(ch);
    const float t = lfoValue * 0.5f + 0.5f;
    const float a = std::max(0.0f, 1.0f - depths.level * t);
    const float m =
        cutoffControl(v, cutoffBase(v), static_cast<float>(v.envelope[1].level), depths.cutoff * t);
    VoiceFilter filter(v);
    const float y = filter.run(filterCoefficient(m), x);
    filter.store(v);

    s = v.amplitude * v.velocityGain * std::max(smoothedGain, 0.0f) * a * y;
    if (source == SourceResult::endsAfter)
        v.active = 0;
    return true;
}

void SoundChip::renderVoice(Voice& v, float& left, float& right)
{
    if (constantsRate != sampleRate)
        refreshRateConstants();
    const Channel& ch = channel[v.channel];
    float s;
    if (!voiceSample(v, ch.lfoValue, ch.smoothedGain, s))
        return;
    const int index = static_cast<int>(&v - voice);
    refreshSendGains(v, index, ch);
    reverbSend += voiceCache[index].sendGain[0] * s;
    chorusSend += voiceCache[index].sendGain[1] * s;
    left += s * v.gainLeft;
    right += s * v.gainRight;
}

namespace
{
// Four voices' filters side by side, one voice in each lane: the same operations as
// VoiceFilter::run, lane by lane. A lane moves on only while the sample index is below
// its count, and its second stage only when the voice uses it.
using Floats = SoundChip::Floats;
using Ints = int32_t __attribute__((vector_size(16)));
constexpr int lanesPerGroup = 4;

inline Floats loadLanes(const float* p)
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(float* p, Floats v)
{
    std::memcpy(p, &v, sizeof v);
}

// std::clamp(v, low, high) and std::max(0.0f, v), lane by lane.
template <typename F>
[[gnu::always_inline]] inline F clampLanes(F v, F low, F high)
{
    const F above = v < low ? low : v;
    return high < above ? high : above;
}

template <typename F>
[[gnu::always_inline]] inline F clampLanes(F v, F limit)
{
    return clampLanes(v, -limit, limit);
}

inline Floats atLeastZero(Floats v)
{
    const Floats zero{};
    return zero < v ? v : zero;
}

// The eight-lane vectors of the AVX2 form.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));

template <typename F, typename I>
struct FilterLanes
{
    int first;
    F low, band, low2, band2, q, limit, drive;
    I count, lowPass, highPass, twoStage;

    template <typename V>
    [[gnu::always_inline]] static V load(const void* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    [[gnu::always_inline]] FilterLanes(const SoundChip::VoiceLanes& lanes, int firstLane) : first(firstLane)
    {
        low = load<F>(lanes.state[0] + first);
        band = load<F>(lanes.state[1] + first);
        low2 = load<F>(lanes.state[2] + first);
        band2 = load<F>(lanes.state[3] + first);
        q = load<F>(lanes.q + first);
        limit = load<F>(lanes.limit + first);
        drive = load<F>(lanes.drive + first);
        count = load<I>(lanes.count + first);
        const I output = load<I>(lanes.output + first);
        lowPass = output == int32_t{ VoiceFilter::lowPass };
        highPass = output == int32_t{ VoiceFilter::highPass };
        twoStage = output == int32_t{ VoiceFilter::twoStage };
    }

    [[gnu::always_inline]] void store(SoundChip::VoiceLanes& lanes) const
    {
        std::memcpy(lanes.state[0] + first, &low, sizeof low);
        std::memcpy(lanes.state[1] + first, &band, sizeof band);
        std::memcpy(lanes.state[2] + first, &low2, sizeof low2);
        std::memcpy(lanes.state[3] + first, &band2, sizeof band2);
    }

    // Sample i: the source samples in x are replaced by the filter outputs.
    [[gnu::always_inline]] void run(SoundChip::VoiceLanes& lanes, int i)
    {
        const F coefficient = load<F>(lanes.coefficient[i] + first);
        const F u = load<F>(lanes.x[i] + first) * drive;
        const I live = I{} + i < count;
        const F newLow = clampLanes(low + coefficient * band, limit);
        const F high = u - newLow - q * band;
        const F newBand = clampLanes(band + coefficient * high, limit);
        const F high2 = low - low2 - q * band2;
        const F newBand2 = clampLanes(band2 + coefficient * high2, limit);
        const F newLow2 = clampLanes(low2 + coefficient * newBand2, limit);
        const I second = live & twoStage;
        low = live ? newLow : low;
        band = live ? newBand : band;
        band2 = second ? newBand2 : band2;
        low2 = second ? newLow2 : low2;
        const F out = lowPass ? newLow : highPass ? high : newLow2;
        std::memcpy(lanes.x[i] + first, &out, sizeof out);
    }
};

// The filters of eight lanes over count samples: two groups of four, or with AVX2 one
// group of eight; the same operations on every lane.
void runFilterLanes(SoundChip::VoiceLanes& lanes, int first, int count)
{
    FilterLanes<Floats, Ints> a(lanes, first);
    FilterLanes<Floats, Ints> b(lanes, first + lanesPerGroup);
    for (int i = 0; i < count; ++i)
    {
        a.run(lanes, i);
        b.run(lanes, i);
    }
    a.store(lanes);
    b.store(lanes);
}

__attribute__((target("avx2"))) void runFilterLanesAvx2(SoundChip::VoiceLanes& lanes, int first, int count)
{
    FilterLanes<Floats8, Ints8> a(lanes, first);
    for (int i = 0; i < count; ++i)
        a.run(lanes, i);
    a.store(lanes);
}

int largestCount(const SoundChip::VoiceLanes& lanes, int first, int lanesCount)
{
    return *std::max_element(lanes.count + first, lanes.count + first + lanesCount);
}

// The three envelopes of four voices side by side: envelope j of voice first + l in lane
// l of vector j. Between the rare samples where an envelope changes its stage, waits out
// its tick or meets something unusual, every lane rises or falls with the operations of
// advanceEnvelope; those rare samples take the voices' records and advanceEnvelope itself.
using Doubles4 = double __attribute__((vector_size(32)));
using Masks4 = int64_t __attribute__((vector_size(32)));
constexpr int envelopeGroup = 4;
constexpr float elapsedCeiling = 16777216.0f; // 2^24: adding 1 no longer changes it

[[gnu::always_inline]] inline bool anyLane(Masks4 m)
{
    return ((m[0] | m[1]) | (m[2] | m[3])) != 0;
}

struct EnvelopeLanes
{
    Doubles4 level[3], target[3], rate[3], fall[3], close[3];
    Masks4 rising[3], coarse[3], falling[3];
    float elapsed[3][envelopeGroup];
    float counter[3][envelopeGroup];
    bool moving[3][envelopeGroup]; // neither sustaining nor finished: steps every sample
    bool waiting[3][envelopeGroup];

    // The lanes' state at sample i; returns the sample up to which no lane needs its
    // record (i itself when one does at once).
    [[gnu::always_inline]] int load(SoundChip& chip, const SoundChip::VoiceLanes& lanes, int first, int i,
                                    int n)
    {
        const auto fs = static_cast<double>(static_cast<float>(chip.sampleRate));
        int stop = n;
        for (int l = 0; l < envelopeGroup; ++l)
        {
            const int k = first + l;
            const bool runs = k < SoundChip::numVoices && i < lanes.steps[k];
            if (runs)
                stop = std::min(stop, static_cast<int>(lanes.steps[k]));
            for (int j = 0; j < 3; ++j)
            {
                const SoundChip::Envelope* e = runs ? &chip.voice[k].envelope[j] : nullptr;
                const bool moves = e != nullptr && !e->sustaining && !e->finished;
                moving[j][l] = moves;
                waiting[j][l] = moves && e->tickWait;
                level[j][l] = e != nullptr ? e->level : 0.0;
                target[j][l] = e != nullptr ? e->target : 0.0;
                rate[j][l] = e != nullptr ? e->rate : 0.0;
                fall[j][l] = e != nullptr ? e->fallCoefficient : 0.0;
                close[j][l] = 0.0;
                rising[j][l] = coarse[j][l] = falling[j][l] = 0;
                if (!moves)
                    continue;
                elapsed[j][l] = e->elapsed;
                counter[j][l] = e->tickCounter;
                // Counts of whole samples are exact in floats up to 2^24.
                const bool regular = e->pendingStage < 0 && e->elapsed >= 0.0f &&
                    e->elapsed <= elapsedCeiling && e->elapsed == std::floor(e->elapsed) &&
                    !(e->tickWait && e->tickCounter > elapsedCeiling);
                if (!regular)
                {
                    stop = i;
                    continue;
                }
                if (e->tickWait)
                {
                    // Taking 1 from a count of at least 1 is exact: the wait ends at the
                    // step that takes the count to 0 or below.
                    const int waits = e->tickCounter > 0.0f ? static_cast<int>(std::ceil(e->tickCounter)) : 1;
                    stop = std::min(stop, i + waits - 1);
                    continue;
                }
                if (e->target > e->level)
                {
                    rising[j][l] = -1;
                    coarse[j][l] =
                        e->rate * static_cast<double>(0.0099f) * fs > static_cast<double>(oneStep) ? -1 : 0;
                }
                else
                {
                    falling[j][l] = -1;
                    close[j][l] = e->target > 0.0 ? static_cast<double>(256.0f / 32256.0f)
                                                  : static_cast<double>(32.0f / 32256.0f);
                }
            }
        }
        return std::max(stop, i);
    }

    // The state after `steps` samples from the load, back into the records.
    [[gnu::always_inline]] void store(SoundChip& chip, int first, int steps) const
    {
        if (steps == 0)
            return; // nothing has moved (and an unusual count stays as it is)
        for (int l = 0; l < envelopeGroup; ++l)
            for (int j = 0; j < 3; ++j)
                if (moving[j][l])
                {
                    SoundChip::Envelope& e = chip.voice[first + l].envelope[j];
                    e.level = level[j][l];
                    e.elapsed = static_cast<float>(std::min(static_cast<double>(elapsed[j][l]) + steps,
                                                            static_cast<double>(elapsedCeiling)));
                    if (waiting[j][l])
                        e.tickCounter = counter[j][l] - static_cast<float>(steps);
                }
    }
};

// The envelopes of the voices in lanes first .. first + 3 over their steps of the block.
[[gnu::always_inline]] inline void runEnvelopeLanes(SoundChip& chip, SoundChip::VoiceLanes& lanes, int first,
                                                    int n, double pull)
{
    EnvelopeLanes g;
    const Doubles4 pullLanes = Doubles4{} + pull;
    const Doubles4 near = Doubles4{} + static_cast<double>(oneStep);
    int i = 0;
    while (i < n)
    {
        const int stop = g.load(chip, lanes, first, i, n);
        int s = i;
        for (; s < stop; ++s)
        {
            Doubles4 next[3];
            Masks4 event{};
            for (int j = 0; j < 3; ++j)
            {
                const Doubles4 l = g.level[j];
                const Doubles4 rise = l + g.rate[j];
                const Doubles4 fall = l + ((g.target[j] - l) * g.fall[j] - pullLanes);
                event |= (g.coarse[j] & (rise >= g.target[j])) |
                    ((g.rising[j] & ~g.coarse[j]) & (g.target[j] - rise <= near)) |
                    (g.falling[j] & (fall - g.target[j] <= g.close[j]));
                next[j] = g.falling[j] ? fall : g.rising[j] ? rise : l;
            }
            if (anyLane(event))
                break;
            for (int j = 0; j < 3; ++j)
            {
                g.level[j] = next[j];
                std::memcpy(lanes.envelopeLevel[j][s] + first, &next[j], sizeof next[j]);
            }
        }
        g.store(chip, first, s - i);
        if (s == n)
            break;
        // Sample s on the records, for every voice whose envelopes still run.
        for (int l = 0; l < envelopeGroup; ++l)
        {
            const int k = first + l;
            if (k >= SoundChip::numVoices || s >= lanes.steps[k])
                continue;
            SoundChip::Voice& v = chip.voice[k];
            for (int j = 0; j < 3; ++j)
            {
                chip.stepEnvelope(v, j);
                lanes.envelopeLevel[j][s][k] = v.envelope[j].level;
            }
            // The amplitude envelope's end ends the voice: no output from this sample on.
            if (v.envelope[0].finished && lanes.ends[k] > s)
            {
                lanes.ends[k] = s;
                lanes.steps[k] = s + 1;
            }
        }
        i = s + 1;
    }
}

void envelopeLanesBase(SoundChip& chip, SoundChip::VoiceLanes& lanes, int first, int n, double pull)
{
    runEnvelopeLanes(chip, lanes, first, n, pull);
}

__attribute__((target("avx2"))) void envelopeLanesAvx2(SoundChip& chip, SoundChip::VoiceLanes& lanes,
                                                       int first, int n, double pull)
{
    runEnvelopeLanes(chip, lanes, first, n, pull);
}
} // namespace

// The voices run through the block in steps: each voice's fade; the envelopes of all
// voices side by side in lanes; each voice's source, cutoff and levels; the filters of
// all voices in lanes; then each voice's output added to its sums, in voice order, so
// that every sample's sums are those of renderVoice called voice by voice.
void SoundChip::renderVoiceBlock(VoiceBlock& block, int numSamples)
{
    if (constantsRate != sampleRate)
        refreshRateConstants();
    const int n = std::min(numSamples, voiceBlockSamples);
    if (n <= 0)
        return;
    VoiceLanes& lanes = voiceLanes;
    for (int k = 0; k < numVoices; ++k)
        beginVoiceSpan(voice[k], block, n, k);
    const bool avx2 = simdLevel() == SimdLevel::avx2;
    for (int first = 0; first < numVoices; first += envelopeGroup)
        if (avx2)
            envelopeLanesAvx2(*this, lanes, first, n, fallPullPerSample);
        else
            envelopeLanesBase(*this, lanes, first, n, fallPullPerSample);
    for (int k = 0; k < numVoices; ++k)
        if (lanes.steps[k] > 0)
            prepareVoiceSpan(voice[k], block, n, k);
    constexpr int pairWidth = 2 * lanesPerGroup;
    static_assert(voiceLaneCount % pairWidth == 0);
    for (int first = 0; first < voiceLaneCount; first += pairWidth)
    {
        const int count = std::min(largestCount(lanes, first, pairWidth), n);
        if (count == 0)
            continue;
        if (avx2)
            runFilterLanesAvx2(lanes, first, count);
        else
            runFilterLanes(lanes, first, count);
    }
    for (int k = 0; k < numVoices; ++k)
        if (lanes.outputs[k] > 0)
            addVoiceSpan(voice[k], block, k);
}

// A voice's lanes before the envelopes run: its fade over the block and where the fade
// ends it. A mode-2 noise voice feeds its filter back into its source, so it is
// rendered whole here, sample by sample, and takes no part in the lanes.
void SoundChip::beginVoiceSpan(Voice& v, const VoiceBlock& block, int n, int k)
{
    VoiceLanes& lanes = voiceLanes;
    lanes.count[k] = 0;
    lanes.outputs[k] = 0;
    lanes.sampleBySample[k] = 0;
    lanes.steps[k] = 0;
    lanes.ends[k] = 0;
    if (!v.active)
        return;
    if (v.generated && v.mode == 2)
    {
        const float* lfo = block.lfoValue[v.channel];
        const float* gain = block.smoothedGain[v.channel];
        lanes.sampleBySample[k] = 1;
        int count = 0;
        while (count < n && v.active && voiceSample(v, lfo[count], gain[count], lanes.out[k][count]))
            ++count;
        lanes.outputs[k] = count;
        return;
    }
    for (int j = 0; j < 3; ++j)
        lanes.startEnvelope[k][j] = v.envelope[j];
    lanes.startFade[k] = v.fadeLevel;
    lanes.startGlide[k] = v.glideOffset;
    float* fade = lanes.fade[k];
    int end = n;
    if (v.fading)
    {
        float f = v.fadeLevel;
        for (int i = 0; i < n; ++i)
        {
            f -= v.fadeStep;
            fade[i] = f;
            if (f <= 0.0f)
            {
                end = i;
                break;
            }
        }
    }
    else
        fillBlock(fade, n, v.fadeLevel);
    // The envelopes step in the sample where the voice ends, too.
    if (v.envelope[0].finished)
        end = 0;
    lanes.ends[k] = end;
    lanes.steps[k] = std::min(n, end + 1);
}

// The glide, amplitudes and fade of the voice after its envelopes have run, as
// startVoiceSample leaves them sample by sample; returns the samples that have output.
int SoundChip::finishVoiceStarts(Voice& v, int n, int k, double* glide)
{
    VoiceLanes& lanes = voiceLanes;
    const int end = lanes.ends[k];
    const int advanced = lanes.steps[k];
    const float* fade = lanes.fade[k];
    float* amplitude = lanes.amplitude[k];
    double g = v.glideOffset;
    if (g > 0.0 || g < 0.0)
        for (int i = 0; i < end; ++i)
        {
            if (g > 0.0)
                g = std::max(g - v.glideRate, 0.0);
            else if (g < 0.0)
                g = std::min(g + v.glideRate, 0.0);
            glide[i] = g;
        }
    else
        fillBlock(glide, end, g);
    for (int i = 0; i < end; ++i)
        amplitude[i] = static_cast<float>(lanes.envelopeLevel[0][i][k]) * fade[i];
    v.glideOffset = g;
    v.fadeLevel = fade[advanced - 1];
    if (end > 0)
        v.amplitude = amplitude[end - 1];
    if (end < n)
        v.active = 0;
    return end;
}

// Everything of one voice's block after its envelopes and up to its filter: the
// filter's inputs go to the voice's lane.
void SoundChip::prepareVoiceSpan(Voice& v, const VoiceBlock& block, int n, int k)
{
    VoiceLanes& lanes = voiceLanes;
    const int c = v.channel;
    const Channel& ch = channel[c];
    const float* lfo = block.lfoValue[c];

    // The pitch factors of the block, then the playback. When the playback ends the
    // voice early (a one-shot sample's end, a read outside its memory), the envelopes,
    // fade and glide run again from the block's start up to that sample.
    float envelope1[voiceBlockSamples];
    double offset[voiceBlockSamples];
    const PitchInputs pitch(v, ch);
    double glide[voiceBlockSamples];
    const int reached = finishVoiceStarts(v, n, k, glide);
    for (int i = 0; i < reached; ++i)
    {
        offset[i] = pitch.offset(glide[i], lanes.envelopeLevel[pitch.source][i][k], lfo[i]);
        envelope1[i] = static_cast<float>(lanes.envelopeLevel[1][i][k]);
    }

    int count = reached;
    if (v.generated)
        for (int i = 0; i < reached; ++i)
            lanes.x[i][k] = noiseSample(v);
    else
    {
        double factor[voiceBlockSamples];
        pitchFactors(offset, factor, reached);
        Playback play(v, voiceCache[k].pitchOffset, voiceCache[k].pitchFactor);
        int end = -1; // the sample at which the playback ends the voice
        for (int i = 0; i < reached; ++i)
        {
            float x;
            if (!play.read(x))
            {
                end = count = i;
                break;
            }
            lanes.x[i][k] = x;
            if (!play.advanceBy(factor[i]))
            {
                end = i;
                count = i + 1;
                break;
            }
        }
        play.store(v, voiceCache[k].pitchOffset, voiceCache[k].pitchFactor);
        if (end >= 0)
        {
            // The voice's envelopes, fade and glide again, sample by sample, up to the
            // sample where it ends; their levels and amplitudes are those it has.
            for (int j = 0; j < 3; ++j)
                v.envelope[j] = lanes.startEnvelope[k][j];
            v.fadeLevel = lanes.startFade[k];
            v.glideOffset = lanes.startGlide[k];
            for (int i = 0; i <= end; ++i)
                startVoiceSample(v);
            v.active = 0;
        }
    }

    const LfoDepths depths(ch);
    const float base = cutoffBase(v);
    float* levelFactor = lanes.levelFactor[k];
    int i = 0;
    for (; i + lanesPerGroup <= count; i += lanesPerGroup)
    {
        const Floats t = loadLanes(lfo + i) * 0.5f + 0.5f;
        storeLanes(levelFactor + i, atLeastZero(1.0f - depths.level * t));
        const Floats m = (1.0f - (1.0f - loadLanes(envelope1 + i)) * v.filterEnvAmount) *
            atLeastZero(base + depths.cutoff * t) * v.velocityCutoffFactor;
        const Floats coefficient = filterCoefficients(clampLanes(m, Floats{}, Floats{} + 1.0f));
        for (int l = 0; l < lanesPerGroup; ++l)
            lanes.coefficient[i + l][k] = coefficient[l];
    }
    for (; i < count; ++i)
    {
        const float t = lfo[i] * 0.5f + 0.5f;
        levelFactor[i] = std::max(0.0f, 1.0f - depths.level * t);
        lanes.coefficient[i][k] = filterCoefficient(cutoffControl(v, base, envelope1[i], depths.cutoff * t));
    }

    const VoiceFilter filter(v);
    lanes.state[0][k] = filter.low;
    lanes.state[1][k] = filter.band;
    lanes.state[2][k] = filter.low2;
    lanes.state[3][k] = filter.band2;
    lanes.q[k] = filter.q;
    lanes.limit[k] = filter.limit;
    lanes.drive[k] = filter.drive;
    lanes.output[k] = filter.output;
    lanes.count[k] = count;
    lanes.outputs[k] = count;
}

// One voice's outputs of the block added to the sums of its channel's slot and to the sends.
void SoundChip::addVoiceSpan(Voice& v, VoiceBlock& block, int k)
{
    VoiceLanes& lanes = voiceLanes;
    const int c = v.channel;
    const int count = lanes.outputs[k];
    float* out = lanes.out[k];
    if (!lanes.sampleBySample[k])
    {
        for (int j = 0; j < 4; ++j)
            v.filterState[j] = lanes.state[j][k];
        const float* gain = block.smoothedGain[c];
        const float* amplitude = lanes.amplitude[k];
        const float* levelFactor = lanes.levelFactor[k];
        const float velocityGain = v.velocityGain;
        int i = 0;
        for (; i + lanesPerGroup <= count; i += lanesPerGroup)
        {
            const Floats y{ lanes.x[i][k], lanes.x[i + 1][k], lanes.x[i + 2][k], lanes.x[i + 3][k] };
            const Floats g = loadLanes(gain + i);
            const Floats zero{};
            storeLanes(out + i,
                       loadLanes(amplitude + i) * velocityGain * (g < zero ? zero : g) *
                           loadLanes(levelFactor + i) * y);
        }
        for (; i < count; ++i)
            out[i] = amplitude[i] * velocityGain * std::max(gain[i], 0.0f) * levelFactor[i] * lanes.x[i][k];
    }

    refreshSendGains(v, k, channel[c]);
    const float reverbGain = voiceCache[k].sendGain[0];
    const float chorusGain = voiceCache[k].sendGain[1];
    const float gainLeft = v.gainLeft;
    const float gainRight = v.gainRight;
    float* left = block.left[block.slot[c]];
    float* right = block.right[block.slot[c]];
    int i = 0;
    for (; i + lanesPerGroup <= count; i += lanesPerGroup)
    {
        const Floats s = loadLanes(out + i);
        storeLanes(block.reverbSend + i, loadLanes(block.reverbSend + i) + reverbGain * s);
        storeLanes(block.chorusSend + i, loadLanes(block.chorusSend + i) + chorusGain * s);
        storeLanes(left + i, loadLanes(left + i) + s * gainLeft);
        storeLanes(right + i, loadLanes(right + i) + s * gainRight);
    }
    for (; i < count; ++i)
    {
        const float s = out[i];
        block.reverbSend[i] += reverbGain * s;
        block.chorusSend[i] += chorusGain * s;
        left[i] += s * gainLeft;
        right[i] += s * gainRight;
    }
}
