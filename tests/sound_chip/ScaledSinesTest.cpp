// The block sines against std::sin bit for bit, and the LFO values the render keeps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <xmmintrin.h>

#include "ReferenceSine.h"
#include "ScaledSines.h"
#include "SimdLevel.h"
#include "VoiceScene.h"

namespace
{
constexpr float kTwoPi = 6.28318530717958647692f;

float fromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The edges of the library's branches and of the quadrants, a few floats either side of
// each: zero and the tiny arguments it returns unchanged, 0.75 (where it starts
// reducing), the multiples of π/4 up to 2π, the floats just below and at 2π, 120 (where
// the lanes hand over to the library), the few arguments that tell the library's two
// builds apart, and values the lanes never take.
std::vector<float> edgeArguments()
{
    std::vector<float> edges;
    const auto around = [&](float centre) {
        const uint32_t b = bitsOf(centre);
        for (uint32_t d = 0; d <= 4; ++d)
            for (const uint32_t bits : { b + d, b - d })
                for (const float f : { fromBits(bits), -fromBits(bits) })
                    edges.push_back(f);
    };
    around(0x1p-12f);
    around(0.75f);
    for (int k = 1; k <= 8; ++k)
        around(float(k * 0.78539816339744830962));
    around(kTwoPi);
    around(120.0f);
    // Where glibc's two builds, with and without fused multiply-adds, round differently.
    for (const float f :
         { 0x1.ab6152p+5f, 0x1.46b80ep+6f, 0x1.46ba88p+6f, 0x1.52e6cp+6f, 0x1.9eb0a8p+6f, 0x1.d0f4aap+6f })
    {
        edges.push_back(f);
        edges.push_back(-f);
    }
    for (const float f : { 0.0f, -0.0f, 0x1p-149f, 0x1p-126f, 1e-30f, 1000.0f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        edges.push_back(f);
        edges.push_back(-f);
    }
    return edges;
}

// About four million floats spread over the lanes' range, and the edges.
std::vector<float> spreadArguments()
{
    std::vector<float> arguments = edgeArguments();
    for (uint32_t b = 0; b < 0x40C90FDB; b += 277) // [0, 2π], every 277th float
        arguments.push_back(fromBits(b));
    for (uint32_t b = 0; b < 0x42F00000; b += 1999) // up to 120, both signs
    {
        arguments.push_back(fromBits(b));
        arguments.push_back(-fromBits(b));
    }
    return arguments;
}

// The floating-point modes the sines run under: the default, and flush-to-zero with
// denormals-are-zero as on the audio thread. Restores the caller's mode on leaving.
class FloatMode
{
public:
    explicit FloatMode(bool flushToZero) : saved(_mm_getcsr())
    {
        _mm_setcsr(flushToZero ? saved | 0x8040u : saved & ~0x8040u);
    }
    ~FloatMode() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

// What the contract says each value becomes: the product rounded to a float in the mode
// in force (a denormal argument times 1 is zero under denormals-are-zero), then its sine.
// The scale is read at run time so that the product is really computed.
float productOf(float value, float scale)
{
    const volatile float held = scale;
    return value * held;
}

std::vector<SineForm> runnableForms()
{
    std::vector<SineForm> forms{ SineForm::library, SineForm::plain };
    if (supportedSimdLevel() == SimdLevel::avx2 && __builtin_cpu_supports("fma"))
        forms.push_back(SineForm::fused);
    return forms;
}

// The number of values where got and expected differ in any bit, with the first one.
::testing::AssertionResult sameBits(const std::vector<float>& arguments, const std::vector<float>& got,
                                    const std::vector<float>& expected)
{
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (bitsOf(got[i]) != bitsOf(expected[i]) && differing++ == 0)
            first = i;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " differ, first at " << arguments[first] << ": "
                                         << got[first] << " instead of " << expected[first];
}
} // namespace

TEST(ScaledSines, TheFormInUseIsTheLibrarysSineBitForBit)
{
#if defined(__x86_64__) && defined(__GLIBC__)
    // Lanes that answered otherwise would leave the library in use and hide the fault.
    ASSERT_NE(sineForm(), SineForm::library);
#endif
    const std::vector<float> arguments = spreadArguments();
    for (const bool flushToZero : { false, true })
    {
        const FloatMode mode(flushToZero);
        std::vector<float> expected(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i)
            expected[i] = std::sin(productOf(arguments[i], 1.0f));
        std::vector<float> got = arguments;
        scaledSines(got.data(), int(got.size()), 1.0f);
        EXPECT_TRUE(sameBits(arguments, got, expected)) << "flush to zero " << flushToZero;
    }

    // The LFO's products: phases in [0, 1) times 2π rounded to a float.
    std::vector<float> turns;
    for (int i = 0; i < 1 << 20; ++i)
        turns.push_back(float(i) / float(1 << 20));
    turns.push_back(std::nextafter(1.0f, 0.0f));
    turns.push_back(1.0f);
    std::vector<float> lfo(turns.size());
    for (size_t i = 0; i < turns.size(); ++i)
        lfo[i] = std::sin(turns[i] * kTwoPi);
    std::vector<float> got = turns;
    scaledSines(got.data(), int(got.size()), kTwoPi);
    EXPECT_TRUE(sameBits(turns, got, lfo));
}

// Each form against the library's step-by-step code in its own build (the plain form
// answers as the library does only where glibc uses its build without FMA).
TEST(ScaledSines, EachFormFollowsItsBuildOfTheLibrary)
{
    const std::vector<float> arguments = spreadArguments();
    for (const bool flushToZero : { false, true })
        for (const SineForm form : runnableForms())
        {
            if (form == SineForm::library)
                continue;
            const FloatMode mode(flushToZero);
            std::vector<float> expected(arguments.size());
            for (size_t i = 0; i < arguments.size(); ++i)
            {
                const float y = productOf(arguments[i], 1.0f);
                expected[i] = std::fabs(y) < 120.0f ? chipfixture::referenceSine(y, form == SineForm::fused)
                                                    : std::sin(y);
            }
            std::vector<float> got = arguments;
            scaledSines(got.data(), int(got.size()), 1.0f, form);
            EXPECT_TRUE(sameBits(arguments, got, expected))
                << "form " << int(form) << ", flush to zero " << flushToZero;
        }
}

// Rows of every length up to a few groups: the last, partial group is computed like the
// others and nothing beyond the row is touched.
TEST(ScaledSines, RowsOfAnyLength)
{
    for (const SineForm form : runnableForms())
        for (int n = 0; n <= 13; ++n)
        {
            std::vector<float> row(size_t(n) + 4, 1000.0f);
            for (int i = 0; i < n; ++i)
                row[size_t(i)] = 0.07f * float(i + 1);
            std::vector<float> expected = row;
            for (int i = 0; i < n; ++i)
                expected[size_t(i)] = std::fabs(row[size_t(i)] * kTwoPi) < 120.0f && form != SineForm::library
                    ? chipfixture::referenceSine(row[size_t(i)] * kTwoPi, form == SineForm::fused)
                    : std::sin(row[size_t(i)] * kTwoPi);
            const std::vector<float> turns = row;
            scaledSines(row.data(), n, kTwoPi, form);
            EXPECT_TRUE(sameBits(turns, row, expected)) << "form " << int(form) << ", " << n << " values";
        }
}

// The render shapes only the LFOs a voice reads; every channel keeps the value of its
// last phase all the same, sounding (each channel but 3, the drum channel) or not.
TEST(ScaledSines, RenderKeepsEachChannelsLastLfoValue)
{
    chipfixture::VoiceScene scene;
    SoundChip& chip = *scene.chip;
    for (int c = 0; c < 16; ++c)
        chipfixture::send(chip, { uint8_t(0xB0 + c), 28, uint8_t(90 + c) });
    for (const int c : { 5, 6, 7 })
        chipfixture::send(chip, { uint8_t(0xB0 + c), 27, uint8_t(c - 4) });
    for (const int samples : { 100, 64, 1, 37 })
    {
        std::vector<float> left(static_cast<size_t>(samples)), right(static_cast<size_t>(samples));
        chip.render(left.data(), right.data(), nullptr, nullptr, 0, samples);
        for (int c = 0; c < 16; ++c)
        {
            const float phase = float(chip.channel[c].lfoPhase);
            const float expected = c == 5 ? 2.0f * phase - 1.0f
                : c == 6                  ? 1.0f - 2.0f * phase
                : c == 7                  ? (phase < 0.5f ? 1.0f : -1.0f)
                                          : std::sin(phase * kTwoPi);
            EXPECT_EQ(bitsOf(chip.channel[c].lfoValue), bitsOf(expected))
                << "channel " << c << ", " << samples;
        }
    }
}
