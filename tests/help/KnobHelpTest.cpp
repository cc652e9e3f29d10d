/*
 * Checks the help cards of the knobs on two levels. The first tests pass section, kind and value
 * text straight to knobHelp and compare the wording. The later ones go through describeHit, which
 * has to find the knob's section and kind in a firmware image and build the value text itself;
 * KnobRig supplies that image, the part tables and the name callbacks. A hit carries a position in
 * knobIds, not a pot number, so the list must be set before describeHit is called.
 */
#include "HelpCardLogic.h"
#include "PanelTables.h"
#include "image_map.h"

#include <gtest/gtest.h>

namespace
{
const std::string knobGesture = "Drag up/down or round | Shift = fine | scroll wheel";
// Closes many of the cards for sections 0 to 3. The LEVEL and SOUND cards below go without it, and
// so do the Bass/Lead ones, whose own knobs it talks about.
const std::string selectLine = "Hold the part's SELECT: the BASS-LEAD knobs edit it too.";

struct KnobCardCase
{
    int section;
    int kind;
    std::string value;
    std::string title;
    std::string status;
    std::string gesture;
    std::vector<std::string> body;
};

TEST(KnobHelp, CardsByFamily)
{
    // The same kind can read differently by section: kind 11 is CUTOFF for section 4 but TONE for
    // section 1, and kind 2 is PERC-SET, WAVE or INSTRUMENT. An empty value drops out of the title
    // together with its separator, while the status line keeps the blank that stood before it,
    // hence the three spaces after INSTRUMENT.
    const KnobCardCase cases[] = {
        { 0,
          8,
          "+3",
          "TUNE | Kick | +3",
          "TUNE +3  -  the drum's pitch",
          knobGesture + " | double-click for +0",
          { "The drum's pitch, from -64 to +63.", "Lower for a deeper, longer sound.", selectLine } },
        { 4,
          13,
          "10",
          "ATTACK | Bass/Lead | 10",
          "ATTACK 10  -  how quickly it fades in",
          knobGesture,
          { "How quickly each note fades in.", "Up for a softer, slower start." } },
        { 0,
          13,
          "10",
          "ATTACK | Kick | 10",
          "ATTACK 10  -  how quickly it fades in",
          knobGesture,
          { "How quickly the kick fades in.", "Up softens its click.", selectLine } },
        { 0,
          7,
          "90",
          "LEVEL | Kick | 90",
          "LEVEL 90  -  the part's volume",
          knobGesture,
          { "This part's volume in the mix.", "It is stored with the pattern." } },
        { 1,
          1,
          "007 name",
          "SOUND | Snare | 007 name",
          "SOUND 007 name  -  chooses the part's preset Sound",
          "Turn to browse | right-click for the list by name",
          { "Picks this part's Sound: a stored preset of instrument",
            "and settings. Turn it to browse through them." } },
        { 3,
          2,
          "Set 4",
          "PERC-SET | Percussion | Set 4",
          "PERC-SET Set 4  -  the percussion kit",
          knobGesture + " | right-click for a list",
          { "Which percussion set the twelve pads play:", "congas, toms, cowbells and more.", selectLine } },
        { 4,
          2,
          "Saw",
          "WAVE | Bass/Lead | Saw",
          "WAVE Saw  -  the bass's raw sound",
          knobGesture + " | right-click for a list",
          { "The Bass/Lead's oscillator: the raw sound the filter", "and envelope then shape." } },
        { 2,
          2,
          "",
          "INSTRUMENT | Hi-hat",
          "INSTRUMENT   -  the drum sample",
          knobGesture + " | right-click for a list",
          { "The drum sample this part plays.", selectLine } },
        { 4,
          11,
          "64",
          "CUTOFF | Bass/Lead | 64",
          "CUTOFF 64  -  how bright the bass is. Turn RESONANCE up with it for the acid squelch",
          knobGesture,
          { "The filter: how bright or dull the bass sounds.",
            "Low = dark and round, high = bright and buzzy.", "RESONANCE and ENVMOD shape it further." } },
        { 1,
          11,
          "33",
          "TONE | Snare | 33",
          "TONE 33  -  how bright it sounds",
          knobGesture,
          { "Brightness: a filter on the sound.", "Low = dull and muffled, high = bright and crisp.",
            selectLine } },
        { 2,
          14,
          "21",
          "DECAY | Hi-hat | 21",
          "DECAY 21  -  how long it rings",
          knobGesture,
          { "How long the drum rings out.", "Short and tight, or long and boomy.", selectLine } },
        { 4,
          14,
          "21",
          "DECAY | Bass/Lead | 21",
          "DECAY 21  -  how long it rings",
          knobGesture,
          { "How quickly a note falls from its peak", "to the SUSTAIN level." } },
        { -1,
          254,
          "100",
          "MASTER-VOLUME | 100",
          "MASTER-VOLUME 100  -  the overall level",
          knobGesture,
          { "The overall output level.", "The meters below show each part after it." } },
        { -1,
          255,
          "15",
          "OVERBLAST | 15",
          "OVERBLAST 15  -  bass boost for the whole mix",
          knobGesture,
          { "A bass boost for the whole mix, 0 to 15.", "Too much makes the output distort." } },
        { -1,
          256,
          "127",
          "LOOP-FADE | 127",
          "LOOP-FADE 127  -  the loop tracks' level",
          knobGesture,
          { "The level of the Special Loop Tracks (pads 9-16),", "and of the metronome while recording." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const HelpTexts t = knobHelp(c.section, c.kind, c.value);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.gesture, c.gesture);
        EXPECT_EQ(bodyLines(t.body), c.body);
    }
}

TEST(KnobHelp, EveryListedKindHasACardAndNoOtherDoes)
{
    // The loop runs past both ends of this list, from -1 to 300, so a kind that gains or loses a
    // card fails here until the list is changed too. Having a card must not depend on the section:
    // kind 254 has one for section 0 as well as for -1.
    const int listed[] = { 1, 2, 7, 8, 11, 12, 13, 14, 15, 18, 27, 29, 254, 255, 256 };
    for (int kind = -1; kind <= 300; ++kind)
    {
        const bool hasCard = std::find(std::begin(listed), std::end(listed), kind) != std::end(listed);
        for (int section : { -1, 0, 3, 4 })
            EXPECT_EQ(knobHelp(section, kind, "1").title.empty(), !hasCard) << "kind " << kind;
    }
}

// A firmware copy whose knob table holds the given (section, kind) pairs.
struct KnobRig
{
    std::vector<uint8_t> firmware = std::vector<uint8_t>(524288, 0);
    // Different numbers for each part, so that a name built from the wrong table or the wrong
    // index shows up in the title. The 7 also shows the padding to three digits, and 130 that
    // three digits stay as they are.
    uint8_t partSound[5] = { 1, 7, 3, 4, 130 };
    uint8_t partInstrument[5] = { 10, 11, 12, 4, 14 };
    int value = 0;
    HelpSource source;

    KnobRig()
    {
        // The source keeps a pointer to this rig's image, and the callback below captures this. A
        // copied rig would go on reading the first one's image and value, so use a rig where it
        // was made.
        source.firmware = &firmware;
        source.knobValue = [this](int) { return value; };
        source.partSound = partSound;
        source.partInstrument = partInstrument;
        // The fake names spell out their arguments: part 1 with sound 7 and instrument 11 gives
        // "snd1.7.11", which proves that all three arrived in the right order.
        source.soundName = [](int part, int sound, int instrument) {
            return "snd" + std::to_string(part) + "." + std::to_string(sound) + "." +
                std::to_string(instrument);
        };
        source.instrumentName = [](int part, int instrument) {
            return "ins" + std::to_string(part) + "." + std::to_string(instrument);
        };
    }

    // Pot 0 carries the knob under test; the list holds it and Loop Fade.
    HelpTexts hover(int section, int kind, int v)
    {
        // A table record begins with the section byte, followed by the kind byte. Pot 0 is the
        // first record, so no record size enters into it here.
        firmware[ZM14_KNOB_TABLE_OFFSET] = (uint8_t)section;
        firmware[ZM14_KNOB_TABLE_OFFSET + 1] = (uint8_t)kind;
        value = v;
        source.knobIds = { 0, zentom14::panel::loopFadeId };
        // The 0 is the position in knobIds, which here happens to be pot 0 as well.
        return describeHit(hitKind::knob, 0, source);
    }
};

struct ValueCase
{
    int section;
    int kind;
    int value;
    std::string title;
};

// The value a knob's card shows comes from the field kind read out of the firmware's knob table.
TEST(KnobHelp, ValueTexts)
{
    // TUNE is shown as the value minus 64, so 63 gives -1 and 64 gives +0, sign included.
    // OVERBLAST is shown in steps of eight, rounded down: 127 / 8 = 15, 7 / 8 = 0 and 8 / 8 = 1.
    // For SOUND, INSTRUMENT and WAVE the knob's own 50 must not appear, because the text comes
    // from the part tables: section 1 has sound 7 and instrument 11. Sections 5 and 6 lie beyond
    // the five entries of those tables and must not be used as an index.
    const ValueCase cases[] = {
        { 0, 8, 0, "TUNE | Kick | -64" },
        { 0, 8, 63, "TUNE | Kick | -1" },
        { 0, 8, 64, "TUNE | Kick | +0" },
        { 0, 8, 127, "TUNE | Kick | +63" },
        { 0, 255, 127, "OVERBLAST | 15" },
        { 0, 255, 7, "OVERBLAST | 0" },
        { 0, 255, 8, "OVERBLAST | 1" },
        { 0, 254, 101, "MASTER-VOLUME | 101" },
        { 1, 1, 50, "SOUND | Snare | 007 snd1.7.11" },
        { 4, 1, 50, "SOUND | Bass/Lead | 130 snd4.130.14" },
        { 0, 2, 50, "INSTRUMENT | Kick | ins0.10" },
        { 4, 2, 50, "WAVE | Bass/Lead | ins4.14" },
        { 1, 7, 90, "LEVEL | Snare | 90" },
        { 5, 1, 42, "SOUND | 42" }, // no such part: the plain value
        { 6, 2, 43, "INSTRUMENT | 43" },
    };
    KnobRig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(rig.hover(c.section, c.kind, c.value).title, c.title);
    }
}

TEST(KnobHelp, KnobsWithoutFirmwareOrOutsideTheListHaveNoCard)
{
    KnobRig rig;
    // Called for its side effects: it fills the knob list with two entries and leaves the value at
    // 64, which the titles below rely on.
    rig.hover(0, 8, 64);
    EXPECT_EQ(describeHit(hitKind::knob, 1, rig.source).title, "LOOP-FADE | 64");
    // A hover left over from a list that was longer before the firmware changed.
    EXPECT_TRUE(describeHit(hitKind::knob, 2, rig.source).title.empty());
    EXPECT_TRUE(describeHit(hitKind::knob, -1, rig.source).title.empty());

    // The source still points at the vector, which is now empty. Pot 0 loses its card because its
    // record can't be read, while Loop Fade keeps its own, as it needs no table entry.
    rig.firmware.clear();
    EXPECT_TRUE(describeHit(hitKind::knob, 0, rig.source).title.empty());
    EXPECT_EQ(describeHit(hitKind::knob, 1, rig.source).title, "LOOP-FADE | 64");

    // A kind byte just past the end of a short copy is outside it.
    rig.firmware.assign(ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * 3 + 1, 0);
    // Position 0 now stands for pot 3, whose record starts three record sizes into the table. The
    // copy ends right after that record's section byte.
    rig.source.knobIds = { 3 };
    EXPECT_TRUE(describeHit(hitKind::knob, 0, rig.source).title.empty());
    // One more byte completes the pair: kind 7 is LEVEL, and section 2, set on the next line, is
    // the Hi-hat.
    rig.firmware.push_back(7);
    rig.firmware[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * 3] = 2;
    EXPECT_EQ(describeHit(hitKind::knob, 0, rig.source).title, "LEVEL | Hi-hat | 64");
}
} // namespace
