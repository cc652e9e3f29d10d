// Band-limited single-cycle (and short multi-cycle) waves for the Bass/Lead part.
#pragma once

#include "Synth.h"

#include <vector>

namespace zm14factory
{

enum class WaveShape
{
    Saw,
    Pulse,
    Triangle,
    Sine,
    SawOctave,
    PulseOctave,
    Sync,
    SyncPulse,
    Organ,
    Formant,
    Reed,
    Clav,
    Hollow,
    Resonant,
    Digital,
    SubOctave,
    SineSub, // a sine at the note under a saw an octave up
    TriPulse, // a triangle with some square in it
    PowerSaw, // every harmonic, falling as h^-a (a saw is a = 1)
    Noise
};

struct WaveRecipe
{
    const char* name;
    WaveShape shape;
    double a = 0.0, b = 0.0; // shape parameters
    int detune = 0; // 0: single cycle; n: two layers n : n + 1 cycles in one loop
};

// Words per cycle: the cycle's own pitch at the stored rate is 37,500 / 256 Hz.
constexpr int kCycleWords = 256;

// One loop per entry of topHz: the wave with no partial above about 12 kHz when
// played at that frequency, scaled to the given peak.  A loop holds kCycleWords,
// or kCycleWords × detune words.
std::vector<Wave> makeWaveLoops(const WaveRecipe& r, const std::vector<double>& topHz, double peak);

} // namespace zm14factory
