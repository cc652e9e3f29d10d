// The factory reverb and chorus programs, built and run by the chip's effect units.

#include "FactoryImages.h"

#include "EffectUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zm14factory;

namespace
{

// Measures every reverb and chorus macro by its impulse response: the program is built from the
// firmware's DSP table into a new effect unit, which gets one sample of 1 and then silence for ten
// seconds. The first test checks each response for level, comb stability and decay, and the second
// compares the responses of one unit pair by pair. The DSP table is read once and shared by all
// the runs, while each run has its own unit, so no tail leaks into the next.
constexpr double kRate = 44100.0;

std::vector<uint16_t> dspTable()
{
    const auto& fw = factoryImages().firmware;
    // The word at the table's start is its length in words; tableWord skips it, so word 0 here is
    // the first data word.
    std::vector<uint16_t> words(bigEndianWord(fw, kDspTableOffset));
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = tableWord(fw, kDspTableOffset, i);
    return words;
}

struct Response
{
    std::vector<float> left, right;
    bool stableCombs = true;
};

// The unit's answer to a single full-scale sample, over ten seconds.
Response impulseResponse(bool chorus, int macro)
{
    // Static, so the table outlives every source and unit built from it, whether or not they keep
    // a copy.
    static const std::vector<uint16_t> table = dspTable();
    EffectProgramSource source;
    source.dspTable = table;
    source.sampleRate = kRate;
    source.chorus = chorus;
    EffectUnit unit;
    loadEffectProgram(unit, source, chorus ? kChorusStartTable : kReverbStartTable,
                      chorus ? kChorusRecordTable : kReverbRecordTable, macro);
    Response r;
    // Feedback 0.7 with damping 0.3 gives 0.91 and passes; 0.8 with 0.3 gives 1.04 and fails.
    // Taken from the coefficients, it does not depend on the measured tail.
    r.stableCombs = unit.combFeedback * (1.0f + unit.combDamping) < 1.0f;
    size_t n = static_cast<size_t>(10.0 * kRate);
    r.left.resize(n);
    r.right.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        float l = 0.0f, rr = 0.0f;
        unit.process(i == 0 ? 1.0f : 0.0f, 1.0f, l, rr);
        r.left[i] = l;
        r.right[i] = rr;
    }
    return r;
}

float peak(const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

} // namespace

TEST(EffectMacros, EachIsAudibleStableAndDiesAwayWithinTenSeconds)
{
    for (bool chorus : { false, true })
    {
        for (int macro = 0; macro < 8; ++macro)
        {
            SCOPED_TRACE(std::string(chorus ? "chorus " : "reverb ") + std::to_string(macro));
            Response r = impulseResponse(chorus, macro);
            EXPECT_TRUE(r.stableCombs);
            size_t second = static_cast<size_t>(kRate);
            EXPECT_GT(peak(r.left, 0, second), 0.01f);
            EXPECT_GT(peak(r.right, 0, second), 0.01f);
            // The last half second of the ten. The limit of 1e-4 is 80 dB below the impulse.
            size_t tail = r.left.size() - second / 2;
            EXPECT_LT(peak(r.left, tail, r.left.size()), 1e-4f);
            EXPECT_LT(peak(r.right, tail, r.right.size()), 1e-4f);
        }
    }
}

TEST(EffectMacros, NoTwoMacrosOfAUnitSoundAlike)
{
    for (bool chorus : { false, true })
    {
        std::vector<Response> all;
        for (int macro = 0; macro < 8; ++macro)
            all.push_back(impulseResponse(chorus, macro));
        size_t window = static_cast<size_t>(kRate);
        for (int a = 0; a < 8; ++a)
        {
            for (int b = a + 1; b < 8; ++b)
            {
                // The difference is weighed against the energy of both, so loud and quiet macros
                // are held to the same measure. A mere copy at 0.7 of the level gives 0.09 against
                // a limit of 0.149 and fails as too alike. Two silent responses fail too, as 0 is
                // not greater than 0.
                double diff = 0.0, energy = 0.0;
                for (size_t i = 0; i < window; ++i)
                {
                    diff += std::pow(all[a].left[i] - all[b].left[i], 2);
                    energy += std::pow(all[a].left[i], 2) + std::pow(all[b].left[i], 2);
                }
                EXPECT_GT(diff, 0.1 * energy) << (chorus ? "chorus " : "reverb ") << a << " and " << b;
            }
        }
    }
}
