#include "EffectUnit.h"

#include "SampleLanes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZM14_EFFECT_SSE 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Nearest integer, halves away from zero.
int64_t nearest(double x)
{
    return int64_t(std::round(x));
}

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Modulo whose result is never negative (the divisor's sign is ignored).
int64_t floorMod(int64_t a, int64_t b)
{
    const int64_t m = b < 0 ? -b : b;
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

int lowByte(uint16_t w)
{
    return w & 0xFF;
}

int highByte(uint16_t w)
{
    return w >> 8;
}

int signedByte(int b)
{
    return b >= 0x80 ? b - 256 : b;
}

// An attenuation step of about 1.5 dB; 31 is unity, 0 silences.
float attenuationGain(int64_t a)
{
    return a == 0 ? 0.0f : float(std::exp2(double(a - 31) / 4.0));
}

struct Declaration
{
    uint16_t g;
    int64_t start;
    int64_t q;
    int64_t read;
    int64_t end;
};

class ProgramBuilder
{
public:
    ProgramBuilder(EffectUnit& unit, const EffectProgramSource& source, int recordTable, int macro)
        : unit(unit), source(source), macro(macro), record(int64_t(recordTable) + 9 * int64_t(macro)),
          d(source.sampleRate * 4.0 / 37500.0)
    {
    }

    // False when the unit's memory was too small for the program: the unit is then
    // cleared, and `needed` says how much it takes.
    bool build(int startTable)
    {
        readParameters();
        int64_t address = int64_t(word(int64_t(startTable) + macro)) + 3;
        for (int block = 0; block < 32 && !overBudget; ++block)
        {
            const uint16_t header = word(address);
            if (header == 0xFFFF)
                break;
            ++address;
            address = runBlock(highByte(header), lowByte(header), address);
        }
        if (overBudget || allocated > unit.memory.size())
        {
            const int program = unit.program;
            unit.clear();
            unit.program = program;
            return overBudget;
        }
        if (unit.modulated)
            finishModulated();
        return true;
    }

    uint64_t needed() const { return allocated; }

private:
    uint16_t word(int64_t address) const
    {
        const int64_t entry = address - 512;
        if (entry < 0 || entry >= int64_t(source.dspTable.size()))
            return 0xFFFF;
        return source.dspTable[size_t(entry)];
    }

    int curveLowByte(int64_t index) const
    {
        const int64_t entry = 3901 + std::clamp<int64_t>(index, 0, 63);
        if (entry >= int64_t(source.dspTable.size()))
            return 0;
        return lowByte(source.dspTable[size_t(entry)]);
    }

    void readParameters()
    {
        unit.combDamping = float(lowByte(word(record + 4))) / 128.0f;
        unit.combFeedback = float(lowByte(word(record + 6))) / 128.0f;
        if (source.feedback >= 0 && (macro == 6 || macro == 7))
            unit.combFeedback = float(source.feedback) / 128.0f;

        const uint16_t timeWord = word(record + 8);
        if (source.time >= 0)
            tau = double(96 - floorDiv(3 * int64_t(source.time), 4)) / 128.0;
        else
        {
            const int b = signedByte(source.chorus ? highByte(timeWord) : lowByte(timeWord));
            tau = std::max(0.0, double(-b) / 128.0);
        }
        modTime = source.time >= 0 ? tau : double(-signedByte(highByte(timeWord))) / 128.0;
        depth = (source.chorus && source.depth >= 0) ? source.depth : lowByte(word(record + 5));
    }

    int64_t runBlock(int kind, int count, int64_t address)
    {
        AllpassStage candidate;
        bool declared = false;
        const size_t tapsAtStart = unit.taps.size();
        for (int n = 0; n < count; ++n)
        {
            const uint16_t g = word(address);
            const int opcode = g >> 12;
            if (opcode == 4)
            {
                const Declaration m{ g, word(address + 1), word(address + 2) & 3, word(address + 3),
                                     word(address + 4) };
                declare(kind, m, candidate, declared);
                address += 5;
            }
            else if (opcode == 0 || opcode == 8)
            {
                if (opcode == 0 && (g & 4))
                    gain(kind, g, word(address + 1), tapsAtStart);
                address += 2;
            }
            else
            {
                if (opcode == 1 && kind == 0)
                    candidate.outputGain = float(g & 0x7F) / 127.0f;
                else if (opcode == 6 && ((g >> 8) & 3) == 3)
                    candidate.inputGain = float(g & 0xFF) / 128.0f;
                else if (opcode == 6 && ((g >> 8) & 3) == 1)
                    candidate.feedback = float(g & 0xFF) / 128.0f;
                address += 1;
            }
        }
        if (kind == 0 && declared)
            unit.allpassStages.push_back(std::move(candidate));
        if (kind == 3)
            ++modulationBlocks;
        return address;
    }

    // The next `samples` of the unit's memory, zeroed; empty when over the budget or
    // past the memory's end (the build then fails and is repeated with more).
    std::span<float> take(int64_t samples)
    {
        const uint64_t from = allocated;
        allocated += uint64_t(samples);
        if (allocated > kEffectMemoryBudget)
            overBudget = true;
        if (overBudget || allocated > unit.memory.size())
            return {};
        const std::span<float> line(unit.memory.data() + from, size_t(samples));
        std::fill(line.begin(), line.end(), 0.0f);
        return line;
    }

    void declare(int kind, const Declaration& m, AllpassStage& candidate, bool& declared)
    {
        const int64_t length = m.end > m.start ? m.end - m.start : 1;
        const int64_t k = std::max<int64_t>(2, nearest(double(length) * d));
        if (kind == 0)
            declareAllpass(m, k, candidate, declared);
        else if (kind == 1)
            declareComb(m, length, k);
        else if (kind == 2)
            declareTaps(m);
        else if (kind == 3)
            declareModulated(m);
    }

    void declareAllpass(const Declaration& m, int64_t k, AllpassStage& candidate, bool& declared)
    {
        candidate.line.samples = take(k + 2);
        if (candidate.line.samples.empty())
            return;
        candidate.line.writeIndex = 0;
        lastStart = m.start;
        lastEnd = m.end;
        const int64_t r = std::min(m.read, m.start);
        const int64_t p = 4 * (m.end > r ? m.end - r : 1);
        const int64_t e = m.q + 4 * (m.read - r);
        int64_t delay = nearest(d * 0.25 * double(p - e % p));
        if (delay == 0)
            delay = 1;
        candidate.delay = uint64_t(std::min(delay, k + 2));
        declared = true;
    }

    void declareComb(const Declaration& m, int64_t length, int64_t k)
    {
        DelayLine line;
        line.samples = take(k);
        if (line.samples.empty())
            return;
        unit.combs.push_back(line);
        unit.combHistory.push_back(0.0f);
        unit.combGains.push_back({});
        unit.combMemories.push_back({ m.start, m.end });

        const int64_t s = length + m.start - m.read;
        const double sigma = (m.g & 0x800) ? tau : 0.0;
        const int64_t u = int64_t(std::ceil(double(s) * sigma - 1e-9));
        const double a = sigma > 0.0 ? 0.0 : double(m.q) * d / 4.0;
        const int64_t delay = std::clamp<int64_t>(nearest(d * double(s - u) - a), 2, k);
        unit.combDelays.push_back(uint64_t(delay));
    }

    void declareTaps(const Declaration& m)
    {
        for (size_t n = 0; n < unit.combMemories.size(); ++n)
        {
            const CombMemory& mem = unit.combMemories[n];
            const int64_t size = mem.end - mem.start;
            // A memory with no length has no defined tap position.
            if (mem.start != m.start || size == 0)
                continue;
            const int64_t e = floorMod(m.read - mem.start, size);
            const int64_t delay = std::max<int64_t>(1, nearest(d * double(size - e) - double(m.q) * d / 4.0));
            unit.taps.push_back({ int(n), uint64_t(delay), 0.0f, 0.0f });
        }
    }

    void declareModulated(const Declaration& m)
    {
        if (lastEnd <= lastStart)
            return;
        unit.modulated = 1;
        const int64_t v =
            int64_t(std::ceil(std::max(modTime, 0.0) * double(m.end - floorDiv(depth, 2) - m.read) - 1e-9));
        int64_t w = m.end - (m.read + v) + 1;
        w = std::max<int64_t>(w, 2);
        w = std::min<int64_t>(w, (lastEnd - lastStart) - 2);
        unit.baseDelay = float(d * double(w));
    }

    int levelByte(uint16_t g) const
    {
        if (!(g & 0x800))
            return 0;
        if (source.level >= 0 && !(g & 0x400))
            return curveLowByte(source.level / 2);
        const uint16_t w = word(record + ((g >> 9) & 3));
        return (g & 0x100) ? highByte(w) : lowByte(w);
    }

    void gain(int kind, uint16_t g, uint16_t gainWord, size_t tapsAtStart)
    {
        int64_t l = (gainWord >> 9) & 0x1F;
        int64_t r = (gainWord >> 4) & 0x1F;
        const int lambda = levelByte(g);
        if (lambda >= 0x80)
        {
            const int64_t s = lambda - 256;
            l = std::max<int64_t>(0, 2 * floorDiv(s + 4 * l, 8));
            r = std::max<int64_t>(0, floorDiv(s + 4 * r, 4));
        }
        const float left = attenuationGain(l);
        const float right = attenuationGain(r);
        const int k = g & 3;
        if (kind == 1 && k == 3 && !unit.combGains.empty())
            unit.combGains.back() = { left, right };
        else if (kind == 2 && (g & 2))
        {
            const size_t tap = tapsAtStart + size_t(k - 2);
            if (tap < unit.taps.size())
            {
                unit.taps[tap].gainLeft = left;
                unit.taps[tap].gainRight = right;
            }
        }
        else if (kind == 3 && k == 2 && modulationBlocks <= 1)
        {
            unit.chorusGains[2 * modulationBlocks] = left;
            unit.chorusGains[2 * modulationBlocks + 1] = right;
        }
    }

    void finishModulated()
    {
        const double fs = source.sampleRate;
        const int rho = (source.chorus && source.rate >= 0) ? source.rate : highByte(word(record + 5));
        unit.modRate = float(double(rho) * 0.035762786865234375 / fs);

        const int phi = source.feedback >= 0 ? curveLowByte(source.feedback / 2) : highByte(word(record + 2));
        if (phi < 0x80)
            unit.modFeedback = 0.5f;
        else
        {
            const int n = (256 - phi) / 4;
            unit.modFeedback = n < 27 ? float(std::exp2(double(-4 - n) / 4.0)) : 0.0f;
        }
        unit.modDepth = std::min(unit.baseDelay - 2.0f, float(2.0 * double(depth) * fs / 37500.0));
    }

    EffectUnit& unit;
    const EffectProgramSource& source;
    const int macro;
    const int64_t record;
    const double d; // output samples per DSP memory unit
    double tau = 0.0;
    double modTime = 0.0;
    int64_t depth = 0;
    int modulationBlocks = 0;
    int64_t lastStart = 0;
    int64_t lastEnd = 0;
    uint64_t allocated = 0;
    bool overBudget = false;
};

// Index of the sample `back` samples behind `writeIndex` in a line of n samples; any
// distance, negative ones too, wraps into the line.
size_t indexBack(uint64_t writeIndex, int64_t back, size_t n)
{
    if (back >= 0 && uint64_t(back) <= writeIndex)
        return size_t(writeIndex - uint64_t(back));
    if (back >= 0 && uint64_t(back) < n)
        return size_t(writeIndex + n - uint64_t(back));
    return size_t(floorMod(int64_t(writeIndex) - back, int64_t(n)));
}
} // namespace

float DelayLine::readInterpolated(float delay) const
{
    const size_t n = samples.size();
    const float whole = std::floor(delay);
    const float f = delay - whole;
    const int64_t a = int64_t(whole);
    return (1.0f - f) * samples[indexBack(writeIndex, a, n)] + f * samples[indexBack(writeIndex, a + 1, n)];
}

void EffectUnit::clear()
{
    allpassStages.clear();
    combs.clear();
    combHistory.clear();
    taps.clear();
    combDelays.clear();
    combGains.clear();
    combMemories.clear();
    std::fill(std::begin(chorusGains), std::end(chorusGains), 0.0f);
    combFeedback = 0.0f;
    combDamping = 0.0f;
    program = -1;
    modulated = 0;
    baseDelay = 1.0f;
    modDepth = 0.0f;
    modRate = 0.0f;
    modPhase = 0.0f;
    modFeedback = 0.0f;
    lastTap = 0.0f;
}

void EffectUnit::process(float send, float outputScale, float& left, float& right)
{
    if (allpassStages.empty())
        return;
    if (modulated)
        processModulated(send, outputScale, left, right);
    else if (!combs.empty())
        processNetwork(send, outputScale, left, right);
}

void EffectUnit::processModulated(float send, float outputScale, float& left, float& right)
{
    DelayLine& line = allpassStages.front().line;
    line.write(std::clamp(lastTap * modFeedback + send, -1.0f, 1.0f));
    modPhase += modRate;
    if (modPhase >= 1.0f)
        modPhase -= 1.0f;
    const float t = 1.0f - std::fabs(2.0f * modPhase - 1.0f);
    const float tap1 = line.readInterpolated(baseDelay - modDepth * t);
    const float tap2 = line.readInterpolated(baseDelay - (1.0f - t) * modDepth);
    lastTap = tap1;
    left += (tap2 * chorusGains[2] + tap1 * chorusGains[0]) * outputScale;
    right += (tap2 * chorusGains[3] + tap1 * chorusGains[1]) * outputScale;
}

void EffectUnit::processNetwork(float send, float outputScale, float& left, float& right)
{
    float x = send;
    for (AllpassStage& stage : allpassStages)
    {
        x = stage.inputGain * x;
        const float y = stage.line.read(stage.delay);
        stage.line.write(std::clamp(x + stage.feedback * y, -1.0f, 1.0f));
        x = (x - stage.feedback * y) * stage.outputGain;
    }
    float outL = 0.0f;
    float outR = 0.0f;
    for (size_t n = 0; n < combs.size(); ++n)
    {
        DelayLine& line = combs[n];
        const float y = line.read(combDelays[n]);
        const float p = combHistory[n];
        combHistory[n] = y;
        line.write(std::clamp(x - (y + p * combDamping) * combFeedback, -1.0f, 1.0f));
        outL += y * combGains[n].left;
        outR += y * combGains[n].right;
    }
    for (const EffectTap& tap : taps)
    {
        const float y = combs[size_t(tap.comb)].read(tap.delay);
        outL += y * tap.gainLeft;
        outR += y * tap.gainRight;
    }
    left += outL * outputScale;
    right += outR * outputScale;
}

namespace
{
// The network runs a stretch of samples stage by stage when no line reads what the
// stretch itself writes: every read then comes from before the stretch (or, for a tap,
// from what its comb wrote earlier in it), so each stage, comb and tap works on whole
// runs of samples, four at a time, with each sample's own operations in their order.
constexpr int kMaxStretch = 64;
constexpr int kMinStretch = 8;

template <typename V>
inline V clampUnit(V v)
{
    V r = v;
    r = 1.0f < v ? V{} + 1.0f : r;
    r = v < -1.0f ? V{} - 1.0f : r;
    return r;
}

#ifdef ZM14_EFFECT_SSE
// The same in two instructions: min(1, v) is 1 < v ? 1 : v, and max(-1, r) is -1 > r ?
// -1 : r, where r < -1 exactly when v < -1; a NaN passes through both.
template <>
inline SampleLanes clampUnit(SampleLanes v)
{
    return SampleLanes(_mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), __m128(v))));
}
#endif

// How far back a read of `delay` reaches in a line of n samples (n when it reads the
// oldest sample, the one written over next).
inline size_t reach(uint64_t delay, size_t n)
{
    const size_t d = size_t(delay < n ? delay : delay % n);
    return d == 0 ? n : d;
}

// The count samples of the line from position `from` on, wrapping at its end.
void readRun(const DelayLine& line, size_t from, float* out, int count)
{
    const size_t n = line.samples.size();
    const size_t first = std::min(size_t(count), n - from);
    std::memcpy(out, line.samples.data() + from, first * sizeof(float));
    std::memcpy(out + first, line.samples.data(), (size_t(count) - first) * sizeof(float));
}

// Writes count samples at the line's write position and moves it on.
void writeRun(DelayLine& line, const float* in, int count)
{
    const size_t n = line.samples.size();
    const size_t at = size_t(line.writeIndex);
    const size_t first = std::min(size_t(count), n - at);
    std::memcpy(line.samples.data() + at, in, first * sizeof(float));
    std::memcpy(line.samples.data(), in + first, (size_t(count) - first) * sizeof(float));
    line.writeIndex = (at + size_t(count)) % n;
}

// The run of samples `back` behind the write position, for count samples from now: in
// place where it does not wrap, else copied to `buffer`.
const float* runBehind(const DelayLine& line, size_t back, float* buffer, int count)
{
    const size_t n = line.samples.size();
    const size_t w = size_t(line.writeIndex);
    const size_t from = w >= back ? w - back : w + n - back;
    if (from + size_t(count) <= n)
        return line.samples.data() + from;
    readRun(line, from, buffer, count);
    return buffer;
}
} // namespace

// The samples from now on that may run as one stretch: no stage or comb reads less than
// the stretch back, and no tap reads a sample that its comb writes later in the stretch.
int EffectUnit::networkStretch(int limit) const
{
    size_t stretch = size_t(std::min(limit, kMaxStretch));
    for (const AllpassStage& stage : allpassStages)
        stretch = std::min(stretch, reach(stage.delay, stage.line.samples.size()));
    for (size_t c = 0; c < combs.size(); ++c)
        stretch = std::min(stretch, reach(combDelays[c], combs[c].samples.size()));
    for (const EffectTap& tap : taps)
    {
        const size_t n = combs[size_t(tap.comb)].samples.size();
        const size_t d = reach(tap.delay, n);
        stretch = std::min(stretch, d == n ? 0 : n - d + 1);
    }
    return int(stretch);
}

void EffectUnit::processNetworkStretch(const float* send, float outputScale, float* left, float* right, int n)
{
    alignas(16) float x[kMaxStretch];
    alignas(16) float run[kMaxStretch];
    alignas(16) float w[kMaxStretch];
    alignas(16) float outL[kMaxStretch];
    alignas(16) float outR[kMaxStretch];
    // Every line is read before the stretch writes it, so the reads may stay in place.
    const float* input = send;
    for (AllpassStage& stage : allpassStages)
    {
        const float* y = runBehind(stage.line, reach(stage.delay, stage.line.samples.size()), run, n);
        const float in = stage.inputGain, feedback = stage.feedback, out = stage.outputGain;
        forLanes(n, [&]<typename V>(int i) {
            const V xi = in * loadAt<V>(input + i);
            const V yi = loadAt<V>(y + i);
            storeAt(w + i, clampUnit(xi + feedback * yi));
            storeAt(x + i, (xi - feedback * yi) * out);
        });
        input = x;
        writeRun(stage.line, w, n);
    }
    if (input != x)
        std::memcpy(x, send, size_t(n) * sizeof(float));
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
    alignas(16) float previous[kMaxStretch];
    for (size_t c = 0; c < combs.size(); ++c)
    {
        DelayLine& line = combs[c];
        const float* y = runBehind(line, reach(combDelays[c], line.samples.size()), run, n);
        previous[0] = combHistory[c];
        std::memcpy(previous + 1, y, size_t(n - 1) * sizeof(float));
        combHistory[c] = y[n - 1];
        const float damping = combDamping, feedback = combFeedback;
        const StereoGain g = combGains[c];
        forLanes(n, [&]<typename V>(int i) {
            const V yi = loadAt<V>(y + i);
            storeAt(w + i, clampUnit(loadAt<V>(x + i) - (yi + loadAt<V>(previous + i) * damping) * feedback));
            storeAt(outL + i, loadAt<V>(outL + i) + yi * g.left);
            storeAt(outR + i, loadAt<V>(outR + i) + yi * g.right);
        });
        writeRun(line, w, n);
    }
    for (const EffectTap& tap : taps)
    {
        // Read after the comb's writes: delay 1 is the sample its comb wrote in the same step.
        const DelayLine& line = combs[size_t(tap.comb)];
        const size_t d = reach(tap.delay, line.samples.size());
        const float* y = runBehind(line, (d + size_t(n) - 1) % line.samples.size(), run, n);
        forLanes(n, [&]<typename V>(int i) {
            const V yi = loadAt<V>(y + i);
            storeAt(outL + i, loadAt<V>(outL + i) + yi * tap.gainLeft);
            storeAt(outR + i, loadAt<V>(outR + i) + yi * tap.gainRight);
        });
    }
    forLanes(n, [&]<typename V>(int i) {
        storeAt(left + i, loadAt<V>(left + i) + loadAt<V>(outL + i) * outputScale);
        storeAt(right + i, loadAt<V>(right + i) + loadAt<V>(outR + i) * outputScale);
    });
}

// The samples from now on that the modulated delay may run as one stretch: its nearest
// read (the base delay less the depth) reaches behind what the stretch writes, and its
// farthest (the base delay plus a negative depth, and one more) stays inside the line.
int EffectUnit::modulatedStretch(int limit) const
{
    const float n = float(allpassStages.front().line.samples.size());
    const float nearest = baseDelay - std::max(modDepth, 0.0f);
    const float farthest = baseDelay + std::max(-modDepth, 0.0f) + 2.0f;
    if (!(nearest >= float(kMinStretch + 2)) || !(farthest < n))
        return 0;
    return int(std::min(float(std::min(limit, kMaxStretch)), nearest - 2.0f));
}

namespace
{
// readInterpolated for a delay of at least 1 that stays inside the line, from the write
// position `at` (the floor of a positive delay is its truncation).
inline float readBack(const float* samples, size_t n, size_t at, float delay)
{
    const float whole = float(int32_t(delay));
    const float f = delay - whole;
    const size_t a = size_t(int32_t(whole));
    const size_t first = at >= a ? at - a : at + n - a;
    const size_t second = first == 0 ? n - 1 : first - 1;
    return (1.0f - f) * samples[first] + f * samples[second];
}
} // namespace

#ifdef ZM14_EFFECT_SSE
namespace
{
// readBack for four delays at once, each read from its own write position at[l].
inline __m128 readBack4(const float* samples, __m128i size, __m128i at, __m128 delay)
{
    const __m128i a = _mm_cvttps_epi32(delay);
    const __m128 f = _mm_sub_ps(delay, _mm_cvtepi32_ps(a));
    __m128i first = _mm_sub_epi32(at, a);
    first = _mm_add_epi32(first, _mm_and_si128(_mm_cmplt_epi32(first, _mm_setzero_si128()), size));
    __m128i second = _mm_sub_epi32(first, _mm_set1_epi32(1));
    second = _mm_add_epi32(second, _mm_and_si128(_mm_cmplt_epi32(second, _mm_setzero_si128()), size));
    alignas(16) int32_t i1[4], i2[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i1), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(i2), second);
    const __m128 v1 = _mm_setr_ps(samples[i1[0]], samples[i1[1]], samples[i1[2]], samples[i1[3]]);
    const __m128 v2 = _mm_setr_ps(samples[i2[0]], samples[i2[1]], samples[i2[2]], samples[i2[3]]);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), v1), _mm_mul_ps(f, v2));
}
} // namespace
#endif

void EffectUnit::processModulatedStretch(const float* send, float outputScale, float* left, float* right,
                                         int n)
{
    alignas(16) float phases[kMaxStretch];
    alignas(16) float tap1[kMaxStretch + 4]; // from tap1[1]; tap1[0] holds the tap before
    alignas(16) float tap2[kMaxStretch];
    alignas(16) float w[kMaxStretch] = {}; // (zeroed only to quiet a false warning)
    DelayLine& line = allpassStages.front().line;
    const float* samples = line.samples.data();
    const size_t size = line.samples.size();
    const size_t start = size_t(line.writeIndex);
    // Every read comes from before the stretch, so the taps can go first and all writes
    // follow them.
    float phase = modPhase;
    for (int i = 0; i < n; ++i)
    {
        phase += modRate;
        if (phase >= 1.0f)
            phase -= 1.0f;
        phases[i] = phase;
    }
    modPhase = phase;
    int i = 0;
#ifdef ZM14_EFFECT_SSE
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 base = _mm_set1_ps(baseDelay), depth = _mm_set1_ps(modDepth);
    const __m128i lines = _mm_set1_epi32(int32_t(size));
    for (; i + 4 <= n; i += 4)
    {
        const __m128 t =
            _mm_sub_ps(one, _mm_and_ps(_mm_sub_ps(_mm_mul_ps(two, _mm_load_ps(phases + i)), one), magnitude));
        __m128i at = _mm_add_epi32(_mm_set1_epi32(int32_t(start) + i + 1), _mm_setr_epi32(0, 1, 2, 3));
        at = _mm_sub_epi32(at, _mm_andnot_si128(_mm_cmplt_epi32(at, lines), lines));
        _mm_storeu_ps(tap1 + 1 + i, readBack4(samples, lines, at, _mm_sub_ps(base, _mm_mul_ps(depth, t))));
        _mm_store_ps(tap2 + i,
                     readBack4(samples, lines, at, _mm_sub_ps(base, _mm_mul_ps(_mm_sub_ps(one, t), depth))));
    }
#endif
    for (; i < n; ++i)
    {
        const float t = 1.0f - std::fabs(2.0f * phases[i] - 1.0f);
        size_t at = start + size_t(i) + 1;
        if (at >= size)
            at -= size;
        tap1[1 + i] = readBack(samples, size, at, baseDelay - modDepth * t);
        tap2[i] = readBack(samples, size, at, baseDelay - (1.0f - t) * modDepth);
    }
    tap1[0] = lastTap;
    lastTap = tap1[n];
    const float feedback = modFeedback;
    forLanes(n, [&]<typename V>(int k) {
        storeAt(w + k, clampUnit(loadAt<V>(tap1 + k) * feedback + loadAt<V>(send + k)));
    });
    writeRun(line, w, n);
    const float* g = chorusGains;
    forLanes(n, [&]<typename V>(int k) {
        const V a = loadAt<V>(tap1 + 1 + k);
        const V b = loadAt<V>(tap2 + k);
        storeAt(left + k, loadAt<V>(left + k) + (b * g[2] + a * g[0]) * outputScale);
        storeAt(right + k, loadAt<V>(right + k) + (b * g[3] + a * g[1]) * outputScale);
    });
}

void EffectUnit::processBlock(const float* send, float outputScale, float* left, float* right, int n)
{
    if (allpassStages.empty() || (!modulated && combs.empty()))
        return;
    // The bound depends only on the program's delays and lines, so it holds for the block.
    const int bound = modulated ? modulatedStretch(kMaxStretch) : networkStretch(kMaxStretch);
    int i = 0;
    while (i < n)
    {
        const int stretch = std::min(bound, n - i);
        if (stretch >= kMinStretch)
        {
            if (modulated)
                processModulatedStretch(send + i, outputScale, left + i, right + i, stretch);
            else
                processNetworkStretch(send + i, outputScale, left + i, right + i, stretch);
            i += stretch;
        }
        else
        {
            process(send[i], outputScale, left[i], right[i]);
            ++i;
        }
    }
}

void buildEffectProgram(EffectUnit& unit, const EffectProgramSource& source, int startTable, int recordTable,
                        int macro)
{
    ProgramBuilder builder(unit, source, recordTable, macro);
    if (builder.build(startTable))
        return;
    // Only a unit not reserved for these tables and this rate gets here.
    unit.memory.resize(size_t(builder.needed()));
    ProgramBuilder(unit, source, recordTable, macro).build(startTable);
}

void loadEffectProgram(EffectUnit& unit, const EffectProgramSource& source, int startTable, int recordTable,
                       int macro)
{
    unit.clear();
    unit.program = macro;
    buildEffectProgram(unit, source, startTable, recordTable, macro);
}

void reserveEffectMemory(EffectUnit& unit, const EffectProgramSource& source, int startTable, int recordTable)
{
    // Every program is built once; the vectors and the memory grow to the largest.
    EffectUnit sized = std::move(unit);
    for (int macro = 0; macro < 8; ++macro)
        loadEffectProgram(sized, source, startTable, recordTable, macro);
    sized.clear();
    unit = std::move(sized);
}
