// The chip's render loop: routing by MIDI channel and separate-output mask, Loop Fade,
// the Bass factor, master volume, LFOs, effects and DC blockers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "ChipFixture.h"
#include "DspImage.h"
#include "SimdLevel.h"

using namespace chipfixture;

namespace
{
// Counts the separate outputs. Output k carries MIDI channel k + 1 and is switched by bit k of the
// render mask.
constexpr int kParts = 5;
constexpr int kDspWords = 11000; // room for the effect programs at DSP address 9000 on

// One render's output buffers, equally long, with the last index 0 for left and 1 for right.
struct Outputs
{
    std::vector<float> main[2];
    std::vector<float> part[kParts][2];
};

// Sum of squares from sample `from` to the end, added up in double so that small samples are not
// lost in a long buffer. An offset at or past the end gives 0.
double energy(const std::vector<float>& x, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += double(x[i]) * x[i];
    return e;
}

// Exact test: a single sample that is not zero fails it, however small. Negative zero still counts
// as silent, and so does an empty buffer.
bool silent(const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.0f)
            return false;
    return true;
}

// A chip whose program 1 plays a looping constant sample, with the effect programs in
// its DSP table; effects and equaliser start off.
struct Scene
{
    // Declared before the chip, so it is built first and destroyed last; the chip is loaded from
    // it.
    FirmwareImage fw;
    std::unique_ptr<SoundChip> chip;

    Scene()
    {
        setFlushToZero();
        // The table must have its full size before the programs are written, and must hold them
        // before loadedChip is given the firmware below.
        fw.dsp.resize(kDspWords, 0);
        dsp::Image programs(fw.dsp);
        dsp::writeStudioPrograms(programs);
        fw.dsp = programs.table;
        setConstantLoopProgram(fw, 1);
        chip = loadedChip(fw);
        chip->fxOn = 0;
        chip->eqOn = 0;
        // Cleared together with fxOn so that the two flags agree; a test that then sets fxOn to 1
        // makes them differ at its first render.
        chip->fxWasOn = 0;
    }

    // Program 1 and a note on MIDI channel 1-16.
    void note(int midiChannel, int key = 60)
    {
        // Channels 1-16 become the low four bits of the status byte: channel 10 gives C9h for the
        // program and 99h for the note.
        const uint8_t c = uint8_t(midiChannel - 1);
        send(*chip, { uint8_t(0xC0 | c), 1 });
        send(*chip, { uint8_t(0x90 | c), uint8_t(key), 100 });
    }

    void controller(int midiChannel, int cc, int value)
    {
        send(*chip, { uint8_t(0xB0 | (midiChannel - 1)), uint8_t(cc), uint8_t(value) });
    }

    // Renders n samples in calls of at most chunk samples: 1000 samples with the default go as 512
    // and 488. The chip keeps its state, so a second run continues where the first one stopped.
    // chunk must be above zero, or the loop would not advance.
    Outputs run(int n, uint32_t mask = 0, int chunk = 512)
    {
        Outputs o;
        // Zeroed first, so an output that the chip leaves unwritten reads as silent.
        for (auto& m : o.main)
            m.assign(size_t(n), 0.0f);
        for (auto& p : o.part)
            for (auto& s : p)
                s.assign(size_t(n), 0.0f);
        for (int at = 0; at < n; at += chunk)
        {
            const int count = std::min(chunk, n - at);
            float* left[kParts];
            float* right[kParts];
            for (int k = 0; k < kParts; ++k)
            {
                left[k] = o.part[k][0].data() + at;
                right[k] = o.part[k][1].data() + at;
            }
            chip->render(o.main[0].data() + at, o.main[1].data() + at, left, right, mask, count);
        }
        return o;
    }
};

// Delay-line samples that are not zero.
uint64_t lineEnergy(const EffectUnit& unit)
{
    // This is a count, not a sum of squares: 0 means that every sample in the allpass and comb
    // lines is zero, as right after a rebuild.
    uint64_t nonzero = 0;
    for (const AllpassStage& s : unit.allpassStages)
        for (float x : s.line.samples)
            nonzero += x != 0.0f;
    for (const DelayLine& line : unit.combs)
        for (float x : line.samples)
            nonzero += x != 0.0f;
    return nonzero;
}
} // namespace

TEST(Render, OutputRoutingByChannelMaskAndLoopFade)
{
    struct Case
    {
        int midiChannel;
        uint32_t mask;
        float loopFade;
        bool inMain;
        int separatePart; // -1: none
    };
    // The mask matters only for channels 1-5: 1Bh is 11011 in binary, so its clear bit 2 leaves
    // channel 3 in the main mix, while channel 6 stays there even with 1Fh. A Loop Fade of 0
    // silences channels 13 and 16 but not 14 and 15, nor channel 3 on its separate output.
    const Case cases[] = {
        { 1, 0x00, 1.0f, true, -1 },  { 1, 0x01, 1.0f, false, 0 },   { 2, 0x01, 1.0f, true, -1 },
        { 5, 0x10, 1.0f, false, 4 },  { 3, 0x1B, 1.0f, true, -1 },   { 3, 0x1F, 0.0f, false, 2 },
        { 6, 0x1F, 1.0f, true, -1 },  { 13, 0x1F, 0.0f, false, -1 }, { 16, 0x00, 0.0f, false, -1 },
        { 10, 0x00, 0.5f, true, -1 }, { 14, 0x1F, 0.0f, true, -1 },  { 15, 0x1F, 0.0f, true, -1 },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.chip->gain = c.loopFade;
        s.note(c.midiChannel);
        const Outputs o = s.run(4000, c.mask);
        const std::string name =
            "channel " + std::to_string(c.midiChannel) + " mask " + std::to_string(c.mask);
        EXPECT_EQ(energy(o.main[0]) > 1e-6, c.inMain) << name;
        EXPECT_EQ(energy(o.main[1]) > 1e-6, c.inMain) << name;
        // The energy threshold above would let a faint leak pass, so a part that is routed
        // elsewhere or faded out must leave exact zeros in the main mix.
        if (!c.inMain)
        {
            EXPECT_TRUE(silent(o.main[0]) && silent(o.main[1])) << name;
        }
        for (int k = 0; k < kParts; ++k)
        {
            // Checks all five outputs, so a part that appears on a wrong one fails as well as one
            // that is missing from its own.
            EXPECT_EQ(!silent(o.part[k][0]), k == c.separatePart) << name << " part " << k;
            EXPECT_EQ(!silent(o.part[k][1]), k == c.separatePart) << name << " part " << k;
        }
    }
}

namespace
{
// Voices on parts, the group and the main mix with moving LFOs, effects and equaliser
// on, notes ending on their own and by note-off; the first and third parts on their own
// outputs.
struct BusyRun
{
    Outputs first, second;
    // Voices still active after the second half.
    int sounding = 0;
    std::vector<float> state; // the meters and the DC blockers' states at the end
};

// Plays the same events whatever the chunk is, so two runs may differ only through the call
// lengths or the vector path in use. Mask 05h puts channels 1 and 3 on separate outputs and leaves
// the other seven in the main mix.
BusyRun playBusyScene(int chunk)
{
    Scene s;
    s.chip->fxOn = 1;
    s.chip->eqOn = 1;
    for (int c : { 1, 2, 3, 5, 6, 10, 14, 15, 16 })
    {
        s.controller(c, 26, 100);
        // A different rate for each channel, 91 for channel 1 up to 106 for channel 16, so the
        // LFOs do not move in step.
        s.controller(c, 28, 90 + c);
        s.controller(c, 29, 40);
        s.controller(c, 30, 60);
        s.controller(c, 31, 30);
        s.controller(c, 91, 80);
        s.controller(c, 93, 60);
        s.note(c, 50 + c);
    }
    BusyRun run;
    run.first = s.run(3000, 0x05, chunk);
    send(*s.chip, { 0x81, 51, 0 });
    send(*s.chip, { 0x89, 60, 0 });
    run.second = s.run(20000, 0x05, chunk);
    for (const SoundChip::Voice& v : s.chip->voice)
        run.sounding += v.active;
    const SoundChip& chip = *s.chip;
    // Joined into one vector so that a single comparison covers all three arrays. State can differ
    // here before any difference reaches the output.
    run.state.insert(run.state.end(), std::begin(chip.meter), std::end(chip.meter));
    run.state.insert(run.state.end(), std::begin(chip.dcInput), std::end(chip.dcInput));
    run.state.insert(run.state.end(), std::begin(chip.dcState), std::end(chip.dcState));
    return run;
}

// Stricter than comparing floats: 0 and -0 differ here, while NaNs with the same bits match. The
// size test must come first, since memcmp reads a.size() floats from both vectors.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(Render, OutputDoesNotDependOnTheCallLengths)
{
    // Rendered in calls of one sample, of odd lengths and of whole buffers.
    const BusyRun whole = playBusyScene(512);
    // Nine notes were started. If every voice still sounded, the comparison below would not cover
    // voices that end in the middle of a call.
    EXPECT_LT(whole.sounding, 9) << "some voices have ended";
    EXPECT_GT(energy(whole.second.main[0]), 1e-3);
    // With 37 the first half takes 81 full calls and one of 3 samples, so call borders fall at
    // other places than with 512.
    for (const int chunk : { 1, 37, 100 })
    {
        const BusyRun other = playBusyScene(chunk);
        EXPECT_EQ(other.sounding, whole.sounding) << chunk;
        for (int half = 0; half < 2; ++half)
        {
            const Outputs& a = half ? whole.second : whole.first;
            const Outputs& b = half ? other.second : other.first;
            for (int side = 0; side < 2; ++side)
            {
                EXPECT_EQ(a.main[side], b.main[side]) << chunk;
                for (int k = 0; k < kParts; ++k)
                    EXPECT_EQ(a.part[k][side], b.part[k][side]) << chunk << " part " << k;
            }
        }
    }
}

TEST(Render, EveryVectorPathRendersTheSameOutput)
{
    // The mix, effects, equaliser, master gain, DC blockers and meters on each path this
    // CPU runs, bit for bit against the SSE2 path's, every output with an active one.
    limitSimdLevel(SimdLevel::sse2);
    // 37 is no multiple of 4 or 8, so vectors of four or eight floats do not fill a call evenly
    // and the leftover samples are compared too.
    const BusyRun baseline = playBusyScene(37);
    // Starts one level above the baseline; on a CPU that supports no more than SSE2 the body never
    // runs.
    for (int level = int(SimdLevel::sse2) + 1; level <= int(supportedSimdLevel()); ++level)
    {
        limitSimdLevel(SimdLevel(level));
        const BusyRun other = playBusyScene(37);
        for (int half = 0; half < 2; ++half)
        {
            const Outputs& a = half ? baseline.second : baseline.first;
            const Outputs& b = half ? other.second : other.first;
            for (int side = 0; side < 2; ++side)
            {
                EXPECT_TRUE(sameBits(a.main[side], b.main[side])) << "level " << level;
                // Only these two parts have their mask bit set in the busy scene.
                for (int k : { 0, 2 })
                    EXPECT_TRUE(sameBits(a.part[k][side], b.part[k][side]))
                        << "level " << level << " part " << k;
            }
        }
        EXPECT_TRUE(sameBits(baseline.state, other.state)) << "level " << level;
    }
    // The limit outlasts this test, so it is raised again for those that follow in the same
    // process. The checks above are EXPECTs, which do not return early on a failure.
    limitSimdLevel(SimdLevel::avx2);
}

TEST(Render, LoopFadeScalesOnlyTheGroup)
{
    for (int midiChannel : { 2, 7, 16, 14 })
    {
        Outputs full, half;
        for (float g : { 1.0f, 0.5f })
        {
            // A fresh chip for each gain, so that both renders start from the same state and
            // differ only in the gain.
            Scene s;
            s.chip->gain = g;
            s.note(midiChannel);
            (g == 1.0f ? full : half) = s.run(3000);
        }
        // Channels 7 and 16 belong to the faded group, 2 and 14 do not.
        const bool grouped = midiChannel == 7 || midiChannel == 16;
        // Exact equality is possible because halving a float only lowers its exponent and rounds
        // nothing in the normal range. A gain such as 0.3 would need a tolerance.
        for (size_t i = 0; i < 3000; ++i)
            ASSERT_EQ(half.main[0][i], grouped ? 0.5f * full.main[0][i] : full.main[0][i])
                << midiChannel << " at " << i;
        // Two silent renders would pass the loop above, so this shows that there was something to
        // scale.
        EXPECT_GT(energy(full.main[0]), 1e-6);
    }
}

TEST(Render, BassPartIsLouderInMainSeparateAndMeter)
{
    const float bass = 1.0593f;
    for (uint32_t mask : { 0x00u, 0x1Fu })
    {
        // Both scenes play the same program, key and velocity, so the part's own factor is the
        // only difference expected between channels 3 and 5.
        Scene hihat, bassPart;
        hihat.note(3);
        bassPart.note(5);
        const Outputs a = hihat.run(3000, mask);
        const Outputs b = bassPart.run(3000, mask);
        // With a mask of 0 both parts are read from the main mix, with 1Fh from their separate
        // outputs, where the factor must be the same.
        const std::vector<float>& x = mask ? a.part[2][0] : a.main[0];
        const std::vector<float>& y = mask ? b.part[4][0] : b.main[0];
        for (size_t i = 100; i < 3000; i += 97)
            EXPECT_NEAR(y[i], bass * x[i], 1e-7f) << mask << " at " << i;
        EXPECT_NEAR(bassPart.chip->meter[4], bass * hihat.chip->meter[2], 1e-6f);
        // Without this, two meters at zero would satisfy the comparison above.
        EXPECT_GT(hihat.chip->meter[2], 0.0f);
    }
}

TEST(Render, SeparatedPartsStillFeedTheEffects)
{
    Scene s;
    s.chip->fxOn = 1;
    s.controller(1, 91, 127);
    s.controller(1, 93, 127);
    s.note(1);
    const Outputs o = s.run(6000, 0x1F);
    // Mask 1Fh takes the dry part out of the main mix, so whatever is left there has come through
    // the effects. The first 3000 samples are skipped to give the delays time to return sound.
    EXPECT_GT(energy(o.main[0], 3000), 1e-6); // the effect returns
    EXPECT_GT(energy(o.main[1], 3000), 1e-6);
    EXPECT_GT(energy(o.part[0][0]), 1e-6); // the dry part
    // Both sends must be back at zero after a render, or one sample's sum would be added to the
    // next.
    EXPECT_EQ(s.chip->reverbSend, 0.0f);
    EXPECT_EQ(s.chip->chorusSend, 0.0f);
}

TEST(Render, SendsNeverCarryOverWhileEffectsAreOff)
{
    Scene s;
    s.controller(1, 91, 127);
    s.note(1);
    // The part goes to its own output, so a send that leaked into the main mix would show up as
    // sound there.
    const Outputs o = s.run(2000, 0x01);
    EXPECT_EQ(s.chip->reverbSend, 0.0f);
    EXPECT_EQ(s.chip->chorusSend, 0.0f);
    EXPECT_TRUE(silent(o.main[0]));
    EXPECT_EQ(s.chip->reverb.program, -1); // never built while off
}

TEST(Render, EffectMacrosAndRebuilds)
{
    struct Case
    {
        int reverbValue, chorusValue;
        int reverbProgram, chorusProgram;
    };
    // Values 0-7 select the program of that number; the larger ones tried here fall back to
    // program 4 for the reverb and 2 for the chorus.
    const Case cases[] = { { 4, 2, 4, 2 }, { 0, 7, 0, 7 }, { 8, 8, 4, 2 }, { 127, 100, 4, 2 } };
    for (const Case& c : cases)
    {
        Scene s;
        s.chip->fxOn = 1;
        s.controller(1, 80, c.reverbValue);
        s.controller(1, 81, c.chorusValue);
        // The programs are read after one rendered sample, because the units are built while
        // rendering.
        s.run(1);
        EXPECT_EQ(s.chip->reverb.program, c.reverbProgram) << c.reverbValue;
        EXPECT_EQ(s.chip->chorus.program, c.chorusProgram) << c.chorusValue;
        EXPECT_EQ(s.chip->reverb.combs.size(), 4u);
        EXPECT_EQ(s.chip->chorus.modulated, 1);
    }
}

TEST(Render, RebuildsRestartFromSilence)
{
    // Each case changes a running chip and states which of the two units must have lost its tail.
    struct Case
    {
        const char* name;
        std::function<void(Scene&)> change;
        bool reverbRebuilt;
        bool chorusRebuilt;
    };
    const Case cases[] = {
        { "nothing", [](Scene&) {}, false, false },
        { "effects off and on",
          [](Scene& s) {
              // The ten samples in between let the chip render with effects off; setting the flag
              // back at once would leave it nothing to notice.
              s.chip->fxOn = 0;
              s.run(10);
              s.chip->fxOn = 1;
          },
          true, true },
        { "GS reverb time",
          [](Scene& s) {
              send(*s.chip, { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x34, 0x40, 0x00, 0xF7 });
          },
          true, false },
        { "same macro again", [](Scene& s) { s.controller(1, 80, 4); }, true, false },
        { "GS chorus macro",
          [](Scene& s) {
              send(*s.chip, { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x38, 0x02, 0x00, 0xF7 });
          },
          false, true },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.chip->fxOn = 1;
        s.controller(1, 91, 127);
        s.controller(1, 93, 127);
        s.note(1);
        s.run(3000);
        s.controller(1, 120, 0); // all sound off: only the effect tails remain
        s.run(5);
        // The lines must hold a tail before the change; empty ones would be taken for a rebuild
        // below.
        ASSERT_GT(lineEnergy(s.chip->reverb), 0u) << c.name;
        c.change(s);
        // One sample is enough for a rebuild. The voices are already off, so nothing new enters a
        // cleared line, and a count of zero then means that the unit was rebuilt.
        s.run(1);
        EXPECT_EQ(lineEnergy(s.chip->reverb) == 0, c.reverbRebuilt) << c.name;
        EXPECT_EQ(lineEnergy(s.chip->chorus) == 0, c.chorusRebuilt) << c.name;
        EXPECT_EQ(s.chip->reverb.program, 4) << c.name;
    }
}

TEST(Render, MasterVolumeFromChannel16)
{
    struct Case
    {
        int midiChannel;
        int value;
        float settled;
    };
    const Case cases[] = { { 16, 127, 0.33f }, { 16, 100, 0.2046f }, { 16, 0, 0.0f }, { 1, 0, 0.2046f } };
    for (const Case& c : cases)
    {
        Scene s;
        s.controller(c.midiChannel, 7, c.value);
        // The controller sets only a target; the gain itself has not moved before the first
        // sample.
        EXPECT_FLOAT_EQ(s.chip->masterGain, 0.31f);
        s.run(1, 0, 1);
        // The volume is squared: 100 gives 10000 / 16129 * 0.33 = 0.2046. Channel 1 does not reach
        // the master volume, so its case expects the target of an untouched chip, which is the
        // same 0.2046.
        const float target =
            c.midiChannel == 16 ? float(c.value * c.value) / (127.0f * 127.0f) * 0.33f : 0.2046f;
        // Each sample covers 0.002 of the remaining distance: for 127 the gain goes from 0.31 to
        // 0.31004. After 20000 samples the rest, 0.998 to that power, is negligible.
        EXPECT_NEAR(s.chip->masterGain, 0.31f + (target - 0.31f) * 0.002f, 1e-6f);
        s.run(20000);
        EXPECT_NEAR(s.chip->masterGain, c.settled, 1e-4f) << c.midiChannel << " " << c.value;
    }
}

TEST(Render, LfoPeriods)
{
    struct Case
    {
        int rate, tempo;
        double seconds;
    };
    // A cycle lasts this many seconds divided by the rate's step: 648.8 / 80 = 8.11 s at rate 0.
    const double unit = 65536.0 * double(0.0099f);
    // Up to rate 120 the steps are 80 + 64 * rate, so 64 gives 4176. From 121 on they are a base
    // doubled for each rate below 127, the base being 96 at tempo 0 or 48 and 192 at tempo 96:
    // rate 124 at tempo 96 gives 192 * 8 = 1536.
    const Case cases[] = {
        { 0, 0, unit / 80 },   { 64, 0, unit / 4176 },  { 120, 0, unit / 7760 },  { 121, 0, unit / 6144 },
        { 127, 0, unit / 96 }, { 127, 96, unit / 192 }, { 124, 96, unit / 1536 }, { 122, 48, unit / 3072 },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.controller(1, 119, c.tempo);
        s.controller(2, 28, c.rate);
        const int n = 88200;
        int wraps = 0;
        double last = s.chip->channel[1].lfoPhase;
        // The phase is read every 100 samples. The fastest case takes about 3687 samples a cycle,
        // so no wrap can be missed between two readings.
        for (int i = 0; i < n; i += 100)
        {
            s.run(100);
            const double p = s.chip->channel[1].lfoPhase;
            wraps += p < last;
            last = p;
        }
        // Whole cycles plus the fraction reached. In two seconds rate 0 covers only about 0.247 of
        // a cycle, so counting wraps alone would give nothing.
        const double cycles = wraps + last;
        EXPECT_NEAR(n / 44100.0 / cycles, c.seconds, c.seconds * 1e-3) << c.rate << " " << c.tempo;
    }
}

TEST(Render, LfoShapes)
{
    struct Case
    {
        int shape;
        double phase;
        float value;
    };
    // The square, shape 3, is tested just before and just after its step at half a cycle. Shape 4
    // is absent because it is random and has a test of its own.
    const Case cases[] = {
        { 0, 0.125, std::sqrt(0.5f) },
        { 1, 0.25, -0.5f },
        { 2, 0.25, 0.5f },
        { 3, 0.49, 1.0f },
        { 3, 0.51, -1.0f },
        { 5, 0.75, -1.0f },
        { 6, 0.75, 0.5f },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.controller(3, 27, c.shape);
        s.controller(3, 28, 0);
        // One sample at rate 0 moves the phase by 80 / 65,536 / (44,100 * 0.0099).
        s.chip->channel[2].lfoPhase = c.phase - 80.0 / 65536.0 / (44100.0 * double(0.0099f));
        s.run(1);
        EXPECT_NEAR(s.chip->channel[2].lfoValue, c.value, 1e-5f) << c.shape << " " << c.phase;
    }
}

TEST(Render, RandomShapeDrawsFourTimesPerCycleInChannelOrder)
{
    Scene s;
    for (int ch : { 1, 2 })
    {
        s.controller(ch, 27, 4);
        s.controller(ch, 28, 120);
    }
    // About 3687.2 samples a cycle, so two cycles round up to 7375, just enough to include the
    // eighth draw.
    const int twoCycles = int(std::ceil(2.0 * 44100.0 * 65536.0 * double(0.0099f) / 7760.0));
    int changes = 0;
    float last = s.chip->channel[0].lfoValue;
    for (int i = 0; i < twoCycles; ++i)
    {
        s.run(1);
        const float v = s.chip->channel[0].lfoValue;
        if (v != last && changes++ == 0)
        {
            // The first quarter: channels 1 and 2 cross in the same sample and draw in
            // channel order; the slower channels have not reached a quarter yet.
            const uint32_t first = (22222u + 2877u) * 3u;
            const uint32_t second = (first + 2877u) * 3u;
            EXPECT_EQ(v, float(int16_t(first & 0xFFFF)) / 32768.0f);
            EXPECT_EQ(s.chip->channel[1].lfoValue, float(int16_t(second & 0xFFFF)) / 32768.0f);
        }
        if (changes > 0)
        {
            // Both channels draw from one shared sequence, so they must hold different values
            // after every draw.
            ASSERT_NE(v, s.chip->channel[1].lfoValue) << i;
        }
        last = v;
    }
    EXPECT_EQ(changes, 8);
}

TEST(Render, DcBlockerIsAFiveHertzHighPass)
{
    Scene s;
    s.run(20000); // the master gain settles
    s.note(1);
    s.run(8000, 0x01); // the attack settles: from here on the part's sum is constant
    // Samples 0 and 2205 are 0.05 s apart. With a constant input the filter's output only decays,
    // by the factor c for each sample, to about 0.208 of its start.
    const Outputs o = s.run(2206, 0x01);
    // Rounded to float first, because the rounding error is raised to the power 2205 as well.
    const double c = double(float(1.0 - 31.4159265358979 / 44100.0));
    const double ratio = double(o.part[0][0][2205]) / double(o.part[0][0][0]);
    EXPECT_NEAR(ratio, std::pow(c, 2205.0), 1e-3);
    EXPECT_NEAR(std::pow(c, 2205.0), std::exp(-2.0 * 3.14159265358979 * 5.0 * 0.05), 1e-3);
    EXPECT_GT(s.chip->meter[0], 10.0f * std::fabs(o.part[0][0][2205])); // the meter sees the level before
}

TEST(Render, DcBlockerFlushesTinyStatesToZero)
{
    Scene s;
    // No note plays, so these two values are the only source of sound. State 0 belongs to the left
    // main output and state 5 to the right side of part 1, which mask 02h opens. The flush limit
    // lies between the two values.
    s.chip->dcState[0] = 1e-21f;
    s.chip->dcState[5] = 2e-20f;
    const Outputs o = s.run(1, 0x02);
    EXPECT_EQ(s.chip->dcState[0], 0.0f);
    EXPECT_GT(o.main[0][0], 0.0f); // the unflushed value is still output
    EXPECT_NE(s.chip->dcState[5], 0.0f);
    EXPECT_GT(o.part[1][1][0], 0.0f);
}

TEST(Render, EqualiserRunsOnEveryChannelWhileOn)
{
    for (uint8_t on : { 0, 1 })
    {
        Scene s;
        s.chip->eqOn = on;
        // Controllers 99 and 98 select the parameter and 6 writes its value, so they must be sent
        // in this order.
        send(*s.chip, { 0xB0, 99, 55 });
        send(*s.chip, { 0xB0, 98, 0 });
        send(*s.chip, { 0xB0, 6, 127 }); // low boost
        s.note(2);
        s.note(14);
        s.run(2000, 0x02);
        // States go in left and right pairs, first the main mix and then each part: index 0 is the
        // main mix with channel 14, index 4 is part 1 with channel 2.
        EXPECT_EQ(s.chip->eqState.eqBassState[0] != 0.0f, on == 1);
        EXPECT_EQ(s.chip->eqState.eqBassState[4] != 0.0f, on == 1);
        EXPECT_EQ(s.chip->eqState.eqBassState[6], 0.0f); // part 2 is silent
        // With the equaliser off the coefficient stays zero although the boost was received.
        EXPECT_EQ(s.chip->eqState.eqBassCoef != 0.0f, on == 1);
    }
}

TEST(Render, NothingWhileNotRunning)
{
    SoundChip chip;
    // Filled with 0.5 rather than zero, so that an untouched buffer can be told from one that was
    // cleared.
    std::vector<float> l(64, 0.5f), r(64, 0.5f);
    std::vector<std::vector<float>> parts(10, std::vector<float>(64, 0.5f));
    float* left[kParts] = { parts[0].data(), parts[1].data(), parts[2].data(), parts[3].data(),
                            parts[4].data() };
    float* right[kParts] = { parts[5].data(), parts[6].data(), parts[7].data(), parts[8].data(),
                             parts[9].data() };
    chip.render(l.data(), r.data(), left, right, 0x1F, 64);
    for (float x : l)
        EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(chip.masterGain, 0.31f);
    EXPECT_EQ(chip.channel[0].lfoPhase, 0.0);
    EXPECT_EQ(chip.channel[0].smoothedGain, -1.0f);
}

TEST(Render, GsOverridesReachTheirOwnUnit)
{
    struct Case
    {
        const char* name;
        // The override to set, as a pointer to member; null leaves the macro's own values in
        // force.
        int32_t SoundChip::*field;
        int32_t value;
        int reverbMacro;
        uint64_t combDelay; // reverb's first comb
        float baseDelay, modDepth, modRate;
    };
    const float d = 4.704f;
    const float rate = 28.0f * 0.035762786865234375f / 44100.0f;
    // Each override is set to 0 and must move only its own unit: the reverb time halves the comb
    // from 706 to 353 and leaves the chorus alone. The chorus depth also shifts the base delay,
    // from 46 to 41 units, by half of the 10 units of depth it removes.
    const Case cases[] = {
        { "macro's own values", nullptr, 0, 4, 706, d * 46, d * 10, rate },
        { "reverb time", &SoundChip::gsReverbTime, 0, 4, 353, d * 46, d * 10, rate },
        { "chorus delay", &SoundChip::gsChorusDelay, 0, 4, 706, d * 28, d * 10, rate },
        { "chorus depth", &SoundChip::gsChorusDepth, 0, 4, 706, d * 41, 0.0f, rate },
        { "chorus rate", &SoundChip::gsChorusRate, 0, 4, 706, d * 46, d * 10, 0.0f },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.chip->fxOn = 1;
        s.controller(1, 80, c.reverbMacro);
        // Written before the first render, which builds the units from it.
        if (c.field)
            (*s.chip).*c.field = c.value;
        s.run(1);
        // Stops the test here, since indexing an empty vector on the next line would be undefined.
        ASSERT_FALSE(s.chip->reverb.combDelays.empty()) << c.name;
        EXPECT_EQ(s.chip->reverb.combDelays[0], c.combDelay) << c.name;
        EXPECT_FLOAT_EQ(s.chip->chorus.baseDelay, c.baseDelay) << c.name;
        EXPECT_NEAR(s.chip->chorus.modDepth, c.modDepth, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(s.chip->chorus.modRate, c.modRate) << c.name;
    }
}

TEST(Render, GsFeedbackOverrides)
{
    // Reverb: only macros 6 and 7 take it. Chorus: always, through the curve entry.
    for (int macro : { 4, 6 })
    {
        Scene s;
        s.chip->fxOn = 1;
        s.controller(1, 80, macro);
        s.chip->gsReverbFeedback = 64;
        s.chip->gsChorusFeedback = 0;
        s.run(1);
        // With macro 6 the override of 64 gives 0.5; with macro 4 it is ignored and the feedback
        // stays at 0.75.
        EXPECT_FLOAT_EQ(s.chip->reverb.combFeedback, macro == 6 ? 0.5f : 0.75f) << macro;
        const int phi = s.chip->dspTable[3901] & 0xFF;
        // Below 80h the result is 0.5. Above, each 4 below 256 lowers it by a quarter of an
        // octave: F0h gives (256 - 240) / 4 = 4, so 2 to the power -8 / 4 = 0.25. From 27 such
        // steps on it is 0.
        const float expected =
            phi < 0x80 ? 0.5f : ((256 - phi) / 4 < 27 ? std::exp2(float(-4 - (256 - phi) / 4) / 4.0f) : 0.0f);
        EXPECT_FLOAT_EQ(s.chip->chorus.modFeedback, expected);
        EXPECT_NE(s.chip->chorus.modFeedback, std::exp2(-8.0f / 4.0f)); // not the record's F0h
    }
}
