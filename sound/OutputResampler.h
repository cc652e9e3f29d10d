#pragma once

// Converts the sound chip's twelve output channels from its render rate to the host's
// rate with a Kaiser-windowed sinc polyphase filter, and buffers them between the two
// clocks. Channels: 0 main left, 1 main right, 2 + 2k and 3 + 2k part k left and right.
//
// Protocol per chunk of at most kMaxChunk output frames: ask framesNeeded(n), render that
// many frames into every FIFO from position `fill` on, add them to `fill`, then produce(n)
// and consume() what it returns.

#include <cstddef>
#include <cstdint>
#include <vector>

struct OutputResampler
{
    static constexpr int kChannels = 12;
    static constexpr int kRows = 513; // row p: fractional position p / 512
    static constexpr int kMaxChunk = 1024;

    double ratio = 1.0; // input frames per output frame
    double phase = 0.0; // read position in the FIFOs, in input frames
    uint8_t passThrough = 1;
    int halfTaps = 0;
    int taps = 0;
    int fifoCapacity = 0;
    int fill = 0;
    int pendingFrames = 0;
    std::vector<float> coefficients; // kRows rows of max(taps, 1) values (and 7 spare)
    std::vector<float> fifos[kChannels];

    // Recomputes the filter and empties the FIFOs. Rates outside 8,000-768,000 Hz (or
    // not finite) are taken as 44,100 Hz.
    void prepare(double inputRate, double outputRate);

    // Input frames to add so that produce(n) can deliver n frames.
    int framesNeeded(int n) const;

    // Adds n output frames to each non-null destination[c]; returns the number of input
    // frames no longer needed.
    int produce(float* const* destinations, int n);

    // Drops `count` frames from the front of every FIFO.
    void consume(int count);

    // Output frames of delay the filter adds: halfTaps / ratio, rounded; 0 when bypassed.
    int latency() const;

    // The FIFOs in groups of four channels, frame by frame, so that one pass over the
    // taps filters a whole group (or a group of two output frames at once) while each
    // channel keeps its own order of sums. Only the groups with a destination are
    // filtered, each copied from the FIFOs up to `fill` when it is needed.
    static constexpr int kGroupChannels = 4;
    static constexpr int kGroups = kChannels / kGroupChannels;

    // With AVX2, all three groups wanted and a host rate above the render rate (below twice
    // it), output frames are filtered in pairs, each group's copy holding every channel's
    // values at input frames m and m + 1 side by side (kPairedWidth floats per frame);
    // kPairedBatch pairs run at once.
    static constexpr int kPairedWidth = 2 * kGroupChannels;
    static constexpr int kPairedBatch = 3;

private:
    std::vector<float> grouped[kGroups];
    int mirrored[kGroups] = {};
    std::vector<float> blended; // the filters of two output frames
    std::vector<float> sums; // each group's sums of up to kMaxChunk output frames

    std::vector<float> paired[kGroups];
    int pairedUpTo = 0; // frames whose pairs are complete
    std::vector<float> pairedFilters; // the interleaved filters of one batch of pairs
    std::size_t pairedFilterWidth = 0;

    void mirror(int group);
    void mirrorPaired();
};
