#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The one mapping between host time (samples at the host's rate) and machine time
// (CPU cycles, one per microsecond). Everything in the audio callback that turns a
// sample position into a cycle or back goes through here.
namespace zentom14
{
// Sample rates the resampler can work with; anything else (NaN included) runs at
// the chip's own rate.
inline double usableHostRate(double rate)
{
    return rate >= 8000.0 && rate <= 768000.0 ? rate : 44100.0;
}

// Truncation of a non-negative time, counting a value within a millionth below a
// whole number as that number. The products and quotients below come out a rounding
// error short of the whole number they stand for (1,536 samples at 48 kHz are 0.064
// quarter notes, 1/24 quarter is 1,000 samples), and plain truncation would move such
// an event a cycle or a sample early, or leave a second of audio a cycle short.
inline double wholePart(double x)
{
    return x <= 0.0 ? 0.0 : std::floor(x + 0.000001);
}

inline double cyclesPerSample(double hostRate)
{
    return 1000000.0 / hostRate;
}

// The cycles a block of numSamples covers. The fraction left over is carried in
// `fraction`, so that long runs keep exact time (44,100 samples make 1,000,000
// cycles at 44,100 Hz).
inline uint64_t blockCycles(double perSample, int numSamples, double& fraction)
{
    const double c = perSample * double(std::max(numSamples, 0)) + fraction;
    const uint64_t n = uint64_t(wholePart(c));
    fraction = c - double(n); // a millionth below 0 at most
    return n;
}

// Where one block lies in machine time.
struct BlockTime
{
    uint64_t start = 0;
    uint64_t end = 0;
    double perSample = 1.0;
    int numSamples = 0;

    int lastSample() const { return std::max(numSamples - 1, 0); }

    int clampSample(int64_t position) const
    {
        return int(std::clamp<int64_t>(position, 0, int64_t(lastSample())));
    }

    // A host event's cycle. Positions outside the block are pulled to its edges, so
    // that no event can ask the machine to run far beyond the block.
    uint64_t cycleAtSample(int64_t position) const
    {
        return start + uint64_t(wholePart(double(clampSample(position)) * perSample));
    }

    // The sample at which a message stamped `cycle` leaves for the host.
    int sampleAtCycle(uint64_t cycle) const
    {
        const double offset = double(cycle - std::min(start, cycle)) / perSample;
        return offset >= double(lastSample()) ? lastSample() : int(wholePart(offset));
    }

    // Machine time of a render chunk of host samples [w, w + len).
    uint64_t chunkStart(int w) const { return start + uint64_t(wholePart(double(w) * perSample)); }
    uint64_t chunkEnd(int w, int len) const
    {
        return w + len >= numSamples ? end : start + uint64_t(wholePart(double(w + len) * perSample));
    }
};

// The chip frame, 0 ... frames, at which a message stamped `cycle` is applied within
// a chunk of `frames` frames covering [chunkStart, chunkEnd).
inline int chunkFrame(uint64_t cycle, uint64_t chunkStart, uint64_t chunkEnd, int frames)
{
    const double span = double(std::max<uint64_t>(chunkEnd - chunkStart, 1));
    const double frame = double(frames) * double(cycle - std::min(chunkStart, cycle)) / span;
    return frame >= double(frames) ? frames : int(wholePart(frame));
}
}
