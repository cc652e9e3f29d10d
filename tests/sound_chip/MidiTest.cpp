// MIDI messages and what they change in the chip's record.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ChipFixture.h"

using namespace chipfixture;

namespace
{
// Each program has a single zone, so a note takes one voice. Tests below rely on this when they
// address voices by the order of their notes.
std::unique_ptr<SoundChip> runningChip()
{
    FirmwareImage fw;
    const uint16_t z = fw.zone({ .mode = 0, .start = 0x18000, .loop = 0x18000, .end = 0x18100 });
    for (int j = 1; j <= 3; ++j)
        fw.setProgram(j, fw.instrument({ { .zone = z } }));
    return loadedChip(fw);
}

// Counts voices still in their release or fade too, since those remain active.
int activeVoices(const SoundChip& chip)
{
    int n = 0;
    for (const auto& v : chip.voice)
        n += v.active;
    return n;
}

// One row of the message table: the messages go in order to a new chip, then `holds` inspects the
// result. Its parameter is const, so a check can't alter the chip.
struct MessageCase
{
    const char* what;
    std::vector<std::vector<uint8_t>> messages;
    std::function<bool(const SoundChip&)> holds;
};
} // namespace

TEST(Midi, MessagesChangeTheirFields)
{
    // Bend messages carry the low seven bits first. The 14-bit value b becomes (4b - 32768) /
    // 32768 * 2 semitones at the default range: 0 gives -2, 64 * 128 = 8192 gives 0, and 16383
    // gives just under 2. The result is stored when the bend arrives, so a later change of range
    // to 12 leaves -2 as it is.
    const MessageCase cases[] = {
        { "bend 0 is -2 semitones",
          { { 0xE0, 0, 0 } },
          [](auto& c) { return c.channel[0].pitchBend == -2.0f; } },
        { "bend centre is 0", { { 0xE1, 0, 64 } }, [](auto& c) { return c.channel[1].pitchBend == 0.0f; } },
        { "bend top",
          { { 0xE0, 127, 127 } },
          [](auto& c) { return c.channel[0].pitchBend == (4.0f * 16383 - 32768) / 32768.0f * 2.0f; } },
        { "range change keeps the stored bend",
          { { 0xE0, 0, 0 }, { 0xB0, 101, 0 }, { 0xB0, 100, 0 }, { 0xB0, 6, 12 } },
          [](auto& c) { return c.channel[0].pitchBend == -2.0f && c.channel[0].bendRange == 12; } },
        { "RPN 0/0 sets the bend range",
          { { 0xB5, 101, 0 }, { 0xB5, 100, 0 }, { 0xB5, 6, 7 } },
          [](auto& c) { return c.channel[5].bendRange == 7; } },
        { "RPN 0/1 is ignored",
          { { 0xB5, 101, 0 }, { 0xB5, 100, 1 }, { 0xB5, 6, 7 } },
          [](auto& c) { return c.channel[5].bendRange == 2; } },
        { "NRPN on channel 2 is ignored",
          { { 0xB1, 99, 55 }, { 0xB1, 98, 0 }, { 0xB1, 6, 90 } },
          [](auto& c) { return c.eqParam[0] == 64; } },
        { "NRPN 55/10 sets EQ entry 6",
          { { 0xB0, 99, 55 }, { 0xB0, 98, 10 }, { 0xB0, 6, 90 } },
          [](auto& c) { return c.eqParam[6] == 90; } },
        { "NRPN 55/3 sets EQ entry 3",
          { { 0xB0, 99, 55 }, { 0xB0, 98, 3 }, { 0xB0, 6, 1 } },
          [](auto& c) { return c.eqParam[3] == 1; } },
        { "NRPN 55/4 changes nothing",
          { { 0xB0, 99, 55 }, { 0xB0, 98, 4 }, { 0xB0, 6, 90 } },
          [](auto& c) {
              // Comparing all eight entries shows that an unmapped parameter number writes
              // nowhere. The mapping isn't one to one: number 3 goes to entry 3, but 10 goes to
              // entry 6. Only channel 1 may make these edits; the same message on channel 2 has no
              // effect.
              return std::vector<int>(c.eqParam, c.eqParam + 8) ==
                  std::vector<int>{ 64, 64, 64, 64, 12, 27, 114, 64 };
          } },
        { "RPN select turns data entry away from the NRPN",
          { { 0xB0, 99, 55 }, { 0xB0, 98, 0 }, { 0xB0, 100, 5 }, { 0xB0, 6, 90 } },
          [](auto& c) { return c.eqParam[0] == 64 && c.channel[0].bendRange == 2; } },
        { "drum kit top bit set",
          { { 0xB3, 0, 2 }, { 0xB0, 99, 27 }, { 0xB0, 98, 1 }, { 0xB0, 6, 3 } },
          [](auto& c) { return c.drumKit[2][0][0] == 0x80; } },
        { "drum kit top bit cleared",
          { { 0xB3, 0, 2 },
            { 0xB0, 99, 25 },
            { 0xB0, 98, 1 },
            { 0xB0, 6, 0x7F },
            { 0xB0, 99, 27 },
            { 0xB0, 6, 3 },
            { 0xB0, 6, 2 } },
          [](auto& c) { return c.drumKit[2][0][0] == 0x7F; } },
        { "drum kit low bits keep the top bit",
          { { 0xB3, 0, 4 },
            { 0xB0, 99, 27 },
            { 0xB0, 98, 12 },
            { 0xB0, 6, 1 },
            { 0xB0, 99, 25 },
            { 0xB0, 6, 5 } },
          [](auto& c) { return c.drumKit[4][11][0] == 0x85; } },
        { "drum kit bytes 1-5",
          { { 0xB0, 98, 3 },
            { 0xB0, 99, 24 },
            { 0xB0, 6, 10 },
            { 0xB0, 99, 26 },
            { 0xB0, 6, 11 },
            { 0xB0, 99, 28 },
            { 0xB0, 6, 12 },
            { 0xB0, 99, 29 },
            { 0xB0, 6, 13 },
            { 0xB0, 99, 30 },
            { 0xB0, 6, 14 } },
          [](auto& c) {
              // Parameter MSB 24 writes byte 5, and 26, 28, 29 and 30 write bytes 1 to 4. The LSB
              // counts from 1, so 3 means entry 2, and it may be sent before the MSB. Byte 0 is
              // shared: MSB 25 sets its low seven bits and MSB 27 its top bit, so 1 followed by 5
              // gives 0x85. The kit is chosen by the bank of channel 4, left at 0 here.
              const uint8_t* e = c.drumKit[0][2];
              return e[5] == 10 && e[1] == 11 && e[2] == 12 && e[3] == 13 && e[4] == 14;
          } },
        { "drum kit edit with bank above 19",
          { { 0xB3, 0, 20 }, { 0xB0, 99, 26 }, { 0xB0, 98, 1 }, { 0xB0, 6, 9 } },
          [](auto& c) {
              // Kits end at 19, so an edit with bank 20 must be dropped. Looking through every kit
              // also catches a write that was clamped or wrapped into another one.
              for (auto& kit : c.drumKit)
                  if (kit[0][1] != 0)
                      return false;
              return true;
          } },
        { "drum kit LSB 13 is ignored",
          { { 0xB0, 99, 26 }, { 0xB0, 98, 13 }, { 0xB0, 6, 9 } },
          [](auto& c) { return c.drumKit[0][11][1] == 0; } },
        { "GS reverb feedback clamps",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x35, 127, 0, 0xF7 } },
          [](auto& c) { return c.gsReverbFeedback == 120 && c.reverb.program == -1; } },
        { "GS chorus depth clamps",
          { { 0xF0, 0x41, 0x7F, 0x42, 0x12, 0x40, 0x01, 0x3E, 40, 0, 0xF7 } },
          [](auto& c) { return c.gsChorusDepth == 127; } },
        { "GS chorus rate triples",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3D, 42, 0, 0xF7 } },
          [](auto& c) { return c.gsChorusRate == 126; } },
        { "GS values",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x33, 11, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x34, 12, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3A, 13, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3B, 14, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3C, 15, 0, 0xF7 } },
          [](auto& c) {
              // The seventh and eighth bytes select the parameter, and the ninth is its value. The
              // byte before 0xF7 is 0 whatever the value, so these messages take effect without a
              // matching checksum. Values may be converted before storage: rate 42 is tripled to
              // 126, and reverb feedback 127 is limited to 120.
              return c.gsReverbLevel == 11 && c.gsReverbTime == 12 && c.gsChorusLevel == 13 &&
                  c.gsChorusFeedback == 14 && c.gsChorusDelay == 15;
          } },
        { "GS reverb macro clears the reverb overrides",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x33, 11, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3A, 13, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x31, 0x85, 0, 0xF7 } },
          [](auto& c) {
              // -1 means that no override is set. The macro value 0x85 is stored as 5 without its
              // top bit, and choosing a reverb macro drops only the reverb overrides; the chorus
              // level of 13 stays.
              return c.channel[0].cc[80] == 5 && c.gsReverbLevel == -1 && c.gsChorusLevel == 13;
          } },
        { "GS chorus macro clears the chorus overrides",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3A, 13, 0, 0xF7 },
            { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x38, 3, 0, 0xF7 } },
          [](auto& c) { return c.channel[0].cc[81] == 3 && c.gsChorusLevel == -1; } },
        { "GS message of 9 bytes is ignored",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x33, 11 } },
          [](auto& c) { return c.gsReverbLevel == -1; } },
        { "other SysEx is ignored",
          { { 0xF0, 0x43, 0x10, 0x42, 0x12, 0x40, 0x01, 0x33, 11, 0, 0xF7 } },
          [](auto& c) { return c.gsReverbLevel == -1; } },
        { "CC 80 on channel 1 clears the reverb overrides",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x34, 12, 0, 0xF7 }, { 0xB0, 80, 2 } },
          [](auto& c) { return c.gsReverbTime == -1 && c.channel[0].cc[80] == 2; } },
        { "CC 81 on channel 2 keeps the chorus overrides",
          { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x3C, 15, 0, 0xF7 }, { 0xB1, 81, 2 } },
          [](auto& c) { return c.gsChorusDelay == 15; } },
        { "CC 126 with 15 sets mono", { { 0xB2, 126, 15 } }, [](auto& c) { return c.channel[2].mono == 1; } },
        { "CC 126 with 16 leaves poly",
          { { 0xB2, 126, 16 } },
          [](auto& c) { return c.channel[2].mono == 0; } },
        { "CC 127 with 1 leaves mono",
          { { 0xB2, 126, 0 }, { 0xB2, 127, 1 } },
          [](auto& c) { return c.channel[2].mono == 1; } },
        { "CC 127 with 0 clears mono and the stack",
          { { 0xB2, 126, 0 }, { 0x92, 60, 100 }, { 0xB2, 127, 0 } },
          [](auto& c) { return c.channel[2].mono == 0 && c.channel[2].noteStackSize == 0; } },
        { "program change", { { 0xC7, 99 } }, [](auto& c) { return c.channel[7].program == 99; } },
        { "bank",
          { { 0xB7, 0, 43 } },
          [](auto& c) { return c.channel[7].bank == 43 && c.channel[7].cc[0] == 43; } },
        { "short messages are ignored",
          { { 0xC7 }, { 0xB7, 7 }, { 0xE7, 0 } },
          [](auto& c) {
              // Each message lacks its last data byte, so program, volume and bend must all keep
              // their defaults.
              return c.channel[7].program == 0 && c.channel[7].cc[7] == 100 && c.channel[7].pitchBend == 0.0f;
          } },
        { "pressure is ignored",
          { { 0xA0, 60, 9 }, { 0xD0, 9 } },
          [](auto& c) { return activeVoices(c) == 0; } },
    };
    for (const MessageCase& c : cases)
    {
        // A new chip for every row keeps one row's parameter selection, bank or overrides from
        // affecting the next.
        auto chip = runningChip();
        for (const auto& m : c.messages)
            chip->handleMidi(m.data(), static_cast<int>(m.size()));
        EXPECT_TRUE(c.holds(*chip)) << c.what;
    }
}

// Until a firmware load sets `running`, every kind of message sent here is dropped, controllers
// included. They aren't queued either: volume stays at its default of 100 instead of becoming 1.
TEST(Midi, NothingHappensBeforeTheTablesAreLoaded)
{
    SoundChip chip;
    send(chip, { 0xC0, 1 });
    send(chip, { 0xB0, 126, 0 });
    send(chip, { 0x90, 60, 100 });
    send(chip, { 0xB0, 7, 1 });
    EXPECT_EQ(chip.channel[0].program, 0);
    EXPECT_EQ(chip.channel[0].mono, 0);
    EXPECT_EQ(chip.channel[0].noteStackSize, 0);
    EXPECT_EQ(chip.channel[0].cc[7], 100);
    EXPECT_EQ(activeVoices(chip), 0);
}

TEST(Midi, DefaultsOfARecord)
{
    SoundChip chip;
    const SoundChip::Channel& ch = chip.channel[0];
    // Pairs of controller number and starting value; all other controllers must start at 0.
    const int nonZero[][2] = { { 7, 100 },  { 10, 64 }, { 11, 127 }, { 14, 64 },  { 15, 64 },
                               { 16, 127 }, { 19, 64 }, { 20, 32 },  { 23, 127 }, { 25, 64 },
                               { 28, 32 },  { 80, 4 },  { 81, 2 } };
    int expected[128] = {};
    for (const auto& d : nonZero)
        expected[d[0]] = d[1];
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ(ch.cc[n], expected[n]) << n;
    // 127/127 is MIDI's null parameter number, so a new channel starts with no parameter selected.
    EXPECT_EQ(ch.paramMsb, 127);
    EXPECT_EQ(ch.paramLsb, 127);
    EXPECT_EQ(ch.bendRange, 2);
    // -1 stands for no pitch to glide from, just as `monoNote` -1 stands for no note. The glide
    // pitch returns to this value when the last mono note is released.
    EXPECT_EQ(ch.glidePitch, -1.0);
    EXPECT_EQ(ch.monoNote, -1);
    EXPECT_EQ(ch.monoVelocity, 100);
    EXPECT_EQ(ch.smoothedGain, -1.0f);
    EXPECT_EQ(chip.running, 0);
    EXPECT_EQ(chip.sampleMemory.size(), 262144u);
    EXPECT_EQ(chip.masterGain, 0.31f);
    EXPECT_EQ(chip.lfoRandomState, 22222u);
    EXPECT_EQ(chip.gsChorusFeedback, -1);
}

// In mono mode the held notes are kept on a stack. Releasing 64 while 60 is still down removes 64
// and sounds 60 again without a new note-on.
TEST(Midi, MonoNoteStackSoundsTheNewestHeldNote)
{
    auto chip = runningChip();
    send(*chip, { 0xC2, 1 });
    send(*chip, { 0xB2, 126, 1 });
    send(*chip, { 0x92, 60, 90 });
    send(*chip, { 0x92, 64, 50 });
    send(*chip, { 0x82, 64, 0 });
    const SoundChip::Channel& ch = chip->channel[2];
    EXPECT_EQ(ch.monoNote, 60);
    EXPECT_EQ(ch.noteStackSize, 1);
    // The re-sounded note carries the velocity of the last note-on.
    const SoundChip::Voice* sounding = nullptr;
    // The voice is searched for rather than taken by index, because a replaced one can still be
    // active while it fades out.
    for (const auto& v : chip->voice)
        if (v.active && !v.fading)
            sounding = &v;
    ASSERT_NE(sounding, nullptr);
    EXPECT_EQ(sounding->note, 60);
    // The velocity part of the curve table starts at entry 228. The gain comes from entry 278, for
    // the velocity 50 of note 64, and not from the 90 that note 60 was first played with.
    const float expectedGain = chip->curveTable[228 + 50] / 32768.0f;
    EXPECT_FLOAT_EQ(sounding->velocityGain, expectedGain);
    EXPECT_GT(ch.glidePitch, 0.0);

    // A note-on with velocity 0 counts as a note-off, so this empties the stack.
    send(*chip, { 0x92, 60, 0 });
    EXPECT_EQ(ch.noteStackSize, 0);
    EXPECT_EQ(ch.glidePitch, -1.0);
    for (const auto& v : chip->voice)
    {
        // The voice may still be sounding its release, so the test asks that no key is held rather
        // than that no voice is active.
        if (v.active && v.channel == 2)
        {
            EXPECT_EQ(v.keyHeld, 0);
        }
    }
}

// Notes 40 to 56 are seventeen, one more than the stack holds. The first sixteen stay in it, with
// 55 on top, and 56 sounds as the mono note without being stored.
TEST(Midi, MonoStackKeepsSixteenEntries)
{
    auto chip = runningChip();
    send(*chip, { 0xB2, 126, 0 });
    for (int n = 0; n < 17; ++n)
        send(*chip, { 0x92, static_cast<uint8_t>(40 + n), 100 });
    const SoundChip::Channel& ch = chip->channel[2];
    EXPECT_EQ(ch.noteStackSize, 16);
    EXPECT_EQ(ch.noteStack[15], 55);
    EXPECT_EQ(ch.monoNote, 56);
    // A repeated note moves to the top of the stack.
    send(*chip, { 0x92, 41, 100 });
    // The old entry is removed before the note is pushed, so 42 moves down to index 1 and the size
    // stays at sixteen. This is why 41 finds room in a stack that was full.
    EXPECT_EQ(ch.noteStack[15], 41);
    EXPECT_EQ(ch.noteStack[0], 40);
    EXPECT_EQ(ch.noteStack[1], 42);
}

// With the pedal down, a note-off only marks the voice as sustained; its key still counts as held
// and the release doesn't start. Lifting the pedal then clears both marks and begins the release.
TEST(Midi, SustainPedalHoldsAndReleases)
{
    auto chip = runningChip();
    send(*chip, { 0xC0, 1 });
    send(*chip, { 0xB0, 64, 127 });
    send(*chip, { 0x90, 60, 100 });
    send(*chip, { 0x80, 60, 0 });
    const SoundChip::Voice& v = chip->voice[0];
    EXPECT_EQ(v.active, 1);
    EXPECT_EQ(v.keyHeld, 1);
    EXPECT_EQ(v.sustained, 1);
    EXPECT_EQ(v.releasing, 0);
    // 63 is the highest value that means pedal up, so this checks the edge of the range and not
    // just 0.
    send(*chip, { 0xB0, 64, 63 });
    EXPECT_EQ(v.sustained, 0);
    EXPECT_EQ(v.keyHeld, 0);
    EXPECT_EQ(v.releasing, 1);
}

// Controllers 120 and 123 act alike: the channel's voices become inactive immediately instead of
// entering their release. Voices 0 and 1 belong to channel 1, while voice 2 belongs to channel 2
// and must go on sounding.
TEST(Midi, AllNotesOffSwitchesTheChannelOffAtOnce)
{
    for (const uint8_t controller : { uint8_t{ 120 }, uint8_t{ 123 } })
    {
        auto chip = runningChip();
        send(*chip, { 0xC0, 1 });
        send(*chip, { 0xC1, 1 });
        send(*chip, { 0x90, 60, 100 });
        send(*chip, { 0x90, 62, 100 });
        send(*chip, { 0x91, 60, 100 });
        send(*chip, { 0xB0, controller, 0 });
        EXPECT_EQ(activeVoices(*chip), 1) << int(controller);
        EXPECT_EQ(chip->voice[2].active, 1) << int(controller);
    }
}

// `v` refers to the voice already playing, so each check shows that a controller reaches it
// without a new note.
TEST(Midi, LiveFilterControllersUpdateSoundingVoices)
{
    auto chip = runningChip();
    send(*chip, { 0xC0, 1 });
    send(*chip, { 0x90, 60, 100 });
    const SoundChip::Voice& v = chip->voice[0];
    send(*chip, { 0xB0, 16, 0 });
    EXPECT_EQ(v.cutoffControl, 0.0f);
    send(*chip, { 0xB0, 23, 64 });
    // Exactly 0.5 is expected for 64, which a division by 127 would miss (about 0.504).
    EXPECT_EQ(v.filterEnvAmount, 0.5f);
    // Only a change of damping is required, not a direction or an amount.
    const float before = v.damping;
    send(*chip, { 0xB0, 17, 127 });
    EXPECT_NE(v.damping, before);
    send(*chip, { 0xB0, 15, 127 });
    EXPECT_FLOAT_EQ(v.filterDrive, scaleValue(100, 126) / 127.0f);
}

TEST(Midi, SampleRateChangesSilenceTheVoices)
{
    auto chip = runningChip();
    send(*chip, { 0xC0, 1 });
    send(*chip, { 0x90, 60, 100 });
    // A value other than -1, so that the reset caused by the new rate can be seen below.
    chip->reverb.program = 3;
    chip->setSampleRate(44100.0);
    // Setting the rate already in use must be harmless: the voices play on, and only a real change
    // silences them and clears the reverb program.
    EXPECT_EQ(chip->voice[0].active, 1) << "same rate";
    chip->setSampleRate(48000.0);
    EXPECT_EQ(chip->voice[0].active, 0);
    EXPECT_EQ(chip->reverb.program, -1);
}

// The starting rate of 22050 differs from the default of 44100, so falling back to the default
// would be caught as well. A refused rate must not silence the voice either.
TEST(Midi, SampleRateOutsideItsRangeKeepsTheLastGoodRate)
{
    auto chip = runningChip();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with both limits, so a check that only asks whether the rate is too low
    // or too high would let it through. The last two values lie half a hertz outside the range.
    for (const double bad : { 0.0, -5.0, std::nan(""), inf, -inf, 1e30, 7999.5, 768000.5 })
    {
        chip->setSampleRate(22050.0);
        send(*chip, { 0xC0, 1 });
        send(*chip, { 0x90, 60, 100 });
        chip->setSampleRate(bad);
        EXPECT_EQ(chip->sampleRate, 22050.0) << bad;
        EXPECT_EQ(chip->voice[0].active, 1) << bad;
    }
    // Both limits belong to the allowed range.
    for (const double edge : { 8000.0, 768000.0 })
    {
        chip->setSampleRate(edge);
        EXPECT_EQ(chip->sampleRate, edge);
    }
}
