// The three voice envelopes: starts, rises, falls, tick waits, sustain and release.

#include <gtest/gtest.h>

#include <cmath>

#include "ChipFixture.h"

using namespace chipfixture;

namespace
{
using Stage = SoundChip::Stage;

struct Rig
{
    std::unique_ptr<SoundChip> chip = loadedChip(FirmwareImage());
    SoundChip::Zone zone;
    SoundChip::Voice v;
    // 44100 * 0.0099 = 436.59 samples, so a wait of one whole tick takes 437 steps.
    float tick = 44100.0f * 0.0099f;

    Rig()
    {
        setFlushToZero();
        v.zone = &zone;
        // Depth -1 is nearly neutral: it scales rate 50 to 49 and rate 2 to 1.
        v.attackDepth = -1;
        v.decayDepth = 0;
        v.levelDepth = 0;
        v.releaseDepth = 0;
    }
    // Each Stage is type, level and rate; at level depth 0 a level L gives a target of 2 * L /
    // 126, so 32 gives 64/126 and 63 gives 1.
    void stages(int j, std::initializer_list<Stage> s, int startLevel = 0)
    {
        int n = 0;
        for (const Stage& st : s)
            zone.stages[j][n++] = st;
        zone.stageCount[j] = n;
        zone.startLevel[j] = startLevel;
    }
    void start() { chip->startEnvelopes(v); }
    SoundChip::Envelope& env(int j) { return v.envelope[j]; }
    // Steps envelope j until the predicate holds; returns the steps taken, or -1.
    template <typename F>
    int stepUntil(int j, F done, int limit = 200000)
    {
        for (int n = 1; n <= limit; ++n)
        {
            // Steps before it tests, so a condition that already holds still counts one step.
            chip->stepEnvelope(v, j);
            if (done(env(j)))
                return n;
        }
        return -1;
    }
};
} // namespace

TEST(Envelopes, FastStageJumpsWaitsATickAndMovesOnWithoutSnapping)
{
    Rig r;
    r.stages(0, { { 0, 32, 120 }, { 2, 10, 0 } });
    r.start();
    const double target = 64.0 / 126.0;
    // Rate 120 is fast enough to jump at the start, landing slightly above the target, and the
    // level stays there when the next stage begins.
    EXPECT_DOUBLE_EQ(r.env(0).level, target + 0.0079055055975914);
    EXPECT_EQ(r.env(0).tickWait, 1);
    EXPECT_FLOAT_EQ(r.env(0).tickCounter, r.tick);
    const int steps = r.stepUntil(0, [](auto& e) { return e.stage == 1; });
    EXPECT_EQ(steps, 437);
    EXPECT_DOUBLE_EQ(r.env(0).level, target + 0.0079055055975914);
}

TEST(Envelopes, AttackDepthSetsTheStartAndTheFirstRate)
{
    struct Case
    {
        const char* what;
        int attackDepth;
        uint8_t accent;
        double level;
        uint8_t instant;
    };
    // (10240 + 255) / 32256, about 0.325. Envelope 2 starts here even at depth -1, which starts
    // envelopes 0 and 1 from 0.
    const double startLevel = (256.0 * 40 + 255) / 32256.0;
    // The labels follow depth = 127 - 2 * CC value: 0 gives 127, 64 gives -1 and 127 gives -127.
    // The accent row sets depth -127 to show that accent overrides it.
    const Case cases[] = {
        { "CC 18 = 0: instant from the start level", 127, 0, 32.0 / 63.0 + 0.0079055055975914, 1 },
        { "CC 18 = 64: programmed rate, from 0", -1, 0, 0.0, 0 },
        { "CC 18 = 127: from 0", -127, 0, 0.0, 0 },
        { "accent: instant, from the start level", -127, 1, 32.0 / 63.0 + 0.0079055055975914, 1 },
    };
    for (const Case& c : cases)
    {
        Rig r;
        r.stages(0, { { 0, 32, 30 }, { 2, 10, 0 } }, 40);
        r.stages(1, { { 0, 32, 30 }, { 2, 10, 0 } }, 40);
        r.v.attackDepth = c.attackDepth;
        r.v.accent = c.accent;
        r.start();
        EXPECT_NEAR(r.env(0).level, c.level, 1e-9) << c.what;
        EXPECT_EQ(r.env(0).tickWait, c.instant) << c.what;
        if (!c.accent)
        {
            EXPECT_NEAR(r.env(1).level, c.level, 1e-9) << c.what;
        }
        if (c.attackDepth == -1)
        {
            // 0.0099f is widened to double to keep the float's rounding, which a tolerance of
            // 1e-15 would notice.
            EXPECT_NEAR(r.env(0).rate, r.chip->curveTable[128 + 29] / 32256.0 / (44100.0 * double(0.0099f)),
                        1e-15)
                << "rate 30 scaled by depth -1 is 29";
        }
    }
    // Envelope 2 keeps its start level and its programmed rate.
    Rig r;
    r.stages(2, { { 0, 32, 30 }, { 2, 10, 0 } }, 40);
    r.start();
    EXPECT_NEAR(r.env(2).level, static_cast<float>(startLevel), 1e-9);
    EXPECT_NEAR(r.env(2).rate, r.chip->curveTable[128 + 30] / 32256.0 / (44100.0 * double(0.0099f)), 1e-15);
}

TEST(Envelopes, FallsEndWithinTheirThreshold)
{
    for (const uint8_t level : { uint8_t{ 0 }, uint8_t{ 20 } })
    {
        Rig r;
        // The first stage jumps to full level and waits one tick, which leaves stage 1 as a real
        // fall at rate 90.
        r.stages(0, { { 0, 63, 127 }, { 0, level, 90 }, { 2, level, 90 } });
        r.v.attackDepth = 127;
        r.start();
        ASSERT_EQ(r.stepUntil(0, [](auto& e) { return e.stage == 1; }), 437);
        const double target = 2.0 * level / 126.0;
        const int steps = r.stepUntil(0, [](auto& e) { return e.tickWait != 0; });
        ASSERT_GT(steps, 0);
        // A fall to zero runs closer, to 32/32256 or about 0.001, than one to a nonzero level,
        // which stops at 256/32256 or about 0.008.
        const double threshold = level > 0 ? 256.0f / 32256.0f : 32.0f / 32256.0f;
        EXPECT_LE(r.env(0).level - target, threshold) << level;
        EXPECT_GT(r.env(0).level - target, threshold * 0.5) << "it ends as soon as the threshold is met";
        EXPECT_EQ(r.env(0).snapAtTick, 1);
        r.stepUntil(0, [](auto& e) { return e.stage == 2; });
        EXPECT_DOUBLE_EQ(r.env(0).level, target) << "snapped at the tick";
    }
}

// The last three columns are the expected stage and flags once the envelope holds or ends, and
// after the release where the row asks for one.
TEST(Envelopes, StageTypesEndSustainAndRelease)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Stage> stages;
        bool release;
        int stage;
        uint8_t finished, sustaining;
    };
    const Case cases[] = {
        { "type 3 ends once reached", { { 0, 63, 127 }, { 3, 40, 127 } }, false, 1, 1, 0 },
        { "type 4 reached while held ends",
          { { 0, 63, 127 }, { 4, 40, 127 }, { 0, 10, 127 } },
          false,
          1,
          1,
          0 },
        { "type 2 holds", { { 0, 63, 127 }, { 2, 40, 127 }, { 0, 10, 127 } }, false, 1, 0, 1 },
        { "release at a sustain enters the stage after it",
          { { 0, 63, 127 }, { 2, 40, 127 }, { 3, 10, 127 } },
          true,
          2,
          0,
          0 },
        { "release point at the last stage finishes", { { 0, 63, 127 }, { 2, 40, 127 } }, true, 1, 1, 0 },
    };
    for (const Case& c : cases)
    {
        Rig r;
        r.stages(0, c.stages);
        r.start();
        r.stepUntil(
            0, [](auto& e) { return e.finished || e.sustaining; }, 5000);
        if (c.release)
        {
            r.v.releasing = 1;
            r.chip->releaseEnvelope(r.v, 0);
        }
        EXPECT_EQ(r.env(0).stage, c.stage) << c.what;
        EXPECT_EQ(r.env(0).finished, c.finished) << c.what;
        if (!c.finished)
        {
            EXPECT_EQ(r.env(0).sustaining, c.sustaining) << c.what;
        }
    }
}

TEST(Envelopes, ReleaseWithoutAReleasePointChangesNothing)
{
    Rig r;
    // Neither type 2 nor type 4 appears, so there is no stage for a release to continue from.
    r.stages(0, { { 0, 63, 10 }, { 0, 20, 10 }, { 3, 0, 10 } });
    r.start();
    for (int i = 0; i < 100; ++i)
        r.chip->stepEnvelope(r.v, 0);
    const SoundChip::Envelope before = r.env(0);
    r.v.releasing = 1;
    r.chip->releaseEnvelope(r.v, 0);
    EXPECT_EQ(r.env(0).stage, before.stage);
    EXPECT_EQ(r.env(0).level, before.level);
    EXPECT_EQ(r.env(0).target, before.target);
    EXPECT_EQ(r.env(0).elapsed, before.elapsed);

    // After a type-4 end, a release changes nothing either.
    Rig f;
    f.stages(0, { { 0, 63, 127 }, { 4, 40, 127 }, { 0, 10, 127 } });
    f.start();
    f.stepUntil(
        0, [](auto& e) { return e.finished != 0; }, 5000);
    f.v.releasing = 1;
    f.chip->releaseEnvelope(f.v, 0);
    EXPECT_EQ(f.env(0).finished, 1);
    EXPECT_EQ(f.env(0).stage, 1);
}

TEST(Envelopes, ReleaseScalesTheRateAndTheSustainLevel)
{
    // Release depth scales every envelope's release rate, accent forces depth 127.
    struct Case
    {
        uint8_t accent;
        int releaseDepth, expectedRate;
    };
    const Case cases[] = { { 0, -64, scaleValue(60, -64) }, { 1, -64, scaleValue(60, 127) } };
    for (const Case& c : cases)
    {
        Rig r;
        r.stages(2, { { 0, 63, 127 }, { 2, 40, 127 }, { 0, 0, 60 } });
        r.v.releaseDepth = c.releaseDepth;
        r.v.accent = c.accent;
        r.start();
        r.stepUntil(
            2, [](auto& e) { return e.sustaining != 0; }, 5000);
        r.v.releasing = 1;
        r.chip->releaseEnvelope(r.v, 2);
        ASSERT_EQ(r.env(2).stage, 2);
        const double k = 44100.0 * double(0.0099f);
        // The per-sample coefficient c satisfies (1 - c)^k = table value / 32768, with k the
        // samples in a tick: a table value of 16384 would halve the distance to the target each
        // tick, with c about 0.00159.
        const double expected = 1.0 - std::pow(r.chip->curveTable[c.expectedRate] / 32768.0, 1.0 / k);
        EXPECT_DOUBLE_EQ(r.env(2).fallCoefficient, expected) << int(c.accent);
    }

    // The default filter envelope: full level, then its sustain 64/126 scaled by the
    // level depth of CC 20 = 32 (depth -64), that is 32/126, held until release.
    Rig d;
    d.v.levelDepth = 2 * 32 - 128;
    d.v.attackDepth = 127;
    d.start();
    d.stepUntil(1, [](auto& e) { return e.sustaining != 0; });
    EXPECT_EQ(d.env(1).stage, 1);
    EXPECT_DOUBLE_EQ(d.env(1).target, 32.0 / 126.0);
    // Only envelope 1 was stepped, so having no stages is enough to finish envelope 2 without a
    // step of its own.
    EXPECT_EQ(d.env(2).finished, 1) << "no stages";
}

TEST(Envelopes, LegatoTakeoverRisesToTheOldLevelThenEntersItsStage)
{
    Rig r;
    r.stages(0, { { 0, 63, 127 }, { 2, 40, 100 }, { 3, 0, 10 } });
    r.v.attackDepth = 127;
    // The old voice stood at level 0.6 in stage 1. The new one climbs there from 0, even though
    // attack depth 127 would otherwise make its first stage jump.
    const SoundChip::Takeover takeover{ 0.6, 1 };
    r.chip->startEnvelopes(r.v, &takeover);
    EXPECT_EQ(r.env(0).level, 0.0);
    EXPECT_EQ(r.env(0).target, 0.6);
    EXPECT_EQ(r.env(0).pendingStage, 1);
    // The climb uses rise entry 224 - 128 = 96, not the zone's own rate of 127.
    const double rate = r.chip->curveTable[224] / 32256.0 / (44100.0 * double(0.0099f));
    EXPECT_DOUBLE_EQ(r.env(0).rate, rate);
    const int rise = r.stepUntil(0, [](auto& e) { return e.level >= 0.6; });
    EXPECT_NEAR(rise, 0.6 / rate, 1.0);
    // Reaching 0.6 does not enter the stage yet; pendingStage keeps it for a wait of at most two
    // ticks, 874 steps, and -1 means none is pending.
    const int wait = r.stepUntil(0, [](auto& e) { return e.pendingStage < 0; });
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 2 * 437);
    EXPECT_EQ(r.env(0).stage, 1);
    EXPECT_DOUBLE_EQ(r.env(0).target, 80.0 / 126.0);
    // A release while the takeover is pending starts from the pending stage.
    Rig p;
    p.stages(0, { { 0, 63, 127 }, { 2, 40, 100 }, { 3, 0, 10 } });
    p.chip->startEnvelopes(p.v, &takeover);
    p.v.releasing = 1;
    p.chip->releaseEnvelope(p.v, 0);
    EXPECT_EQ(p.env(0).pendingStage, -1);
    // Stage 1, still pending, is the release point, so the release goes on to stage 2 without
    // first holding there.
    EXPECT_EQ(p.env(0).stage, 2);
}

TEST(Envelopes, RisesWaitForTheTickBoundaryUnlessTheyAreSlow)
{
    // Rate 50 scaled by depth -1 is 49: a fast rise. Once at its target it waits for
    // the next tick boundary counted from the stage's start, plus one more tick.
    Rig fast;
    fast.stages(0, { { 0, 63, 50 }, { 2, 20, 10 } });
    fast.start();
    const int reached = fast.stepUntil(0, [](auto& e) { return e.level >= e.target; });
    ASSERT_GT(reached, 0);
    EXPECT_EQ(fast.env(0).tickWait, 1);
    EXPECT_EQ(fast.env(0).stage, 0);
    const int waited = fast.stepUntil(0, [](auto& e) { return e.stage == 1; });
    // Both counts together run from the stage's start. If the target were reached at step 500,
    // floor(500 / 436.59) = 1 gives (1 + 2) * 436.59 - 2, about 1308.
    const double boundary = (std::floor(reached / fast.tick) + 2) * fast.tick - 2;
    EXPECT_NEAR(reached + waited, boundary, 1.5);

    // Rate 2 scaled to 1 rises by less than 1/126 per tick: the stage moves on at once.
    Rig slow;
    slow.stages(0, { { 0, 63, 2 }, { 2, 20, 10 } });
    slow.start();
    const double rate = slow.env(0).rate;
    // The stage ends once the level is within 1/126 of full. Below 1/126 per tick that climb of
    // 125/126 takes over 125 ticks, more than 54,000 steps, so the limit is set far above that.
    const int steps = slow.stepUntil(
        0, [](auto& e) { return e.stage == 1; }, 2000000);
    ASSERT_GT(steps, 0);
    EXPECT_NEAR(steps, (1.0 - 1.0 / 126.0) / rate, 2.0);
    EXPECT_DOUBLE_EQ(slow.env(0).level, 1.0) << "snapped to the target, no tick wait";
}
