// Sample synthesis for the factory sounds: drums, percussion and single-cycle
// waves, all rendered at the sound chip's native rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zm14factory
{

constexpr double kChipRate = 37500.0;

using Wave = std::vector<float>;

// A small deterministic generator: every build must produce identical bytes.
class Rng
{
public:
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double uniform(); // [0, 1)
    double bipolar() { return uniform() * 2.0 - 1.0; }

private:
    uint64_t state;
};

// Second-order section (RBJ cookbook), run in double precision.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad lowpass(double hz, double q);
    static Biquad highpass(double hz, double q);
    static Biquad bandpass(double hz, double q);
    double process(double x);
};

struct KickRecipe
{
    const char* name;
    double startHz, endHz, sweep; // pitch glide from start to end, time constant in s
    double hold, decay; // full level for hold s, then exponential decay
    double click; // level of the noise click
    double drive; // tanh saturation, 0 = clean
};

struct SnareRecipe
{
    const char* name;
    double toneHz, toneDecay; // body
    double noiseDecay, noiseLevel, noiseLowHz, noiseHighHz;
    double drive;
    double gate = 0.0; // seconds until the sound is cut off (0: it rings out)
};

struct HatRecipe
{
    const char* name;
    double metalHz; // base of the six square partials
    double metal; // partial mix against noise, 0-1
    double toneHz; // band centre
    double closedDecay, openDecay;
};

enum class PercKind
{
    Tom,
    Conga,
    Bongo,
    Clap,
    Rim,
    Cowbell,
    Clave,
    Shaker,
    Tambourine,
    Crash,
    Ride,
    Blip,
    Zap,
    Woodblock,
    Triangle,
    Snap,
    Metal,
    NoiseHit,
    Timbale
};

struct PercRecipe
{
    PercKind kind;
    double pitch; // main frequency in Hz (kind-specific meaning)
    double decay; // main decay time constant in s
    double colour; // kind-specific 0-1 variation
};

Wave makeKick(const KickRecipe& r);
Wave makeSnare(const SnareRecipe& r);
Wave makeHat(const HatRecipe& r, bool open);
Wave makePerc(const PercRecipe& r, uint64_t seed);

// The fundamentals of the harmonic series a percussion sound holds at a steady pitch:
// a cowbell's two squares, a blip that keeps its note; none for skins, bars, sweeps
// and noise.
std::vector<double> steadyPitches(const PercRecipe& r);

// The wave at half the chip's rate, for sounds whose content the chip's filter
// cuts above 6 kHz anyway; such zones are tuned an octave down.
Wave halfRate(const Wave& w);

// Scales to the given peak and fades the last fifth out, so one-shots end at zero.
void finishOneShot(Wave& w, double peak);

} // namespace zm14factory
