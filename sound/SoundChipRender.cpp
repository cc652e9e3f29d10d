// The sound chip's per-sample loop: LFOs, channel gains, the mix by MIDI channel,
// master gain, effects, equaliser, DC blockers and part meters; and the chip's glue to
// its effect units and equaliser.

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZM14_RENDER_SSE 1
#endif

#include "EightByEight.h"
#include "SampleLanes.h"
#include "ScaledSines.h"
#include "SimdLevel.h"
#include "SoundChip.h"

namespace
{
constexpr float kBassFactor = 1.0593f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kTick = double(0.0099f); // the chip's control period in seconds
constexpr int kParts = 5;
constexpr int kBassPart = 4;
constexpr int kGroupSlot = kParts; // voice block slots: the five parts, the group, the main mix
constexpr int kMainSlot = kParts + 1;
constexpr int kSlots = kParts + 2;

// Rate value of an LFO: linear up to 120; above it a tempo base halving with each step.
int lfoRateValue(int rate, int tempo)
{
    return rate <= 120 ? rate * 64 + 80 : (tempo * 256) >> (rate - 120);
}

using Floats = SoundChip::Floats;
using Lanes = int32_t __attribute__((vector_size(16))); // per lane all ones or zero

// What stays fixed through one render call: MIDI only arrives between calls.
struct RenderFrame
{
    float masterTarget;
    float dcCoefficient;
    Lanes dcOn[SoundChip::numOutputs / 4]; // the output channels whose high-pass runs
    double lfoStep[SoundChip::numChannels]; // phase advance per sample
    float gainTarget[SoundChip::numChannels];
    int lfoShape[SoundChip::numChannels];
};

} // namespace

void SoundChip::loadEffectProgram(EffectUnit& unit, int startTable, int recordTable, int macro)
{
    ::loadEffectProgram(unit, effectProgramSource(unit), startTable, recordTable, macro);
}

void SoundChip::buildEffectProgram(EffectUnit& unit, int startTable, int recordTable, int macro)
{
    ::buildEffectProgram(unit, effectProgramSource(unit), startTable, recordTable, macro);
}

void SoundChip::reserveEffectMemory()
{
    ::reserveEffectMemory(reverb, effectProgramSource(reverb), kReverbStartTable, kReverbRecordTable);
    ::reserveEffectMemory(chorus, effectProgramSource(chorus), kChorusStartTable, kChorusRecordTable);
}

// The tables, rate and settings the chip's program for this unit is built from.
EffectProgramSource SoundChip::effectProgramSource(const EffectUnit& unit) const
{
    EffectProgramSource source;
    source.dspTable = dspTable;
    source.sampleRate = sampleRate;
    source.chorus = &unit == &chorus;
    if (source.chorus)
    {
        source.level = gsChorusLevel;
        source.time = gsChorusDelay;
        source.feedback = gsChorusFeedback;
        source.rate = gsChorusRate;
        source.depth = gsChorusDepth;
    }
    else
    {
        source.level = gsReverbLevel;
        source.time = gsReverbTime;
        source.feedback = gsReverbFeedback;
    }
    return source;
}

void SoundChip::updateEqCoefficients()
{
    eqState.updateCoefficients(eqParam, sampleRate);
}

void SoundChip::processEq(float& sample, int ch)
{
    eqState.process(sample, ch);
}

namespace
{
// Turns a channel's block of phases into LFO values in place, four at a time; one shape
// serves the whole block, so the choice stays out of the loop. The held shape is stored
// as is.
void shapeLfo(int shape, float* value, int n)
{
    const auto each = [&](auto f) {
        forLanes(n, [&]<typename V>(int i) { storeAt(value + i, f(loadAt<V>(value + i))); });
    };
    switch (shape)
    {
        case 0: scaledSines(value, n, kTwoPi); break;
        case 1: each([](auto p) { return 2.0f * p - 1.0f; }); break;
        case 2: each([](auto p) { return 1.0f - 2.0f * p; }); break;
        case 3:
            each([](auto p) {
                const decltype(p) zero{};
                return p < 0.5f ? zero + 1.0f : zero - 1.0f;
            });
            break;
        default: break;
    }
}

// Once per render call, as the switch and the macros only change between calls: a unit
// whose macro changed, or every unit when the effects have just been switched on, is
// rebuilt from silence.
void prepareEffects(SoundChip& chip)
{
    if (chip.fxOn && !chip.fxWasOn)
    {
        chip.reverb.program = -1;
        chip.chorus.program = -1;
    }
    chip.fxWasOn = chip.fxOn;
    if (chip.fxOn)
    {
        const int reverbMacro = chip.channel[0].cc[80] >= 8 ? 4 : chip.channel[0].cc[80];
        const int chorusMacro = chip.channel[0].cc[81] >= 8 ? 2 : chip.channel[0].cc[81];
        if (chip.reverb.program != reverbMacro)
            chip.loadEffectProgram(chip.reverb, kReverbStartTable, kReverbRecordTable, reverbMacro);
        if (chip.chorus.program != chorusMacro)
            chip.loadEffectProgram(chip.chorus, kChorusStartTable, kChorusRecordTable, chorusMacro);
    }
}

constexpr int kBlock = SoundChip::voiceBlockSamples;

// Each channel's values of each sample, side by side: [sample][channel].
template <int channels>
using SampleRows = float[kBlock][channels];
// The same by channel: [channel][sample].
template <int channels>
using ChannelColumns = float[channels][kBlock];
using ChannelRows = SampleRows<SoundChip::numChannels>;

// out[c][r] := in[r][c] for every r below rows and c below columns (row strides
// inStride and outStride), four by four.
void transpose(const float* in, size_t inStride, float* out, size_t outStride, int rows, int columns)
{
    int r = 0;
    for (; r + 4 <= rows; r += 4)
    {
        const float* from = in + size_t(r) * inStride;
        int c = 0;
#ifdef ZM14_RENDER_SSE
        for (; c + 4 <= columns; c += 4)
        {
            __m128 a = _mm_loadu_ps(from + c), b = _mm_loadu_ps(from + inStride + c);
            __m128 d = _mm_loadu_ps(from + 2 * inStride + c), e = _mm_loadu_ps(from + 3 * inStride + c);
            _MM_TRANSPOSE4_PS(a, b, d, e);
            float* to = out + size_t(c) * outStride + size_t(r);
            _mm_storeu_ps(to, a);
            _mm_storeu_ps(to + outStride, b);
            _mm_storeu_ps(to + 2 * outStride, d);
            _mm_storeu_ps(to + 3 * outStride, e);
        }
#endif
        for (; c < columns; ++c)
            for (int k = 0; k < 4; ++k)
                out[size_t(c) * outStride + size_t(r + k)] = from[size_t(k) * inStride + size_t(c)];
    }
    for (; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            out[size_t(c) * outStride + size_t(r)] = in[size_t(r) * inStride + size_t(c)];
}

// The first n samples of rows as columns, or back.
template <int channels>
void transpose(const SampleRows<channels>& rows, ChannelColumns<channels>& columns, int n)
{
    transpose(&rows[0][0], channels, &columns[0][0], kBlock, n, channels);
}

template <int channels>
void transpose(const ChannelColumns<channels>& columns, SampleRows<channels>& rows, int n)
{
    transpose(&columns[0][0], kBlock, &rows[0][0], channels, channels, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The channels' rows of the first n samples as columns, eight samples of eight channels
// at a time turned in registers; the last few samples as transpose does.
__attribute__((target("avx2"))) void
channelRowsToColumnsAvx2(const ChannelRows& rows, ChannelColumns<SoundChip::numChannels>& columns, int n)
{
    int r = 0;
    for (; r + 8 <= n; r += 8)
#pragma GCC unroll 2
        for (int c = 0; c < SoundChip::numChannels; c += 8)
        {
            EightFloats v[8], column[8];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                std::memcpy(&v[k], &rows[r + k][c], sizeof v[k]);
            turnEightByEight(v, column);
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
                std::memcpy(&columns[c + k][r], &column[k], sizeof column[k]);
        }
    if (r < n)
        transpose(&rows[r][0], SoundChip::numChannels, &columns[0][r], kBlock, n - r, SoundChip::numChannels);
}
#define ZM14_RENDER_ROWS_AVX2 1
#endif

// The channels' rows as columns, eight at a time where the CPU runs AVX2.
void channelRowsToColumns(const ChannelRows& rows, ChannelColumns<SoundChip::numChannels>& columns, int n)
{
#ifdef ZM14_RENDER_ROWS_AVX2
    if (simdLevel() == SimdLevel::avx2)
    {
        channelRowsToColumnsAvx2(rows, columns, n);
        return;
    }
#endif
    transpose<SoundChip::numChannels>(rows, columns, n);
}

// A quarter cycle crossed draws the channel's next held value from the shared generator.
inline void drawHeld(uint32_t& randomState, float& held)
{
    randomState = (randomState + 2877u) * 3u;
    held = float(int16_t(uint16_t(randomState & 0xFFFFu))) / 32768.0f;
}

// A vector register of n elements of type T.
template <typename T, int n>
struct VectorOf
{
    typedef T type __attribute__((vector_size(sizeof(T) * n)));
};

// The channels' LFO phases (as floats; the held value for the random shape) and gains of
// n samples, sample by sample, W phases and 2W gains to a register. The channels that
// cross a quarter cycle in one sample draw from the shared generator in channel order.
template <int W>
[[gnu::always_inline]] inline void advanceChannelLanes(SoundChip& chip, const RenderFrame& frame,
                                                       ChannelRows& lfoRows, ChannelRows& gainRows, int n)
{
    using Phases = typename VectorOf<double, W>::type;
    using Quarters = typename VectorOf<int32_t, W>::type;
    using Values = typename VectorOf<float, W>::type;
    using Gains = typename VectorOf<float, 2 * W>::type;
    constexpr int channels = SoundChip::numChannels;
    constexpr int phaseGroups = channels / W;
    constexpr int gainGroups = channels / (2 * W);
    float held[channels];
    int randomShape[channels];
    int randomShapes = 0;
    for (int c = 0; c < channels; ++c)
    {
        held[c] = chip.channel[c].lfoHeld;
        if (frame.lfoShape[c] == 4)
            randomShape[randomShapes++] = c;
    }
    uint32_t& randomState = chip.lfoRandomState;
    Phases phase[phaseGroups], step[phaseGroups];
    Quarters quarter[phaseGroups];
    Gains gain[gainGroups], target[gainGroups];
    for (int g = 0; g < phaseGroups; ++g)
    {
        for (int l = 0; l < W; ++l)
        {
            phase[g][l] = chip.channel[W * g + l].lfoPhase;
            step[g][l] = frame.lfoStep[W * g + l];
        }
        quarter[g] = __builtin_convertvector(phase[g] * 4.0, Quarters);
    }
    for (int g = 0; g < gainGroups; ++g)
        for (int l = 0; l < 2 * W; ++l)
        {
            gain[g][l] = chip.channel[2 * W * g + l].smoothedGain;
            target[g][l] = frame.gainTarget[2 * W * g + l];
        }
    const Phases one = Phases{} + 1.0, zero{};
    for (int i = 0; i < n; ++i)
    {
        Quarters before[phaseGroups];
        Quarters moved{};
#pragma GCC unroll 8
        for (int g = 0; g < phaseGroups; ++g)
        {
            Phases p = phase[g] + step[g];
            // Less 1 where the phase reached 1 (less 0, which changes nothing, elsewhere).
            p -= p >= one ? one : zero;
            phase[g] = p;
            before[g] = quarter[g];
            quarter[g] = __builtin_convertvector(p * 4.0, Quarters);
            moved |= quarter[g] ^ before[g];
            storeAt(&lfoRows[i][W * g], __builtin_convertvector(p, Values));
        }
#pragma GCC unroll 4
        for (int g = 0; g < gainGroups; ++g)
        {
            const Gains x = gain[g];
            const Gains glided = x + (target[g] - x) * 0.005f;
            gain[g] = x < 0.0f ? target[g] : glided;
            storeAt(&gainRows[i][2 * W * g], gain[g]);
        }
        uint64_t anyMoved[(4 * W + 7) / 8] = {};
        std::memcpy(anyMoved, &moved, sizeof moved);
        if ((anyMoved[0] | anyMoved[(4 * W - 1) / 8]) != 0)
            for (int g = 0; g < phaseGroups; ++g)
                for (int l = 0; l < W; ++l)
                    if (quarter[g][l] != before[g][l])
                        drawHeld(randomState, held[W * g + l]);
        for (int r = 0; r < randomShapes; ++r)
            lfoRows[i][randomShape[r]] = held[randomShape[r]];
    }
    for (int g = 0; g < phaseGroups; ++g)
        for (int l = 0; l < W; ++l)
            chip.channel[W * g + l].lfoPhase = phase[g][l];
    for (int g = 0; g < gainGroups; ++g)
        for (int l = 0; l < 2 * W; ++l)
            chip.channel[2 * W * g + l].smoothedGain = gain[g][l];
    for (int c = 0; c < channels; ++c)
        chip.channel[c].lfoHeld = held[c];
}

void advanceChannelsBase(SoundChip& chip, const RenderFrame& frame, ChannelRows& lfoRows,
                         ChannelRows& gainRows, int n)
{
    advanceChannelLanes<2>(chip, frame, lfoRows, gainRows, n);
}

[[gnu::target("avx2")]] void advanceChannelsAvx2(SoundChip& chip, const RenderFrame& frame,
                                                 ChannelRows& lfoRows, ChannelRows& gainRows, int n)
{
    advanceChannelLanes<4>(chip, frame, lfoRows, gainRows, n);
}

// The channels' LFOs and gains for each sample of the block, then the voices on them.
// Only the voices read a channel's LFO values; a channel without one keeps just its last
// value, so only that one is shaped (the others stay phases, which nothing reads).
void renderVoicesOfBlock(SoundChip& chip, const RenderFrame& frame, SoundChip::VoiceBlock& block, int n)
{
    alignas(16) ChannelRows lfoRows;
    alignas(16) ChannelRows gainRows;
    if (simdLevel() == SimdLevel::avx2)
        advanceChannelsAvx2(chip, frame, lfoRows, gainRows, n);
    else
        advanceChannelsBase(chip, frame, lfoRows, gainRows, n);
    channelRowsToColumns(lfoRows, block.lfoValue, n);
    channelRowsToColumns(gainRows, block.smoothedGain, n);
    uint32_t read = 0;
    for (const SoundChip::Voice& v : chip.voice)
        if (v.active)
            read |= 1u << v.channel;
    for (int c = 0; c < SoundChip::numChannels; ++c)
    {
        if (read & (1u << c))
            shapeLfo(frame.lfoShape[c], block.lfoValue[c], n);
        else
            shapeLfo(frame.lfoShape[c], block.lfoValue[c] + n - 1, 1);
        chip.channel[c].lfoValue = block.lfoValue[c][n - 1];
    }
    // The slots' rows lie one after the other: each side cleared whole at once.
    std::memset(block.left, 0, kSlots * sizeof block.left[0]);
    std::memset(block.right, 0, kSlots * sizeof block.right[0]);
    std::fill_n(block.reverbSend, n, 0.0f);
    std::fill_n(block.chorusSend, n, 0.0f);
    chip.renderVoiceBlock(block, n);
}

// Where one sample's mix goes: the destinations and the position in them.
struct Destinations
{
    float* mainLeft;
    float* mainRight;
    float* const* separateLeft;
    float* const* separateRight;
    uint32_t activeSeparateMask;
};

constexpr int kOutputs = SoundChip::numOutputs;

// The output channels' sums of the samples from i on (one sample, or four side by side):
// each part's own sum (the Bass part raised by its factor) and the main sum of the
// direct voices, the parts not separated and the group at its gain.
template <typename V>
inline void sumParts(const SoundChip::VoiceBlock& block, uint32_t mask, float gain,
                     ChannelColumns<kOutputs>& out, int i)
{
    V mainLeft = loadAt<V>(block.left[kMainSlot] + i);
    V mainRight = loadAt<V>(block.right[kMainSlot] + i);
    for (int k = 0; k < kParts; ++k)
    {
        V left = loadAt<V>(block.left[k] + i);
        V right = loadAt<V>(block.right[k] + i);
        if (k == kBassPart)
        {
            left *= kBassFactor;
            right *= kBassFactor;
        }
        storeAt(out[2 + 2 * k] + i, left);
        storeAt(out[3 + 2 * k] + i, right);
        if (!(mask & (1u << k)))
        {
            mainLeft += left;
            mainRight += right;
        }
    }
    mainLeft += loadAt<V>(block.left[kGroupSlot] + i) * gain;
    mainRight += loadAt<V>(block.right[kGroupSlot] + i) * gain;
    storeAt(out[0] + i, mainLeft);
    storeAt(out[1] + i, mainRight);
}

template <typename V>
inline void addTo(float* destination, const float* from, int i)
{
    storeAt(destination + i, loadAt<V>(destination + i) + loadAt<V>(from + i));
}

// The master gain, 5 Hz DC high-passes and part meters of output channels c to c + lanes
// of V over n samples, the high-passes' states held in registers throughout. A lane left
// out (an inactive separate output) keeps its state. A residue below 1e-20 is dropped
// from the state (never decaying into denormals), while the sample itself is passed on
// as computed. A channel's meter peak is the largest magnitude of its scaled samples (a
// NaN never enters it).
template <typename V, typename M>
[[gnu::always_inline]] inline void finishLanes(SoundChip& chip, const RenderFrame& frame,
                                               SampleRows<kOutputs>& rows, const float* gains, float* peaks,
                                               int n, int c)
{
    V in, state, peak{};
    M on;
    std::memcpy(&in, chip.dcInput + c, sizeof in);
    std::memcpy(&state, chip.dcState + c, sizeof state);
    std::memcpy(&on, reinterpret_cast<const int32_t*>(frame.dcOn) + c, sizeof on);
    const float coefficient = frame.dcCoefficient;
    for (int i = 0; i < n; ++i)
    {
        V x;
        std::memcpy(&x, rows[i] + c, sizeof x);
        x = x * gains[i];
        const V magnitude = V(M(x) & 0x7FFFFFFF);
        peak = magnitude > peak ? magnitude : peak;
        const V y = (x - in) + coefficient * state;
        const M residue = y < 1e-20f && y > -1e-20f;
        in = on ? x : in;
        state = on ? (residue ? V{} : y) : state;
        std::memcpy(rows[i] + c, &y, sizeof y);
    }
    std::memcpy(chip.dcInput + c, &in, sizeof in);
    std::memcpy(chip.dcState + c, &state, sizeof state);
    std::memcpy(peaks + c, &peak, sizeof peak);
}

void finishLanesBase(SoundChip& chip, const RenderFrame& frame, SampleRows<kOutputs>& rows,
                     const float* gains, float* peaks, int n)
{
    for (int c = 0; c < kOutputs; c += 4)
        finishLanes<Floats, Lanes>(chip, frame, rows, gains, peaks, n, c);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZM14_RENDER_AVX2 1
using Floats8 = float __attribute__((vector_size(32)));
using Mask8 = int32_t __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void finishLanesAvx2(SoundChip& chip, const RenderFrame& frame,
                                                     SampleRows<kOutputs>& rows, const float* gains,
                                                     float* peaks, int n)
{
    finishLanes<Floats8, Mask8>(chip, frame, rows, gains, peaks, n, 0);
    finishLanes<Floats, Lanes>(chip, frame, rows, gains, peaks, n, 8);
}
#endif

// Each sample's master gain (a glide toward its target), then the scaled samples through
// the DC blockers, in place, and the part meters.
void finishRows(SoundChip& chip, const RenderFrame& frame, SampleRows<kOutputs>& rows, int n)
{
    alignas(16) float gains[kBlock];
    float& masterGain = chip.masterGain;
    for (int i = 0; i < n; ++i)
    {
        masterGain += (frame.masterTarget - masterGain) * 0.002f;
        gains[i] = masterGain;
    }
    alignas(16) float peaks[kOutputs];
#ifdef ZM14_RENDER_AVX2
    if (simdLevel() == SimdLevel::avx2)
        finishLanesAvx2(chip, frame, rows, gains, peaks, n);
    else
#endif
        finishLanesBase(chip, frame, rows, gains, peaks, n);
    for (int k = 0; k < kParts; ++k)
        chip.meter[k] = std::max({ chip.meter[k], peaks[2 + 2 * k], peaks[3 + 2 * k] });
}

// The n samples of the block, output from position at of the destinations: the sums,
// effects, equaliser, master gain, DC blockers and meters. The sums and the outputs go
// four samples at a time; the chains that carry state from one sample to the next run
// sample by sample, the equaliser and DC blockers across the channels.
void mixBlock(SoundChip& chip, const RenderFrame& frame, const SoundChip::VoiceBlock& block, int n,
              const Destinations& to, int at)
{
    alignas(16) ChannelColumns<kOutputs> columns;
    alignas(16) SampleRows<kOutputs> rows;
    const uint32_t mask = to.activeSeparateMask;
    forLanes(n, [&]<typename V>(int i) { sumParts<V>(block, mask, chip.gain, columns, i); });

    // Each sample gets the reverb's output and then the chorus's, as sample by sample.
    if (chip.fxOn)
    {
        chip.reverb.processBlock(block.reverbSend, 1.0f, columns[0], columns[1], n);
        chip.chorus.processBlock(block.chorusSend, 1.0f, columns[0], columns[1], n);
    }
    chip.reverbSend = 0.0f;
    chip.chorusSend = 0.0f;

    transpose<kOutputs>(columns, rows, n);
    if (chip.eqOn)
        chip.eqState.processRows(rows, n);
    finishRows(chip, frame, rows, n);

    float* destination[kOutputs] = { to.mainLeft + at, to.mainRight + at };
    for (int k = 0; k < kParts; ++k)
        if (mask & (1u << k))
        {
            destination[2 + 2 * k] = to.separateLeft[k] + at;
            destination[3 + 2 * k] = to.separateRight[k] + at;
        }
    // Back to columns only the groups of four channels that have a destination, each run
    // of such groups at once.
    for (int g = 0; g < kOutputs;)
    {
        int end = g;
        while (end < kOutputs &&
               (destination[end] || destination[end + 1] || destination[end + 2] || destination[end + 3]))
            end += 4;
        if (end > g)
            transpose(&rows[0][g], kOutputs, &columns[g][0], kBlock, n, end - g);
        g = end == g ? g + 4 : end;
    }
    for (int c = 0; c < kOutputs; ++c)
        if (float* d = destination[c])
            forLanes(n, [&]<typename V>(int i) { addTo<V>(d, columns[c], i); });
}
} // namespace

void SoundChip::render(float* mainLeft, float* mainRight, float* const* separateLeft,
                       float* const* separateRight, uint32_t activeSeparateMask, int numSamples)
{
    if (!running || numSamples <= 0)
        return;

    RenderFrame frame;
    const float m = float(channel[15].cc[7]) / 127.0f;
    frame.masterTarget = m * m * 0.33f;
    frame.dcCoefficient = float(1.0 - 31.4159265358979 / sampleRate);
    for (int o = 0; o < numOutputs; ++o)
    {
        const bool on = o < 2 || (activeSeparateMask & (1u << ((o - 2) / 2)));
        frame.dcOn[o / 4][o % 4] = on ? -1 : 0;
    }
    const int tempo = channel[0].cc[119] == 0 ? 48 : channel[0].cc[119];
    const double tick = sampleRate * kTick;
    for (int c = 0; c < numChannels; ++c)
    {
        frame.lfoStep[c] = double(lfoRateValue(channel[c].cc[28], tempo)) / 65536.0 / tick;
        frame.gainTarget[c] = channelGainTarget(channel[c]);
        frame.lfoShape[c] = channel[c].cc[27] % 5;
    }
    if (eqOn)
        updateEqCoefficients();
    prepareEffects(*this);

    // The voices run a block at a time; the sums of each sample are those of the voices
    // rendered sample by sample.
    VoiceBlock& block = voiceBlock;
    for (int c = 0; c < numChannels; ++c)
        block.slot[c] = c < kParts ? c : (c == 13 || c == 14) ? kMainSlot : kGroupSlot;
    const Destinations to{ mainLeft, mainRight, separateLeft, separateRight, activeSeparateMask };
    for (int start = 0; start < numSamples; start += voiceBlockSamples)
    {
        const int n = std::min(voiceBlockSamples, numSamples - start);
        renderVoicesOfBlock(*this, frame, block, n);
        mixBlock(*this, frame, block, n, to, start);
    }
}
