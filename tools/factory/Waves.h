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
    double a = 0.0, b = 0.0; // shape parameters; for noise the filter mode and a tuning in semitones
    int detune = 0; // 0: single cycle; n: two layers n : n + 1 cycles in one loop
};

// One band-limited loop of a wave: the least words per cycle, and the frequency its
// highest partial may reach when the loop plays at topHz.
struct ZoneLoop
{
    int cycleWords;
    double topHz, highestPartialHz;
};

// One loop per zone, all scaled by one gain so that the loudest peaks at `peak`:
// a loop differs from the next only by the partials it leaves out.  A loop holds
// one cycle, or detune cycles; a cycle has the zone's words, or twice or four times
// as many where the chip's linear interpolation would leave images of the partials
// above kImageLimitDb.
constexpr double kImageLimitDb = -52.0;
constexpr int kLongestCycleWords = 1024;
std::vector<Wave> makeWaveLoops(const WaveRecipe& r, const std::vector<ZoneLoop>& zoneLoops, double peak);

} // namespace zm14factory
