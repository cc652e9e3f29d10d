/*
 * Renders drum and percussion sounds as float waves, one sample at a time at kChipRate. Each maker
 * turns a recipe into oscillators and seeded noise, shapes them with Biquad filters and
 * exponential envelopes, and returns the wave with its level not yet normalised. finishOneShot
 * then sets the peak and fades the tail, and halfRate gives a wave at half the rate; the makers
 * call neither. Noise comes from an Rng built from a seed or from recipe values, so equal input
 * repeats the same samples. Oscillator phases and filter histories carry over between samples, so
 * the loops must run in time order.
 */
#include "Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zm14factory
{

namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

size_t samplesFor(double seconds)
{
    // The fraction is cut off, so a wave is never longer than the time asked for; seconds must not
    // be negative, because the result is unsigned.
    return static_cast<size_t>(seconds * kChipRate);
}

// Length at which an exponential with time constant tau has fallen by about 39 dB.
double ringTime(double tau)
{
    return 4.5 * tau;
}

double expDecay(double t, double tau)
{
    return std::exp(-t / tau);
}

// Dividing by tanh(1 + drive) keeps an input of 1 at exactly 1 while lifting quieter values: with
// drive 1, an input of 0.5 becomes about 0.79. Zero or negative drive passes the signal through
// with no limiting at all.
double saturate(double x, double drive)
{
    if (drive <= 0.0)
        return x;
    return std::tanh(x * (1.0 + drive)) / std::tanh(1.0 + drive);
}

double square(double phase)
{
    // Phase counts cycles, not radians, and only its fraction matters, so callers may let it grow:
    // 2.75 has fraction 0.75 and gives -1.
    return phase - std::floor(phase) < 0.5 ? 1.0 : -1.0;
}

// A square wave of the given frequency summed from its odd harmonics below topHz, so
// that a pitched square does not fold back above the chip's Nyquist frequency.
double bandLimitedSquare(double phase, double hz, double topHz = 17000.0)
{
    double sum = 0.0;
    // hz only decides how many harmonics are summed; the pitch itself comes from how fast the
    // caller advances phase, in cycles. At 1000 Hz with the default limit, h runs 1, 3, up to 15,
    // since 17 * 1000 is not below 17000. hz must be positive or the loop has no proper end, and
    // at or above topHz the result is silence.
    for (int h = 1; h * hz < topHz; h += 2)
        sum += std::sin(kTwoPi * h * phase) / h;
    return sum * 4.0 / std::numbers::pi;
}

// The textbook second-order section at hz and q; numerator(cos w0, alpha) gives
// the three feed-forward taps before they are scaled by 1 / (1 + alpha).
template <typename Numerator>
Biquad cookbook(double hz, double q, Numerator numerator)
{
    double w0 = kTwoPi * hz / kChipRate, alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    double a0 = 1.0 + alpha;
    auto [b0, b1, b2] = numerator(c, alpha);
    Biquad f;
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    // a1 and a2 keep the sign they have in the denominator, which is why Biquad::process subtracts
    // them. q must not be zero, since alpha divides by it.
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

// Six detuned square partials: the classic metallic cluster of analog hats and cymbals.
struct MetalCluster
{
    double phase[6] = {};
    double step[6] = {};
    explicit MetalCluster(double baseHz)
    {
        static const double ratios[6] = { 1.0, 1.4826, 1.8005, 2.5459, 2.6303, 3.8967 };
        for (int i = 0; i < 6; ++i)
            step[i] = baseHz * ratios[i] / kChipRate;
    }
    // Returns the mean of the six squares, so it stays within -1 to 1, then advances every phase
    // by one sample. All phases start at zero, so the first value is 1.
    double next()
    {
        double sum = 0.0;
        for (int i = 0; i < 6; ++i)
        {
            sum += square(phase[i]);
            phase[i] += step[i];
        }
        return sum / 6.0;
    }
};

// A decaying sine with a pitch drop: the body of toms, congas and blips.
Wave pitchedBody(double hz, double dropRatio, double dropTime, double decay, double length, double noise,
                 uint64_t seed)
{
    Rng rng(seed);
    Biquad noiseBand = Biquad::bandpass(hz * 2.5, 1.2);
    Wave w(samplesFor(length));
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double f = hz * (1.0 + (dropRatio - 1.0) * expDecay(t, dropTime));
        // The frequency changes with time, so phase is accumulated; sin(2 pi f t) with a moving f
        // would bend the pitch wrongly. With hz 100 and dropRatio 1.6 the body starts at 160 Hz
        // and is near 122 Hz after one dropTime.
        phase += kTwoPi * f / kChipRate;
        double body = std::sin(phase) * expDecay(t, decay);
        double n = noiseBand.process(rng.bipolar()) * expDecay(t, 0.012) * noise;
        w[i] = static_cast<float>(body + n);
    }
    return w;
}

Wave noiseBurst(double lowHz, double highHz, double decay, double length, uint64_t seed)
{
    Rng rng(seed);
    Biquad hp = Biquad::highpass(lowHz, 0.7);
    Biquad lp = Biquad::lowpass(highHz, 0.7);
    Wave w(samplesFor(length));
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        // The envelope is applied after both filters, so their ringing dies away with the burst.
        w[i] = static_cast<float>(lp.process(hp.process(rng.bipolar())) * expDecay(t, decay));
    }
    return w;
}

Wave clap(const PercRecipe& r, uint64_t seed)
{
    Rng rng(seed);
    Biquad band = Biquad::bandpass(r.pitch, 1.5);
    double length = 0.03 + ringTime(r.decay);
    Wave w(samplesFor(length));
    // For colour from 0 to 1 this gives 3 to 6 bursts: 0.5 gives 3 + 1 = 4, filling the first 36
    // ms at 9 ms each.
    int bursts = 3 + static_cast<int>(r.colour * 3.0);
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double env;
        double spacing = 0.009;
        // fmod restarts the fast decay at every burst, which has dropped to about 3% when the next
        // begins. After the last one the tail starts again from full level with the recipe's own
        // decay.
        if (t < spacing * bursts)
            env = expDecay(std::fmod(t, spacing), 0.0025);
        else
            env = expDecay(t - spacing * bursts, r.decay);
        w[i] = static_cast<float>(band.process(rng.bipolar()) * env);
    }
    return w;
}

Wave shaker(const PercRecipe& r, uint64_t seed, bool jingles)
{
    Rng rng(seed);
    Biquad hp = Biquad::highpass(r.pitch, 0.8);
    MetalCluster metal(r.pitch * 0.9);
    // Colour sets the length of the linear rise: 4 ms at 0, 19 ms at 0.5, 34 ms at 1. The decay is
    // timed from the end of the rise, so the two meet at level 1.
    double attack = 0.004 + r.colour * 0.03;
    double length = attack + ringTime(r.decay);
    Wave w(samplesFor(length));
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double env = t < attack ? t / attack : expDecay(t - attack, r.decay);
        double x = hp.process(rng.bipolar());
        if (jingles)
            x = 0.6 * x + 0.5 * hp.process(metal.next()) * (0.6 + 0.4 * std::sin(kTwoPi * 23.0 * t));
        w[i] = static_cast<float>(x * env);
    }
    return w;
}

Wave cymbal(const PercRecipe& r, uint64_t seed)
{
    Rng rng(seed);
    MetalCluster low(r.pitch);
    MetalCluster high(r.pitch * 1.93);
    Biquad hp = Biquad::highpass(3000.0, 0.7);
    Biquad bell = Biquad::bandpass(r.pitch * 6.0, 2.0);
    Wave w(samplesFor(ringTime(r.decay)));
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double metal = 0.5 * low.next() + 0.5 * high.next();
        // Colour trades noise for metal: the weights are 0.4 metal and 0.6 noise at 0, and 0.8 and
        // 0.3 at 1.
        double x = hp.process(metal * (0.4 + 0.4 * r.colour) + rng.bipolar() * (0.6 - 0.3 * r.colour));
        double ping = bell.process(metal) * r.colour * expDecay(t, r.decay * 0.5);
        // The main sound starts at half level and opens up within a few milliseconds. The ping is
        // added outside this envelope, so it keeps its own onset and vanishes at colour 0.
        double env = expDecay(t, r.decay) * (1.0 - 0.5 * expDecay(t, 0.002));
        w[i] = static_cast<float>(x * env + ping);
    }
    return w;
}

// Inharmonic modes of a struck bar or bell.
Wave struckModes(const double* ratios, const double* levels, int count, double hz, double decay,
                 double length)
{
    Wave w(samplesFor(length));
    for (int m = 0; m < count; ++m)
    {
        double f = hz * ratios[m];
        // Modes close to or above the Nyquist frequency would fold back as wrong pitches, so they
        // are left out. Later modes are still tried, so the ratios need not be sorted.
        if (f >= kChipRate * 0.45)
            continue;
        // Higher modes die sooner: the fourth, m = 3, gets decay / 2.8.
        double tau = decay / (1.0 + 0.6 * m);
        for (size_t i = 0; i < w.size(); ++i)
        {
            double t = i / kChipRate;
            w[i] += static_cast<float>(levels[m] * std::sin(kTwoPi * f * t) * expDecay(t, tau));
        }
    }
    return w;
}

// The cowbell's upper square against its lower one.
constexpr double kCowbellRatio = 1.48;

// A blip above the middle of its colour range sweeps an octave up.
bool blipSweeps(const PercRecipe& r)
{
    return r.colour > 0.5;
}

// A blip's square stops below this: the chip's linear interpolation leaves an image of
// every partial 6.6 kHz above it at the output's rate, strongest for the high partials,
// and the filter of a percussion zone cuts above 6 kHz anyway.
constexpr double kBlipTopHz = 9000.0;

Wave cowbell(const PercRecipe& r)
{
    Biquad band = Biquad::bandpass(r.pitch * 1.6, 1.8);
    Wave w(samplesFor(0.01 + ringTime(r.decay)));
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double x =
            0.5 * bandLimitedSquare(p1, r.pitch) + 0.5 * bandLimitedSquare(p2, r.pitch * kCowbellRatio);
        p1 += r.pitch / kChipRate;
        p2 += r.pitch * kCowbellRatio / kChipRate;
        // A quick 15 ms strike carries 60% of the level and the recipe's decay carries the rest,
        // so the ring stays audible behind the attack.
        double env = 0.6 * expDecay(t, 0.015) + 0.4 * expDecay(t, r.decay);
        w[i] = static_cast<float>(band.process(x) * env);
    }
    return w;
}

Wave zap(const PercRecipe& r)
{
    Wave w(samplesFor(ringTime(r.decay)));
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        // The pitch falls from 8.1 times r.pitch towards 0.1 times: 200 Hz starts at 1620 and
        // heads for 20. Colour stretches the fall's time constant from 10 to 60 ms.
        double f = r.pitch * (0.1 + 8.0 * expDecay(t, 0.01 + 0.05 * r.colour));
        phase += f / kChipRate;
        // The current f is passed on, so the square gains harmonics as the pitch falls and each
        // sample costs more to compute.
        double shape = r.colour > 0.5 ? bandLimitedSquare(phase, f) * 0.6 : std::sin(kTwoPi * phase);
        w[i] = static_cast<float>(shape * expDecay(t, r.decay));
    }
    return w;
}

Wave blip(const PercRecipe& r)
{
    Wave w(samplesFor(0.002 + ringTime(r.decay)));
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double f = r.pitch * (blipSweeps(r) ? 1.0 + 1.0 * (1.0 - expDecay(t, 0.02)) : 1.0);
        phase += f / kChipRate;
        // Together with blipSweeps, colour picks one of four sounds: steady sine up to 0.25,
        // steady square up to and including 0.5, sweeping square below 0.75, and sweeping sine
        // from there on.
        double shape = r.colour > 0.25 && r.colour < 0.75 ? bandLimitedSquare(phase, f, kBlipTopHz) * 0.5
                                                          : std::sin(kTwoPi * phase);
        w[i] = static_cast<float>(shape * expDecay(t, r.decay));
    }
    return w;
}

} // namespace

double Rng::uniform()
{
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // The top 53 bits fill a double's mantissa exactly, so the result lies in 0 to 1 with 1
    // excluded. A state of zero would stay zero, giving 0 on each call.
    return static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
}

Biquad Biquad::lowpass(double hz, double q)
{
    return cookbook(hz, q, [](double c, double) {
        // These taps give a gain of 1 at 0 Hz.
        return std::array{ (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0 };
    });
}

Biquad Biquad::highpass(double hz, double q)
{
    return cookbook(hz, q, [](double c, double) {
        // The taps sum to zero, so a constant offset is removed, and the gain is 1 at the Nyquist
        // frequency.
        return std::array{ (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0 };
    });
}

Biquad Biquad::bandpass(double hz, double q)
{
    // The gain is 1 at hz whatever q is; a higher q only narrows the band.
    return cookbook(hz, q, [](double, double alpha) { return std::array{ alpha, 0.0, -alpha }; });
}

double Biquad::process(double x)
{
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older values must move first, or x1 and y1 would be overwritten before being saved.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

Wave makeKick(const KickRecipe& r)
{
    // The seed comes from the recipe, so changing startHz or decay also changes the click's noise.
    Rng rng(static_cast<uint64_t>(r.startHz * 1000 + r.decay * 1e5));
    Biquad clickFilter = Biquad::highpass(1500.0, 0.7);
    Wave w(samplesFor(r.hold + ringTime(r.decay)));
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double f = r.endHz + (r.startHz - r.endHz) * expDecay(t, r.sweep);
        phase += kTwoPi * f / kChipRate;
        // Full level lasts for r.hold, then the decay is timed from there, so there is no step at
        // the join.
        double env = t < r.hold ? 1.0 : expDecay(t - r.hold, r.decay);
        double body = std::sin(phase) * env;
        double click = clickFilter.process(rng.bipolar()) * expDecay(t, 0.0015) * r.click;
        // Body and click are driven together, so a loud body squeezes the click.
        w[i] = static_cast<float>(saturate(body + click, r.drive));
    }
    return w;
}

Wave makeSnare(const SnareRecipe& r)
{
    Rng rng(static_cast<uint64_t>(r.toneHz * 100 + r.noiseDecay * 1e5));
    Biquad hp = Biquad::highpass(r.noiseLowHz, 0.7);
    Biquad lp = Biquad::lowpass(r.noiseHighHz, 0.7);
    double length = ringTime(std::max(r.toneDecay, r.noiseDecay));
    // A gate of zero or less means no gate; otherwise the wave need not outlast the gate's 10 ms
    // closing ramp.
    if (r.gate > 0.0)
        length = std::min(length, r.gate + 0.01);
    Wave w(samplesFor(length));
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        // Both tones start at 1.5 times their pitch and settle within a few 8 ms time constants,
        // keeping their 1.77 ratio throughout.
        double drop = 1.0 + 0.5 * expDecay(t, 0.008);
        p1 += kTwoPi * r.toneHz * drop / kChipRate;
        p2 += kTwoPi * r.toneHz * 1.77 * drop / kChipRate;
        double tone = (0.65 * std::sin(p1) + 0.35 * std::sin(p2)) * expDecay(t, r.toneDecay);
        double noise = lp.process(hp.process(rng.bipolar())) * expDecay(t, r.noiseDecay) * r.noiseLevel;
        // A gate closes within 10 ms; finishOneShot's fade is kept inside it.
        double gate = r.gate > 0.0 && t > r.gate ? std::max(0.0, 1.0 - (t - r.gate) / 0.01) : 1.0;
        // The gate follows the saturation, so drive cannot bend its straight ramp.
        w[i] = static_cast<float>(saturate(tone + noise, r.drive) * gate);
    }
    return w;
}

Wave makeHat(const HatRecipe& r, bool open)
{
    // Open and closed hats of one recipe get different seeds, so their noise is not the same
    // stream.
    Rng rng(static_cast<uint64_t>(r.metalHz * 10 + (open ? 7 : 3)));
    MetalCluster metal(r.metalHz);
    Biquad band = Biquad::bandpass(r.toneHz, 1.1);
    Biquad hp = Biquad::highpass(6000.0, 0.7);
    double decay = open ? r.openDecay : r.closedDecay;
    Wave w(samplesFor(ringTime(decay)));
    for (size_t i = 0; i < w.size(); ++i)
    {
        double t = i / kChipRate;
        double x = r.metal * metal.next() + (1.0 - r.metal) * rng.bipolar();
        w[i] = static_cast<float>(hp.process(band.process(x)) * expDecay(t, decay));
    }
    return w;
}

// The kinds built purely from oscillators, such as Cowbell, Triangle and Zap, ignore the seed.
Wave makePerc(const PercRecipe& r, uint64_t seed)
{
    static const double barRatios[4] = { 1.0, 2.76, 5.40, 8.93 };
    static const double barLevels[4] = { 1.0, 0.5, 0.25, 0.12 };
    static const double bellRatios[4] = { 1.0, 2.0, 3.01, 4.17 };
    static const double bellLevels[4] = { 1.0, 0.3, 0.2, 0.1 };
    switch (r.kind)
    {
        case PercKind::Tom:
            return pitchedBody(r.pitch, 1.6, 0.04, r.decay, ringTime(r.decay), 0.2 + 0.3 * r.colour, seed);
        case PercKind::Conga:
            return pitchedBody(r.pitch, 1.15, 0.01, r.decay, ringTime(r.decay), 0.5 * r.colour, seed);
        case PercKind::Bongo: return pitchedBody(r.pitch, 1.1, 0.006, r.decay, ringTime(r.decay), 0.3, seed);
        case PercKind::Timbale:
            return pitchedBody(r.pitch, 1.05, 0.01, r.decay, ringTime(r.decay), 0.8, seed);
        case PercKind::Clap: return clap(r, seed);
        case PercKind::Rim:
        {
            Wave body = pitchedBody(r.pitch, 1.0, 0.01, r.decay, ringTime(r.decay), 1.5, seed);
            // seed + 1 keeps the click's noise from repeating the noise inside the body. The click
            // may be longer than a very short body, so the loop stops at whichever ends first.
            Wave click = noiseBurst(2000.0, 9000.0, 0.002, 0.02, seed + 1);
            for (size_t i = 0; i < click.size() && i < body.size(); ++i)
                body[i] += click[i] * static_cast<float>(r.colour);
            return body;
        }
        case PercKind::Cowbell: return cowbell(r);
        case PercKind::Clave:
        case PercKind::Woodblock:
            // A clave uses only the first two bar modes, a woodblock all four.
            return struckModes(barRatios, barLevels, r.kind == PercKind::Clave ? 2 : 4, r.pitch, r.decay,
                               ringTime(r.decay));
        case PercKind::Triangle:
            return struckModes(bellRatios, bellLevels, 4, r.pitch, r.decay, ringTime(r.decay));
        case PercKind::Shaker: return shaker(r, seed, false);
        case PercKind::Tambourine: return shaker(r, seed, true);
        case PercKind::Crash:
        case PercKind::Ride: return cymbal(r, seed);
        case PercKind::Blip: return blip(r);
        case PercKind::Zap: return zap(r);
        case PercKind::Snap: return noiseBurst(r.pitch, r.pitch * 3.0, r.decay, ringTime(r.decay), seed);
        case PercKind::Metal:
        {
            Wave w(samplesFor(ringTime(r.decay)));
            MetalCluster metal(r.pitch);
            Biquad band = Biquad::bandpass(r.pitch * 3.0, 3.0 + 6.0 * r.colour);
            for (size_t i = 0; i < w.size(); ++i)
                w[i] = static_cast<float>(band.process(metal.next()) * expDecay(i / kChipRate, r.decay));
            return w;
        }
        case PercKind::NoiseHit:
            // Colour moves the upper corner from 2 to 8 times the pitch, so 0.5 puts it at 5
            // times.
            return noiseBurst(r.pitch, r.pitch * (2.0 + 6.0 * r.colour), r.decay, ringTime(r.decay), seed);
    }
    // A kind outside the cases gives an empty wave, which finishOneShot accepts.
    return {};
}

// Lists the fundamentals, in Hz, of sounds whose oscillators hold their pitch: a 500 Hz cowbell
// gives 500 and 740. Everything else gives an empty list, including the struck bars and bells. It
// shares kCowbellRatio and blipSweeps with the renderers so that the list matches what they play.
std::vector<double> steadyPitches(const PercRecipe& r)
{
    if (r.kind == PercKind::Cowbell)
        return { r.pitch, r.pitch * kCowbellRatio };
    if (r.kind == PercKind::Blip && !blipSweeps(r))
        return { r.pitch };
    return {};
}

Wave halfRate(const Wave& w)
{
    // Fourth-order Butterworth low-pass at 8 kHz, then every other sample.
    Biquad a = Biquad::lowpass(8000.0, 0.5412), b = Biquad::lowpass(8000.0, 1.3066);
    // Rounding up keeps the last even-numbered sample: five inputs give outputs from 0, 2 and 4.
    Wave out((w.size() + 1) / 2);
    for (size_t i = 0; i < w.size(); ++i)
    {
        // Dropped samples must pass through the filters too, because their histories need every
        // input. The corner is computed for kChipRate, so the input must be at that rate.
        double y = b.process(a.process(w[i]));
        if (i % 2 == 0)
            out[i / 2] = static_cast<float>(y);
    }
    return out;
}

void finishOneShot(Wave& w, double peak)
{
    float top = 0.0f;
    for (float x : w)
        top = std::max(top, std::fabs(x));
    // A silent wave gets scale 0, which avoids a division by zero and leaves it silent.
    double scale = top > 0.0f ? peak / top : 0.0;
    // The fade covers the last fifth or 4 ms, whichever is longer, but never more than the wave,
    // so a sound shorter than 4 ms fades over its whole length.
    size_t fade = std::max(w.size() / 5, std::min(w.size(), samplesFor(0.004)));
    for (size_t i = 0; i < w.size(); ++i)
    {
        double g = scale;
        size_t fromEnd = w.size() - 1 - i;
        // The gain follows a half cosine from 1 down to 0 at the last sample. The peak was
        // measured before this, so a wave that is loudest inside the fade ends up below peak.
        if (fromEnd < fade)
            g *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(fromEnd) / fade);
        w[i] = static_cast<float>(w[i] * g);
    }
    // The last sample is set to exact zero so the sound ends at rest; back() is not allowed on an
    // empty wave.
    if (!w.empty())
        w.back() = 0.0f;
}

} // namespace zm14factory
