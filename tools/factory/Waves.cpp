/*
 * Turns a wave recipe into band-limited loops, one for each keyboard zone passed in. The recipe's
 * shape is sampled over one cycle and reduced once to sine and cosine sums per harmonic. Each zone
 * then rebuilds the wave from as many of those harmonics as its top note allows, so the zones
 * share one spectrum and differ in where it stops. Levels stay unnormalised until every loop is
 * rendered, because a single gain is taken from the loudest sample among them.
 */
#include "Waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zm14factory
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Well above twice kMaxHarmonic, so the sharp edges of a saw or pulse fold back little: the lowest
// harmonic that lands on one of the kept 127 is 2048 - 127 = 1921.
constexpr int kPrototypePoints = 2048;
constexpr int kMaxHarmonic = 127;
// The formants sit on the harmonics of this pitch, so they move with the note.
constexpr double kRootHz = kChipRate / 256.0;

// floor rather than truncation keeps the result in [0, 1) for negative x too: -0.25 gives 0.75.
double frac(double x)
{
    return x - std::floor(x);
}
double saw(double x)
{
    return 1.0 - 2.0 * frac(x);
}
double pulse(double x, double width)
{
    return frac(x) < width ? 1.0 : -1.0;
}
double resonance(double hz, double centre, double width)
{
    double d = (hz - centre) / width;
    return 1.0 / (1.0 + d * d);
}

// Organ drawbars 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1' as harmonics of the 16'.
const int kDrawbarHarmonic[9] = { 1, 3, 2, 4, 6, 8, 10, 12, 16 };

double additive(double x, const double* level, int count)
{
    double sum = 0.0;
    for (int h = 1; h <= count; ++h)
        sum += level[h - 1] * std::sin(kTwoPi * h * x);
    return sum;
}

// One cycle of the wave's prototype at phase x in [0, 1).
double prototype(const WaveRecipe& r, double x)
{
    switch (r.shape)
    {
        case WaveShape::Saw: return saw(x);
        case WaveShape::Pulse: return pulse(x, r.a);
        // The quarter-cycle shift puts it in phase with the sine: 0 at x = 0, 1 at 0.25, -1 at
        // 0.75.
        case WaveShape::Triangle: return 1.0 - 4.0 * std::fabs(frac(x + 0.25) - 0.5);
        case WaveShape::Sine: return std::sin(kTwoPi * x);
        case WaveShape::SawOctave: return saw(x) + r.a * saw(2.0 * x);
        case WaveShape::PulseOctave: return pulse(x, 0.5) + r.a * pulse(2.0 * x, 0.5);
        // The inner saw runs r.a times per cycle and restarts with it; r.a = 2.5 breaks off
        // halfway through the third ramp. r.b fades it towards the end of the cycle.
        case WaveShape::Sync: return saw(x * r.a) * (1.0 - r.b * frac(x));
        case WaveShape::SyncPulse: return pulse(x * r.a, 0.5) * (1.0 - r.b * frac(x));
        case WaveShape::SubOctave: return pulse(x, 0.5) * r.a + saw(2.0 * x);
        case WaveShape::SineSub: return std::sin(kTwoPi * x) * r.a + saw(2.0 * x);
        case WaveShape::TriPulse:
            return (1.0 - r.a) * (1.0 - 4.0 * std::fabs(frac(x + 0.25) - 0.5)) + r.a * pulse(x, 0.5);
        case WaveShape::PowerSaw:
        {
            double level[96];
            for (int h = 1; h <= 96; ++h)
                level[h - 1] = std::pow(h, -r.a);
            return additive(x, level, 96);
        }
        case WaveShape::Organ:
        {
            // r.a holds nine drawbar digits 0-8, most significant first.
            int level[9];
            // Digits are peeled off from the right, so leading zeros may be missing: 800000 sets
            // only bar 3, the 4' drawbar, to 8.
            long digits = static_cast<long>(r.a);
            for (int bar = 8; bar >= 0; --bar)
            {
                level[bar] = static_cast<int>(digits % 10);
                digits /= 10;
            }
            // Without the 16' and 5 1/3' the 8' is the lowest pitch: it sounds the note.
            const int divisor = level[0] == 0 && level[1] == 0 ? 2 : 1;
            double sum = 0.0;
            // The division is between integers. With divisor 2 the 4' harmonic 4 becomes 2; the
            // first two entries would become 0 and 1, but their levels are zero in that case.
            for (int bar = 0; bar < 9; ++bar)
                sum += level[bar] / 8.0 * std::sin(kTwoPi * (kDrawbarHarmonic[bar] / divisor) * x);
            return sum;
        }
        case WaveShape::Formant:
        {
            double level[64];
            for (int h = 1; h <= 64; ++h)
                level[h - 1] =
                    (resonance(h * kRootHz, r.a, 120.0) + 0.6 * resonance(h * kRootHz, r.b, 180.0)) /
                    std::sqrt(static_cast<double>(h));
            return additive(x, level, 64);
        }
        case WaveShape::Reed:
        {
            double level[40];
            for (int h = 1; h <= 40; ++h)
                level[h - 1] = (h % 2 ? 1.0 : r.a) / h;
            return additive(x, level, 40);
        }
        // Subtracting the shifted copy cancels the constant part and leaves steps of 2, 0 and -2.
        // With r.a = 0.25 and r.b = 0.5 the wave is 2 in the first quarter and -2 in the third.
        case WaveShape::Clav: return pulse(x, r.a) - pulse(x + r.b, r.a);
        case WaveShape::Hollow:
        {
            double level[63];
            for (int h = 1; h <= 63; ++h)
                level[h - 1] = h % 2 ? std::pow(h, -r.a) : 0.0;
            return additive(x, level, 63);
        }
        case WaveShape::Resonant:
        {
            double level[80];
            // Here the centre and width count harmonics, not Hz; the harmonic at r.a comes out
            // five times as strong as in a plain saw.
            for (int h = 1; h <= 80; ++h)
                level[h - 1] = (1.0 + 4.0 * resonance(h, r.a, r.b)) / h;
            return additive(x, level, 80);
        }
        case WaveShape::Digital:
        {
            Rng rng(static_cast<uint64_t>(r.a));
            double level[32];
            // A silent harmonic takes one draw and a sounding one two, so changing the order or
            // number of draws changes the wave a seed gives.
            for (int h = 1; h <= 32; ++h)
                level[h - 1] = rng.uniform() < r.b ? rng.uniform() / std::sqrt(static_cast<double>(h)) : 0.0;
            level[0] = std::max(level[0], 0.5);
            return additive(x, level, 32);
        }
        case WaveShape::Noise: return 0.0;
    }
    return 0.0;
}

struct Spectrum
{
    double re[kMaxHarmonic + 1] = {};
    double im[kMaxHarmonic + 1] = {};
};

// Starts at harmonic 1, which drops any constant offset, such as that of a narrow pulse. The sums
// are not divided by the point count; the final gain in makeWaveLoops absorbs that.
Spectrum analyse(const WaveRecipe& r)
{
    std::vector<double> points(kPrototypePoints);
    for (int i = 0; i < kPrototypePoints; ++i)
        points[i] = prototype(r, static_cast<double>(i) / kPrototypePoints);
    Spectrum s;
    for (int h = 1; h <= kMaxHarmonic; ++h)
    {
        for (int i = 0; i < kPrototypePoints; ++i)
        {
            double angle = kTwoPi * h * i / kPrototypePoints;
            s.re[h] += points[i] * std::cos(angle);
            s.im[h] += points[i] * std::sin(angle);
        }
    }
    return s;
}

// Rotates a loop so that it starts on its gentlest zero crossing: the fade-in ahead
// of the loop then starts from silence, and the loop point lies off any steep edge.
void startAtZeroCrossing(Wave& w)
{
    size_t n = w.size(), best = 0;
    float gentlest = 1e9f, nearest = 1e9f;
    for (size_t i = 0; i < n; ++i)
    {
        const float before = w[(i + n - 1) % n], here = w[i];
        const float slope = std::fabs(here - before);
        if ((before < 0.0f) != (here < 0.0f) && slope < gentlest)
        {
            gentlest = slope;
            best = i;
        }
        // Until a sign change turns up, the sample nearest zero serves as the start; a silent loop
        // therefore stays unrotated.
        if (gentlest == 1e9f && std::fabs(here) < nearest)
        {
            nearest = std::fabs(here);
            best = i;
        }
    }
    std::rotate(w.begin(), w.begin() + static_cast<long>(best), w.end());
}

double sinc(double x)
{
    return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// The power of the images that linear interpolation between the words of a cycle
// leaves beside the first `highest` partials (at one minus and one plus each
// partial's frequency in cycles per word), against the partials' own power, in dB.
double imageDb(const Spectrum& s, int highest, int cycleWords)
{
    double partials = 0.0, images = 0.0;
    for (int h = 1; h <= highest; ++h)
    {
        const double p = s.re[h] * s.re[h] + s.im[h] * s.im[h];
        const double nu = static_cast<double>(h) / cycleWords;
        partials += p;
        // Linear interpolation weights amplitude by sinc squared, hence power by its fourth power.
        // A lone partial at 1/64 cycle per word gives about -69 dB, one at 3/64 about -50 dB,
        // which is over the limit.
        images += p * (std::pow(sinc(1.0 - nu), 4) + std::pow(sinc(1.0 + nu), 4));
    }
    return partials > 0.0 ? 10.0 * std::log10(std::max(images / partials, 1e-30)) : -300.0;
}

Wave renderLoop(const WaveRecipe& r, const Spectrum& s, const ZoneLoop& loop)
{
    int layers = r.detune > 0 ? 2 : 1;
    int cycles = r.detune > 0 ? r.detune : 1;
    double widest = r.detune > 0 ? static_cast<double>(r.detune + 1) / r.detune : 1.0;
    // The faster detuned layer reaches the limit first. With 12000 Hz allowed, a 500 Hz top note
    // and detune 4, 12000 / (500 * 1.25) keeps 19 partials instead of 24.
    int highest =
        std::clamp(static_cast<int>(loop.highestPartialHz / (loop.topHz * widest)), 1, kMaxHarmonic);
    int cycleWords = loop.cycleWords;
    while (cycleWords < kLongestCycleWords &&
           (highest > cycleWords / 2 - 1 || imageDb(s, highest, cycleWords) > kImageLimitDb))
        cycleWords *= 2;
    highest = std::min(highest, cycleWords / 2 - 1);
    Wave w(static_cast<size_t>(cycleWords) * cycles);
    for (int layer = 0; layer < layers; ++layer)
    {
        // A whole number of cycles in each layer makes both close at the loop point, however they
        // drift apart in between.
        int ratio = cycles + layer; // this layer's cycles within the loop
        for (int h = 1; h <= highest; ++h)
        {
            if (s.re[h] == 0.0 && s.im[h] == 0.0)
                continue;
            for (size_t i = 0; i < w.size(); ++i)
            {
                double angle = kTwoPi * h * ratio * static_cast<double>(i) / w.size();
                w[i] += static_cast<float>(s.re[h] * std::cos(angle) + s.im[h] * std::sin(angle));
            }
        }
    }
    startAtZeroCrossing(w);
    return w;
}

} // namespace

std::vector<Wave> makeWaveLoops(const WaveRecipe& r, const std::vector<ZoneLoop>& zoneLoops, double peak)
{
    Spectrum s = analyse(r);
    std::vector<Wave> loops;
    float top = 0.0f;
    for (const ZoneLoop& loop : zoneLoops)
    {
        loops.push_back(renderLoop(r, s, loop));
        for (float x : loops.back())
            top = std::max(top, std::fabs(x));
    }
    // A noise recipe has an empty spectrum and gives all-zero loops, which must not be divided by
    // their peak.
    if (top > 0.0f)
        for (Wave& w : loops)
            for (float& x : w)
                x = static_cast<float>(x * peak / top);
    return loops;
}

} // namespace zm14factory
