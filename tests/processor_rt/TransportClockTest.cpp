#include "TransportClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zentom14;

namespace
{
// One block of a host's transport as the follower sees it.
struct Block
{
    bool playing = true;
    double ppq = 0.0;
    double bpm = 120.0;
    int numSamples = 512;
    bool skipped = false;
};

struct Event
{
    int block;
    int sample;
    std::vector<uint8_t> bytes;
};

struct Follower
{
    bool playing = false;
    bool startPending = false;
    int64_t startClock = 0;
    int64_t nextClock = 0;
    double expectedPpq = 0.0;
    std::vector<Event> events;
    int blocks = 0;

    void run(const Block& b, double rate = 48000.0)
    {
        TransportCursor cursor{ playing, startPending, startClock, nextClock, expectedPpq };
        followHostTransport(
            cursor, b.playing, b.ppq, b.bpm, rate, b.numSamples, b.skipped,
            [&](int sample, const uint8_t* bytes, int size) {
                events.push_back({ blocks, sample, std::vector<uint8_t>(bytes, bytes + size) });
            });
        ++blocks;
    }

    // A host playing steadily from ppq for `count` blocks of n samples; like a host, it
    // derives each block's position from its sample count.
    void play(double ppq, int count, int n = 512, double bpm = 120.0, double rate = 48000.0)
    {
        for (int i = 0; i < count; ++i)
            run({ true, ppq + double(i) * n * bpm / (60.0 * rate), bpm, n, false }, rate);
    }

    std::vector<Event> ofKind(uint8_t status) const
    {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.bytes[0] == status)
                found.push_back(e);
        return found;
    }
};

// "block:sample:status" for the first `count` events (the SPP with its data bytes).
std::string firstEvents(const Follower& f, size_t count)
{
    std::string text;
    for (size_t i = 0; i < std::min(count, f.events.size()); ++i)
    {
        const Event& e = f.events[i];
        char item[40];
        std::snprintf(item, sizeof item, "%d:%d:%02X", e.block, e.sample, e.bytes[0]);
        text += item;
        for (size_t k = 1; k < e.bytes.size(); ++k)
        {
            std::snprintf(item, sizeof item, ",%02X", e.bytes[k]);
            text += item;
        }
        text += " ";
    }
    return text;
}

int64_t absoluteSample(const Event& e, int blockSize = 512)
{
    return int64_t(e.block) * blockSize + e.sample;
}
}

TEST(TransportClock, StartAtTheSongsBeginning)
{
    // 120 BPM at 48 kHz: a clock every 1,000 samples.
    Follower f;
    f.play(0.0, 5);
    EXPECT_EQ(firstEvents(f, 4), "0:0:FA 0:0:F8 1:488:F8 3:464:F8 ");
    const std::vector<Event> clocks = f.ofKind(0xF8);
    ASSERT_GE(clocks.size(), 3u);
    for (size_t i = 0; i < clocks.size(); ++i)
        EXPECT_EQ(absoluteSample(clocks[i]), int64_t(i) * 1000) << i;
}

TEST(TransportClock, StartInsideTheSongWaitsForTheNextSixteenth)
{
    // PPQ 4.1: the start clock is 102 (sixteenth 17 at PPQ 4.25), 3,600 samples later.
    Follower f;
    f.play(4.1, 10);
    EXPECT_EQ(firstEvents(f, 4), "7:16:F2,11,00 7:16:FB 7:16:F8 8:504:F8 ");
    EXPECT_EQ(f.startClock, 102);
}

TEST(TransportClock, SongPositionCarriesSevenBitsPerByte)
{
    // Sixteenth 300 = 0x12C: LSB 0x2C, MSB 0x02.
    Follower f;
    f.play(75.0, 1);
    EXPECT_EQ(firstEvents(f, 2), "0:0:F2,2C,02 0:0:FB ");
}

TEST(TransportClock, LoopBackToTheStart)
{
    Follower f;
    f.play(7.0, 47); // up to PPQ 8
    const size_t before = f.events.size();
    EXPECT_EQ(f.ofKind(0xFB).size(), 1u);
    f.run({ true, 0.0, 120.0, 512, false });
    ASSERT_GE(f.events.size(), before + 3);
    EXPECT_EQ(f.events[before].bytes, std::vector<uint8_t>{ 0xFC });
    EXPECT_EQ(f.events[before + 1].bytes, std::vector<uint8_t>{ 0xFA });
    EXPECT_EQ(f.events[before + 2].bytes, std::vector<uint8_t>{ 0xF8 });
    for (size_t i = before; i < before + 3; ++i)
        EXPECT_EQ(f.events[i].sample, 0);
}

TEST(TransportClock, SmallPositionErrorsContinueLargerOnesRestart)
{
    struct Case
    {
        double offset; // host position minus the expected one
        bool restarts;
    };
    const Case cases[] = {
        { 0.0, false }, { 0.019, false }, { -0.019, false }, { 0.021, true }, { -0.03, true }
    };
    for (const Case& c : cases)
    {
        Follower f;
        f.play(1.0, 4);
        const size_t before = f.events.size();
        f.run({ true, f.expectedPpq + c.offset, 120.0, 512, false });
        const bool stopped = f.events.size() > before && f.events[before].bytes[0] == 0xFC;
        EXPECT_EQ(stopped, c.restarts) << c.offset;
    }
}

TEST(TransportClock, TempoChangeRespacesTheFollowingClocks)
{
    Follower f;
    f.play(0.0, 2); // clocks at 0 and 1,000
    f.play(f.expectedPpq, 4, 512, 60.0); // from sample 1,024 on: one every 2,000 samples
    const std::vector<Event> clocks = f.ofKind(0xF8);
    ASSERT_GE(clocks.size(), 3u);
    EXPECT_EQ(absoluteSample(clocks[1]), 1000);
    // Clock 2 lies 1/24 quarter after clock 1: 24 samples at the old tempo, the rest at the new.
    EXPECT_EQ(absoluteSample(clocks[2]), 1024 + (1000 - 24) * 2);
}

TEST(TransportClock, StopIsSentOnce)
{
    Follower f;
    f.play(0.0, 3);
    const size_t before = f.events.size();
    f.run({ false, 0.0, 120.0, 512, false });
    f.run({ false, 0.0, 120.0, 512, false });
    ASSERT_EQ(f.events.size(), before + 1);
    EXPECT_EQ(f.events[before].bytes, std::vector<uint8_t>{ 0xFC });
    EXPECT_EQ(f.events[before].sample, 0);
    EXPECT_FALSE(f.playing);

    Follower never;
    never.run({ false, 0.0, 120.0, 512, false });
    EXPECT_TRUE(never.events.empty());
}

TEST(TransportClock, PreRollStartsWhereTheHostReachesZero)
{
    // From PPQ -0.5 at 120 BPM, position 0 comes 12,000 samples later.
    Follower f;
    f.play(-0.5, 30);
    EXPECT_EQ(f.startClock, 0);
    const std::vector<Event> starts = f.ofKind(0xFA);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(absoluteSample(starts[0]), 12000);
    EXPECT_EQ(firstEvents(f, 2), "23:224:FA 23:224:F8 ");
}

TEST(TransportClock, SkippedBlockCatchesUpWithinHalfAQuarter)
{
    // Four blocks, then one skipped (512 samples = 0.02133 quarter), then the next.
    Follower f;
    f.play(0.0, 4);
    const double expected = f.expectedPpq;
    const size_t before = f.events.size();
    const double resumed = expected + 512 * 120.0 / (60.0 * 48000.0);
    f.run({ true, resumed, 120.0, 512, true });
    // No Stop: the block starts at the old expected position, so its clocks are those of
    // samples 2,048 ... 2,559 and of the missed stretch, which lands in this block: clock 3
    // (sample 3,000) at 3,000 - 2,048 = 952, beyond the block's end on its last sample.
    ASSERT_EQ(f.events.size(), before + 1);
    EXPECT_EQ(f.events[before].bytes, std::vector<uint8_t>{ 0xF8 });
    EXPECT_EQ(f.events[before].sample, 511);
    EXPECT_EQ(f.nextClock, 4);

    // A gap of half a quarter note or more is a jump.
    Follower g;
    g.play(0.0, 4);
    const size_t gBefore = g.events.size();
    g.run({ true, g.expectedPpq + 0.5, 120.0, 512, true });
    ASSERT_GT(g.events.size(), gBefore);
    EXPECT_EQ(g.events[gBefore].bytes, std::vector<uint8_t>{ 0xFC });
}

TEST(TransportClock, ClocksOfAMissedStretchComeFirstThenThoseOfTheBlock)
{
    // A long skipped stretch (0.4 quarter = 9,600 samples) caught up in one 4,096-sample
    // block: the first clocks fall at their sample from the old position, the rest pile
    // up on the last sample; no clock is sent twice.
    Follower f;
    f.play(0.0, 1, 4096);
    f.run({ true, f.expectedPpq + 0.4, 120.0, 4096, true });
    const std::vector<Event> clocks = f.ofKind(0xF8);
    for (size_t i = 1; i < clocks.size(); ++i)
        EXPECT_GE(absoluteSample(clocks[i], 4096), absoluteSample(clocks[i - 1], 4096));
    EXPECT_EQ(int64_t(clocks.size()), f.nextClock);
    EXPECT_EQ(clocks.back().sample, 4095);
}

TEST(TransportClock, MendedHostReadings)
{
    // A position a hair past 0 starts the song at sample 0.
    Follower tiny;
    tiny.play(0.0000005, 1);
    EXPECT_EQ(firstEvents(tiny, 2), "0:0:FA 0:0:F8 ");

    // The tempo counts as 1 ... 999 BPM: a runaway tempo cannot send more clocks than the
    // block's length allows at 999 BPM.
    Follower fast;
    fast.run({ true, 0.0, 1.0e9, 4800, false });
    EXPECT_LE(fast.ofKind(0xF8).size(), size_t(4800 * 999.0 / 60.0 / 48000.0 * 24.0) + 1);
    EXPECT_DOUBLE_EQ(fast.expectedPpq, 4800 * 999.0 / (60.0 * 48000.0));

    Follower slow;
    slow.run({ true, 0.0, 0.0, 512, false });
    EXPECT_DOUBLE_EQ(slow.expectedPpq, 512 / (60.0 * 48000.0));

    // A zero-length block places nothing beyond its only sample.
    Follower empty;
    empty.run({ true, 0.0, 120.0, 0, false });
    for (const Event& e : empty.events)
        EXPECT_EQ(e.sample, 0);

    // Readings that cannot be followed count as stopped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(hostCountsAsPlaying(true, true, true, 1.0, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(false, true, true, 1.0, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, false, true, 1.0, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, false, 1.0, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, 1.0, false, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, nan, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, inf, true, 120.0));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, 1.0, true, nan));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, 1.0, true, -inf));
    EXPECT_FALSE(hostCountsAsPlaying(true, true, true, 1.0e300, true, 120.0));
}

TEST(TransportClock, FirmwareTakesClockOnceItShowsItsMainScreen)
{
    struct Case
    {
        int32_t bootAutomation;
        uint64_t cycles;
        int tempoColumn; // -1: not shown
        bool ready;
    };
    const Case cases[] = {
        { 0, 2000000, 0, false },  { 0, 2000001, 0, true },   { 0, 2000001, 11, true },
        { 1, 9000000, 0, false },  { 3, 20000000, 0, false }, { 0, 15000000, -1, false },
        { 0, 15000001, -1, true }, { 0, 2000001, -1, false },
    };
    for (const Case& c : cases)
    {
        uint8_t lcd[80];
        std::memset(lcd, ' ', sizeof lcd);
        std::memcpy(lcd, "Tempo", 5); // line 1 does not count
        if (c.tempoColumn >= 0)
            std::memcpy(lcd + 64 + c.tempoColumn, "Tempo", 5);
        EXPECT_EQ(firmwareTakesClock(c.bootAutomation, c.cycles, lcd), c.ready)
            << c.bootAutomation << " " << c.cycles << " " << c.tempoColumn;
    }
}
