#include "SoundChip.h"
#include "EightByEight.h"
#include "SimdLevel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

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

using Doubles4 = double __attribute__((vector_size(32)));
using Masks4 = int64_t __attribute__((vector_size(32)));
using Words4 = uint64_t __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// A vector of one value per lane, built from scalars (not through memory, which
// would stall the vector's load).
template <typename V, typename Get, size_t... L>
[[gnu::always_inline]] inline V gatherLanes(Get&& get, std::index_sequence<L...>)
{
    return V{ get(static_cast<int>(L))... };
}

template <typename V, typename Get>
[[gnu::always_inline]] inline V gatherLanes(Get&& get)
{
    constexpr size_t lanes = sizeof(V) / sizeof(V{}[0]);
    return gatherLanes<V>(get, std::make_index_sequence<lanes>{});
}

[[gnu::always_inline]] inline bool anyLane(Masks4 m)
{
    using Masks2 = int64_t __attribute__((vector_size(16)));
    using Doubles2 = double __attribute__((vector_size(16)));
    const Masks2 either = __builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3);
    return __builtin_ia32_movmskpd(std::bit_cast<Doubles2>(either)) != 0;
}

// 2^(p / 12) for four pitch offsets p: the operations of fastExp2 lane by lane, for the
// lanes in its range (|p / 12| < 1000). An offset of 0 gives exactly 1 on the way (index
// 0, no shift, a series of 1).
[[gnu::always_inline]] inline Doubles4 pitchFactorLanes(Doubles4 offsets)
{
    constexpr double shifter = 6755399441055744.0;
    constexpr double c1 = 0.69314718055994530942, c2 = 0.24022650695910071233;
    const Doubles4 x = offsets * (1.0 / 12.0);
    const Doubles4 y = x * static_cast<double>(exp2Steps) + shifter;
    const Doubles4 r = x - (y - shifter) * (1.0 / exp2Steps);
    // The low 12 bits of y's mantissa are the table index and the next 12 the low bits of
    // the power of two, all that survives its shift into the exponent field. Adding it
    // there scales the product exactly, as the multiplication by the power does.
    const Words4 bits = std::bit_cast<Words4>(y);
    const Words4 k = bits & (exp2Steps - 1);
    const Words4 exponent = (bits >> 12) << 52;
    const Doubles4 series = 1.0 + r * (c1 + r * c2);
    const Doubles4 table = gatherLanes<Doubles4>([&](int l) { return exp2Table.value[k[l]]; });
    return std::bit_cast<Doubles4>(std::bit_cast<Words4>(table * series) + exponent);
}

// The factors of the lanes outside the range of pitchFactorLanes, from fastExp2 itself.
[[gnu::always_inline]] inline void widePitchFactors(Doubles4 offsets, Masks4 outside, Doubles4& factor)
{
    for (int l = 0; l < 4; ++l)
        if (outside[l])
            factor[l] = fastExp2(offsets[l] * (1.0 / 12.0));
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

namespace
{
// A voice's sample playback in locals: where it reads, its playback point and loop, and
// the pitch factor of the last offset; taken from the voice and stored back.
struct Playback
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

    Playback(const SoundChip::Voice& v, double pitchOffset, double pitchFactor)
        : data(v.sampleData), base(static_cast<int64_t>(v.sampleBase)), length(v.sampleLength),
          position(v.position), stepBase(v.zonePitch * v.increment), loopStart(v.loopStart),
          zoneEnd(v.zoneEnd),
          loopLength(v.looping && v.loopStart < v.zoneEnd ? static_cast<double>(v.zoneEnd - v.loopStart)
                                                          : 0.0),
          alternating(v.alternating), wraps(v.looping && v.loopStart < v.zoneEnd), backwards(v.backwards),
          lastOffset(pitchOffset), lastFactor(pitchFactor)
    {
    }

    void store(SoundChip::Voice& v, double& pitchOffset, double& pitchFactor) const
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
        // A position no int64 holds (an infinite pitch factor carries it there) is
        // outside every memory; the cast of such a value is undefined.
        if (!(position > -9.0e18 && position < 9.0e18))
            return false;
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

enum class SourceResult
{
    goesOn,
    endsAfter, // a one-shot sample passed its end: this sample is still output
    endedBefore // the read left the sample memory: no output
};

// The raw sample x of the voice's source, moving its playback point by the pitch offset p.
[[gnu::always_inline]] inline SourceResult sourceSample(SoundChip::Voice& v, Playback& play, double p,
                                                        float& x)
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

// A glide offset one sample on: it moves towards 0 by the rate and stops there.
inline double glideStep(double glide, double rate)
{
    if (glide > 0.0)
        return std::max(glide - rate, 0.0);
    if (glide < 0.0)
        return std::min(glide + rate, 0.0);
    return glide;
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

    v.glideOffset = glideStep(v.glideOffset, v.glideRate);
    return true;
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

// std::clamp(v, low, high), lane by lane.
template <typename F>
[[gnu::always_inline]] inline F clampLanes(F v, F low, F high)
{
    const F above = v < low ? low : v;
    return high < above ? high : above;
}

// Makes a value opaque to the optimiser, so that GCC keeps comparisons against it as
// single min and max instructions. Clang checks the register's width against the
// enclosing function's target, which a template shared by both widths cannot meet; its
// build is the sanitizer build, where the hint does not matter.
template <typename V>
[[gnu::always_inline]] inline void hideValue(V& v)
{
#if defined(__clang__)
    (void)v;
#else
    asm("" : "+x"(v));
#endif
}

// The eight-lane vectors of the AVX2 form.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));

// The lanes' cutoffs, filters and output levels, one voice in each lane: the same
// operations as voiceSample, lane by lane. A lane moves on only while the sample index
// is below its count, and its second stage only when the voice uses it.
constexpr int cutoffEntries = 4096; // the chip's cutoff table, one more for the end

template <typename F, typename I, typename Entry>
struct FilterLanes
{
    static constexpr int width = sizeof(F) / sizeof(float);
    int first;
    const Entry* table;
    F low, band, low2, band2, q, limit, lowest, drive;
    F envelopeAmount, base, cutoffDepth, velocityCutoff, levelDepth, velocityGain;
    I count, lowPass, highPass, twoStage;

    template <typename V>
    [[gnu::always_inline]] static V load(const void* p)
    {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    [[gnu::always_inline]] FilterLanes(const SoundChip::VoiceLanes& lanes, int firstLane,
                                       const Entry* cutoffTable)
        : first(firstLane), table(cutoffTable)
    {
        low = load<F>(lanes.state[0] + first);
        band = load<F>(lanes.state[1] + first);
        low2 = load<F>(lanes.state[2] + first);
        band2 = load<F>(lanes.state[3] + first);
        q = load<F>(lanes.q + first);
        limit = load<F>(lanes.limit + first);
        lowest = -limit;
        drive = load<F>(lanes.drive + first);
        envelopeAmount = load<F>(lanes.filterEnvAmount + first);
        base = load<F>(lanes.cutoffBase + first);
        cutoffDepth = load<F>(lanes.cutoffDepth + first);
        velocityCutoff = load<F>(lanes.velocityCutoff + first);
        levelDepth = load<F>(lanes.levelDepth + first);
        velocityGain = load<F>(lanes.velocityGain + first);
        count = load<I>(lanes.count + first);
        const I output = load<I>(lanes.output + first);
        lowPass = output == int32_t{ VoiceFilter::lowPass };
        highPass = output == int32_t{ VoiceFilter::highPass };
        twoStage = output == int32_t{ VoiceFilter::twoStage };
    }

    // The second stage's states of the lanes that use no second stage stay as they
    // were: the steady samples run that stage on every lane.
    [[gnu::always_inline]] void store(SoundChip::VoiceLanes& lanes) const
    {
        const F oldLow2 = load<F>(lanes.state[2] + first);
        const F oldBand2 = load<F>(lanes.state[3] + first);
        const F keptLow2 = twoStage ? low2 : oldLow2;
        const F keptBand2 = twoStage ? band2 : oldBand2;
        std::memcpy(lanes.state[0] + first, &low, sizeof low);
        std::memcpy(lanes.state[1] + first, &band, sizeof band);
        std::memcpy(lanes.state[2] + first, &keptLow2, sizeof keptLow2);
        std::memcpy(lanes.state[3] + first, &keptBand2, sizeof keptBand2);
    }

    // The value and slope of each lane's table entry: each entry's pair in one load.
    // The entries are read from memory: loading each index costs less than taking it
    // out of a vector register.
    [[gnu::always_inline]] void lookUp(const int32_t* entry, F& value, F& slope) const
    {
        auto pair = [&](int l) {
            return reinterpret_cast<const double*>(table + static_cast<uint32_t>(entry[l]));
        };
        // Each entry's value and slope as one double, so that the pairs go straight
        // into their places in the register.
        auto bits = [&](int l) {
            double d;
            std::memcpy(&d, pair(l), sizeof d);
            return d;
        };
        if constexpr (width == 4)
        {
            using Pairs = double __attribute__((vector_size(16)));
            const F a = std::bit_cast<F>(Pairs{ bits(0), bits(1) });
            const F b = std::bit_cast<F>(Pairs{ bits(2), bits(3) });
            value = __builtin_shufflevector(a, b, 0, 2, 4, 6);
            slope = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        }
        else
        {
            // Lanes 0, 1, 4, 5 in a and 2, 3, 6, 7 in b, so that each half splits in place.
            const F a = std::bit_cast<F>(Doubles4{ bits(0), bits(1), bits(4), bits(5) });
            const F b = std::bit_cast<F>(Doubles4{ bits(2), bits(3), bits(6), bits(7) });
            value = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14);
            slope = __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
        }
    }

    // Sample i's table entries with the fractions between them, and output factors (the
    // level up to the filter's output), which depend on nothing the filters carry from
    // sample to sample, into rows like x; returns the cutoff controls m.
    [[gnu::always_inline]] F prepare(const SoundChip::VoiceLanes& lanes, int i, int32_t* entryRow,
                                     float* fractionRow, float* factorRow) const
    {
        const F lfoValue = load<F>(lanes.lfo[i] + first);
        const F channelGain = load<F>(lanes.gain[i] + first);
        // A zero the compiler cannot see, so that it keeps the comparisons against it
        // as single max instructions instead of turning them into masks.
        F zero{};
        hideValue(zero);
        const F t = lfoValue * 0.5f + 0.5f;
        const F levelFactor = 1.0f - levelDepth * t;
        const F level = zero < levelFactor ? levelFactor : zero;
        const F envelope = load<F>(lanes.filterLevel[i] + first);
        const F above = base + cutoffDepth * t;
        const F m = clampLanes((1.0f - (1.0f - envelope) * envelopeAmount) * (zero < above ? above : zero) *
                                   velocityCutoff,
                               zero, zero + 1.0f);

        // The coefficient from the table of the exact curve, as filterCoefficient.
        constexpr float shifter = 8388608.0f; // 2^23
        const F y = m * static_cast<float>(cutoffEntries) + shifter;
        const F f = m * static_cast<float>(cutoffEntries) - (y - shifter);
        const I entry = std::bit_cast<I>(y) & 0x7FFFFF;
        // Hidden from the compiler like the zero, so that the bound stays one min.
        I lastEntry = I{} + cutoffEntries;
        hideValue(lastEntry);
        const I clamped = entry < lastEntry ? entry : lastEntry;
        const F amplitude = load<F>(lanes.amplitude[i] + first);
        const F factor = amplitude * velocityGain * (channelGain < zero ? zero : channelGain) * level;
        std::memcpy(entryRow + first, &clamped, sizeof clamped);
        std::memcpy(fractionRow + first, &f, sizeof f);
        std::memcpy(factorRow + first, &factor, sizeof factor);
        return m;
    }

    // The coefficients of a row from its entries and fractions, in place of the fractions.
    [[gnu::always_inline]] void coefficients(const int32_t* entryRow, float* fractionRow) const
    {
        F value, slope;
        lookUp(entryRow + first, value, slope);
        const F coefficient = value + slope * load<F>(fractionRow + first);
        std::memcpy(fractionRow + first, &coefficient, sizeof coefficient);
    }

    // Sample i of the filters: the source samples in x are replaced by the output
    // samples. Unless checked, every lane with samples is below its count and all lanes
    // move on.
    template <bool checked>
    [[gnu::always_inline]] void run(SoundChip::VoiceLanes& lanes, int i, const float* coefficientRow,
                                    const float* factorRow)
    {
        const F coefficient = load<F>(coefficientRow + first);
        const F u = load<F>(lanes.x[i] + first) * drive;
        const F newLow = clampLanes(low + coefficient * band, lowest, limit);
        const F high = u - newLow - q * band;
        const F newBand = clampLanes(band + coefficient * high, lowest, limit);
        const F high2 = low - low2 - q * band2;
        const F newBand2 = clampLanes(band2 + coefficient * high2, lowest, limit);
        const F newLow2 = clampLanes(low2 + coefficient * newBand2, lowest, limit);
        if constexpr (checked)
        {
            const I live = I{} + i < count;
            low = live ? newLow : low;
            band = live ? newBand : band;
            band2 = live ? newBand2 : band2;
            low2 = live ? newLow2 : low2;
        }
        else
        {
            low = newLow;
            band = newBand;
            band2 = newBand2;
            low2 = newLow2;
        }
        const F filtered = lowPass ? newLow : highPass ? high : newLow2;
        const F out = load<F>(factorRow + first) * filtered;
        std::memcpy(lanes.x[i] + first, &out, sizeof out);
    }
};

// Four vectors turned four by four, in each half of four lanes: lane l of r_k becomes
// lane k of out[l].
template <typename F>
[[gnu::always_inline]] inline void turnFourByFour(F r0, F r1, F r2, F r3, F* out)
{
    if constexpr (sizeof(F) == 4 * sizeof(float))
    {
        const F t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const F t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const F t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const F t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
    else
    {
        const F t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
        const F t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
        const F t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
        const F t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
        out[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        out[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        out[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        out[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Each lane's channel LFO values and gains over the first samples, into the lanes' rows:
// four samples of four lanes at a time (of eight with eight-lane vectors, four in each
// half), turned from the channels' rows.
template <typename F>
[[gnu::always_inline]] inline void
channelRowsToLanes(SoundChip::VoiceLanes& lanes, const SoundChip::VoiceBlock& block, int first, int samples)
{
    constexpr int width = sizeof(F) / sizeof(float);
    auto turn = [&](const float(*from)[SoundChip::voiceBlockSamples], float(*to)[SoundChip::voiceLaneCount])
        __attribute__((always_inline))
    {
        const float* row[width];
        for (int l = 0; l < width; ++l)
            row[l] = from[lanes.channel[first + l]];
        auto rows = [&](int l, int i) __attribute__((always_inline))
        {
            if constexpr (width == 4)
                return loadLanes(row[l] + i);
            else
                return __builtin_shufflevector(loadLanes(row[l] + i), loadLanes(row[l + 4] + i), 0, 1, 2, 3,
                                               4, 5, 6, 7);
        };
        auto put = [&](int i, F v) __attribute__((always_inline))
        {
            std::memcpy(to[i] + first, &v, sizeof v);
        };
        for (int i = 0; i < samples; i += 4)
        {
            F turned[4];
            turnFourByFour(rows(0, i), rows(1, i), rows(2, i), rows(3, i), turned);
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t)
                put(i + t, turned[t]);
        }
    };
    turn(block.lfoValue, lanes.lfo);
    turn(block.smoothedGain, lanes.gain);
}

// Whether any lane of v has a bit set.
template <typename I>
[[gnu::always_inline]] inline bool anyBits(I v)
{
    uint64_t words[sizeof(I) / 8];
    std::memcpy(words, &v, sizeof v);
    uint64_t any = 0;
    for (const uint64_t w : words)
        any |= w;
    return any != 0;
}

int largestCount(const SoundChip::VoiceLanes& lanes, int first, int lanesCount)
{
    return *std::max_element(lanes.count + first, lanes.count + first + lanesCount);
}
} // namespace

// The cutoffs, filters and output levels of all lanes over count samples: six groups of
// four, or with AVX2 three groups of eight, side by side so that their chains overlap;
// the same operations on every lane.
template <typename F, typename I>
[[gnu::always_inline]] inline void SoundChip::runFilterLanes(int count, const VoiceBlock& block)
{
    static_assert(cutoffEntries == cutoffTableSize);
    constexpr int width = sizeof(F) / sizeof(float);
    constexpr int groups = voiceLaneCount / width;
    static_assert(groups * width == voiceLaneCount);
    VoiceLanes& lanes = voiceLanes;
    using Group = FilterLanes<F, I, CutoffEntry>;
    auto group = [&]<size_t... G>(std::index_sequence<G...>)
    {
        return std::array<Group, groups>{ Group(lanes, static_cast<int>(G) * width, cutoffTable)... };
    }
    (std::make_index_sequence<groups>{});
    // A group's outputs past its lanes' counts are never read: idle groups do not run.
    // Up to the first count that ends a lane early no lane needs holding, and a lane
    // without samples is never read.
    std::array<int, groups> last{};
    int steady = count;
    for (int g = 0; g < groups; ++g)
    {
        last[g] = largestCount(lanes, g * width, width);
        for (int l = g * width; l < (g + 1) * width; ++l)
            if (lanes.count[l] > 0)
                steady = std::min(steady, lanes.count[l]);
        if (last[g] > 0)
            channelRowsToLanes<F>(lanes, block, g * width, last[g]);
    }
    // First every sample's coefficients and output factors, group by group (nothing
    // carries over), then the filters, whose chains run from sample to sample. A group
    // whose cutoff controls stay the same through the block (no LFO on the cutoff, a
    // filter envelope at rest) looks its coefficients up once: the same controls give
    // the same coefficients.
    alignas(32) int32_t entries[voiceBlockSamples][voiceLaneCount];
    alignas(32) float coefficients[voiceBlockSamples][voiceLaneCount];
    alignas(32) float factors[voiceBlockSamples][voiceLaneCount];
    for (int g = 0; g < groups; ++g)
    {
        if (last[g] <= 0)
            continue;
        const I firstControl =
            std::bit_cast<I>(group[g].prepare(lanes, 0, entries[0], coefficients[0], factors[0]));
        I changed{};
        for (int i = 1; i < last[g]; ++i)
            changed |= std::bit_cast<I>(group[g].prepare(lanes, i, entries[i], coefficients[i], factors[i])) ^
                firstControl;
        const int rows = anyBits(changed) ? last[g] : 1;
        for (int i = 0; i < rows; ++i)
            group[g].coefficients(entries[i], coefficients[i]);
        for (int i = rows; i < last[g]; ++i)
            std::memcpy(coefficients[i] + g * width, coefficients[0] + g * width, sizeof(F));
    }
    for (int i = 0; i < steady; ++i)
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g)
            if (last[g] > 0)
                group[g].template run<false>(lanes, i, coefficients[i], factors[i]);
    for (int i = steady; i < count; ++i)
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g)
            if (i < last[g])
                group[g].template run<true>(lanes, i, coefficients[i], factors[i]);
    for (const Group& g : group)
        g.store(lanes);
}

void SoundChip::filterLanesBase(int count, const VoiceBlock& block)
{
    runFilterLanes<Floats, Ints>(count, block);
}

__attribute__((target("avx2"))) void SoundChip::filterLanesAvx2(int count, const VoiceBlock& block)
{
    runFilterLanes<Floats8, Ints8>(count, block);
}

namespace
{

// The three envelopes of four voices side by side: envelope j of voice first + l in lane
// l of vector j. Between the rare samples where an envelope changes its stage, waits out
// its tick or meets something unusual, every lane rises or falls with the operations of
// advanceEnvelope; those rare samples take the voices' records and advanceEnvelope itself.
constexpr int envelopeGroup = 4;
constexpr float elapsedCeiling = 16777216.0f; // 2^24: adding 1 no longer changes it

// A lane without a voice: an envelope that has finished, all zero.
const SoundChip::Envelope idleEnvelope = [] {
    SoundChip::Envelope e;
    e.rate = 0.0;
    e.finished = 1;
    return e;
}();

// The record's fields that the lanes load side by side, in the order they are loaded.
static_assert(offsetof(SoundChip::Envelope, target) == 8 && offsetof(SoundChip::Envelope, rate) == 16 &&
              offsetof(SoundChip::Envelope, fallCoefficient) == 24 &&
              offsetof(SoundChip::Envelope, pendingStage) == offsetof(SoundChip::Envelope, stage) + 4 &&
              offsetof(SoundChip::Envelope, tickCounter) == offsetof(SoundChip::Envelope, stage) + 8 &&
              offsetof(SoundChip::Envelope, elapsed) == offsetof(SoundChip::Envelope, stage) + 12 &&
              offsetof(SoundChip::Envelope, finished) == offsetof(SoundChip::Envelope, sustaining) + 1 &&
              offsetof(SoundChip::Envelope, tickWait) == offsetof(SoundChip::Envelope, sustaining) + 2);

// The smallest lane of v.
[[gnu::always_inline]] inline int32_t smallestLane(Ints4 v)
{
    const Ints4 pairs = __builtin_shufflevector(v, v, 2, 3, 0, 1);
    const Ints4 half = pairs < v ? pairs : v;
    const Ints4 other = __builtin_shufflevector(half, half, 1, 0, 3, 2);
    return (other < half ? other : half)[0];
}

struct EnvelopeLanes
{
    Doubles4 level[3], target[3], rate[3], fall[3], close[3];
    Masks4 rising[3], coarse[3], falling[3];
    Doubles4 aim[3], by[3], less[3]; // every lane's step in one form, where `plain`
    bool plain = false;
    Floats4 elapsed[3];
    Floats4 counter[3];
    Ints4 moving[3]; // neither sustaining nor finished: steps every sample
    Ints4 waiting[3];

    // The lanes' state at sample i; returns the sample up to which no lane needs its
    // record (i itself when one does at once). The records' fields are turned into
    // lanes four at a time.
    [[gnu::always_inline]] int load(SoundChip& chip, const SoundChip::VoiceLanes& lanes, int first, int i,
                                    int n)
    {
        const auto fs = static_cast<double>(static_cast<float>(chip.sampleRate));
        int stop = n;
        const SoundChip::Envelope* record[envelopeGroup];
#pragma GCC unroll 4
        for (int l = 0; l < envelopeGroup; ++l)
        {
            const int k = first + l;
            const bool runs = k < SoundChip::numVoices && i < lanes.steps[k];
            if (runs)
                stop = std::min(stop, static_cast<int>(lanes.steps[k]));
            record[l] = runs ? chip.voice[k].envelope : nullptr;
        }
        Ints4 stops = Ints4{} + stop;
#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            const SoundChip::Envelope* e[envelopeGroup];
#pragma GCC unroll 4
            for (int l = 0; l < envelopeGroup; ++l)
                e[l] = record[l] != nullptr ? record[l] + j : &idleEnvelope;
            Doubles4 d[envelopeGroup];
            Ints4 w[envelopeGroup];
            Ints4 flags;
#pragma GCC unroll 4
            for (int l = 0; l < envelopeGroup; ++l)
            {
                std::memcpy(&d[l], &e[l]->level, sizeof d[l]);
                std::memcpy(&w[l], &e[l]->stage, sizeof w[l]);
                uint32_t f;
                std::memcpy(&f, &e[l]->sustaining, sizeof f);
                flags[l] = static_cast<int32_t>(f);
            }
            const Doubles4 low01 = __builtin_shufflevector(d[0], d[1], 0, 4, 2, 6);
            const Doubles4 high01 = __builtin_shufflevector(d[0], d[1], 1, 5, 3, 7);
            const Doubles4 low23 = __builtin_shufflevector(d[2], d[3], 0, 4, 2, 6);
            const Doubles4 high23 = __builtin_shufflevector(d[2], d[3], 1, 5, 3, 7);
            level[j] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
            target[j] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
            rate[j] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
            fall[j] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
            const Ints4 pending = Ints4{ w[0][1], w[1][1], w[2][1], w[3][1] };
            const Floats4 count = std::bit_cast<Floats4>(Ints4{ w[0][2], w[1][2], w[2][2], w[3][2] });
            const Floats4 samples = std::bit_cast<Floats4>(Ints4{ w[0][3], w[1][3], w[2][3], w[3][3] });
            elapsed[j] = samples;
            counter[j] = count;
            const Ints4 sustaining = (flags & 0xFF) != 0;
            const Ints4 finished = (flags & 0xFF00) != 0;
            const Ints4 tickWait = (flags & 0xFF0000) != 0;
            const Ints4 moves = ~sustaining & ~finished;
            moving[j] = moves;
            waiting[j] = moves & tickWait;
            if (!anyLane(__builtin_convertvector(moves, Masks4)))
            {
                // Every lane holds or has finished: nothing else to find out.
                rising[j] = coarse[j] = falling[j] = Masks4{};
                close[j] = Doubles4{};
                continue;
            }
            // Counts of whole samples are exact in floats up to 2^24, and there the
            // conversion truncates to the whole part (the others are not converted).
            const Ints4 counts = (samples >= 0.0f) & (samples <= elapsedCeiling);
            const Floats4 whole = __builtin_convertvector(
                __builtin_convertvector(counts ? samples : Floats4{}, Ints4), Floats4);
            const Ints4 regular =
                (pending < 0) & counts & (whole == samples) & ~(tickWait & (count > elapsedCeiling));
            if (anyLane(__builtin_convertvector(moves & ~regular, Masks4)))
                stops = Ints4{} + i;
            // Taking 1 from a count of at least 1 is exact: the wait ends at the step that
            // takes the count to 0 or below.
            const Floats4 bounded = count > 0.0f ? (count < elapsedCeiling ? count : elapsedCeiling) : 1.0f;
            const Floats4 truncated =
                __builtin_convertvector(__builtin_convertvector(bounded, Ints4), Floats4);
            const Ints4 waits =
                __builtin_convertvector(truncated < bounded ? truncated + 1.0f : truncated, Ints4);
            const Ints4 waitEnds = Ints4{} + i + waits - 1;
            const Ints4 waitStops = waitEnds < stops ? waitEnds : stops;
            stops = (moves & regular & tickWait) ? waitStops : stops;
            const Masks4 motion = __builtin_convertvector(moves & regular & ~tickWait, Masks4);
            const Masks4 up = target[j] > level[j];
            rising[j] = motion & up;
            coarse[j] =
                rising[j] & (rate[j] * static_cast<double>(0.0099f) * fs > static_cast<double>(oneStep));
            falling[j] = motion & ~up;
            const Doubles4 zero{};
            close[j] = falling[j] ? (target[j] > 0.0 ? zero + static_cast<double>(256.0f / 32256.0f)
                                                     : zero + static_cast<double>(32.0f / 32256.0f))
                                  : zero;
        }
        return std::max(smallestLane(stops), i);
    }

    // One form for every lane's step, l + ((aim - l) * by - less): a fall as it is; a rise
    // with by 0 and less -rate, since (aim - l) * 0 is then +0 and +0 + rate is rate; a
    // level that stays with its aim below it, whose -0 leaves every level as it is. Not
    // plain unless the levels and targets are finite and the rates of the rises normal.
    [[gnu::always_inline]] void unify(double pull)
    {
        constexpr double huge = 1.0e300, tiny = 1.0e-300;
        const Words4 noSign = Words4{} + (~uint64_t{ 0 } >> 1);
        const Doubles4 zero{};
        Masks4 fits = Masks4{} - 1;
#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            const Doubles4 value = level[j], goal = target[j];
            const Masks4 small = std::bit_cast<Doubles4>(std::bit_cast<Words4>(value) & noSign) < huge;
            const Masks4 finite =
                small & (std::bit_cast<Doubles4>(std::bit_cast<Words4>(goal) & noSign) < huge);
            aim[j] = (falling[j] | rising[j]) ? goal : value - 1.0;
            by[j] = falling[j] ? fall[j] : zero;
            less[j] = falling[j] ? zero + pull : rising[j] ? -rate[j] : zero;
            fits &=
                falling[j] | (rising[j] & finite & (rate[j] >= tiny)) | (~falling[j] & ~rising[j] & small);
        }
        plain = !anyLane(~fits);
    }

    // Up to `most` samples from now in which no lane that rises or falls meets its
    // target's test: bounds of the rises and falls, far beyond the rounding of 64 steps.
    // A rise moves by its rate; a fall's distance d to its target shrinks by d * fall +
    // pull at most while it stays above the target.
    [[gnu::always_inline]] int freeSamples(double pull, int most) const
    {
        const Doubles4 zero{};
        const Doubles4 near = zero + static_cast<double>(oneStep);
        const Words4 noSign = Words4{} + (~uint64_t{ 0 } >> 1);
        Doubles4 samples = zero + static_cast<double>(most);
#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            if (!anyLane(rising[j] | falling[j]))
                continue; // no bound from levels that stay
            const Doubles4 l = level[j], t = target[j];
            const Doubles4 size = std::bit_cast<Doubles4>(std::bit_cast<Words4>(l) & noSign) +
                std::bit_cast<Doubles4>(std::bit_cast<Words4>(t) & noSign);
            const Doubles4 slack = 1.0e-12 + 1.0e-12 * size;
            const Doubles4 end = coarse[j] ? t : t - near;
            const Doubles4 rises = (end - l - slack) / (rate[j] * (1.0 + 1.0e-9));
            const Doubles4 d = l - t;
            const Doubles4 falls = (d - close[j] - slack) / ((d * fall[j] + pull) * (1.0 + 1.0e-9));
            const Masks4 fallBound = (fall[j] >= 0.0) & (zero + pull >= 0.0);
            const Doubles4 bound = rising[j] ? rises : falling[j] ? (fallBound ? falls : zero) : samples;
            samples = bound < samples ? bound : samples;
            samples = samples >= 0.0 ? samples : zero; // NaN: none
        }
        int free = most;
        for (int l = 0; l < envelopeGroup; ++l)
            free = std::min(free, static_cast<int>(samples[l]));
        return free;
    }

    // The state after `steps` samples from the load, back into the records.
    [[gnu::always_inline]] void store(SoundChip& chip, int first, int steps) const
    {
        if (steps == 0)
            return; // nothing has moved (and an unusual count stays as it is)
        const Doubles4 ceiling = Doubles4{} + static_cast<double>(elapsedCeiling);
#pragma GCC unroll 4
        for (int j = 0; j < 3; ++j)
        {
            if (!anyLane(__builtin_convertvector(moving[j], Masks4)))
                continue;
            const Doubles4 sum = __builtin_convertvector(elapsed[j], Doubles4) + steps;
            const Floats4 counted = __builtin_convertvector(ceiling < sum ? ceiling : sum, Floats4);
            const Floats4 left = counter[j] - static_cast<float>(steps);
#pragma GCC unroll 4
            for (int l = 0; l < envelopeGroup; ++l)
                if (moving[j][l])
                {
                    SoundChip::Envelope& e = chip.voice[first + l].envelope[j];
                    e.level = level[j][l];
                    e.elapsed = counted[l];
                    if (waiting[j][l])
                        e.tickCounter = left[l];
                }
        }
    }
};

// The envelopes of the voices in lanes first .. first + 3 over their steps of the block.
struct EnvelopeGroup
{
    SoundChip& chip;
    SoundChip::VoiceLanes& lanes;
    const int first;
    int n;
    const Doubles4 pull;
    EnvelopeLanes g;
    Ints4 fading;
    Floats4 heldFade;
    int loaded = 0, stop = 0; // the sample of the last load and the stop it gave
    bool moves[3] = {};
    bool rows[3] = {}; // the rows of levels a pitch reads

    [[gnu::always_inline]] EnvelopeGroup(SoundChip& c, SoundChip::VoiceLanes& l, int firstLane, int samples,
                                         double fallPull)
        : chip(c), lanes(l), first(firstLane), n(samples), pull(Doubles4{} + fallPull)
    {
        std::memcpy(&fading, lanes.fading + first, sizeof fading);
        std::memcpy(&heldFade, lanes.heldFade + first, sizeof heldFade);
        // Past the last lane's steps nothing reads the rows, so an idle group stops there.
        int last = 0;
        for (int k = first; k < std::min(first + envelopeGroup, int{ SoundChip::numVoices }); ++k)
            last = std::max(last, static_cast<int>(lanes.steps[k]));
        n = std::min(n, last);
        // Only a pitch envelope's level is read in double precision.
        for (int k = first; k < std::min(first + envelopeGroup, int{ SoundChip::numVoices }); ++k)
        {
            const SoundChip::Zone* zone = chip.voice[k].zone;
            if (lanes.steps[k] == 0 || zone == nullptr || zone->pitchEnvDepth == 0)
                continue;
            const int source = std::min(zone->pitchEnvSource, 2);
            for (int j = 0; j < 3; ++j)
                rows[j] = rows[j] || source == j || source < 0;
        }
    }

    // The lanes' state at sample i, and the samples from there without a stage end.
    [[gnu::always_inline]] int load(int i)
    {
        loaded = i;
        stop = g.load(chip, lanes, first, i, n);
        return free(i);
    }

    [[gnu::always_inline]] int free(int s)
    {
        for (int j = 0; j < 3; ++j)
            moves[j] = anyLane(g.rising[j] | g.falling[j]);
        g.unify(pull[0]);
        return s + g.freeSamples(pull[0], stop - s);
    }

    // The rows of sample s from the envelopes' levels after it.
    [[gnu::always_inline]] void emit(int s, const Doubles4* next)
    {
#pragma GCC unroll 8
        for (int j = 0; j < 3; ++j)
            if (rows[j])
                std::memcpy(lanes.envelopeLevel[j][s] + first, &next[j], sizeof next[j]);
        Floats4 fade;
        std::memcpy(&fade, lanes.fade[s] + first, sizeof fade);
        fade = fading ? fade : heldFade;
        const Floats4 amplitude = __builtin_convertvector(next[0], Floats4) * fade;
        const Floats4 filterLevel = __builtin_convertvector(next[1], Floats4);
        std::memcpy(lanes.amplitude[s] + first, &amplitude, sizeof amplitude);
        std::memcpy(lanes.filterLevel[s] + first, &filterLevel, sizeof filterLevel);
    }

    // Sample s where no lane ends a stage: each envelope that moves only moves.
    [[gnu::always_inline]] void step(int s)
    {
        if (g.plain)
        {
#pragma GCC unroll 8
            for (int j = 0; j < 3; ++j)
                if (moves[j])
                    g.level[j] = g.level[j] + ((g.aim[j] - g.level[j]) * g.by[j] - g.less[j]);
            emit(s, g.level);
            return;
        }
#pragma GCC unroll 8
        for (int j = 0; j < 3; ++j)
            if (moves[j])
            {
                const Doubles4 l = g.level[j];
                const Doubles4 rise = l + g.rate[j];
                const Doubles4 fall = l + ((g.target[j] - l) * g.fall[j] - pull);
                g.level[j] = g.falling[j] ? fall : g.rising[j] ? rise : l;
            }
        emit(s, g.level);
    }

    // Sample s with the tests; false, and nothing moved, where a lane ends a stage.
    [[gnu::always_inline]] bool testedStep(int s)
    {
        const Doubles4 near = Doubles4{} + static_cast<double>(oneStep);
        Doubles4 next[3];
        Masks4 ends{};
#pragma GCC unroll 8
        for (int j = 0; j < 3; ++j)
        {
            const Doubles4 l = g.level[j];
            const Doubles4 rise = l + g.rate[j];
            const Doubles4 fall = l + ((g.target[j] - l) * g.fall[j] - pull);
            ends |= (g.coarse[j] & (rise >= g.target[j])) |
                ((g.rising[j] & ~g.coarse[j]) & (g.target[j] - rise <= near)) |
                (g.falling[j] & (fall - g.target[j] <= g.close[j]));
            next[j] = g.falling[j] ? fall : g.rising[j] ? rise : l;
        }
        if (anyLane(ends))
            return false;
#pragma GCC unroll 8
        for (int j = 0; j < 3; ++j)
            g.level[j] = next[j];
        emit(s, next);
        return true;
    }

    // Sample s on the records, for every voice whose envelopes still run.
    void recordStep(int s)
    {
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
            lanes.amplitude[s][k] = static_cast<float>(v.envelope[0].level) *
                (lanes.fading[k] ? lanes.fade[s][k] : lanes.heldFade[k]);
            lanes.filterLevel[s][k] = static_cast<float>(v.envelope[1].level);
            // The amplitude envelope's end ends the voice: no output from this sample on.
            if (v.envelope[0].finished && lanes.ends[k] > s)
            {
                lanes.ends[k] = s;
                lanes.steps[k] = s + 1;
            }
        }
    }

    // The rest of the block from sample s, up to which the lanes have moved since the
    // last load; between the samples that need the records, stretches without stage
    // ends alternate with a few samples with the tests, past the end a bound saw coming.
    [[gnu::always_inline]] void finish(int s, int free)
    {
        while (true)
        {
            bool event = false;
            while (s < stop && !event)
            {
                for (; s < free; ++s)
                    step(s);
                const int tested = std::min(stop, s + 8);
                for (; s < tested; ++s)
                    if (!testedStep(s))
                    {
                        event = true;
                        break;
                    }
                if (!event && s < stop)
                    free = this->free(s);
            }
            g.store(chip, first, s - loaded);
            if (s >= n)
                return;
            recordStep(s);
            if (s + 1 >= n)
                return;
            s = s + 1;
            free = load(s);
        }
    }
};

// An envelope vector of a group that moves through its group's first stretch without
// stage ends: its level, its step in the one form of `plain`, and its row of levels.
struct LevelChain
{
    Doubles4* level;
    const Doubles4* aim;
    const Doubles4* by;
    const Doubles4* less;
    double* row;
};

// K chains of one length side by side, their levels in registers throughout.
template <int K>
[[gnu::always_inline]] inline void runChains(const LevelChain* chain, int length)
{
    Doubles4 level[K], aim[K], by[K], less[K];
    for (int m = 0; m < K; ++m)
    {
        level[m] = *chain[m].level;
        aim[m] = *chain[m].aim;
        by[m] = *chain[m].by;
        less[m] = *chain[m].less;
    }
    for (int s = 0; s < length; ++s)
#pragma GCC unroll 8
        for (int m = 0; m < K; ++m)
        {
            level[m] = level[m] + ((aim[m] - level[m]) * by[m] - less[m]);
            std::memcpy(chain[m].row + s * SoundChip::voiceLaneCount, &level[m], sizeof level[m]);
        }
    for (int m = 0; m < K; ++m)
        *chain[m].level = level[m];
}

// The amplitude and filter rows of a group's first `length` samples, from the rows of
// levels its chains wrote, or from the levels that stay.
template <bool amplitudeMoves, bool filterMoves, bool fades>
[[gnu::always_inline]] inline void emitRows(EnvelopeGroup& group, int length)
{
    SoundChip::VoiceLanes& lanes = group.lanes;
    const int first = group.first;
    const Doubles4 still0 = group.g.level[0], still1 = group.g.level[1];
#pragma GCC unroll 4
    for (int s = 0; s < length; ++s)
    {
        Doubles4 level0 = still0, level1 = still1;
        if constexpr (amplitudeMoves)
            std::memcpy(&level0, lanes.envelopeLevel[0][s] + first, sizeof level0);
        if constexpr (filterMoves)
            std::memcpy(&level1, lanes.envelopeLevel[1][s] + first, sizeof level1);
        Floats4 fade = group.heldFade;
        if constexpr (fades)
        {
            std::memcpy(&fade, lanes.fade[s] + first, sizeof fade);
            fade = group.fading ? fade : group.heldFade;
        }
        const Floats4 amplitude = __builtin_convertvector(level0, Floats4) * fade;
        const Floats4 filterLevel = __builtin_convertvector(level1, Floats4);
        std::memcpy(lanes.amplitude[s] + first, &amplitude, sizeof amplitude);
        std::memcpy(lanes.filterLevel[s] + first, &filterLevel, sizeof filterLevel);
    }
}

// The envelope groups of all lanes. In their first stretches without stage ends the
// envelopes that move run as chains, several side by side so that they overlap, and
// the rows follow from their levels; the envelopes that stay cost nothing per sample.
[[gnu::always_inline]] inline void runEnvelopeLanes(SoundChip& chip, SoundChip::VoiceLanes& lanes, int n,
                                                    double pull)
{
    constexpr int groups = (SoundChip::numVoices + envelopeGroup - 1) / envelopeGroup;
    auto group = [&]<size_t... G>(std::index_sequence<G...>)
    {
        return std::array<EnvelopeGroup, groups>{ EnvelopeGroup(
            chip, lanes, static_cast<int>(G) * envelopeGroup, n, pull)... };
    }
    (std::make_index_sequence<groups>{});
    std::array<int, groups> free{};
    LevelChain chain[3 * groups];
    int length[3 * groups];
    int chains = 0;
    for (int k = 0; k < groups; ++k)
    {
        EnvelopeGroup& e = group[k];
        if (e.n <= 0)
            continue;
        free[k] = e.load(0);
        if (!e.g.plain)
        {
            for (int s = 0; s < free[k]; ++s)
                e.step(s);
            continue;
        }
        for (int j = 0; j < 3; ++j)
            if (e.moves[j] && free[k] > 0)
            {
                chain[chains] = { &e.g.level[j], &e.g.aim[j], &e.g.by[j], &e.g.less[j],
                                  lanes.envelopeLevel[j][0] + e.first };
                length[chains++] = free[k];
            }
    }
    for (int c = 0; c < chains;)
    {
        int end = c + 1;
        while (end < chains && end - c < 6 && length[end] == length[c])
            ++end;
        switch (end - c)
        {
            case 1: runChains<1>(chain + c, length[c]); break;
            case 2: runChains<2>(chain + c, length[c]); break;
            case 3: runChains<3>(chain + c, length[c]); break;
            case 4: runChains<4>(chain + c, length[c]); break;
            case 5: runChains<5>(chain + c, length[c]); break;
            default: runChains<6>(chain + c, length[c]); break;
        }
        c = end;
    }
    for (int k = 0; k < groups; ++k)
    {
        EnvelopeGroup& e = group[k];
        if (e.n <= 0 || !e.g.plain || free[k] <= 0)
            continue;
        // The rows a pitch reads of the envelopes that stay.
        for (int j = 0; j < 3; ++j)
            if (e.rows[j] && !e.moves[j])
                for (int s = 0; s < free[k]; ++s)
                    std::memcpy(lanes.envelopeLevel[j][s] + e.first, &e.g.level[j], sizeof e.g.level[j]);
        const int form = (e.moves[0] ? 1 : 0) | (e.moves[1] ? 2 : 0) |
            (anyLane(__builtin_convertvector(e.fading, Masks4)) ? 4 : 0);
        switch (form)
        {
            case 0: emitRows<false, false, false>(e, free[k]); break;
            case 1: emitRows<true, false, false>(e, free[k]); break;
            case 2: emitRows<false, true, false>(e, free[k]); break;
            case 3: emitRows<true, true, false>(e, free[k]); break;
            case 4: emitRows<false, false, true>(e, free[k]); break;
            case 5: emitRows<true, false, true>(e, free[k]); break;
            case 6: emitRows<false, true, true>(e, free[k]); break;
            default: emitRows<true, true, true>(e, free[k]); break;
        }
    }
    for (int k = 0; k < groups; ++k)
        if (group[k].n > 0)
            group[k].finish(free[k], free[k]);
}

void envelopeLanesBase(SoundChip& chip, SoundChip::VoiceLanes& lanes, int n, double pull)
{
    runEnvelopeLanes(chip, lanes, n, pull);
}

__attribute__((target("avx2"))) void envelopeLanesAvx2(SoundChip& chip, SoundChip::VoiceLanes& lanes, int n,
                                                       double pull)
{
    runEnvelopeLanes(chip, lanes, n, pull);
}

// The sample playback of four voices side by side, voice first + l in lane l: first
// the pitch factor of each sample, then the interpolated reads and the moves of the
// playback points, with the operations of PitchInputs and Playback lane by lane. A
// sample where a voice's playback ends it, or its point leaves the range a lane
// handles, runs on Playback itself for every voice of the group.
constexpr int16_t silentWords[2] = { 0, 0 };

// What the playback needs to know of a block's pitch factors besides themselves.
struct PitchBlock
{
    bool steady; // every sample has the factors of the first
    Doubles4 largest; // each lane's largest factor
    Masks4 unusual; // lanes whose factors may be huge, infinite or not numbers
};

// The pitch factors of a block's offsets from pitchFactorLanes, with what PitchBlock
// needs to know of them: each lane's largest, and the lanes whose offsets come near or
// beyond the end of its range (|p / 12| < 1000), which fastExp2 takes over.
struct PitchFactors
{
    Doubles4 largest{};
    Masks4 wide{};

    [[gnu::always_inline]] Doubles4 of(Doubles4 offsets)
    {
        const Doubles4 f = pitchFactorLanes(offsets);
        largest = f > largest ? f : largest;
        const Doubles4 size =
            std::bit_cast<Doubles4>(std::bit_cast<Words4>(offsets) & ~(uint64_t{ 1 } << 63));
        wide |= ~(size < 11999.0);
        return f;
    }

    // Offsets within the range give factors below 2^1000; those near or beyond its end
    // leave the largest factor unknown.
    [[gnu::always_inline]] Masks4 unusual() const
    {
        constexpr double ceiling = 1.0e300;
        return wide | ~(largest < ceiling);
    }
};

struct PlaybackLanes
{
    Doubles4 position, stepBase, loopStart, zoneEnd, loopLength;
    Masks4 alternating, wraps, backwards, running;
    Ints4 base, length;
    const int16_t* data[4];

    // The playback state of the lanes that still play at sample i; returns the sample
    // at which the first of them stops.
    [[gnu::always_inline]] int load(const SoundChip& chip, const SoundChip::VoiceLanes& lanes, int first,
                                    int i, int n)
    {
        int stop = n;
        for (int l = 0; l < 4; ++l)
        {
            const int k = first + l;
            const bool plays = k < SoundChip::numVoices && i < lanes.played[k];
            running[l] = plays ? -1 : 0;
            const Playback play(chip.voice[plays ? k : 0], 0.0, 1.0);
            if (plays)
                stop = std::min(stop, static_cast<int>(lanes.played[k]));
            position[l] = plays ? play.position : 0.0;
            stepBase[l] = play.stepBase;
            loopStart[l] = play.loopStart;
            zoneEnd[l] = play.zoneEnd;
            loopLength[l] = play.loopLength;
            alternating[l] = play.alternating ? -1 : 0;
            wraps[l] = play.wraps ? -1 : 0;
            backwards[l] = play.backwards ? -1 : 0;
            // A lane that does not play reads two silent words at its point 0.
            base[l] = plays ? static_cast<int32_t>(play.base) : 0;
            length[l] = plays ? static_cast<int32_t>(std::min<uint64_t>(play.length, 1u << 30)) : 2;
            data[l] = plays ? play.data : silentWords;
        }
        return stop;
    }

    // The samples from s on, up to stop, in which no playing lane can reach its loop's
    // or zone's end or leave the memory it reads, at the largest pitch factors of the
    // block: there the lanes only read and move, without a test.
    [[gnu::always_inline]] int freeSamples(const PitchBlock& pitch, int s, int stop) const
    {
        constexpr double farthest = 1073741824.0;
        // A bound of the steps' sum, far beyond the rounding of 64 additions.
        const Doubles4 step = stepBase * pitch.largest * (1.0 + 1.0e-6);
        const Doubles4 first = __builtin_convertvector(base, Doubles4);
        const Doubles4 memoryEnd = first + __builtin_convertvector(length, Doubles4) - 1.0;
        const Doubles4 zero{};
        const Doubles4 upper = zoneEnd < memoryEnd ? zoneEnd : memoryEnd;
        const Doubles4 above = upper < farthest ? upper : zero + farthest;
        const Doubles4 lowest = loopStart < first ? first : loopStart;
        const Doubles4 below = lowest < zero ? zero : lowest;
        const Masks4 back = alternating & backwards;
        const Doubles4 room = back ? position - below : above - position;
        const Doubles4 samples = (room - 1.0e-3) / step;
        const Masks4 fits = (position >= first) & (position >= 0.0) & (position < memoryEnd) &
            (position < farthest) & (stepBase >= 0.0) & ~pitch.unusual & (samples >= 1.0);
        int free = stop - s;
        for (int l = 0; l < 4; ++l)
            if (running[l])
            {
                if (!fits[l])
                    return 0;
                if (samples[l] < free)
                    free = static_cast<int>(samples[l]);
            }
        return free;
    }

    [[gnu::always_inline]] void store(SoundChip& chip, int first) const
    {
        for (int l = 0; l < 4; ++l)
            if (running[l])
            {
                SoundChip::Voice& v = chip.voice[first + l];
                v.position = position[l];
                v.backwards = backwards[l] ? 1 : 0;
            }
    }
};

// A channel whose LFO moves the pitch; for the others the LFO term is 0 (or -0, which
// gives the same pitch factors).
inline bool lfoBendsPitch(const SoundChip::Channel& ch)
{
    return ch.cc[29] != 0 && ch.cc[26] != 0;
}

// The LFO values of the lanes whose LFO does not move the pitch.
alignas(32) constexpr float stillLfo[SoundChip::voiceBlockSamples] = {};

// Four floats or four int32 as doubles. AVX2 has one instruction for each, which GCC's
// generic conversion does not use; clang's does.
template <bool avx2, typename V>
[[gnu::always_inline]] inline Doubles4 toDoubles(V v)
{
#if !defined(__clang__)
    if constexpr (avx2 && std::is_same_v<V, Floats4>)
        return __builtin_ia32_cvtps2pd256(v);
    else if constexpr (avx2 && std::is_same_v<V, Ints4>)
        return __builtin_ia32_cvtdq2pd256(v);
#endif
    return __builtin_convertvector(v, Doubles4);
}

// The LFO terms of the pitch offsets, as PitchInputs has them, from the LFO values and
// the channels' depths of four lanes.
template <bool avx2>
[[gnu::always_inline]] inline Doubles4 lfoPitchTerms(Floats4 lfo, Floats4 depth, Floats4 scale)
{
    return toDoubles<avx2>(depth * lfo * scale / 4096.0f);
}

// The pitch factors of the first count samples of the voices in lanes first .. first + 3,
// and their glide offsets after the samples they play. Steady when the offsets stay the
// same over the block (no LFO on the pitch, no glide, no pitch envelope): then one power
// serves every sample. When only the pitch envelopes move, a sample whose offsets equal
// the last one's takes its factors, as equal offsets give equal powers.
//
// The offsets differ from those of PitchInputs at most in the sign of a zero, which
// gives the same factor: a lane without a pitch envelope takes depth 0 times its level
// (levels stay finite, between 0 and 1), and one whose pitch is fixed adds LFO, glide
// and bend terms of 0.
template <bool avx2>
[[gnu::always_inline]] inline PitchBlock pitchLanes(SoundChip& chip, const SoundChip::VoiceBlock& block,
                                                    const SoundChip::VoiceLanes& lanes, int first, int count,
                                                    Doubles4* factor)
{
    Doubles4 envelopeDepth{}, bend{}, glide{}, glideRate{};
    Masks4 follows{}, fromFirst{}, fromSecond{};
    const float* lfoRow[4] = { stillLfo, stillLfo, stillLfo, stillLfo };
    Floats4 lfoDepth{}, lfoScale{};
    bool lfoMoves = false;
    bool envelopeMoves = false;
    int source = -1; // the source envelope of every lane, when they share one
    for (int l = 0; l < 4; ++l)
    {
        const int k = first + l;
        if (k >= SoundChip::numVoices || lanes.played[k] == 0)
            continue;
        const SoundChip::Voice& v = chip.voice[k];
        const SoundChip::Channel& ch = chip.channel[v.channel];
        const PitchInputs pitch(v, ch);
        if (pitch.follows && lfoBendsPitch(ch))
        {
            lfoRow[l] = block.lfoValue[v.channel];
            lfoDepth[l] = pitch.lfoDepth;
            lfoScale[l] = pitch.lfoScale;
            lfoMoves = true;
        }
        envelopeDepth[l] = pitch.envelopeDepth;
        envelopeMoves |= pitch.envelopeDepth != 0.0;
        bend[l] = pitch.follows ? pitch.bend : 0.0;
        glide[l] = v.glideOffset;
        glideRate[l] = v.glideRate;
        follows[l] = pitch.follows ? -1 : 0;
        fromFirst[l] = pitch.source == 0 ? -1 : 0;
        fromSecond[l] = pitch.source == 1 ? -1 : 0;
        source = source == -1 || source == pitch.source ? pitch.source : -2;
    }
    // Without a glide under way the offsets stay as they are.
    const bool gliding = anyLane((glide > 0.0) | (glide < 0.0));
    const bool steady = !lfoMoves && !gliding && !envelopeMoves;
    const int computed = steady ? 1 : count;
    Doubles4 glideAt[SoundChip::voiceBlockSamples];
    Doubles4 offsets[SoundChip::voiceBlockSamples];
    PitchFactors factors;
    auto run = [&]<bool withLfo, bool withGlide>() __attribute__((always_inline))
    {
        const Doubles4 heldTerm = std::bit_cast<Doubles4>(follows & std::bit_cast<Masks4>(glide));
        const Doubles4 heldSum = heldTerm + bend;
        for (int i = 0; i < computed; ++i)
        {
            Doubles4 glideTerm = heldTerm;
            if constexpr (withGlide)
            {
                // glideStep, lane by lane.
                const Doubles4 zero{};
                const Doubles4 down = glide - glideRate;
                const Doubles4 up = glide + glideRate;
                glide = glide > 0.0 ? (down < zero ? zero : down)
                    : glide < 0.0   ? (zero < up ? zero : up)
                                    : glide;
                glideAt[i] = glide;
                glideTerm = std::bit_cast<Doubles4>(follows & std::bit_cast<Masks4>(glide));
            }
            Doubles4 level;
            if (source >= 0)
                std::memcpy(&level, lanes.envelopeLevel[source][i] + first, sizeof level);
            else
            {
                Doubles4 level0, level1, level2;
                std::memcpy(&level0, lanes.envelopeLevel[0][i] + first, sizeof level0);
                std::memcpy(&level1, lanes.envelopeLevel[1][i] + first, sizeof level1);
                std::memcpy(&level2, lanes.envelopeLevel[2][i] + first, sizeof level2);
                level = fromFirst ? level0 : fromSecond ? level1 : level2;
            }
            const Doubles4 envelope = envelopeDepth * level * 0.984375;
            Doubles4 p;
            if constexpr (withLfo)
            {
                const Doubles4 lfo = lfoPitchTerms<avx2>(
                    gatherLanes<Floats4>([&](int l) { return lfoRow[l][i]; }), lfoDepth, lfoScale);
                p = envelope + ((lfo + glideTerm) + bend);
            }
            else if constexpr (withGlide)
                p = envelope + (glideTerm + bend);
            else
                p = envelope + heldSum;
            offsets[i] = p;
            if constexpr (!withLfo && !withGlide)
                if (i > 0 && !anyLane(p != offsets[i - 1]))
                {
                    factor[i] = factor[i - 1];
                    continue;
                }
            factor[i] = factors.of(p);
        }
    };
    if (lfoMoves)
    {
        if (gliding)
            run.template operator()<true, true>();
        else
            run.template operator()<true, false>();
    }
    else if (gliding)
        run.template operator()<false, true>();
    else
        run.template operator()<false, false>();
    // The rare offsets near or beyond the end of that range, from fastExp2 where they lie outside.
    if (anyLane(factors.wide)) [[unlikely]]
        for (int i = 0; i < computed; ++i)
        {
            const Doubles4 x = offsets[i] * (1.0 / 12.0);
            const Masks4 outside = ~((x > -1000.0) & (x < 1000.0));
            if (anyLane(outside))
                widePitchFactors(offsets[i], outside, factor[i]);
        }
    if (gliding)
        for (int l = 0; l < 4; ++l)
            if (first + l < SoundChip::numVoices && lanes.played[first + l] > 0)
                chip.voice[first + l].glideOffset = glideAt[lanes.played[first + l] - 1][l];
    for (int i = computed; i < count; ++i)
        factor[i] = factor[0];
    return { steady, factors.largest, factors.unusual() };
}

// The interpolated samples at the playback points p (whole: their whole parts), from the
// words at each lane's read pointer.
template <bool avx2, typename Read>
[[gnu::always_inline]] inline Floats4 interpolateLanes(const Read& read, Doubles4 p, Ints4 whole)
{
    // Both words of each lane in one read: the first in the low half.
    const Ints4 words = gatherLanes<Ints4>([&](int l) {
        int32_t pair;
        std::memcpy(&pair, read(l), sizeof pair);
        return pair;
    });
    const Floats4 w0 = __builtin_convertvector((words << 16) >> 16, Floats4);
    const Floats4 w1 = __builtin_convertvector(words >> 16, Floats4);
    const Floats4 f = __builtin_convertvector(p - toDoubles<avx2>(whole), Floats4);
    return (w0 * (1.0f - f) + w1 * f) / 32768.0f;
}

// Sample s of voice k on Playback itself: its read into x and its move by the pitch
// factor. False where the playback ends the voice: where the read leaves the memory (no
// output from s on) or a one-shot sample passes its end (s is still output).
[[gnu::always_inline]] inline bool playbackStep(Playback& play, SoundChip::VoiceLanes& lanes, int k, int s,
                                                double factor)
{
    float x;
    if (!play.read(x))
    {
        lanes.playEnd[k] = lanes.played[k] = s;
        return false;
    }
    lanes.x[s][k] = x;
    if (!play.advanceBy(factor))
    {
        lanes.played[k] = (lanes.playEnd[k] = s) + 1;
        return false;
    }
    return true;
}

// A voice alone in its group of lanes, with four of its samples side by side instead of
// four voices: its pitch factors four at a time, with the operations of pitchLanes on
// its lane; its playback point moved sample by sample as the lanes move it, read and
// interpolated four samples at a time where no test is needed, and on Playback itself
// elsewhere.
template <bool avx2>
[[gnu::always_inline]] inline void runPlaybackSingle(SoundChip& chip, const SoundChip::VoiceBlock& block,
                                                     SoundChip::VoiceLanes& lanes, int first, int k)
{
    constexpr int lanesRow = SoundChip::voiceLaneCount;
    SoundChip::Voice& v = chip.voice[k];
    const int count = lanes.played[k];
    const SoundChip::Channel& ch = chip.channel[v.channel];
    const PitchInputs pitch(v, ch);
    const float* lfo = pitch.follows && lfoBendsPitch(ch) ? block.lfoValue[v.channel] : stillLfo;
    const double* level = &lanes.envelopeLevel[pitch.source][0][k];
    const double bend = pitch.follows ? pitch.bend : 0.0;
    alignas(32) double glide[SoundChip::voiceBlockSamples];
    double g = v.glideOffset;
    const bool gliding = g > 0.0 || g < 0.0;
    if (gliding)
    {
        for (int i = 0; i < count; ++i)
        {
            g = glideStep(g, v.glideRate);
            glide[i] = pitch.follows ? g : 0.0;
        }
        v.glideOffset = g;
    }
    const double heldGlide = pitch.follows ? g : 0.0;

    alignas(32) double factor[SoundChip::voiceBlockSamples];
    alignas(32) double offsets[SoundChip::voiceBlockSamples];
    PitchFactors factors;
    for (int i = 0; i < count; i += 4)
    {
        // Past the block's last sample the lanes repeat it.
        const bool full = i + 4 <= count;
        auto at = [&](int j) __attribute__((always_inline))
        {
            return full ? i + j : std::min(i + j, count - 1);
        };
        auto row = [&]<typename V>(V, const auto* from) __attribute__((always_inline))
        {
            V r;
            if (full)
                std::memcpy(&r, from + i, sizeof r);
            else
                r = gatherLanes<V>([&](int j) { return from[at(j)]; });
            return r;
        };
        const Doubles4 levels = gatherLanes<Doubles4>([&](int j) { return level[at(j) * lanesRow]; });
        const Doubles4 terms =
            lfoPitchTerms<avx2>(row(Floats4{}, lfo), Floats4{} + pitch.lfoDepth, Floats4{} + pitch.lfoScale);
        const Doubles4 glides = gliding ? row(Doubles4{}, glide) : Doubles4{} + heldGlide;
        const Doubles4 p = pitch.envelopeDepth * levels * 0.984375 + ((terms + glides) + bend);
        const Doubles4 f = factors.of(p);
        std::memcpy(offsets + i, &p, sizeof p);
        std::memcpy(factor + i, &f, sizeof f);
    }
    if (anyLane(factors.wide)) [[unlikely]]
        for (int i = 0; i < count; ++i)
            if (const double x = offsets[i] * (1.0 / 12.0); !(x > -1000.0 && x < 1000.0))
                factor[i] = fastExp2(x);
    // The lanes hold samples of one voice: the bound takes the largest of them all.
    const double most =
        std::max({ factors.largest[0], factors.largest[1], factors.largest[2], factors.largest[3] });
    const bool unusual = anyLane(factors.unusual());
    const PitchBlock bound{ false, Doubles4{} + most, Masks4{} - (unusual ? 1 : 0) };

    PlaybackLanes group;
    group.load(chip, lanes, first, 0, count);
    const int l = k - first;
    const int16_t* data = group.data[l];
    const int32_t base = group.base[l];
    int s = 0;
    while (s < count)
    {
        const int free = s + group.freeSamples(bound, s, count);
        const double signedBase =
            group.alternating[l] && group.backwards[l] ? -group.stepBase[l] : group.stepBase[l];
        double position = group.position[l];
        for (; s + 4 <= free; s += 4)
        {
            Doubles4 step;
            std::memcpy(&step, factor + s, sizeof step);
            step = signedBase * step;
            Doubles4 p;
            p[0] = position;
            p[1] = p[0] + step[0];
            p[2] = p[1] + step[1];
            p[3] = p[2] + step[2];
            position = p[3] + step[3];
            const Ints4 whole = __builtin_convertvector(p, Ints4);
            const Ints4 index = whole - base;
            const Floats4 x = interpolateLanes<avx2>(
                [&](int j) { return data + static_cast<uint32_t>(index[j]); }, p, whole);
            for (int j = 0; j < 4; ++j)
                lanes.x[s + j][k] = x[j];
        }
        v.position = position;
        // The rest of the stretch and a few samples past it with the tests.
        double unusedOffset = 0.0, unusedFactor = 1.0;
        Playback play(v, unusedOffset, unusedFactor);
        const int tested = std::min(count, std::max(free, s) + 16);
        for (; s < tested; ++s)
            if (!playbackStep(play, lanes, k, s, factor[s]))
                break;
        play.store(v, unusedOffset, unusedFactor);
        if (lanes.playEnd[k] >= 0)
            return;
        group.position[l] = play.position;
        group.backwards[l] = play.backwards ? -1 : 0;
    }
}

// The playback of the voices in lanes first .. first + 3 over the samples they play.
template <bool avx2>
[[gnu::always_inline]] inline void runPlaybackLanes(SoundChip& chip, const SoundChip::VoiceBlock& block,
                                                    SoundChip::VoiceLanes& lanes, int first)
{
    const int count = *std::max_element(lanes.played + first,
                                        lanes.played + std::min(first + 4, int{ SoundChip::numVoices }));
    if (count == 0)
        return;
    int playing = 0, alone = first;
    for (int k = first; k < std::min(first + 4, int{ SoundChip::numVoices }); ++k)
        if (lanes.played[k] > 0)
        {
            ++playing;
            alone = k;
        }
    if (playing == 1)
    {
        runPlaybackSingle<avx2>(chip, block, lanes, first, alone);
        return;
    }
    Doubles4 factor[SoundChip::voiceBlockSamples];
    const PitchBlock pitch = pitchLanes<avx2>(chip, block, lanes, first, count, factor);
    const bool steady = pitch.steady;
    PlaybackLanes g;
    constexpr double farthest = 1073741824.0; // 2^30: a point a lane reads
    int i = 0;
    while (i < count)
    {
        const int stop = g.load(chip, lanes, first, i, count);
        if (!anyLane(g.running))
            break;
        int s = i;
        bool event = false;
        while (s < stop && !event)
        {
            const int free = s + g.freeSamples(pitch, s, stop);
            const Ints4 playing = __builtin_convertvector(g.running, Ints4);
            // Moving back by a step is adding its negative: the same sums.
            const Masks4 back = g.alternating & g.backwards;
            const Doubles4 signedBase = back ? -g.stepBase : g.stepBase;
            auto move = [&](int t, const Doubles4& step) __attribute__((always_inline))
            {
                const Doubles4 p = g.position;
                const Ints4 whole = __builtin_convertvector(p, Ints4);
                const Ints4 at = (whole - g.base) & playing;
                // Every index here is at or above 0 (0 for a lane that does not play).
                const Floats4 x = interpolateLanes<avx2>(
                    [&](int l) { return g.data[l] + static_cast<uint32_t>(at[l]); }, p, whole);
                g.position = p + step;
                std::memcpy(lanes.x[t] + first, &x, sizeof x);
            };
            if (steady)
            {
                const Doubles4 step = signedBase * factor[0];
                for (; s < free; ++s)
                    move(s, step);
            }
            else
                for (; s < free; ++s)
                    move(s, signedBase * factor[s]);
            // A few samples with the tests, past the end the bound saw coming.
            const int tested = std::min(stop, s + 16);
            for (; s < tested; ++s)
            {
                const Doubles4 p = g.position;
                const Ints4 whole = __builtin_convertvector(p, Ints4);
                const Ints4 at = whole - g.base;
                const Masks4 inside = (p >= 0.0) & (p < farthest) &
                    __builtin_convertvector((at >= 0) & (at + 1 < g.length), Masks4);
                const Floats4 x = interpolateLanes<avx2>(
                    [&](int l) { return inside[l] ? g.data[l] + at[l] : silentWords; }, p, whole);

                const Doubles4 step = g.stepBase * factor[s];
                const Masks4 back = g.alternating & g.backwards;
                const Doubles4 moved = back ? p - step : p + step;
                const Masks4 reflectLow = back & (g.loopStart >= moved);
                const Doubles4 low = 2.0 * g.loopStart - moved;
                const Masks4 past = ~back & (moved >= g.zoneEnd);
                const Masks4 reflectHigh = g.alternating & past;
                const Doubles4 high = 2.0 * g.zoneEnd - moved;
                const Masks4 wrap = ~g.alternating & past & g.wraps;
                const Masks4 ends = ~g.alternating & past & ~g.wraps;
                if (anyLane(g.running & (~inside | ends)))
                {
                    event = true;
                    break;
                }
                g.position = reflectLow ? (g.zoneEnd < low ? g.zoneEnd : low)
                    : reflectHigh       ? (high < g.loopStart ? g.loopStart : high)
                    : wrap              ? moved - g.loopLength
                                        : moved;
                g.backwards = reflectLow ? Masks4{} : reflectHigh ? Masks4{} - 1 : g.backwards;
                std::memcpy(lanes.x[s] + first, &x, sizeof x);
            }
        }
        g.store(chip, first);
        if (s == count)
            break;
        // Sample s on Playback, for every voice that still plays.
        for (int l = 0; l < 4; ++l)
        {
            const int k = first + l;
            if (!g.running[l] || s >= lanes.played[k])
                continue;
            SoundChip::Voice& v = chip.voice[k];
            double offset = 0.0, unused = 1.0;
            Playback play(v, offset, unused);
            playbackStep(play, lanes, k, s, factor[s][l]);
            play.store(v, offset, unused);
        }
        i = s + 1;
    }
}

void playbackLanesBase(SoundChip& chip, const SoundChip::VoiceBlock& block, SoundChip::VoiceLanes& lanes,
                       int first)
{
    runPlaybackLanes<false>(chip, block, lanes, first);
}

__attribute__((target("avx2"))) void playbackLanesAvx2(SoundChip& chip, const SoundChip::VoiceBlock& block,
                                                       SoundChip::VoiceLanes& lanes, int first)
{
    runPlaybackLanes<true>(chip, block, lanes, first);
}
} // namespace

namespace
{
// Every voice's output samples of a block, in the lanes' rows, with their gains and the
// pair of sums they go to.
struct VoiceOutputs
{
    float gain[SoundChip::numVoices][4]; // reverb, chorus, left, right
    float* left[SoundChip::numVoices];
    float* right[SoundChip::numVoices];
    int32_t count[SoundChip::numVoices]; // samples of output
};

// Loads and stores of F, inlined so that no wide vector crosses a baseline call.
template <typename F>
[[gnu::always_inline]] inline F loadSums(const float* p)
{
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename F>
[[gnu::always_inline]] inline void storeSums(float* p, F v)
{
    std::memcpy(p, &v, sizeof v);
}

// Samples i .. i + width - 1 of the lanes first .. first + width - 1 of the rows, turned
// into one vector per lane.
template <typename F>
[[gnu::always_inline]] inline void lanesOfRows(const float (*rows)[SoundChip::voiceLaneCount], int i,
                                               int first, F* lane)
{
    constexpr int width = sizeof(F) / sizeof(float);
    F r[width];
#pragma GCC unroll 8
    for (int t = 0; t < width; ++t)
        r[t] = loadSums<F>(rows[i + t] + first);
    if constexpr (width == 4)
        turnFourByFour(r[0], r[1], r[2], r[3], lane);
    else
    {
        EightFloats column[8];
        turnEightByEight(r, column);
#pragma GCC unroll 8
        for (int c = 0; c < 8; ++c)
            lane[c] = column[c];
    }
}

// Adds every voice's output samples to its sums and the sends, `width` samples at a
// time: for each of them the voices in order, as renderVoice adds them sample by sample,
// the sends held in registers throughout. A voice's samples past its count add nothing.
template <typename F, typename I>
[[gnu::always_inline]] inline void addSums(const VoiceOutputs& out, const SoundChip::VoiceLanes& lanes,
                                           SoundChip::VoiceBlock& block, int n)
{
    constexpr int width = sizeof(F) / sizeof(float);
    constexpr int groups = (SoundChip::numVoices + width - 1) / width;
    I index;
    for (int l = 0; l < width; ++l)
        index[l] = l;
    // The largest and the smallest count of each group of lanes.
    int longest[groups] = {};
    int shortest[groups];
    std::fill_n(shortest, groups, SoundChip::voiceBlockSamples);
    for (int k = 0; k < SoundChip::numVoices; ++k)
    {
        longest[k / width] = std::max(longest[k / width], static_cast<int>(out.count[k]));
        shortest[k / width] = std::min(shortest[k / width], static_cast<int>(out.count[k]));
    }
    for (int i = 0; i < n; i += width)
    {
        F reverb = loadSums<F>(block.reverbSend + i);
        F chorus = loadSums<F>(block.chorusSend + i);
        for (int g = 0; g < groups; ++g)
        {
            if (longest[g] <= i)
                continue;
            const int first = g * width;
            F lane[width];
            lanesOfRows(lanes.x, i, first, lane);
            const bool whole = shortest[g] >= i + width;
#pragma GCC unroll 8
            for (int l = 0; l < width; ++l)
            {
                const int k = first + l;
                if (k >= SoundChip::numVoices)
                    break;
                const F s = lane[l];
                float* left = out.left[k] + i;
                float* right = out.right[k] + i;
                const F sumLeft = loadSums<F>(left), sumRight = loadSums<F>(right);
                const F nextReverb = reverb + out.gain[k][0] * s;
                const F nextChorus = chorus + out.gain[k][1] * s;
                const F nextLeft = sumLeft + s * out.gain[k][2];
                const F nextRight = sumRight + s * out.gain[k][3];
                if (whole)
                {
                    reverb = nextReverb;
                    chorus = nextChorus;
                    storeSums(left, nextLeft);
                    storeSums(right, nextRight);
                }
                else
                {
                    const I live = (I{} + i) + index < out.count[k];
                    reverb = live ? nextReverb : reverb;
                    chorus = live ? nextChorus : chorus;
                    storeSums(left, live ? nextLeft : sumLeft);
                    storeSums(right, live ? nextRight : sumRight);
                }
            }
        }
        storeSums(block.reverbSend + i, reverb);
        storeSums(block.chorusSend + i, chorus);
    }
}

void addSumsBase(const VoiceOutputs& out, const SoundChip::VoiceLanes& lanes, SoundChip::VoiceBlock& block,
                 int n)
{
    addSums<Floats, Ints>(out, lanes, block, n);
}

__attribute__((target("avx2"))) void addSumsAvx2(const VoiceOutputs& out, const SoundChip::VoiceLanes& lanes,
                                                 SoundChip::VoiceBlock& block, int n)
{
    addSums<Floats8, Ints8>(out, lanes, block, n);
}
} // namespace

// The voices run through the block in passes, each over all voices side by side in
// vector lanes: each voice's fade; the envelopes; the pitch and sample playback; the
// cutoffs, filters and output levels; then each voice's output added to its sums, in
// voice order, so that every sample's sums are those of renderVoice voice by voice.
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
    if (avx2)
        envelopeLanesAvx2(*this, lanes, n, fallPullPerSample);
    else
        envelopeLanesBase(*this, lanes, n, fallPullPerSample);
    for (int k = 0; k < numVoices; ++k)
        if (lanes.steps[k] > 0)
            finishVoiceStarts(voice[k], n, k);
    for (int first = 0; first < numVoices; first += lanesPerGroup)
        if (avx2)
            playbackLanesAvx2(*this, block, lanes, first);
        else
            playbackLanesBase(*this, block, lanes, first);
    for (int k = 0; k < numVoices; ++k)
        if (lanes.steps[k] > 0)
            prepareVoiceSpan(voice[k], k);
    const int count = std::min(largestCount(lanes, 0, voiceLaneCount), n);
    if (count > 0)
    {
        if (avx2)
            filterLanesAvx2(count, block);
        else
            filterLanesBase(count, block);
    }
    // The sums take every voice's outputs from its lane; a voice without outputs adds
    // nothing anywhere (its gains are 0 and its sums the first pair).
    VoiceOutputs out;
    for (int k = 0; k < numVoices; ++k)
    {
        const int outputs = lanes.outputs[k];
        out.count[k] = outputs;
        float gains[4] = {};
        out.left[k] = block.left[0];
        out.right[k] = block.right[0];
        if (outputs > 0)
        {
            Voice& v = voice[k];
            endVoiceSpan(v, k);
            gains[0] = voiceCache[k].sendGain[0];
            gains[1] = voiceCache[k].sendGain[1];
            gains[2] = v.gainLeft;
            gains[3] = v.gainRight;
            out.left[k] = block.left[block.slot[v.channel]];
            out.right[k] = block.right[block.slot[v.channel]];
            // The playback and filter passes write whole groups of lanes: a voice
            // rendered sample by sample joins its lane only now.
            if (lanes.sampleBySample[k])
                for (int i = 0; i < outputs; ++i)
                    lanes.x[i][k] = lanes.out[k][i];
        }
        std::copy_n(gains, 4, out.gain[k]);
    }
    if (avx2)
        addSumsAvx2(out, lanes, block, n);
    else
        addSumsBase(out, lanes, block, n);
}

// A voice rendered sample by sample into a row of its own.
void SoundChip::renderVoiceAlone(Voice& v, const VoiceBlock& block, int n, int k)
{
    VoiceLanes& lanes = voiceLanes;
    const float* lfo = block.lfoValue[v.channel];
    const float* gain = block.smoothedGain[v.channel];
    lanes.sampleBySample[k] = 1;
    int count = 0;
    while (count < n && v.active && voiceSample(v, lfo[count], gain[count], lanes.out[k][count]))
        ++count;
    lanes.outputs[k] = count;
}

// A voice's lanes before the envelopes run: its fade over the block and where the fade
// ends it. A mode-2 noise voice feeds its filter back into its source, so it is
// rendered whole, sample by sample, and stays out of the lanes.
[[gnu::always_inline]] inline void SoundChip::beginVoiceSpan(Voice& v, const VoiceBlock& block, int n, int k)
{
    VoiceLanes& lanes = voiceLanes;
    lanes.count[k] = 0;
    lanes.outputs[k] = 0;
    lanes.sampleBySample[k] = 0;
    lanes.steps[k] = 0;
    lanes.ends[k] = 0;
    lanes.played[k] = 0;
    lanes.playEnd[k] = -1;
    lanes.channel[k] = 0;
    lanes.fading[k] = 0;
    if (!v.active)
        return;
    if (v.generated && v.mode == 2)
    {
        renderVoiceAlone(v, block, n, k);
        return;
    }
    for (int j = 0; j < 3; ++j)
        lanes.startEnvelope[k][j] = v.envelope[j];
    lanes.startFade[k] = v.fadeLevel;
    lanes.startGlide[k] = v.glideOffset;
    int end = n;
    if (v.fading)
    {
        float f = v.fadeLevel;
        for (int i = 0; i < n; ++i)
        {
            f -= v.fadeStep;
            lanes.fade[i][k] = f;
            if (f <= 0.0f)
            {
                end = i;
                break;
            }
        }
    }
    lanes.fading[k] = v.fading ? -1 : 0;
    lanes.heldFade[k] = v.fadeLevel; // the fade of a voice that does not fade
    // The envelopes step in the sample where the voice ends, too.
    if (v.envelope[0].finished)
        end = 0;
    lanes.ends[k] = end;
    lanes.steps[k] = std::min(n, end + 1);
}

// The amplitude and fade of the voice after its envelopes have run, as
// startVoiceSample leaves them sample by sample, and the samples its playback runs; a
// noise voice's glide, which the playback moves for the others.
[[gnu::always_inline]] inline void SoundChip::finishVoiceStarts(Voice& v, int n, int k)
{
    VoiceLanes& lanes = voiceLanes;
    const int end = lanes.ends[k];
    if (v.generated)
        for (int i = 0; i < end; ++i)
            v.glideOffset = glideStep(v.glideOffset, v.glideRate);
    if (lanes.fading[k])
        v.fadeLevel = lanes.fade[lanes.steps[k] - 1][k];
    if (end > 0)
        v.amplitude = lanes.amplitude[end - 1][k];
    if (end < n)
        v.active = 0;
    lanes.played[k] = v.generated ? 0 : end;
}

// Everything of one voice's block after its playback and up to its filter: the
// filter's inputs go to the voice's lane.
[[gnu::always_inline]] inline void SoundChip::prepareVoiceSpan(Voice& v, int k)
{
    VoiceLanes& lanes = voiceLanes;
    const int c = v.channel;
    const Channel& ch = channel[c];
    int count = lanes.ends[k];
    if (v.generated)
        for (int i = 0; i < count; ++i)
            lanes.x[i][k] = noiseSample(v);
    else if (const int end = lanes.playEnd[k]; end >= 0)
    {
        // The playback has ended the voice early (a one-shot sample's end, a read
        // outside its memory): its envelopes, fade and glide run again, sample by
        // sample, from the block's start up to that sample.
        count = lanes.played[k];
        for (int j = 0; j < 3; ++j)
            v.envelope[j] = lanes.startEnvelope[k][j];
        v.fadeLevel = lanes.startFade[k];
        v.glideOffset = lanes.startGlide[k];
        for (int i = 0; i <= end; ++i)
            startVoiceSample(v);
        v.active = 0;
    }
    const LfoDepths depths(ch);
    lanes.channel[k] = c;
    lanes.filterEnvAmount[k] = v.filterEnvAmount;
    lanes.cutoffBase[k] = cutoffBase(v);
    lanes.cutoffDepth[k] = depths.cutoff;
    lanes.velocityCutoff[k] = v.velocityCutoffFactor;
    lanes.levelDepth[k] = depths.level;
    lanes.velocityGain[k] = v.velocityGain;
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

// One voice's filter states after the block, and the send gains its outputs are added with.
[[gnu::always_inline]] inline void SoundChip::endVoiceSpan(Voice& v, int k)
{
    VoiceLanes& lanes = voiceLanes;
    if (!lanes.sampleBySample[k])
        for (int j = 0; j < 4; ++j)
            v.filterState[j] = lanes.state[j][k];
    refreshSendGains(v, k, channel[v.channel]);
}
