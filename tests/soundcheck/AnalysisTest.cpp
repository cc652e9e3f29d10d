// The sound check's pitched-percussion alias figure on hits whose answer is known:
// a clean square blip, and the same blip with an image between its harmonics.

#include "Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace soundcheck;

namespace
{

constexpr double kPitch = 1500.0;

// A square blip of harmonics 1, 3 and 5 decaying with time constant tau, ending at
// 4.5 tau with its last fifth faded out as the factory's one-shots end, then silence to
// 200 ms as the render goes on. The image, a sine at 5.1 kHz (where the chip's
// interpolation leaves the fundamental's), carries imageDb of the harmonics' energy.
std::vector<float> blip(double tau, double imageDb)
{
    const auto length = static_cast<size_t>(4.5 * tau * kRate);
    const size_t fade = length / 5;
    double harmonicPower = 0.0;
    for (int h = 1; h <= 5; h += 2)
        harmonicPower += 0.5 * std::pow(4.0 / std::numbers::pi / h, 2.0);
    const double image = std::sqrt(2.0 * harmonicPower * std::pow(10.0, imageDb / 10.0));
    std::vector<float> x(std::max(length, static_cast<size_t>(0.2 * kRate)), 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double s = image * std::sin(2.0 * std::numbers::pi * 5100.0 * t);
        for (int h = 1; h <= 5; h += 2)
            s += 4.0 / std::numbers::pi / h * std::sin(2.0 * std::numbers::pi * h * kPitch * t);
        double envelope = std::exp(-t / tau);
        const size_t fromEnd = length - 1 - i;
        if (fromEnd < fade)
            envelope *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(fromEnd) / fade);
        x[i] = static_cast<float>(s * envelope);
    }
    return x;
}

} // namespace

// However short the decay, a clean blip reads no aliasing and an imaged one reads its
// image's level, not the spread of its decay.
TEST(SoundCheckAnalysis, PercussionAliasFigureReadsTheImageNotTheDecay)
{
    for (double tau : { 0.005, 0.02, 0.05, 0.1, 0.4 })
    {
        SCOPED_TRACE(tau);
        EXPECT_LT(percussionAliasDb(blip(tau, -200.0), { kPitch }), -60.0);
        EXPECT_NEAR(percussionAliasDb(blip(tau, -40.0), { kPitch }), -40.0, 1.0);
    }
}
