/*
 * Loads small hand-made DSP programs into an EffectUnit and checks both the values the loader
 * derives and the samples the unit then produces. Most gains are unity or zero, so in an impulse
 * response the position of a peak gives a delay and its height a gain. A test first completes the
 * image and the source's GS overrides, then calls build, since loading is what turns them into
 * delays and gains. Whole-sample delays expected here are memory units times 4.704, rounded to the
 * nearest sample; the modulated unit keeps its fractions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DspImage.h"
#include "EffectUnit.h"

using namespace dsp;

namespace
{
constexpr int kProgramAddress = 9000;
// Has to equal the 0.5 that impulseResponse feeds in, since expected heights are written as
// multiples of it.
constexpr float kImpulse = 0.5f;

// Gives -1 for a response that stays within the threshold of peaks, which no expected delay can
// match.
int firstPeak(const std::vector<float>& x)
{
    const std::vector<int> p = peaks(x);
    return p.empty() ? -1 : p.front();
}

// All-pass stage, one comb at memory 200-300 (470 samples) and one tap read halfway.
Image networkImage(Instruction allpassMemory, Instruction combMemory, int macro = 0)
{
    // The comb plays at unity on both sides and the tap on the left alone, so the right channel
    // shows the comb and all-pass without the tap. Stage feedback 64 means 64 / 128 = 0.5. The tap
    // starts at address 200, so callers pass a comb that starts there too.
    Image image;
    image.setProgram(kReverbStartTable, macro, kProgramAddress,
                     { { 0, { allpassMemory, stageFeedback(64) } },
                       { 1, { combMemory, gain(3, 31, 31) } },
                       { 2, { memory(200, 0, 250, 0), gain(2, 31, 0) } } });
    return image;
}

// The flag switches the start and record tables together, because a macro's program and record
// have to come from the same effect. It does not touch source.chorus, which stays as the caller
// set it.
EffectUnit build(const EffectProgramSource& source, int macro = 0, bool chorus = false)
{
    EffectUnit unit;
    loadEffectProgram(unit, source, chorus ? kChorusStartTable : kReverbStartTable,
                      chorus ? kChorusRecordTable : kReverbRecordTable, macro);
    return unit;
}

EffectUnit build(const Image& image, int macro = 0)
{
    return build(image.source(), macro);
}
} // namespace

TEST(EffectNetwork, ImpulseReachesCombTapAndAllpassEchoes)
{
    const Image image = networkImage(memory(100, 0, 100, 110), memory(200, 0, 200, 300));
    EffectUnit unit = build(image);
    ASSERT_EQ(unit.allpassStages.size(), 1u);
    ASSERT_EQ(unit.combs.size(), 1u);
    ASSERT_EQ(unit.taps.size(), 1u);

    // 700 samples take in the comb's loop at 470 and two all-pass echoes, and stop before a second
    // loop could arrive at 940.
    const Response r = impulseResponse(unit, 700);
    // Comb loop 470 samples; the all-pass echo (47 samples, feedback 0.5) follows it.
    EXPECT_EQ(firstPeak(r.right), 470);
    EXPECT_FLOAT_EQ(r.right[470], kImpulse);
    // The echoes follow at 470 + 47 = 517 and 470 + 2 * 47 = 564, the second half as high as the
    // first because of the stage's feedback.
    EXPECT_FLOAT_EQ(r.right[517], -0.5f * kImpulse);
    EXPECT_FLOAT_EQ(r.right[564], -0.25f * kImpulse);
    // The tap reads 235 samples back from after the write: delay 1 is the sample just written.
    EXPECT_EQ(firstPeak(r.left), 234);
    EXPECT_FLOAT_EQ(r.left[234], kImpulse);
    EXPECT_FLOAT_EQ(r.left[281], -0.5f * kImpulse);
    // The comb's own output is on the left too, so after the tap at 234 the full loop arrives here
    // as well.
    EXPECT_FLOAT_EQ(r.left[470], kImpulse);
}

TEST(EffectNetwork, AllpassDelayFromReadAddressAndFraction)
{
    // A delay is the distance from the read address to the end, counted in quarter units with the
    // fraction taken off. Read 104 with fraction 1 lies 4 * 4 + 1 = 17 quarters into a memory of
    // 40, which leaves 23.
    struct Case
    {
        int start, fraction, read, end;
        int delay;
    };
    const Case cases[] = {
        { 100, 0, 100, 110, 47 },
        { 100, 1, 104, 110, 27 }, // 4.704 / 4 * (40 - 17)
        { 100, 0, 90, 110, 49 }, // 94 samples, held to the line's length
        { 100, 0, 100, 100, 5 }, // no length: a unit of memory
    };
    for (const Case& c : cases)
    {
        const Image image =
            networkImage(memory(c.start, c.fraction, c.read, c.end), memory(200, 0, 200, 300));
        EffectUnit unit = build(image);
        ASSERT_EQ(unit.allpassStages.size(), 1u);
        EXPECT_EQ(unit.allpassStages[0].delay, uint64_t(c.delay)) << c.read;
        const Response r = impulseResponse(unit, 700);
        // Checks that the stored delay is also the one heard: the comb stays at 470, so the first
        // echo must move with the stage's delay alone.
        EXPECT_FLOAT_EQ(r.right[size_t(470 + c.delay)], -0.5f * kImpulse) << c.read;
    }
}

TEST(EffectNetwork, CombLoopFromTimeAndFraction)
{
    // A gsTime of -1 means no override, so the low byte of record word 8 decides. Both sources of
    // time act only when the memory carries flag 0x800.
    struct Case
    {
        const char* name;
        uint16_t flags;
        int fraction;
        int gsTime;
        uint16_t timeWord;
        int delay;
    };
    // The loop is 100 units, or 470.4 samples. Fraction 2 leaves 398 of 400 quarters, which is
    // 468; a time byte of 0xC0 is -64 and halves the loop to 235; GS time 0 leaves 117.6, rounded
    // to 118.
    const Case cases[] = {
        { "plain", 0, 0, -1, 0, 470 },
        { "quarter units shorten", 0, 2, -1, 0, 468 },
        { "time not selected", 0, 0, 0, 0, 470 },
        { "GS time 0 leaves a quarter", 0x800, 0, 0, 0, 118 },
        { "GS time 127", 0x800, 0, 127, 0, 466 },
        { "record time byte -64", 0x800, 0, -1, 0x00C0, 235 },
        { "positive time byte is no time", 0x800, 2, -1, 0x0040, 468 },
        { "chorus time byte is the high one", 0x800, 0, -1, 0xC000, 470 },
    };
    for (const Case& c : cases)
    {
        Image image = networkImage(memory(100, 0, 100, 110), memory(200, c.fraction, 200, 300, c.flags));
        image.setRecord(kReverbRecordTable, 0, 8, c.timeWord);
        EffectProgramSource source = image.source();
        source.time = c.gsTime;
        EffectUnit unit = build(source);
        ASSERT_EQ(unit.combDelays.size(), 1u) << c.name;
        EXPECT_EQ(unit.combDelays[0], uint64_t(c.delay)) << c.name;
        // The all-pass passes the impulse on without delay, so the first peak on the right is the
        // comb's loop time itself.
        EXPECT_EQ(firstPeak(impulseResponse(unit, 700).right), c.delay) << c.name;
    }
}

TEST(EffectNetwork, CombFeedbackAndDampingFromRecord)
{
    struct Case
    {
        int macro;
        int gsFeedback;
        float feedback;
    };
    // Macro 5 keeps the record's 0x40 / 128 = 0.5 even when an override of 100 is given; macro 6
    // takes the override as 100 / 128 and macro 7 takes 0 as no feedback.
    const Case cases[] = {
        { 5, -1, 0.5f }, { 5, 100, 0.5f }, { 6, -1, 0.5f }, { 6, 100, 100.0f / 128.0f }, { 7, 0, 0.0f },
    };
    for (const Case& c : cases)
    {
        Image image = networkImage(memory(100, 0, 100, 110), memory(200, 0, 200, 300), c.macro);
        // The 0xFF high bytes must not count: only the low bytes 0x40 and 0x20 give the 0.5
        // feedback and 0.25 damping.
        image.setRecord(kReverbRecordTable, c.macro, 6, 0xFF40);
        image.setRecord(kReverbRecordTable, c.macro, 4, 0xFF20);
        EffectProgramSource source = image.source();
        source.feedback = c.gsFeedback;
        const EffectUnit unit = build(source, c.macro);
        EXPECT_FLOAT_EQ(unit.combFeedback, c.feedback) << c.macro << " " << c.gsFeedback;
        EXPECT_FLOAT_EQ(unit.combDamping, 0.25f);
    }
}

TEST(EffectNetwork, CombFeedbackAndDampingRecirculateTheLoop)
{
    // Feedback 0.5; damping feeds the previous delayed sample back one sample later.
    for (uint16_t damping : { 0x00, 0x40 })
    {
        // An all-pass of 52 samples, so that none of its echoes lands on the comb's loop.
        Image image = networkImage(memory(100, 0, 100, 111), memory(200, 0, 200, 300));
        image.setRecord(kReverbRecordTable, 0, 6, 0x0040);
        image.setRecord(kReverbRecordTable, 0, 4, damping);
        EffectUnit unit = build(image);
        const Response r = impulseResponse(unit, 1000);
        EXPECT_FLOAT_EQ(r.right[470], kImpulse);
        // The second loop ends at 2 * 470 = 940 with its sign turned. The echoes of the first one
        // fall at 470 + 9 * 52 = 938 and 470 + 10 * 52 = 990, clear of 940 and 941, whereas a
        // stage of 47 samples would put its tenth echo exactly on 940.
        EXPECT_FLOAT_EQ(r.right[940], -0.5f * kImpulse);
        EXPECT_FLOAT_EQ(r.right[941], damping ? -0.25f * kImpulse : 0.0f);
    }
}

TEST(EffectNetwork, GainInstructionAttenuations)
{
    struct Case
    {
        const char* name;
        uint16_t flags;
        int l, r;
        int gsLevel;
        float left, right;
    };
    const float q = 1.0f / 4.0f;
    // An attenuation field v gives 2^((v - 31) / 4), so 27 is 0.5 and 23 is 0.25. With bit 11 set,
    // bits 9-10 choose record word 0 to 3 and bit 8 its high byte; a negative byte then lowers the
    // right side by one step per 4, so 0xF8 (-8) takes two steps there and three on the left.
    const Case cases[] = {
        { "field 0 silences, 31 is unity", 0, 0, 31, -1, 0.0f, 1.0f },
        { "one step is a quarter octave", 0, 27, 23, -1, 0.5f, 0.25f },
        { "level byte below 80h keeps both", 0x800, 31, 31, -1, 1.0f, 1.0f },
        { "negative level byte, left in even steps", 0x800 | 0x200, 31, 31, -1, std::exp2(-3 * q),
          std::exp2(-2 * q) },
        { "high byte of record word 3", 0x800 | 0x600 | 0x100, 31, 31, -1, std::exp2(-5 * q),
          std::exp2(-4 * q) },
        { "level byte 80h silences", 0x800 | 0x400, 31, 31, -1, 0.0f, 0.0f },
        { "GS level through the curve", 0x800, 31, 31, 40, std::exp2(-3 * q), std::exp2(-2 * q) },
        { "bit 10 keeps the record's byte", 0x800 | 0x200 | 0x400, 31, 31, 40, 1.0f, 1.0f },
        { "GS level needs bit 11", 0, 31, 31, 40, 1.0f, 1.0f },
    };
    for (const Case& c : cases)
    {
        Image image;
        image.setProgram(kReverbStartTable, 0, kProgramAddress,
                         { { 1, { memory(200, 0, 200, 300), gain(uint16_t(3 | c.flags), c.l, c.r) } } });
        image.setRecord(kReverbRecordTable, 0, 0, 0x0078);
        image.setRecord(kReverbRecordTable, 0, 1, 0x00F8);
        image.setRecord(kReverbRecordTable, 0, 2, 0x0080);
        image.setRecord(kReverbRecordTable, 0, 3, 0xF000);
        // GS level 40 looks up 3901 + 40 / 2. The entry holds the same 0xF8 as record word 1, so
        // both cases expect the same gains. Note that entry takes a raw table index while
        // setRecord takes a DSP address.
        image.entry(3901 + 20) = 0x00F8;
        EffectProgramSource source = image.source();
        source.level = c.gsLevel;
        const EffectUnit unit = build(source);
        ASSERT_EQ(unit.combGains.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(unit.combGains[0].left, c.left) << c.name;
        EXPECT_FLOAT_EQ(unit.combGains[0].right, c.right) << c.name;
    }
}

TEST(EffectNetwork, GainTargetsByBlockKind)
{
    Image image;
    // The first gain comes before any comb exists and the target 2 gain does not apply to a comb,
    // so neither may show in the result. In the tap block target 2 sets the first tap and target 3
    // the second, whatever order they come in. The last block declares no memory, so its unity
    // gain must leave the first tap at 0.5.
    image.setProgram(
        kReverbStartTable, 0, kProgramAddress,
        { { 1, { gain(3, 31, 31), memory(200, 0, 200, 300), gain(2, 31, 31), gain(3, 27, 27) } },
          { 2, { memory(200, 0, 250, 0), memory(200, 0, 220, 0), gain(3, 23, 23), gain(2, 27, 0) } },
          { 2, { gain(2, 31, 31) } } });
    const EffectUnit unit = build(image);
    ASSERT_EQ(unit.combGains.size(), 1u);
    EXPECT_FLOAT_EQ(unit.combGains[0].left, 0.5f); // only k = 3 after the comb exists
    ASSERT_EQ(unit.taps.size(), 2u);
    EXPECT_FLOAT_EQ(unit.taps[0].gainLeft, 0.5f);
    EXPECT_FLOAT_EQ(unit.taps[0].gainRight, 0.0f);
    EXPECT_FLOAT_EQ(unit.taps[1].gainLeft, 0.25f);
    // A tap's delay runs to the end of its comb, 300 - 220 = 80 units; the end address in the
    // tap's own memory instruction is 0 and plays no part.
    EXPECT_EQ(unit.taps[1].delay, 376u); // 4.704 * 80
}

TEST(EffectNetwork, StageGainsScaleTheChain)
{
    Image image;
    image.setProgram(kReverbStartTable, 0, kProgramAddress,
                     { { 0, { memory(100, 0, 100, 110), stageInputGain(64), stageOutputGain(0x3F) } },
                       { 1, { memory(200, 0, 200, 300), gain(3, 31, 31) } } });
    EffectUnit unit = build(image);
    const Response r = impulseResponse(unit, 600);
    // The two gains use different scales: the input gain is 64 / 128 and the output gain 63 / 127.
    EXPECT_FLOAT_EQ(r.right[470], kImpulse * 0.5f * (63.0f / 127.0f));
}

TEST(EffectNetwork, IncompleteProgramsLeaveTheOutputUntouched)
{
    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        { "no all-pass stage", { { 1, { memory(200, 0, 200, 300), gain(3, 31, 31) } } } },
        { "no comb", { { 0, { memory(100, 0, 100, 110) } } } },
        { "all-pass block without memory",
          { { 0, { stageFeedback(64) } }, { 1, { memory(200, 0, 200, 300) } } } },
    };
    for (const Case& c : cases)
    {
        Image image;
        image.setProgram(kReverbStartTable, 0, kProgramAddress, c.blocks);
        EffectUnit unit = build(image);
        // Non-zero starting values, with opposite signs, reveal an output that is overwritten with
        // silence as well as one that is added to. The 1000 samples below outlast the 470-sample
        // comb, so a late arrival would show too.
        float left = 0.25f, right = -0.25f;
        for (int i = 0; i < 1000; ++i)
            unit.process(0.5f, 1.0f, left, right);
        EXPECT_EQ(left, 0.25f) << c.name;
        EXPECT_EQ(right, -0.25f) << c.name;
    }
}

TEST(EffectNetwork, ProgramOutsideTheTableIsSilent)
{
    Image image;
    // The table's 12000 words end at address 12511, far below 0xF000 (61440). The unit still
    // records the macro as its program, though it has no network.
    image.set(kReverbStartTable, 0xF000);
    EffectUnit unit = build(image);
    EXPECT_EQ(unit.program, 0);
    EXPECT_TRUE(unit.allpassStages.empty());
    EXPECT_TRUE(unit.combs.empty());
}

TEST(EffectNetwork, ProgramIsReadForAtMost32Blocks)
{
    Image image;
    image.set(kReverbStartTable, kProgramAddress);
    int a = kProgramAddress + 3;
    for (int b = 0; b < 40; ++b)
    {
        image.set(a++, 0x0101); // kind 1, one memory
        for (uint16_t w : memory(200, 0, 200, 210))
            image.set(a++, w);
    }
    image.set(a, 0xFFFF);
    const EffectUnit unit = build(image);
    // Each of the 40 blocks declares exactly one comb, so the number of combs equals the number of
    // blocks read.
    EXPECT_EQ(unit.combs.size(), 32u);
}

TEST(EffectNetwork, ZeroLengthMemoryGetsNoTap)
{
    Image image;
    image.setProgram(kReverbStartTable, 0, kProgramAddress,
                     { { 0, { memory(100, 0, 100, 110) } },
                       { 1, { memory(300, 0, 300, 300), memory(300, 0, 300, 400) } },
                       { 2, { memory(300, 0, 350, 0), gain(2, 31, 31) } } });
    EffectUnit unit = build(image);
    ASSERT_EQ(unit.taps.size(), 1u);
    // Both memories start at 300, and the tap has to skip the empty one at index 0 and attach to
    // the comb that has samples to read.
    EXPECT_EQ(unit.taps[0].comb, 1);
    // The response is dropped on purpose: what matters is that the unit can run with a zero-length
    // comb in it.
    impulseResponse(unit, 100);
}

TEST(EffectNetwork, OversizedProgramIsBuiltSilent)
{
    Image image;
    Block combs{ 1, {} };
    // 20 memories of 60000 units would need about 5.6 million samples. The loader then drops the
    // whole network, all-pass included, rather than keeping part of it, but still records the
    // macro.
    for (int i = 0; i < 20; ++i)
        combs.instructions.push_back(memory(0, 0, 0, 60000));
    image.setProgram(kReverbStartTable, 0, kProgramAddress, { { 0, { memory(100, 0, 100, 110) } }, combs });
    EffectUnit unit = build(image);
    EXPECT_EQ(unit.program, 0);
    EXPECT_TRUE(unit.combs.empty());
    EXPECT_TRUE(unit.allpassStages.empty());
    float left = 0.0f, right = 0.0f;
    unit.process(0.5f, 1.0f, left, right);
    EXPECT_EQ(left, 0.0f);
}

TEST(EffectNetwork, ReloadRestartsFromSilence)
{
    Image image = networkImage(memory(100, 0, 100, 110), memory(200, 0, 200, 300));
    image.setRecord(kReverbRecordTable, 0, 6, 0x0070);
    EffectUnit unit = build(image);
    // 300 samples are fewer than the 470 of the loop, so the impulse is still inside the comb when
    // the program is loaded again.
    impulseResponse(unit, 300);
    loadEffectProgram(unit, image.source(), kReverbStartTable, kReverbRecordTable, 0);
    float left = 0.0f, right = 0.0f;
    // Silence for 2000 samples covers four loops. With feedback 0x70 / 128 = 0.875, anything left
    // in the comb would come out and keep ringing.
    for (int i = 0; i < 2000; ++i)
        unit.process(0.0f, 1.0f, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

namespace
{
constexpr int kChorusMacro = 2;

// A modulated unit: delay memory 0-100 and two taps from a memory read at 10, ending at `end`.
Image chorusImage(int rate, int depth, int feedbackByte, int end = 50, int lineEnd = 100)
{
    Image image;
    // The first gain block puts tap 1 on the left and the second puts tap 2 on the right, so each
    // channel shows one tap. The third has no tap to act on and must change nothing.
    image.setProgram(kChorusStartTable, kChorusMacro, kProgramAddress,
                     { { 0, { memory(0, 0, 0, lineEnd) } },
                       { 3, { memory(0, 0, 10, end), gain(2, 31, 0) } },
                       { 3, { gain(2, 0, 31) } },
                       { 3, { gain(2, 27, 27) } } });
    // Word 5 packs the rate in its high byte and the depth in its low byte. The time in word 8 and
    // the feedback in word 2 are high bytes, unlike the reverb record, which uses the low ones.
    image.setRecord(kChorusRecordTable, kChorusMacro, 5, uint16_t((rate << 8) | depth));
    image.setRecord(kChorusRecordTable, kChorusMacro, 8, 0xC000);
    image.setRecord(kChorusRecordTable, kChorusMacro, 2, uint16_t(feedbackByte << 8));
    return image;
}

} // namespace

TEST(EffectNetwork, BlocksGiveTheSamplesOfOneSampleAtATime)
{
    // Long lines run in stretches; a short all-pass, a tap reading its comb's oldest sample
    // and one reading nearly that far back limit or forbid them. A modulated unit runs in
    // stretches no longer than its nearest read: its depth limits them, a deeper sweep or
    // a tiny memory forbids them. Every way must give the one-sample form's samples and
    // states.
    struct Case
    {
        const char* name;
        Image image;
        bool chorus;
    };
    Image studio;
    writeStudioPrograms(studio);
    Image shortStage = networkImage(memory(100, 0, 100, 101), memory(200, 0, 200, 300));
    Image oldestTap = networkImage(memory(100, 0, 100, 110), memory(200, 0, 200, 300));
    // Replaces the program that networkImage placed at the same address. A read at 200 is the
    // comb's start, the full 470 samples back, and one at 203 is 97 units or 456 samples back.
    oldestTap.setProgram(
        kReverbStartTable, 0, kProgramAddress,
        { { 0, { memory(100, 0, 100, 110), stageFeedback(64) } },
          { 1, { memory(200, 0, 200, 300), gain(3, 31, 31) } },
          { 2, { memory(200, 0, 200, 0), memory(200, 0, 203, 0), gain(2, 31, 29), gain(3, 28, 31) } } });
    const Case cases[] = { { "studio reverb", studio, false },
                           { "studio chorus", studio, true },
                           { "short all-pass", shortStage, false },
                           { "taps at the oldest samples", oldestTap, false },
                           { "chorus, stretches limited by its depth", chorusImage(100, 60, 0x90), true },
                           { "chorus on a tiny memory", chorusImage(100, 60, 0x90, 50, 3), true },
                           { "chorus, too deep for stretches", chorusImage(100, 80, 0x90), true } };
    for (const Case& c : cases)
    {
        Image image = c.image;
        // Gives the reverb cases damping 0.375 and feedback 0.875, so that their loops carry state
        // from one stretch to the next. The chorus cases read another record table and are not
        // affected.
        image.setRecord(kReverbRecordTable, 0, 4, 0x0030);
        image.setRecord(kReverbRecordTable, 0, 6, 0x0070);
        EffectUnit one = build(image.source(), c.chorus ? kChorusMacro : 0, c.chorus);
        EffectUnit blocks = build(image.source(), c.chorus ? kChorusMacro : 0, c.chorus);
        // Two units without a network would agree trivially, so each case first has to prove that
        // it built the kind it claims.
        ASSERT_EQ(one.modulated, c.chorus ? 1 : 0) << c.name;
        ASSERT_FALSE(one.allpassStages.empty()) << c.name;
        std::vector<float> send(6000), left1(6000, 0.1f), right1(6000, -0.1f);
        // A sine with a click every 97 samples excites the unit for 3000 samples; the silent
        // second half compares the tails.
        for (size_t i = 0; i < send.size(); ++i)
            send[i] = i < 3000 ? float(std::sin(0.05 * double(i)) * 0.9) + (i % 97 == 0 ? 0.5f : 0.0f) : 0.0f;
        std::vector<float> left2 = left1, right2 = right1;
        for (size_t i = 0; i < send.size(); ++i)
            one.process(send[i], 1.0f, left1[i], right1[i]);
        // Sizes run 1, 8, 15 up to 64, then 7, 14 up to 70, then 13 and so on, so calls start at
        // ever different positions in the delay lines. The last one is cut to what remains.
        for (int i = 0, size = 1; i < int(send.size()); i += size, size = size % 64 + 7)
        {
            const int n = std::min(size, int(send.size()) - i);
            blocks.processBlock(send.data() + i, 1.0f, left2.data() + i, right2.data() + i, n);
        }
        // Compares bits, not values within a tolerance: even a different order of additions in the
        // block form would fail here.
        EXPECT_EQ(std::memcmp(left1.data(), left2.data(), left1.size() * sizeof(float)), 0) << c.name;
        EXPECT_EQ(std::memcmp(right1.data(), right2.data(), right1.size() * sizeof(float)), 0) << c.name;
        // Equal output so far is not enough: the histories, write positions and modulation phase
        // must match too, or the two units could part on later input.
        EXPECT_EQ(one.combHistory, blocks.combHistory) << c.name;
        for (size_t k = 0; k < one.combs.size(); ++k)
            EXPECT_EQ(one.combs[k].writeIndex, blocks.combs[k].writeIndex) << c.name;
        EXPECT_EQ(one.lastTap, blocks.lastTap) << c.name;
        EXPECT_EQ(one.modPhase, blocks.modPhase) << c.name;
        for (size_t k = 0; k < one.allpassStages.size(); ++k)
        {
            const DelayLine& a = one.allpassStages[k].line;
            const DelayLine& b = blocks.allpassStages[k].line;
            EXPECT_EQ(a.writeIndex, b.writeIndex) << c.name;
            EXPECT_TRUE(std::equal(a.samples.begin(), a.samples.end(), b.samples.begin())) << c.name;
        }
    }
}

namespace
{
EffectUnit buildChorus(const EffectProgramSource& source)
{
    return build(source, kChorusMacro, true);
}
} // namespace

TEST(EffectModulated, DelayDepthAndRateFromRecordAndOverrides)
{
    struct Case
    {
        const char* name;
        int depthByte, gsDepth, gsTime, gsRate, end;
        float baseDelay, modDepth, modRate;
    };
    const float unitRate = 0.035762786865234375f / 44100.0f;
    // Depth counts half units, so 10 gives 5 * 4.704 = 23.52 samples whether it comes from the
    // record or from GS. An override of -1 keeps the record's value. In the last case the memory
    // read reaches past the 100-unit line, so the base delay is held at 98 units.
    const Case cases[] = {
        { "record depth", 10, -1, -1, -1, 50, 4.704f * 23, 23.52f, 28 * unitRate },
        { "no depth", 0, -1, -1, -1, 50, 4.704f * 21, 0.0f, 28 * unitRate },
        { "GS depth", 0, 10, -1, -1, 50, 4.704f * 23, 23.52f, 28 * unitRate },
        { "GS delay 0", 10, -1, 0, -1, 50, 4.704f * 14, 23.52f, 28 * unitRate },
        { "GS rate", 10, -1, -1, 90, 50, 4.704f * 23, 23.52f, 90 * unitRate },
        { "held within the memory", 0, -1, -1, -1, 210, 4.704f * 98, 0.0f, 28 * unitRate },
    };
    for (const Case& c : cases)
    {
        const Image image = chorusImage(28, c.depthByte, 0x80, c.end);
        EffectProgramSource source = image.source(true);
        source.depth = c.gsDepth;
        source.time = c.gsTime;
        source.rate = c.gsRate;
        const EffectUnit unit = buildChorus(source);
        ASSERT_EQ(unit.modulated, 1) << c.name;
        EXPECT_FLOAT_EQ(unit.baseDelay, c.baseDelay) << c.name;
        EXPECT_FLOAT_EQ(unit.modDepth, c.modDepth) << c.name;
        EXPECT_FLOAT_EQ(unit.modRate, c.modRate) << c.name;
        // The gains are stored as tap 1 left, tap 1 right, tap 2 left, tap 2 right.
        EXPECT_EQ(unit.chorusGains[0], 1.0f);
        EXPECT_EQ(unit.chorusGains[1], 0.0f);
        EXPECT_EQ(unit.chorusGains[2], 0.0f);
        EXPECT_EQ(unit.chorusGains[3], 1.0f);
    }
}

TEST(EffectModulated, FeedbackByteCurve)
{
    struct Case
    {
        int byte;
        int gsFeedback;
        float feedback;
    };
    // A byte of zero or more gives 0.5, and a negative one goes down a quarter octave per 4 from
    // there: 0xFC is -4, one step below 2^(-4/4), hence 2^(-5/4). 0x98 is -104 and reaches
    // 2^(-30/4), the last audible step; 0x94, one step further, is silence.
    const Case cases[] = {
        { 0x00, -1, 0.5f },
        { 0x7F, -1, 0.5f },
        { 0x80, -1, 0.0f },
        { 0xFC, -1, std::exp2(-5.0f / 4.0f) },
        { 0x98, -1, std::exp2(-30.0f / 4.0f) },
        { 0x94, -1, 0.0f },
        { 0x00, 100, std::exp2(-5.0f / 4.0f) }, // through curve entry 3951
        { 0x00, 0, 0.0f }, // curve entry 3901
    };
    for (const Case& c : cases)
    {
        Image image = chorusImage(0, 0, c.byte);
        // GS feedback 100 reads entry 3901 + 100 / 2. Only the low byte 0xFC counts, which makes
        // the result equal to the record byte 0xFC above.
        image.entry(3951) = 0x12FC;
        image.entry(3901) = 0x0080;
        EffectProgramSource source = image.source(true);
        source.feedback = c.gsFeedback;
        const EffectUnit unit = buildChorus(source);
        EXPECT_FLOAT_EQ(unit.modFeedback, c.feedback) << c.byte << " " << c.gsFeedback;
    }
}

TEST(EffectModulated, TapsReadAtTheModulatedDelays)
{
    // Rate 0 keeps the triangle at 0: tap 1 at the base delay, tap 2 one depth closer.
    const Image image = chorusImage(0, 10, 0x80);
    EffectUnit unit = buildChorus(image.source(true));
    const Response r = impulseResponse(unit, 200);
    // The base delay is 23 * 4.704 = 108.192 samples. Delay 1 is the sample just written, so the
    // impulse shows at 107 with weight 0.808 and at 108 with 0.192.
    const float f1 = unit.baseDelay - 108.0f;
    EXPECT_EQ(firstPeak(r.left), 107);
    EXPECT_NEAR(r.left[107], kImpulse * (1.0f - f1), 1e-5f);
    EXPECT_NEAR(r.left[108], kImpulse * f1, 1e-5f);
    // 108.192 - 23.52 = 84.672, so tap 2 splits the impulse between samples 83 and 84 with weights
    // 0.328 and 0.672.
    const float d2 = unit.baseDelay - unit.modDepth;
    const float f2 = d2 - std::floor(d2);
    const int a2 = int(std::floor(d2));
    EXPECT_EQ(firstPeak(r.right), a2 - 1);
    EXPECT_NEAR(r.right[size_t(a2 - 1)], kImpulse * (1.0f - f2), 1e-5f);
    EXPECT_NEAR(r.right[size_t(a2)], kImpulse * f2, 1e-5f);
}

TEST(EffectModulated, FeedbackRecirculatesTheFirstTap)
{
    const Image image = chorusImage(0, 0, 0x00); // feedback 0.5, no depth: integer-free delay 98.784
    EffectUnit unit = buildChorus(image.source(true));
    const Response r = impulseResponse(unit, 400);
    // A fractional delay spreads each pass over neighbouring samples, but the weights add up to
    // one, so sums can be compared where single peaks cannot. The first pass falls near 98 and the
    // second near 197, each inside its own window; the third, near 295, is left out.
    float first = 0.0f, second = 0.0f;
    for (int i = 0; i < 150; ++i)
        first += r.left[size_t(i)];
    for (int i = 150; i < 250; ++i)
        second += r.left[size_t(i)];
    EXPECT_NEAR(first, kImpulse, 1e-5f);
    EXPECT_NEAR(second, 0.5f * kImpulse, 1e-5f);
}

TEST(EffectModulated, NeedsADelayMemoryBefore)
{
    Image image;
    // The same two kinds of block as a working chorus but in reverse order: the tap block comes
    // before any delay memory exists, so the unit must not become modulated.
    image.setProgram(kChorusStartTable, kChorusMacro, kProgramAddress,
                     { { 3, { memory(0, 0, 10, 50), gain(2, 31, 31) } }, { 0, { memory(0, 0, 0, 100) } } });
    const EffectUnit unit = buildChorus(image.source(true));
    EXPECT_EQ(unit.modulated, 0);
}

TEST(EffectModulated, TinyMemoriesStayInsideTheirLine)
{
    // Memories of 1 and 3 units give base delays at or below zero; reads must wrap inside.
    for (int lineEnd : { 1, 2, 3 })
    {
        const Image image = chorusImage(100, 60, 0x00, 50, lineEnd);
        EffectUnit unit = buildChorus(image.source(true));
        ASSERT_EQ(unit.modulated, 1);
        float peak = 0.0f;
        for (int i = 0; i < 5000; ++i)
        {
            // Cleared for each sample, so that the peak measures a single output and not a running
            // sum.
            float left = 0.0f, right = 0.0f;
            unit.process(i % 7 == 0 ? 0.9f : -0.3f, 1.0f, left, right);
            ASSERT_TRUE(std::isfinite(left) && std::isfinite(right));
            peak = std::max({ peak, std::fabs(left), std::fabs(right) });
        }
        // With feedback 0.5 and unity gains, input of at most 0.9 can build up to 0.9 / (1 - 0.5)
        // = 1.8. A larger peak would mean that a read took in something outside the line.
        EXPECT_LE(peak, 2.0f) << lineEnd;
    }
}

TEST(EffectModulated, EmptyUnitLeavesTheOutputUntouched)
{
    EffectUnit unit;
    float left = 0.125f, right = 0.25f;
    unit.process(1.0f, 1.0f, left, right);
    EXPECT_EQ(left, 0.125f);
    EXPECT_EQ(right, 0.25f);
    // A unit that was never loaded reports -1, which tells it apart from one loaded without a
    // usable network, where the macro number is recorded.
    EXPECT_EQ(unit.program, -1);
}
