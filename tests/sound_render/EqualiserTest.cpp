#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "Equaliser.h"
#include "SimdLevel.h"

namespace
{
using Params = int32_t[kEqParams];
constexpr int32_t kDefaults[kEqParams] = { 64, 64, 64, 64, 12, 27, 114, 64 };

struct Eq
{
    EqualiserState state;

    explicit Eq(const int32_t (&p)[kEqParams], double fs = 44100.0) { state.updateCoefficients(p, fs); }

    float run(float x, int ch = 0)
    {
        state.process(x, ch);
        return x;
    }
};

float testSignal(int i)
{
    return 0.9f * std::sin(0.01f * float(i) * float(i % 17)) + (i % 5 == 0 ? 0.05f : -0.02f);
}

// Steady-state gain for DC (sign +1 every sample) or the Nyquist tone (alternating).
float steadyGain(const int32_t (&p)[kEqParams], bool nyquist)
{
    Eq eq(p);
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = nyquist && (i & 1) ? -0.1f : 0.1f;
        y = eq.run(x) / x;
    }
    return y;
}
} // namespace

TEST(Equaliser, ConstructedAndDefaultStagesAreAnExactIdentity)
{
    EqualiserState constructed;
    Eq defaults(kDefaults);
    for (int i = 0; i < 5000; ++i)
        for (int ch = 0; ch < kEqChannels; ++ch)
        {
            const float x = testSignal(i + 31 * ch);
            float a = x;
            constructed.process(a, ch);
            ASSERT_EQ(a, x);
            ASSERT_EQ(defaults.run(x, ch), x);
        }
    // Neutral bands with zero states are skipped, so their states stay at zero.
    for (int ch = 0; ch < kEqChannels; ++ch)
    {
        EXPECT_EQ(defaults.state.eqBand1A[ch], 0.0f);
        EXPECT_EQ(defaults.state.eqBand1B[ch], 0.0f);
        EXPECT_EQ(defaults.state.eqBand2B[ch], 0.0f);
    }
}

TEST(Equaliser, CoefficientsAt44100)
{
    struct Case
    {
        const char* name;
        Params p;
        float bassCoef, bassGain, band1Coef, band2Coef, shelfCoef, shelfGain;
    };
    const Case cases[] = {
        { "defaults",
          { 64, 64, 64, 64, 12, 27, 114, 64 },
          0.019929f,
          0.0f,
          0.039237f,
          0.165667f,
          0.554660f,
          0.0f },
        { "top values",
          { 127, 127, 127, 127, 12, 27, 114, 64 },
          0.019929f,
          0.74993f,
          0.039237f + 0.039237f * 0.039237f * 0.49997f,
          0.165667f + 0.165667f * 0.165667f * 0.49997f,
          0.554660f,
          0.55995f },
        { "bottom values",
          { 0, 0, 0, 0, 12, 27, 114, 64 },
          0.059788f,
          -0.185f,
          0.039237f - 0.039237f * 0.039237f * 0.5f,
          0.165667f - 0.165667f * 0.165667f * 0.5f,
          std::pow(1.0f - 0.3f * 0.5f, 37500.0f / 44100.0f),
          -0.173f },
        { "shelf corner 0 held below 1",
          { 64, 64, 64, 127, 12, 27, 114, 0 },
          0.019929f,
          0.0f,
          0.039237f,
          0.165667f,
          std::pow(0.9999f, 37500.0f / 44100.0f),
          0.55995f },
    };
    for (const Case& c : cases)
    {
        Eq eq(c.p);
        const EqualiserState& s = eq.state;
        EXPECT_NEAR(s.eqBassCoef, c.bassCoef, 2e-6f) << c.name;
        EXPECT_NEAR(s.eqBassGain, c.bassGain, 2e-5f) << c.name;
        EXPECT_NEAR(s.eqBand1Coef, c.band1Coef, 2e-6f) << c.name;
        EXPECT_NEAR(s.eqBand2Coef, c.band2Coef, 2e-6f) << c.name;
        EXPECT_NEAR(s.eqShelfCoef, c.shelfCoef, 2e-5f) << c.name;
        EXPECT_NEAR(s.eqShelfGain, c.shelfGain, 2e-5f) << c.name;
    }
    Eq top({ 127, 127, 64, 64, 12, 27, 114, 64 });
    EXPECT_EQ(top.state.eqBand1Value, 32767.0f / 32768.0f);
    EXPECT_EQ(top.state.eqBand1Flat, 0);
    EXPECT_EQ(top.state.eqBand2Flat, 1);
}

TEST(Equaliser, SteadyStateGainsOfLowStageAndShelf)
{
    struct Case
    {
        const char* name;
        Params p;
        bool nyquist;
        float gain;
        float tolerance;
    };
    const float shelfPeak = 2.0f / (1.0f + 0.554660f); // one-pole high-pass at the Nyquist tone
    const Case cases[] = {
        { "low boost at DC", { 127, 64, 64, 64, 12, 27, 114, 64 }, false, 1.0f + 4.0f * 0.74993f, 1e-3f },
        { "low cut at DC", { 0, 64, 64, 64, 12, 27, 114, 64 }, false, 1.0f - 4.0f * 0.185f, 1e-3f },
        { "shelf boost at DC", { 64, 64, 64, 127, 12, 27, 114, 64 }, false, 1.0f, 1e-3f },
        { "shelf boost at Nyquist",
          { 64, 64, 64, 127, 12, 27, 114, 64 },
          true,
          1.0f + 4.0f * 0.55995f * shelfPeak,
          1e-3f },
        { "band boosts at DC", { 64, 127, 127, 64, 12, 27, 114, 64 }, false, 0.979998f * 0.910311f, 1e-3f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(steadyGain(c.p, c.nyquist), c.gain, c.tolerance) << c.name;
}

TEST(Equaliser, LowStageAtItsLimitFollowsTheInput)
{
    // At 22,050 Hz the corner parameter drives the coefficient to its limit of 1.
    Eq eq({ 0, 64, 64, 64, 127, 27, 114, 64 }, 22050.0);
    EXPECT_EQ(eq.state.eqBassCoef, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        const float x = testSignal(i);
        EXPECT_NEAR(eq.run(x), x * (1.0f - 0.74f), 1e-6f);
    }
}

TEST(Equaliser, BandStatesStayWithinLimitsAtFullScale)
{
    for (int32_t boost : { 0, 127 })
        for (int32_t freq : { 0, 64, 127 })
        {
            Eq eq({ boost, boost, boost, boost, 127, freq, freq, 127 });
            for (int i = 0; i < 20000; ++i)
            {
                const float x = (i / (3 + freq / 8)) % 2 ? 1.0f : -1.0f;
                const float y = eq.run(x, 5);
                ASSERT_TRUE(std::isfinite(y));
                for (float s : { eq.state.eqBand1A[5], eq.state.eqBand1B[5], eq.state.eqBand2A[5],
                                 eq.state.eqBand2B[5] })
                    ASSERT_LE(std::fabs(s), 8.0f) << boost << " " << freq;
            }
        }
}

TEST(Equaliser, NeutralBandKeepsRunningUntilItsStatesAreZero)
{
    Eq eq({ 64, 127, 64, 64, 12, 27, 114, 64 });
    for (int i = 0; i < 200; ++i)
        eq.run(testSignal(i), 2);
    const int32_t neutral[kEqParams] = { 64, 64, 64, 64, 12, 27, 114, 64 };
    eq.state.updateCoefficients(neutral, 44100.0);
    const float before = eq.state.eqBand1B[2];
    ASSERT_NE(before, 0.0f);
    for (int i = 0; i < 50; ++i)
    {
        const float x = testSignal(i);
        EXPECT_EQ(eq.run(x, 2), x); // a gain of 0 no longer changes the sample
    }
    EXPECT_NE(eq.state.eqBand1B[2], before); // but the band still runs
}

TEST(Equaliser, ChannelsKeepTheirOwnStates)
{
    Eq eq({ 127, 127, 127, 127, 12, 27, 114, 64 });
    for (int i = 0; i < 100; ++i)
        eq.run(testSignal(i), 7);
    for (int ch = 0; ch < kEqChannels; ++ch)
    {
        if (ch == 7)
            continue;
        EXPECT_EQ(eq.state.eqBassState[ch], 0.0f);
        EXPECT_EQ(eq.state.eqBand1A[ch], 0.0f);
        EXPECT_EQ(eq.state.eqShelfIn[ch], 0.0f);
    }
    EXPECT_NE(eq.state.eqBassState[7], 0.0f);
}

namespace
{
// Parameters that change between stretches, so that bands turn flat with running states too.
const Params kChangingSettings[] = {
    { 64, 64, 64, 64, 12, 27, 114, 64 },  { 127, 0, 127, 0, 90, 10, 60, 100 },
    { 64, 64, 100, 64, 12, 27, 114, 64 }, { 0, 127, 64, 127, 127, 127, 127, 0 },
    { 64, 64, 64, 64, 12, 27, 114, 64 },
};

float channelSignal(int ch, int i)
{
    return ch == 9 ? 0.0f : (ch % 3 == 0 ? 1.5f : 1.0f) * testSignal(i + 101 * ch);
}
} // namespace

TEST(Equaliser, AllChannelsAtOnceMatchOneByOneExactly)
{
    EqualiserState one, all;
    int i = 0;
    for (const Params& p : kChangingSettings)
    {
        one.updateCoefficients(p, 44100.0);
        all.updateCoefficients(p, 44100.0);
        for (int n = 0; n < 3000; ++n, ++i)
        {
            float x[kEqChannels];
            for (int ch = 0; ch < kEqChannels; ++ch)
                x[ch] = channelSignal(ch, i);
            float y[kEqChannels];
            std::copy(x, x + kEqChannels, y);
            all.processAll(y);
            for (int ch = 0; ch < kEqChannels; ++ch)
            {
                float expected = x[ch];
                one.process(expected, ch);
                ASSERT_EQ(y[ch], expected) << "channel " << ch << " sample " << i;
            }
        }
    }
    for (int ch = 0; ch < kEqChannels; ++ch)
    {
        EXPECT_EQ(all.eqBand1A[ch], one.eqBand1A[ch]);
        EXPECT_EQ(all.eqBand2B[ch], one.eqBand2B[ch]);
        EXPECT_EQ(all.eqShelfOut[ch], one.eqShelfOut[ch]);
    }
}

TEST(Equaliser, RowsOfSamplesMatchOneByOneOnEveryVectorPath)
{
    for (int level = int(SimdLevel::sse2); level <= int(supportedSimdLevel()); ++level)
    {
        limitSimdLevel(SimdLevel(level));
        EqualiserState one, rows;
        int i = 0;
        for (const Params& p : kChangingSettings)
        {
            one.updateCoefficients(p, 44100.0);
            rows.updateCoefficients(p, 44100.0);
            for (int n = 0, size = 1; n < 3000; n += size, size = size % 60 + 5)
            {
                float x[64][kEqChannels];
                const int count = std::min(size, 3000 - n);
                for (int k = 0; k < count; ++k)
                    for (int ch = 0; ch < kEqChannels; ++ch)
                        x[k][ch] = channelSignal(ch, i + k);
                rows.processRows(x, count);
                for (int k = 0; k < count; ++k, ++i)
                    for (int ch = 0; ch < kEqChannels; ++ch)
                    {
                        float expected = channelSignal(ch, i);
                        one.process(expected, ch);
                        ASSERT_EQ(std::bit_cast<uint32_t>(x[k][ch]), std::bit_cast<uint32_t>(expected))
                            << "level " << level << " channel " << ch << " sample " << i;
                    }
            }
        }
        for (int ch = 0; ch < kEqChannels; ++ch)
        {
            EXPECT_EQ(rows.eqBand1A[ch], one.eqBand1A[ch]);
            EXPECT_EQ(rows.eqBand2B[ch], one.eqBand2B[ch]);
            EXPECT_EQ(rows.eqShelfOut[ch], one.eqShelfOut[ch]);
        }
    }
    limitSimdLevel(SimdLevel::avx2);
}

TEST(Equaliser, EveryBandSettingDiesAwayAtLowRates)
{
    // Both bands at the same boost and frequency, the low stage and shelf neutral; an
    // impulse must fade below 1e-7 within two seconds. A band whose loop is unstable
    // rings at its state limits for ever instead.
    for (const double fs : { 8000.0, 15500.0 })
        for (int32_t boost = 0; boost < 128; ++boost)
            for (int32_t freq = 0; freq < 128; ++freq)
            {
                const Params p = { 64, boost, boost, 64, 12, freq, freq, 64 };
                Eq eq(p, fs);
                const int limit = int(2.0 * fs);
                int quietFrom = -1;
                float windowPeak = 0.0f;
                for (int i = 0; i < limit && quietFrom < 0; ++i)
                {
                    windowPeak = std::max(windowPeak, std::fabs(eq.run(i == 0 ? 1.0f : 0.0f)));
                    if (i % 256 == 255)
                    {
                        if (windowPeak < 1e-7f)
                            quietFrom = i;
                        windowPeak = 0.0f;
                    }
                }
                ASSERT_GE(quietFrom, 0) << "rate " << fs << " boost " << boost << " frequency " << freq;
            }
}
