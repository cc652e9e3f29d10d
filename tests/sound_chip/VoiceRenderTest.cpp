// One voice's sample: playback and loops, noise, pitch, filter, LFO and levels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ReferenceVoice.h"
#include "SimdLevel.h"
#include "VoiceScene.h"

using namespace chipfixture;

namespace
{
// A voice held at full level on a sample in a private memory, with a neutral filter.
struct Bench
{
    SoundChip chip;
    SoundChip::Zone zone;
    std::vector<int16_t> memory = std::vector<int16_t>(1000, 16384);
    SoundChip::Voice& v = chip.voice[0];

    Bench()
    {
        setFlushToZero();
        chip.channel[0].smoothedGain = 1.0f;
        v.active = 1;
        v.zone = &zone;
        v.sampleData = memory.data();
        v.sampleLength = memory.size();
        v.increment = 1.0;
        v.zoneEnd = 900;
        v.envelope[0].level = 1.0;
        v.envelope[0].sustaining = 1;
        v.envelope[1].level = 1.0;
        v.envelope[1].finished = 1;
        v.envelope[2].finished = 1;
        v.mode = 18; // the first stage's high-pass: from rest, the first sample is the input
        v.gainLeft = 1.0f;
        v.gainRight = 0.5f;
        v.filterDrive = 1.0f;
        v.damping = 1.0f;
    }
    float render()
    {
        float l = 0.0f, r = 0.0f;
        chip.renderVoice(v, l, r);
        return l;
    }
};
} // namespace

TEST(VoiceRender, EngineMatchesThePlainFormOnTheBusyScene)
{
    setFlushToZero();
    VoiceScene engine;
    VoiceScene block;
    VoiceScene plain;
    ASSERT_EQ(engine.activeVoices(), 21);
    double worst = 0.0;
    double worstBlock = 0.0;
    double blockFromEngine = 0.0;
    // Blocks of every length up to the largest, so that their edges fall everywhere.
    constexpr int maxBlock = SoundChip::voiceBlockSamples;
    int size = 1;
    for (int i = 0; i < 3 * 44100; size = size % maxBlock + 1)
    {
        float bl[maxBlock], br[maxBlock];
        block.renderBlock(size, bl, br);
        for (int k = 0; k < size; ++k, ++i)
        {
            float el = 0.0f, er = 0.0f, pl = 0.0f, pr = 0.0f;
            engine.renderSample(
                [](SoundChip& c, SoundChip::Voice& v, float& l, float& r) { c.renderVoice(v, l, r); }, el,
                er);
            plain.renderSample(referenceRenderVoice, pl, pr);
            worst = std::max({ worst, std::fabs(double(el) - pl), std::fabs(double(er) - pr) });
            worstBlock =
                std::max({ worstBlock, std::fabs(double(bl[k]) - pl), std::fabs(double(br[k]) - pr) });
            blockFromEngine =
                std::max({ blockFromEngine, std::fabs(double(bl[k]) - el), std::fabs(double(br[k]) - er) });
        }
    }
    EXPECT_LE(worst, 1e-5);
    EXPECT_LE(worstBlock, 1e-5);
    EXPECT_EQ(blockFromEngine, 0.0) << "the block render sums the same samples as renderVoice";
    EXPECT_EQ(engine.activeVoices(), plain.activeVoices());
    EXPECT_EQ(block.activeVoices(), plain.activeVoices());
    EXPECT_EQ(engine.activeVoices(), 21);
}

namespace
{
// Voices of the busy scene put on every way of ending, a mode-2 noise voice,
// envelopes in unusual states, glides and pitch envelopes.
void putOnEveryEnding(VoiceScene& scene)
{
    SoundChip::Voice* v = scene.chip->voice;
    v[0].looping = 0; // a one-shot: ends after its last sample
    v[0].zoneEnd = static_cast<uint32_t>(v[0].position) + 300;
    v[1].fading = 1;
    v[1].fadeStep = 1.0f / 517.0f;
    v[2].sampleLength = static_cast<uint64_t>(v[2].position - v[2].sampleBase) + 200; // reads past its memory
    v[2].zoneEnd = 0x18000 + 100000;
    v[3].generated = 1;
    v[3].mode = 2;
    v[3].generatorState = 12345;
    v[4].generated = 1;
    v[4].generatorStep = 777;
    for (int k = 5; k < 10; ++k)
    {
        // Falling toward 0 in their last stage: the amplitude envelope finishes.
        SoundChip::Envelope& e = v[k].envelope[0];
        e.stage = 2;
        e.target = 0.0;
        e.fallCoefficient = 0.002 * (k - 4);
        e.sustaining = e.tickWait = e.finished = 0;
    }
    // Envelopes in the states that are rare in a block: a legato takeover rising to the
    // old voice's level, sample counts about to stop growing, not whole, waits shorter
    // than a sample and longer than a float counts exactly.
    SoundChip::Envelope& takeover = v[10].envelope[0];
    takeover.pendingStage = 1;
    takeover.target = 0.6;
    takeover.rate = 0.0005;
    takeover.sustaining = takeover.tickWait = 0;
    v[11].envelope[1].elapsed = 16777200.0f;
    v[11].envelope[2].elapsed = 16777216.0f;
    v[12].envelope[1].elapsed = 2.5f;
    v[13].envelope[1].tickWait = 1;
    v[13].envelope[1].tickCounter = 0.25f;
    v[13].envelope[2].tickWait = 1;
    v[13].envelope[2].tickCounter = 3.0e7f;
    v[13].envelope[0].tickWait = 1;
    v[13].envelope[0].tickCounter = -1.0f;
    // Glides both ways, a pitch beyond the fast power's range (the voice leaves its
    // memory) and pitch envelopes from each source.
    v[14].glideOffset = 2.0;
    v[14].glideRate = 0.0003;
    v[15].glideOffset = -1.5;
    v[15].glideRate = 0.0002;
    v[16].glideOffset = 20000.0;
    static SoundChip::Zone fromAmplitude = *v[17].zone;
    fromAmplitude.pitchEnvSource = 0;
    fromAmplitude.pitchEnvDepth = 7;
    v[17].zone = &fromAmplitude;
    static SoundChip::Zone fromFilter = *v[18].zone;
    fromFilter.pitchEnvSource = 1;
    fromFilter.pitchEnvDepth = -9;
    v[18].zone = &fromFilter;
    // The voice alone in its group of lanes: a gliding one-shot.
    v[20].looping = 0;
    v[20].zoneEnd = static_cast<uint32_t>(v[20].position) + 3000;
    v[20].glideOffset = 3.0;
    v[20].glideRate = 0.001;
}

// Pitches that stay put or move only with their envelopes: channels whose LFO leaves
// the pitch alone (depth 0 or LFO depth 0), pitch bends, a group of voices with nothing
// moving their pitch, and a pitch envelope that holds for a while before it moves on.
void putOnSteadyPitches(VoiceScene& scene)
{
    SoundChip& chip = *scene.chip;
    for (int c = 5; c <= 12; ++c)
        chip.channel[c].cc[29] = 0;
    chip.channel[13].cc[26] = 0;
    chip.channel[6].pitchBend = -0.25f;
    chip.channel[11].pitchBend = 0.75f;
    SoundChip::Voice* v = chip.voice;
    static SoundChip::Zone level = *v[9].zone;
    level.pitchEnvDepth = 0;
    v[9].zone = &level;
    SoundChip::Envelope& held = v[6].envelope[2];
    held.tickWait = 1;
    held.tickCounter = 3000.0f;
    held.sustaining = held.finished = 0;
    // The voice alone in its group of lanes on a short alternating loop.
    v[20].alternating = 1;
    v[20].loopStart = static_cast<uint32_t>(v[20].position) + 100;
    v[20].zoneEnd = static_cast<uint32_t>(v[20].position) + 600;
}

// Cutoffs that stay put through whole blocks: the LFO leaves the cutoff alone on every
// channel but one (channel 10, voice 8), the filter envelopes rest, except one that
// holds for a while before it moves on, and every voice has a cutoff of its own.
void putOnSteadyCutoffs(VoiceScene& scene)
{
    SoundChip& chip = *scene.chip;
    for (int c = 0; c < 16; ++c)
        if (c != 9)
            chip.channel[c].cc[30] = 0;
    SoundChip::Voice* v = chip.voice;
    for (int k = 0; k < SoundChip::numVoices; ++k)
    {
        v[k].cutoffControl = 0.2f + 0.035f * static_cast<float>(k);
        SoundChip::Envelope& e = v[k].envelope[1];
        e.sustaining = 1;
        e.tickWait = e.finished = 0;
    }
    SoundChip::Envelope& held = v[12].envelope[1];
    held.sustaining = 0;
    held.tickWait = 1;
    held.tickCounter = 3000.0f;
}

using SceneSetup = void (*)(VoiceScene&);
} // namespace

TEST(VoiceRender, BlockRenderEndsVoicesAtTheSameSampleAsRenderVoice)
{
    setFlushToZero();
    for (const SceneSetup setup : { putOnEveryEnding, putOnSteadyPitches, putOnSteadyCutoffs })
    {
        SCOPED_TRACE(setup == putOnEveryEnding         ? "every ending"
                         : setup == putOnSteadyPitches ? "steady pitches"
                                                       : "steady cutoffs");
        VoiceScene sampled;
        VoiceScene block;
        setup(sampled);
        setup(block);
        constexpr int maxBlock = SoundChip::voiceBlockSamples;
        int size = 7;
        int mismatches = 0;
        for (int i = 0; i < 44100; size = size % maxBlock + 1)
        {
            float bl[maxBlock], br[maxBlock];
            block.renderBlock(size, bl, br);
            for (int k = 0; k < size; ++k, ++i)
            {
                float l = 0.0f, r = 0.0f;
                sampled.renderSample(
                    [](SoundChip& c, SoundChip::Voice& v, float& a, float& b) { c.renderVoice(v, a, b); }, l,
                    r);
                mismatches += l != bl[k] || r != br[k];
            }
            for (int n = 0; n < SoundChip::numVoices; ++n)
                ASSERT_EQ(block.chip->voice[n].active, sampled.chip->voice[n].active)
                    << "voice " << n << " at " << i;
        }
        EXPECT_EQ(mismatches, 0);
        if (setup == putOnEveryEnding)
        {
            for (int n = 0; n < 10; ++n)
                EXPECT_EQ(block.chip->voice[n].active, n == 3 || n == 4) << "voice " << n << " has ended";
        }
        for (int n = 0; n < SoundChip::numVoices; ++n)
        {
            const SoundChip::Voice& a = block.chip->voice[n];
            const SoundChip::Voice& b = sampled.chip->voice[n];
            EXPECT_EQ(a.position, b.position) << n;
            EXPECT_EQ(a.generatorState, b.generatorState) << n;
            EXPECT_EQ(a.amplitude, b.amplitude) << n;
            for (int j = 0; j < 3; ++j)
            {
                EXPECT_EQ(a.envelope[j].level, b.envelope[j].level) << n << " " << j;
                EXPECT_EQ(a.envelope[j].stage, b.envelope[j].stage) << n << " " << j;
            }
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(a.filterState[j], b.filterState[j]) << n << " " << j;
        }
    }
}

TEST(VoiceRender, FixedPitchIgnoresBendLfoAndGlideButFollowsThePitchEnvelope)
{
    for (const bool fixed : { false, true })
    {
        Bench b;
        b.zone.fixedPitch = fixed;
        b.zone.pitchEnvDepth = 12;
        b.zone.pitchEnvSource = 1;
        b.v.envelope[1].level = 0.5;
        b.chip.channel[0].pitchBend = 2.0f;
        b.chip.channel[0].cc[26] = 127;
        b.chip.channel[0].cc[29] = 127;
        b.chip.channel[0].lfoValue = 0.25f;
        b.v.glideOffset = 3.0;
        b.v.glideRate = 1.0;
        b.v.position = 100.0;
        b.render();
        double p = 12 * 0.5 * 0.984375;
        if (!fixed)
            p += double(127 * 0.25f * 127 / 4096.0f) + 2.0 + 2.0;
        EXPECT_NEAR(b.v.position, 100.0 + std::exp2(p / 12.0), 1e-12) << fixed;
    }
}

TEST(VoiceRender, LoopsAndEnds)
{
    struct Case
    {
        const char* what;
        uint8_t alternating, backwards, looping;
        uint32_t loopStart, zoneEnd;
        double position, step;
        double expected;
        uint8_t backwardsAfter, activeAfter;
    };
    const Case cases[] = {
        { "forward loop wraps", 0, 0, 1, 100, 200, 199.5, 1.0, 100.5, 0, 1 },
        { "loop start not below the end: one-shot", 0, 0, 1, 200, 200, 199.5, 1.0, 200.5, 0, 0 },
        { "one-shot ends at its end", 0, 0, 0, 100, 200, 199.5, 1.0, 200.5, 0, 0 },
        { "alternating reflects at the end", 1, 0, 0, 100, 200, 199.7, 0.6, 199.7, 1, 1 },
        { "alternating reflects at the loop start", 1, 1, 0, 100, 200, 100.2, 0.5, 100.3, 0, 1 },
        { "reflection stays above the loop start", 1, 0, 0, 100, 200, 150.0, 160.0, 100.0, 1, 1 },
        { "reflection stays below the end", 1, 1, 0, 100, 200, 150.0, 160.0, 200.0, 0, 1 },
    };
    for (const Case& c : cases)
    {
        Bench b;
        b.v.alternating = c.alternating;
        b.v.backwards = c.backwards;
        b.v.looping = c.looping;
        b.v.loopStart = c.loopStart;
        b.v.zoneEnd = c.zoneEnd;
        b.v.position = c.position;
        b.v.increment = c.step;
        const float out = b.render();
        EXPECT_NEAR(b.v.position, c.expected, 1e-9) << c.what;
        EXPECT_EQ(b.v.backwards, c.backwardsAfter) << c.what;
        EXPECT_EQ(b.v.active, c.activeAfter) << c.what;
        EXPECT_NE(out, 0.0f) << c.what << ": the last sample is still output";
    }
}

TEST(VoiceRender, ReadsOutsideTheMemoryEndTheVoiceWithoutOutput)
{
    for (const double position : { 999.0, 999.5, 1500.0, 50.0 })
    {
        Bench b;
        b.v.sampleBase = position == 50.0 ? 100 : 0;
        b.v.position = position;
        b.v.zoneEnd = 5000;
        EXPECT_EQ(b.render(), 0.0f) << position;
        EXPECT_EQ(b.v.active, 0) << position;
    }
    Bench b;
    b.v.position = 998.5;
    b.v.zoneEnd = 5000;
    EXPECT_NE(b.render(), 0.0f) << "words 998 and 999 are inside";
}

TEST(VoiceRender, FadeAndFinishedEnvelopeEndWithoutOutput)
{
    Bench fade;
    fade.v.fading = 1;
    fade.v.fadeLevel = 0.001f;
    fade.v.fadeStep = 0.001f;
    EXPECT_EQ(fade.render(), 0.0f);
    EXPECT_EQ(fade.v.active, 0);

    Bench done;
    done.v.envelope[0].sustaining = 0;
    done.v.envelope[0].finished = 1;
    EXPECT_EQ(done.render(), 0.0f);
    EXPECT_EQ(done.v.active, 0);
}

TEST(VoiceRender, InterpolatesAndAppliesTheFilterCoefficient)
{
    // Mode 0 gives the first stage's low-pass: after two samples of a constant input
    // u from rest it holds F * F * u, so F can be read back.
    struct Case
    {
        const char* what;
        float cutoff, envAmount, envLevel;
        float coefficient;
    };
    const auto coefficientOf = [](double m) {
        return 2.0 * std::sin(3.141592653589793 * std::asin(m / 2) * 11936.6201171875 / 44100.0);
    };
    const float full = 2.0f * std::sin(3.14159265f * 6250.0f / 44100.0f);
    const Case cases[] = {
        { "m = 1 gives 6,250 Hz", 1.0f, 0.0f, 1.0f, full },
        { "cutoff 0 leaves m = 1/128", 0.0f, 0.0f, 1.0f, float(coefficientOf(1.0 / 128)) },
        { "envelope at 0 with full amount closes it", 1.0f, 1.0f, 0.0f, 0.0f },
        { "m = 0.5", (0.5f * 128.0f - 1.0f) / 127.0f, 0.0f, 1.0f, float(coefficientOf(0.5)) },
    };
    for (const Case& c : cases)
    {
        Bench b;
        b.v.mode = 0;
        b.v.cutoffControl = c.cutoff;
        b.v.filterEnvAmount = c.envAmount;
        b.v.envelope[1].level = c.envLevel;
        b.v.position = 10.0;
        EXPECT_EQ(b.render(), 0.0f);
        const float y = b.render();
        EXPECT_NEAR(std::sqrt(y / 0.5f), c.coefficient, 2e-5) << c.what;
    }
    EXPECT_NEAR(full, 0.861, 1e-3);

    // A closed filter holds its low-pass state.
    Bench b;
    b.v.mode = 0;
    b.v.filterEnvAmount = 1.0f;
    b.v.envelope[1].level = 0.0;
    b.v.filterState[0] = 0.25f;
    b.v.filterState[1] = 0.1f;
    b.v.position = 10.0;
    EXPECT_FLOAT_EQ(b.render(), 0.25f);
    EXPECT_FLOAT_EQ(b.render(), 0.25f);
}

TEST(VoiceRender, LfoLevelFactorNeverGoesNegative)
{
    auto level = [](int depth, int toLevel, float lfo) {
        Bench b;
        b.v.mode = 18; // the high-pass output: the first sample is the input itself
        b.chip.channel[0].cc[26] = static_cast<uint8_t>(depth);
        b.chip.channel[0].cc[31] = static_cast<uint8_t>(toLevel);
        b.chip.channel[0].lfoValue = lfo;
        b.v.position = 10.0;
        return b.render();
    };
    const float plain = level(0, 0, 1.0f);
    EXPECT_FLOAT_EQ(plain, 0.5f);
    EXPECT_NEAR(level(127, 127, 1.0f) / plain, 1.0f - 127.0f * 127.0f / 16384.0f, 1e-6);
    EXPECT_FLOAT_EQ(level(127, 127, -1.0f), plain) << "t = 0";
}

TEST(VoiceRender, OutputGainsAndSends)
{
    Bench b;
    b.v.mode = 18;
    b.v.velocityGain = 0.5f;
    b.chip.channel[0].smoothedGain = -1.0f;
    b.v.position = 10.0;
    float l = 0.0f, r = 0.0f;
    b.chip.renderVoice(b.v, l, r);
    EXPECT_EQ(l, 0.0f) << "a negative channel gain counts as 0";

    Bench g;
    g.v.mode = 18;
    g.v.velocityGain = 0.5f;
    g.chip.channel[0].smoothedGain = 0.5f;
    g.chip.channel[0].cc[91] = 127;
    g.v.reverbLevel = 31;
    g.v.position = 10.0;
    l = r = 0.0f;
    g.chip.renderVoice(g.v, l, r);
    EXPECT_FLOAT_EQ(l, 0.125f);
    EXPECT_FLOAT_EQ(r, 0.0625f);
    EXPECT_FLOAT_EQ(g.chip.reverbSend, 0.125f) << "send 127 reaches the full level";
    EXPECT_FLOAT_EQ(g.chip.chorusSend, 0.125f * std::exp2(-3.0f / 4.0f))
        << "send 0 of the empty pan curve: level 28";
}

TEST(VoiceRender, NoiseGenerators)
{
    // Modes other than 2: n = 3 * state + step in 28 bits, read as a signed 28-bit value.
    Bench b;
    b.v.generated = 1;
    b.v.generatorState = 0x3000000;
    b.v.generatorStep = 0x1234567;
    const float out = b.render();
    EXPECT_EQ(b.v.generatorState, 0xA234567u);
    EXPECT_FLOAT_EQ(out, static_cast<float>(0xA234567 - 0x10000000) / 134217728.0f)
        << "bit 27 set: a negative sample";

    // Mode 2 feeds the previous filter states back, so equal seeds with different
    // filter settings diverge.
    auto run = [](float damping) {
        Bench m;
        m.v.generated = 1;
        m.v.mode = 2;
        m.v.damping = damping;
        m.v.generatorState = 12345;
        std::vector<uint32_t> states;
        for (int i = 0; i < 16; ++i)
        {
            m.render();
            states.push_back(m.v.generatorState);
        }
        return states;
    };
    const auto a = run(0.5f);
    const auto c = run(0.9f);
    EXPECT_EQ(a[0], c[0]) << "the first step sees empty filter states: 2 * seed";
    EXPECT_EQ(a[0], 24690u);
    EXPECT_NE(a, c);
}

TEST(VoiceRender, EveryVectorPathRendersTheSameSamples)
{
    // The busy scene, every way of ending, steady pitches and steady cutoffs, in blocks of
    // every length, on each path this CPU runs; each must give the baseline's samples and
    // voice states bit for bit.
    struct Run
    {
        std::vector<float> out;
        std::vector<double> state;
    };
    const auto render = [](SimdLevel level) {
        limitSimdLevel(level);
        Run run;
        for (const SceneSetup setup :
             { SceneSetup{}, putOnEveryEnding, putOnSteadyPitches, putOnSteadyCutoffs })
        {
            VoiceScene scene;
            if (setup)
                setup(scene);
            constexpr int maxBlock = SoundChip::voiceBlockSamples;
            int size = 5;
            for (int i = 0; i < 44100; i += size, size = size % maxBlock + 1)
            {
                float l[maxBlock], r[maxBlock];
                scene.renderBlock(size, l, r);
                run.out.insert(run.out.end(), l, l + size);
                run.out.insert(run.out.end(), r, r + size);
            }
            for (const SoundChip::Voice& v : scene.chip->voice)
            {
                run.state.insert(run.state.end(),
                                 { double(v.active), v.position, v.envelope[0].level, v.envelope[1].level,
                                   v.envelope[2].level });
                run.state.insert(run.state.end(), std::begin(v.filterState), std::end(v.filterState));
            }
        }
        limitSimdLevel(SimdLevel::avx2);
        return run;
    };
    setFlushToZero();
    const Run baseline = render(SimdLevel::sse2);
    for (int level = int(SimdLevel::sse2) + 1; level <= int(supportedSimdLevel()); ++level)
    {
        const Run other = render(SimdLevel(level));
        ASSERT_EQ(other.out.size(), baseline.out.size());
        size_t differing = 0;
        for (size_t i = 0; i < baseline.out.size(); ++i)
            differing += std::memcmp(&other.out[i], &baseline.out[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << "level " << level;
        EXPECT_EQ(
            std::memcmp(other.state.data(), baseline.state.data(), baseline.state.size() * sizeof(double)), 0)
            << "level " << level;
    }
}
