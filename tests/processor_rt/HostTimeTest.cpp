/*
 * Checks the arithmetic that turns host samples into chip cycles, at one million cycles per
 * second, and back. A block's length in cycles comes from the cycles per sample plus a fraction
 * carried from block to block. A BlockTime then maps positions in that block to cycles and back
 * and splits it into chunks, and chunkFrame places a cycle on a frame of one chunk. The expected
 * values pin down rounding, clamping and empty input.
 */
#include "HostTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentom14;

namespace
{
// Adds up the cycles of consecutive blocks, the last one cut to the samples left. One fraction
// runs through all the calls, which is what makes the sum independent of the block size.
uint64_t totalCycles(double rate, int blockSize, int64_t samples)
{
    double fraction = 0.0;
    uint64_t total = 0;
    const double perSample = cyclesPerSample(rate);
    for (int64_t done = 0; done < samples; done += blockSize)
        total += blockCycles(perSample, int(std::min<int64_t>(blockSize, samples - done)), fraction);
    return total;
}
}

TEST(HostTime, OneSecondAtTheChipRateIsOneMillionCycles)
{
    // A one-sample block is worth 22.68 cycles, so the whole-cycle counts have to even out over
    // the second. Sizes 512, 64 and 4096 also end on a short block.
    for (int blockSize : { 44100, 441, 512, 1, 64, 4096 })
        EXPECT_EQ(totalCycles(44100.0, blockSize, 44100), 1000000u) << "blocks of " << blockSize;
}

TEST(HostTime, TenMinutesAt48kHzDoNotDrift)
{
    const int64_t samples = int64_t(48000) * 600;
    for (int blockSize : { 1, 64, 441, 4096 })
    {
        // Dropping the fraction would show at once: one-sample blocks would give 20 cycles instead
        // of 20.833 and end 24 million short. The exact total also leaves no room for rounding
        // error piling up over 28.8 million calls.
        const uint64_t total = totalCycles(48000.0, blockSize, samples);
        EXPECT_EQ(total, 600000000u) << "blocks of " << blockSize;
    }
}

TEST(HostTime, UnusableRatesRunAtTheChipRate)
{
    struct Case
    {
        double rate;
        double used;
    };
    // Both limits, 8,000 and 768,000, are themselves usable. A rate outside them is replaced by
    // 44,100, not pulled to the nearer limit. NaN fails every comparison, so a rewritten range
    // check must still turn it away.
    const Case cases[] = { { 0.0, 44100.0 },
                           { -1.0, 44100.0 },
                           { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
                           { std::numeric_limits<double>::infinity(), 44100.0 },
                           { 7999.0, 44100.0 },
                           { 8000.0, 8000.0 },
                           { 48000.0, 48000.0 },
                           { 768000.0, 768000.0 },
                           { 768001.0, 44100.0 } };
    for (const Case& c : cases)
        EXPECT_EQ(usableHostRate(c.rate), c.used) << c.rate;
}

TEST(HostTime, SamplePositionsArePulledIntoTheBlock)
{
    // 48 kHz: 20.833 cycles per sample.
    const BlockTime block{ 1000, 1000 + 10666, cyclesPerSample(48000.0), 512 };
    struct Case
    {
        int64_t position;
        uint64_t cycle;
    };
    // Cycles round down: sample 1 is 20.833 cycles in and gives 1020. Positions past the end take
    // the start of sample 511 (10,645.83, so 10,645), not the block's end at 10,666.
    const Case cases[] = { { 0, 1000 },           { 1, 1020 },
                           { 48, 2000 },          { 511, 1000 + 10645 },
                           { -1, 1000 },          { std::numeric_limits<int32_t>::min(), 1000 },
                           { 512, 1000 + 10645 }, { std::numeric_limits<int32_t>::max(), 1000 + 10645 } };
    for (const Case& c : cases)
        EXPECT_EQ(block.cycleAtSample(c.position), c.cycle) << c.position;

    // With no samples there is no last sample to clamp to, so every position gives the block's
    // start.
    const BlockTime empty{ 1000, 1000, cyclesPerSample(48000.0), 0 };
    EXPECT_EQ(empty.cycleAtSample(5), 1000u);
    EXPECT_EQ(empty.cycleAtSample(-5), 1000u);
}

TEST(HostTime, CyclesLeaveAtTheirSample)
{
    const BlockTime block{ 1000, 1000 + 10666, cyclesPerSample(48000.0), 512 };
    struct Case
    {
        uint64_t cycle;
        int sample;
    };
    // The sample is the cycle offset divided by 20.833, rounded down: 20 gives 0.96 and stays on
    // sample 0, 21 gives 1.008. So cycle 1020, which cycleAtSample returns for sample 1, maps back
    // to 0.
    const Case cases[] = { { 0, 0 },
                           { 999, 0 },
                           { 1000, 0 },
                           { 1020, 0 },
                           { 1021, 1 },
                           { 2000, 48 },
                           { 1000 + 10666, 511 },
                           { 5000000000ull, 511 },
                           { ~uint64_t(0), 511 } };
    for (const Case& c : cases)
        EXPECT_EQ(block.sampleAtCycle(c.cycle), c.sample) << c.cycle;

    const BlockTime empty{ 1000, 1000, cyclesPerSample(48000.0), 0 };
    EXPECT_EQ(empty.sampleAtCycle(900), 0);
    EXPECT_EQ(empty.sampleAtCycle(90000), 0);
}

TEST(HostTime, ChunksCoverTheBlockAndTheLastEndsAtItsEnd)
{
    // 2,500 samples at 48 kHz: chunks of 1,024, 1,024 and 452.
    double fraction = 0.0;
    const double perSample = cyclesPerSample(48000.0);
    const uint64_t n = blockCycles(perSample, 2500, fraction);
    // The start of 7 shows that chunk limits are absolute cycles. Each chunk must end where the
    // next starts, or a cycle would belong to two chunks or to none.
    const BlockTime block{ 7, 7 + n, perSample, 2500 };
    EXPECT_EQ(block.chunkStart(0), 7u);
    EXPECT_EQ(block.chunkEnd(0, 1024), 7u + 21333);
    EXPECT_EQ(block.chunkStart(1024), 7u + 21333);
    EXPECT_EQ(block.chunkEnd(1024, 1024), 7u + 42666);
    EXPECT_EQ(block.chunkEnd(2048, 452), block.end);
}

TEST(HostTime, MessagesFallOnTheirFrameWithinAChunk)
{
    struct Case
    {
        uint64_t cycle, start, end;
        int frames;
        int frame;
    };
    // The frame is (cycle - start) * frames / (end - start), rounded down: 99 * 50 / 100 gives 49.
    // A result equal to the frame count is a position after the chunk, not an index into it. The
    // empty stretch must not reach the division.
    const Case cases[] = {
        { 100, 100, 200, 50, 0 }, // at the chunk's start
        { 50, 100, 200, 50, 0 }, // stamped before it
        { 150, 100, 200, 50, 25 }, // halfway
        { 199, 100, 200, 50, 49 }, // just before its end
        { 200, 100, 200, 50, 50 }, // at its end: after every frame
        { 9000, 100, 200, 50, 50 }, // far beyond (only the last chunk takes it)
        { 100, 100, 100, 50, 0 }, // an empty stretch of cycles
        { 101, 100, 100, 50, 50 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunkFrame(c.cycle, c.start, c.end, c.frames), c.frame) << c.cycle;
}
