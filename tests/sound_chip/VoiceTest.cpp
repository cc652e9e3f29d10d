// Note-on and note-off: instrument choice, zones, voice allocation, levels and pitch.

#include <gtest/gtest.h>

#include <cmath>

#include "ChipFixture.h"

using namespace chipfixture;

namespace
{
// Plays notes on a chip by sending it MIDI bytes, then reads its voices and channels directly to
// check what note-on and note-off left there. A test that plays notes builds a Scene, which writes
// zones and instruments into a firmware image and loads a chip from it. The test selects a
// program, sets controllers and starts notes, in that order, because the values checked are
// settled at note-on. Time stands still unless a test calls renderVoice, so released voices stay
// active. On a fresh chip notes fill the voices from index 0 upwards, which is why the tests can
// name voices by number.
enum Program
{
    // Program n is read back as instrument[n - 1], so velocitySplit, 4, is instrument[3].
    // Numbering starts at 1 because program 0 takes the kit path instead.
    plain = 1,
    keyRegion = 2,
    overlapping = 3,
    velocitySplit = 4,
    secondHalfRom = 5,
    fixedPitch = 6,
    leveled = 7,
};

struct Scene
{
    // Kept after loading so that a test can add kit entries and load another chip from the same
    // image.
    FirmwareImage fw;
    std::unique_ptr<SoundChip> chip;

    // Everything must be in the image before loadedChip runs; a later change to fw reaches only a
    // chip loaded after it.
    Scene()
    {
        // The plain forward loop that most programs share. No sample words are written for it,
        // since the tests read gains, pitch and envelopes, not the sound.
        const ZoneDefinition loop{ .mode = 0, .start = 0x18000, .loop = 0x18010, .end = 0x18100 };
        const uint16_t z = fw.zone(loop);
        fw.setProgram(plain, fw.instrument({ { .zone = z } }));
        fw.setProgram(keyRegion, fw.instrument({ { .keyLow = 36, .keyHigh = 48, .zone = z } }));
        // The second argument lets equal notes overlap: repeating a key leaves the earlier voice
        // held instead of fading it.
        fw.setProgram(overlapping, fw.instrument({ { .zone = z } }, true));
        // Both regions name 64, yet one note starts one voice: a nonzero lower bound is excluded,
        // so 64 belongs to the first zone and 65 to the second.
        fw.setProgram(velocitySplit,
                      fw.instrument({ { .velocityLow = 0, .velocityHigh = 64, .zone = z },
                                      { .velocityLow = 64, .velocityHigh = 127, .zone = z } }));
        // This address lies in the ROM that stays empty, as only ROM index 1 is filled below.
        const uint16_t rom = fw.zone({ .mode = 0, .start = 0x900000, .loop = 0x900000, .end = 0x900100 });
        fw.setProgram(secondHalfRom, fw.instrument({ { .zone = rom } }));
        ZoneDefinition fixed = loop;
        fixed.fixedPitch = true;
        // The rate is the word divided by 1,024: 2048 / 1024 = 2.0.
        fixed.tuneWord = 2048; // fixed rate 2.0
        const uint16_t fz = fw.zone(fixed);
        fw.setProgram(fixedPitch, fw.instrument({ { .zone = fz } }));
        ZoneDefinition lev = loop;
        lev.velocityToLevel = 8;
        lev.levelByte = 0x40;
        fw.setProgram(leveled, fw.instrument({ { .zone = fw.zone(lev) } }));

        // Numbers from 157 up are reached through higher banks: bank 43 with program 29 gives 128
        // + 29 = 157, and bank 86 with program 0 gives 2 * 128 = 256. They are read back as
        // drumInstrument[0] and drumInstrument[99]. The second has two zones open to all notes, so
        // one note starts two voices.
        fw.setProgram(157, fw.instrument({ { .zone = z } }));
        fw.setProgram(256, fw.instrument({ { .zone = z }, { .zone = z } }));
        // Percussion p is read back as instrument[157 + p]; kit entries refer to it by p.
        fw.setPercussion(0, fw.instrument({ { .zone = z } }));
        fw.setPercussion(5, fw.instrument({ { .zone = fz } }));
        fw.setPercussion(250, fw.instrument({ { .zone = z } }));
        chip = loadedChip(fw);
        const std::vector<uint8_t> romImage(4194304, 0);
        chip->setSampleRom(1, romImage);
    }

    // The bank must go first, because a bank select takes effect with the program change that
    // follows it. Channels count from 0 here.
    void program(int c, int bank, int program)
    {
        send(*chip, { static_cast<uint8_t>(0xB0 + c), 0, static_cast<uint8_t>(bank) });
        send(*chip, { static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(program) });
    }
    void on(int c, int note, int velocity = 100)
    {
        send(*chip,
             { static_cast<uint8_t>(0x90 + c), static_cast<uint8_t>(note), static_cast<uint8_t>(velocity) });
    }
    void off(int c, int note)
    {
        send(*chip, { static_cast<uint8_t>(0x80 + c), static_cast<uint8_t>(note), 0 });
    }
    // Counts released and fading voices too, since they stay active until their sound has ended.
    int active() const
    {
        int n = 0;
        for (const auto& v : chip->voice)
            n += v.active;
        return n;
    }
    // Finds the active voice with the highest start stamp, for tests where earlier voices still
    // sound and the index of the new one is not obvious. Returns null when no voice is active.
    const SoundChip::Voice* newest() const
    {
        const SoundChip::Voice* best = nullptr;
        for (const auto& v : chip->voice)
            if (v.active && (best == nullptr || v.startStamp > best->startStamp))
                best = &v;
        return best;
    }
};

// The expected source step per output sample. Fine tuning moves 0.375 semitone per unit from 64,
// so 72 adds 3 semitones. Pitch 61.955 plays at the source rate, 37500 / 44100 = 0.850; note 60
// with fine 72 is 1.045 semitones above that, about 0.903.
double incrementOf(int note, int fine = 64)
{
    return std::exp2(((fine - 64) * 0.375 + note - 61.955) / 12.0) * 37500.0 / 44100.0;
}
} // namespace

TEST(Voices, StealingTakesTheOldestReleasedVoiceThenTheOldestHeld)
{
    Scene s;
    s.program(1, 0, plain);
    // Fills every voice with a different note, so that note 30 + n sits in voice n and no repeated
    // key starts a fade.
    for (int n = 0; n < 21; ++n)
        s.on(1, 30 + n);
    ASSERT_EQ(s.active(), 21);
    s.on(1, 90);
    EXPECT_EQ(s.chip->voice[0].note, 90) << "all held: the oldest is stolen";

    // The release order is the reverse of the start order. Voice 5 is still taken before voice 10,
    // which shows that age counts from note-on and not from note-off.
    s.off(1, 40); // voice 10
    s.off(1, 35); // voice 5
    s.on(1, 91);
    EXPECT_EQ(s.chip->voice[5].note, 91) << "the oldest released voice";
    s.on(1, 92);
    EXPECT_EQ(s.chip->voice[10].note, 92);
    // Voice 0 was restarted by note 90, so voice 1 is now the oldest held one.
    s.on(1, 93);
    EXPECT_EQ(s.chip->voice[1].note, 93) << "no released voice left";
}

TEST(Voices, ZoneBoundsExcludeTheLowerBoundUnlessItIsZero)
{
    struct Case
    {
        int program, note, velocity, voices;
    };
    // Key 36 is the region's lower bound and stays silent, while its upper bound 48 sounds. Note 0
    // on the plain program sounds because a lower bound of 0 is not excluded.
    const Case cases[] = {
        { keyRegion, 36, 100, 0 },    { keyRegion, 37, 100, 1 },   { keyRegion, 48, 100, 1 },
        { keyRegion, 49, 100, 0 },    { plain, 0, 100, 1 },        { velocitySplit, 60, 64, 1 },
        { velocitySplit, 60, 65, 1 }, { velocitySplit, 60, 1, 1 },
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.program(1, 0, c.program);
        s.on(1, c.note, c.velocity);
        EXPECT_EQ(s.active(), c.voices) << c.program << " " << c.note << " " << c.velocity;
    }
    // A count of one voice cannot tell which half of the split was chosen, so the zone pointers
    // are compared as well.
    Scene s;
    s.program(1, 0, velocitySplit);
    s.on(1, 60, 64);
    EXPECT_EQ(s.chip->voice[0].zone, &s.chip->instrument[velocitySplit - 1].zone[0]);
    s.on(1, 61, 65);
    EXPECT_EQ(s.chip->voice[1].zone, &s.chip->instrument[velocitySplit - 1].zone[1]);
}

TEST(Voices, BankAndProgramSelectTheInstrument)
{
    struct Case
    {
        int channel, bank, program;
        // A function rather than a pointer, because each case loads its own chip and the
        // instrument's address is known only then. Null means that no zone is compared.
        const SoundChip::Instrument* (*expected)(const SoundChip&);
        int voices;
    };
    const Case cases[] = {
        { 1, 43, 29, [](const SoundChip& c) { return &c.drumInstrument[0]; }, 1 },
        { 1, 86, 0, [](const SoundChip& c) { return &c.drumInstrument[99]; }, 2 },
        { 1, 86, 32, nullptr, 0 },
        { 1, 42, plain, [](const SoundChip& c) { return &c.instrument[0]; }, 1 },
        { 1, 0, 0, [](const SoundChip& c) { return &c.instrument[157]; }, 1 }, // program 0: the kit path
        { 1, 0, 8, nullptr, 0 }, // an instrument without zones
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.program(c.channel, c.bank, c.program);
        s.on(c.channel, 61);
        EXPECT_EQ(s.active(), c.voices) << c.bank << "/" << c.program;
        if (c.expected != nullptr && c.voices > 0)
        {
            const SoundChip::Instrument* inst = c.expected(*s.chip);
            EXPECT_EQ(s.chip->voice[0].zone, &inst->zone[0]) << c.bank << "/" << c.program;
        }
    }
}

TEST(Voices, KitPathEntriesAndSettings)
{
    Scene s;
    // Kit 19, entry 0: percussion 5 (fixed pitch), level 255, pan 0, sends +10/-10, tune +12.
    s.fw.setKitEntry(19, 0, { 5, 255, 0, 84, 44, 76 });
    s.fw.setKitEntry(0, 0, { 0, 0, 64, 64, 64, 64 });
    s.fw.setKitEntry(0, 1, { 250, 255, 64, 64, 64, 64 });
    // The constructor loaded its chip before these kit entries existed, so the changed image has
    // to be loaded again.
    s.chip = loadedChip(s.fw);
    // Kit entries repeat every 12 notes starting at note 1, so (note - 1) % 12 is 0 for all three.
    // Bank 25 on this channel selects kit 19.
    for (const int note : { 1, 13, 25 })
    {
        s.program(3, 25, 0);
        s.on(3, note, 100);
        const SoundChip::Voice* v = s.newest();
        ASSERT_NE(v, nullptr) << note;
        EXPECT_EQ(v->zone, &s.chip->instrument[157 + 5].zone[0]) << note;
        // The sends are half the distance from 64: (84 - 64) / 2 = 10 and (44 - 64) / 2 = -10.
        EXPECT_EQ(v->reverbOffset, 10);
        EXPECT_EQ(v->chorusOffset, -10);
        EXPECT_DOUBLE_EQ(v->increment, 2.0 * 37500.0 / 44100.0) << "fixed pitch follows the kit tuning";
        EXPECT_DOUBLE_EQ(v->zonePitch, 2.0);
        s.off(3, note);
    }
    const int before = s.active();
    s.on(3, 0, 100);
    EXPECT_EQ(s.active(), before) << "note 0 plays nothing";

    // Level byte 0 sounds at velocity 1; the zone is still chosen by the received velocity.
    Scene k;
    k.fw.setKitEntry(0, 0, { 0, 0, 64, 64, 64, 64 });
    k.chip = loadedChip(k.fw);
    k.program(3, 0, 0);
    k.on(3, 1, 127);
    const SoundChip::Voice* v = k.newest();
    ASSERT_NE(v, nullptr);
    // Velocity v reads curve word 228 + v, so word 229 proves that velocity 1 was used although
    // 127 was sent.
    EXPECT_FLOAT_EQ(v->velocityGain, k.chip->curveTable[228 + 1] / 32768.0f);

    // A high drum (instrument 242 or above) takes no envelope depths.
    s.program(3, 0, 0);
    s.on(3, 2, 100);
    const SoundChip::Voice* high = s.newest();
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->attackDepth, 0);
    EXPECT_EQ(high->decayDepth, 0);
    EXPECT_EQ(high->levelDepth, 0);
    EXPECT_EQ(high->releaseDepth, 0);
    // Entry 0 of the same kit, on the same channel, does get depths, so the zeros above come from
    // the drum's number.
    s.on(3, 1, 100);
    EXPECT_EQ(s.newest()->attackDepth, 127);
    EXPECT_EQ(s.newest()->levelDepth, -64);
}

TEST(Voices, RepeatedNoteFadesTheFirstVoiceUnlessTheInstrumentOverlaps)
{
    for (const int program : { int{ plain }, int{ overlapping } })
    {
        Scene s;
        s.program(1, 0, program);
        s.on(1, 60);
        s.on(1, 60);
        const SoundChip::Voice& first = s.chip->voice[0];
        if (program == overlapping)
        {
            EXPECT_EQ(first.fading, 0);
            EXPECT_EQ(first.keyHeld, 1);
            continue;
        }
        ASSERT_EQ(first.fading, 1);
        EXPECT_EQ(first.keyHeld, 0);
        SoundChip::Voice& v = s.chip->voice[0];
        int samples = 0;
        float l = 0, r = 0;
        // The limit lies far above the expected length, so a fade that never ended would fail the
        // check below instead of hanging the test.
        while (v.active && samples < 5000)
        {
            s.chip->renderVoice(v, l, r);
            ++samples;
        }
        // 1,024 x 44,100 / 37,500 = 1,204.2 samples; the last step ends it without output.
        EXPECT_NEAR(samples, 1205, 1);
    }
}

TEST(Voices, AccentVelocityCurveAndLevels)
{
    struct Case
    {
        const char* what;
        int accent, curve, velocity;
        float gain;
    };
    // Program "leveled": velocity scaling 8 (doubled), zone level 0x40 / 128 = 0.5.
    const float c = 1.0f / 32768.0f;
    // The test curve holds 256 * v + 255 for velocity v. Velocity 20 doubles to 40, giving 10495 /
    // 32768 * 0.5, about 0.160. Velocity 100 doubles to 200 and is held at 127, whose word is
    // 32767. With accent on, a fixed 0.875 takes the curve's place.
    const Case cases[] = {
        { "accent ignores velocity", 1, 64, 20, 0.875f * 0.5f },
        { "velocity through the curve", 0, 64, 20, (256 * 40 + 255) * c * 0.5f },
        { "scaled past the curve's end", 0, 64, 100, 32767 * c * 0.5f },
        // CC 25 = 32: v = 20 * 32 / 64 + 2 * (curveTable[504] - 64) = 10 - 8 = 2.
        { "CC 25 below 64", 0, 32, 20, (256 * 4 + 255) * c * 0.5f },
        // CC 25 = 0: v = 0 + 2 * (56 - 64) clamps to 1.
        { "CC 25 clamps to 1", 0, 0, 20, (256 * 2 + 255) * c * 0.5f },
    };
    for (const Case& k : cases)
    {
        Scene s;
        s.program(1, 0, leveled);
        // Both controllers must arrive before the note, since the velocity gain is worked out at
        // note-on.
        send(*s.chip, { 0xB1, 22, static_cast<uint8_t>(k.accent) });
        send(*s.chip, { 0xB1, 25, static_cast<uint8_t>(k.curve) });
        s.on(1, 60, k.velocity);
        EXPECT_FLOAT_EQ(s.chip->voice[0].velocityGain, k.gain) << k.what;
        EXPECT_EQ(s.chip->voice[0].accent, k.accent) << k.what;
    }
}

TEST(Voices, PanGainsMirrorAroundTheCentre)
{
    // Uses a new Scene for each position, so the note is always in voice 0 and no earlier pan
    // setting remains.
    auto gains = [](int pan) {
        Scene s;
        s.program(1, 0, plain);
        send(*s.chip, { 0xB1, 10, static_cast<uint8_t>(pan) });
        s.on(1, 60);
        return std::pair{ s.chip->voice[0].gainLeft, s.chip->voice[0].gainRight };
    };
    const auto hardLeft = gains(0);
    const auto hardRight = gains(127);
    EXPECT_EQ(hardLeft.first, hardRight.second);
    EXPECT_EQ(hardLeft.second, hardRight.first);
    EXPECT_GT(hardLeft.first, hardLeft.second);
    // Pan curve word 2 (positions 0-2 share it): left -1, right -30, levels 31.
    EXPECT_FLOAT_EQ(hardLeft.first, std::exp2(-1.0f / 4.0f));
    // Each step is a quarter of a factor of two, so -30 gives 2^-7.5, about 0.0055.
    EXPECT_FLOAT_EQ(hardLeft.second, std::exp2(-30.0f / 4.0f));
    EXPECT_EQ(gains(1), hardLeft);
    // No position is its own mirror image: p pairs with 127 - p, and the centre falls between 63
    // and 64.
    const auto a = gains(63);
    const auto b = gains(64);
    EXPECT_EQ(a.first, b.second);
    EXPECT_EQ(a.second, b.first);
}

TEST(Voices, LevelAndSendGains)
{
    struct Case
    {
        int attenuation, base;
        float gain;
    };
    // The gain is 2^((attenuation + base - 31) / 4), held at 1 when the sum passes 31 and exactly
    // 0 when the sum is 0. The last case shows that neither argument is limited before adding: -40
    // + 50 = 10, and 10 - 31 = -21.
    const Case cases[] = {
        { 0, 31, 1.0f },
        { 0, 27, 0.5f },
        { 5, 31, 1.0f },
        { -4, 31, 0.5f },
        { -31, 31, 0.0f },
        { 0, 0, 0.0f },
        { -40, 50, std::exp2(-21.0f / 4.0f) },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(levelGain(c.attenuation, c.base), c.gain) << c.attenuation << " " << c.base;

    Scene s;
    s.program(1, 0, plain);
    s.on(1, 60);
    const SoundChip::Voice& v = s.chip->voice[0];
    // Send 127: (127 - 60) >> 4 = 4 steps above the zone's level 20.
    EXPECT_FLOAT_EQ(s.chip->sendGain(v, 0, 127), levelGain(4, 20));
    // Send 64: (64 - 60) >> 4 = 0, so the zone's level of 10 is used unchanged.
    EXPECT_FLOAT_EQ(s.chip->sendGain(v, 1, 64), levelGain(0, 10));
    // Send 0: the low byte of pan word 0 is -31 * 4, shifted: -31.
    EXPECT_EQ(s.chip->sendGain(v, 0, 0), 0.0f);
}

TEST(Voices, ZoneInAnEmptyRomSilencesItsVoice)
{
    // Only the second ROM is loaded; the zone at 900000h lies in the first.
    Scene s;
    s.program(1, 0, plain);
    for (int n = 0; n < 21; ++n)
        s.on(1, 30 + n);
    // With all voices taken, this release makes voice 0 the one the next note must choose. Its old
    // note is given up even though the new zone has no data, so the count falls to 20.
    s.off(1, 30);
    s.program(2, 0, secondHalfRom);
    s.on(2, 61);
    EXPECT_EQ(s.chip->voice[0].active, 0) << "the chosen voice goes silent";
    EXPECT_EQ(s.active(), 20);
}

TEST(Voices, PitchFineTuningAndGlide)
{
    Scene s;
    s.program(1, 0, plain);
    send(*s.chip, { 0xB1, 14, 72 });
    s.on(1, 60);
    EXPECT_DOUBLE_EQ(s.chip->voice[0].increment, incrementOf(60, 72));
    EXPECT_DOUBLE_EQ(s.chip->voice[0].glideOffset, 0.0);

    // Portamento: the next note starts at the previous note's pitch.
    send(*s.chip, { 0xB1, 65, 64 });
    send(*s.chip, { 0xB1, 5, 10 });
    s.on(1, 72);
    const SoundChip::Voice& g = s.chip->voice[1];
    // The offset is in semitones, 60 - 72 = -12. The channel's fine tuning applies to both notes
    // and cancels out.
    EXPECT_NEAR(g.glideOffset, -12.0, 1e-9);
    // The constant is a float widened to double. Writing 0.0099 as a double would differ by more
    // than this comparison allows.
    EXPECT_DOUBLE_EQ(g.glideRate,
                     s.chip->curveTable[372 + 10] / 256.0 / (44100.0 * static_cast<double>(0.0099f)));
}

TEST(Voices, MonoLegatoTakesOverTheHeldVoice)
{
    Scene s;
    s.program(1, 0, plain);
    // CC 126 puts the channel in mono mode and CC 65 turns portamento on; the takeover is tested
    // with both set.
    send(*s.chip, { 0xB1, 126, 0 });
    send(*s.chip, { 0xB1, 65, 127 });
    s.on(1, 60);
    SoundChip::Voice& first = s.chip->voice[0];
    float l = 0, r = 0;
    // Lets the envelope rise from 0 first, so that the level carried over can be told apart from a
    // fresh start.
    for (int i = 0; i < 2000; ++i)
        s.chip->renderVoice(first, l, r);
    const double level = first.envelope[0].level;
    const int stage = first.envelope[0].stage;
    ASSERT_GT(level, 0.0);
    s.on(1, 64);
    EXPECT_EQ(first.fading, 1);
    const SoundChip::Voice& second = s.chip->voice[1];
    EXPECT_NEAR(second.glideOffset, -4.0, 1e-9);
    // The new voice starts at level 0, heads for the old voice's level and has the old stage
    // waiting, so the envelope resumes there instead of starting over.
    EXPECT_EQ(second.envelope[0].pendingStage, stage);
    EXPECT_EQ(second.envelope[0].target, level);
    EXPECT_EQ(second.envelope[0].level, 0.0);

    // With every other voice held, the new note is given the very voice it takes over:
    // it still continues from the level and stage that voice had.
    Scene full;
    full.program(1, 0, plain);
    full.program(2, 0, plain);
    send(*full.chip, { 0xB1, 126, 0 });
    send(*full.chip, { 0xB1, 65, 127 });
    full.on(1, 60);
    // These notes are on another channel, which is not mono, so they all stay held. Voice 0 is
    // then the oldest held voice and the one to be stolen.
    for (int n = 0; n < SoundChip::numVoices - 1; ++n)
        full.on(2, 30 + n);
    SoundChip::Voice& old = full.chip->voice[0];
    for (int i = 0; i < 2000; ++i)
        full.chip->renderVoice(old, l, r);
    // Copied before the next note, because that note overwrites this same voice.
    const double oldLevel = old.envelope[0].level;
    const int oldStage = old.envelope[0].stage;
    ASSERT_GT(oldLevel, 0.0);
    full.on(1, 64);
    const SoundChip::Voice& stolen = full.chip->voice[0];
    ASSERT_EQ(stolen.note, 64);
    // Nothing is left to fade, as the old note's voice now plays the new one.
    EXPECT_EQ(stolen.fading, 0);
    EXPECT_NEAR(stolen.glideOffset, -4.0, 1e-9);
    EXPECT_EQ(stolen.envelope[0].pendingStage, oldStage);
    EXPECT_EQ(stolen.envelope[0].target, oldLevel);
}

TEST(Voices, ChannelGainSnapsOnlyWhenTheChannelIsSilent)
{
    Scene s;
    s.program(1, 0, plain);
    send(*s.chip, { 0xB1, 7, 127 });
    s.on(1, 60);
    EXPECT_NEAR(s.chip->channel[1].smoothedGain, 0.99988f, 1e-5);
    // The new level waits while the channel sounds: the next note-on leaves the gain as it was.
    // After all notes off, the following note-on takes level 100 at once.
    send(*s.chip, { 0xB1, 7, 100 });
    s.on(1, 62);
    EXPECT_NEAR(s.chip->channel[1].smoothedGain, 0.99988f, 1e-5) << "a voice still sounds";
    send(*s.chip, { 0xB1, 123, 0 });
    s.on(1, 62);
    EXPECT_NEAR(s.chip->channel[1].smoothedGain, 0.6225f, 1e-4);
}

TEST(Voices, DepthFunction)
{
    struct Case
    {
        int value, depth, result;
    };
    // Depth 0 changes nothing. Negative depths pull towards 0, so 100 at -64 is halved to 50;
    // positive ones push towards the top, so 20 at 64 gives 74. Depth 300 gives the same result as
    // 127.
    const Case cases[] = {
        { 64, 0, 64 },   { 64, 127, 126 }, { 64, -128, 0 },  { 64, 300, 126 }, { 0, -1, 0 },
        { 100, -1, 99 }, { 20, 64, 74 },   { 100, -64, 50 }, { 0, 127, 126 },  { 127, 127, 127 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaleValue(c.value, c.depth), c.result) << c.value << " " << c.depth;
}
