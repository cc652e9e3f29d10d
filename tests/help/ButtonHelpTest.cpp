/*
 * Checks the help texts for the panel's buttons, pads and larger areas against tables of expected
 * wording. Some tests call buttonHelp, padHelp or areaHelp directly; others go through
 * describeHit, which picks the card from a hit kind and a panel key. A key, name or kind without a
 * card gives a result equal to a default-built HelpTexts, and the tests compare with that to see
 * "no card". The tests share no changing state, so their order doesn't matter.
 */
#include "HelpCardLogic.h"

#include <gtest/gtest.h>

namespace
{
// Shared by the MUTE, SELECT and TAP rows; the pad test spells out the same words, so a change to
// the gesture has to be made there too.
const std::string buttonGesture = "Click | hold to keep it down | right-click to latch";

struct ButtonCase
{
    int key;
    std::string title;
    std::string phrase;
    std::string gesture;
    // The number of lines bodyLines finds in the body. The wording isn't compared, so a reworded
    // card passes unless it gains or loses a line.
    size_t bodyLines;
};

TEST(ButtonHelp, EveryListedKey)
{
    const ButtonCase cases[] = {
        { 0, "VCA-GATE", "full-level notes on or off", "Click to switch", 3 },
        { 3, "MUTE | Bass/Lead", "mutes the part", buttonGesture, 2 },
        { 4, "MUTE | Percussion", "mutes the part", buttonGesture, 2 },
        { 5, "MUTE | Hi-hat", "mutes the part", buttonGesture, 2 },
        { 6, "MUTE | Snare", "mutes the part", buttonGesture, 2 },
        { 7, "MUTE | Kick", "mutes the part", buttonGesture, 2 },
        { 8, "WRITE | STORE SOUND", "store a Sound or pattern", "Click", 3 },
        { 11, "SELECT | Bass/Lead", "chooses the part to edit", buttonGesture, 3 },
        { 12, "SELECT | Percussion", "chooses the part to edit", buttonGesture, 3 },
        { 13, "SELECT | Hi-hat", "chooses the part to edit", buttonGesture, 3 },
        { 14, "SELECT | Snare", "chooses the part to edit", buttonGesture, 3 },
        { 15, "SELECT | Kick", "chooses the part to edit", buttonGesture, 3 },
        { 16, "PLAY", "start", "Click", 2 },
        { 17, "RECORD", "record into the pattern", "Click", 2 },
        { 20, "EXIT", "back a level", "Click", 2 },
        { 21, "EDIT", "open the menus", "Click", 2 },
        { 23, "STOP", "stop", "Click", 1 },
        { 24, "F1", "the item above it on the display", "Click", 2 },
        { 25, "SONG/PATTERN  forward", "next pattern", "Click", 1 },
        { 26, "TAP | SHIFT", "tap tempo, or hold as SHIFT", buttonGesture, 3 },
        { 27, "SONG/PATTERN  back", "previous pattern", "Click", 1 },
        { 28, "PAGE  forward", "next menu page", "Click | hold to repeat", 1 },
        { 29, "PAGE  back", "previous menu page", "Click | hold to repeat", 1 },
        { 30, "F3", "the item above it on the display", "Click", 2 },
        { 31, "F2", "the item above it on the display", "Click", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        // With false there is no space bar hint, which is why PLAY's row expects a plain "Click".
        const HelpTexts t = buttonHelp(c.key, false);
        EXPECT_EQ(t.title, c.title);
        // The status is built from the title: key 16 must give "PLAY  -  start", with two blanks
        // on both sides of the dash. Pads shorten their title here, so their table holds the whole
        // status instead.
        EXPECT_EQ(t.status, c.title + "  -  " + c.phrase);
        EXPECT_EQ(t.gesture, c.gesture);
        EXPECT_EQ(bodyLines(t.body).size(), c.bodyLines);
    }
}

TEST(ButtonHelp, UnlistedKeysHaveNoCard)
{
    // These are the gaps between the listed keys and values beyond both ends. 48 and 63 belong to
    // pads, which buttonHelp leaves to describeHit. Passing true shows that the space bar flag
    // doesn't create a card.
    for (int key : { -1, 1, 2, 9, 10, 18, 19, 22, 32, 47, 48, 63, 64, 100 })
        EXPECT_EQ(buttonHelp(key, true), HelpTexts{}) << "key " << key;
}

// Only the standalone program takes the space bar, so only there does PLAY offer it.
TEST(ButtonHelp, PlayMentionsTheSpaceBarOnlyWhereItWorks)
{
    EXPECT_EQ(buttonHelp(16, true).gesture, "Click | or the space bar");
    EXPECT_EQ(buttonHelp(16, false).gesture, "Click");
    // The flag changes PLAY's gesture but not RECORD's.
    EXPECT_EQ(buttonHelp(17, true).gesture, "Click");
}

struct PadCase
{
    int key;
    std::string title;
    std::string status;
    std::string firstLine;
};

// A pad hover arrives as its panel key: pads 1-8 are keys 55 down to 48, pads 9-16 keys 63 down to 56.
TEST(PadHelp, PadsByPanelKey)
{
    // The numbering runs backwards within both rows: the pad is 56 minus the key for pads 1-8 (55
    // gives 1, 48 gives 8) and 72 minus the key for pads 9-16 (60 gives 12). Both ends of both
    // rows are covered.
    const PadCase cases[] = {
        { 55, "PATTERN PAD  1", "PAD 1  -  pattern 1", "Plays pattern 1 of the current bank." },
        { 48, "PATTERN PAD  8", "PAD 8  -  pattern 8", "Plays pattern 8 of the current bank." },
        { 63, "LOOP TRACK PAD  9", "PAD 9  -  hold to play a loop track",
          "A Special Loop Track: plays while you hold it." },
        { 60, "LOOP TRACK PAD  12", "PAD 12  -  hold to play a loop track",
          "A Special Loop Track: plays while you hold it." },
        { 56, "LOOP TRACK PAD  16", "PAD 16  -  hold to play a loop track",
          "A Special Loop Track: plays while you hold it." },
    };
    HelpSource source;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const HelpTexts t = describeHit(hitKind::button, c.key, source);
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.gesture, "Click | hold to keep it down | right-click to latch");
        const auto lines = bodyLines(t.body);
        // Must stop the test on a wrong count, as lines[0] below would read past an empty list.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], c.firstLine);
    }
    // padHelp counts pads from 0, unlike the text it returns: 11 is pad 12, so step 12.
    EXPECT_EQ(bodyLines(padHelp(11).body)[1], "In the drumgrid it is step 12; with SHIFT, pads");
    // Keys outside the pads' 48-63 still reach the button cards through describeHit, and key 9,
    // which has none, comes back with an empty title.
    EXPECT_EQ(describeHit(hitKind::button, 26, source).title, "TAP | SHIFT");
    EXPECT_EQ(describeHit(hitKind::button, 9, source).title, "");
}

struct AreaCase
{
    int kind;
    std::string title;
    bool gesture;
    std::string status;
};

TEST(AreaHelp, AreasByHitKind)
{
    const AreaCase cases[] = {
        { hitKind::dataWheel, "DATA WHEEL | EDIT VALUE / TEMPO", true,
          "DATA WHEEL  -  tempo, or the value on the display" },
        { hitKind::meters, "LEVEL METERS", false, "METERS  -  each part's level" },
        { hitKind::titleBar, "SOUND BAR", true, "SOUND BAR  -  click for the list of Sounds" },
        { hitKind::footswitch, "FOOTSWITCH", true, "FOOTSWITCH  -  a second TAP/SHIFT" },
        { hitKind::midiLights, "MIDI LIGHTS", false, "MIDI LIGHTS  -  MIDI coming in and going out" },
    };
    HelpSource source;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        const HelpTexts t = describeHit(c.kind, 0, source);
        EXPECT_EQ(t.title, c.title);
        // The table says just whether there is a gesture line, not what it says.
        EXPECT_EQ(t.gesture.empty(), !c.gesture);
        EXPECT_EQ(t.status, c.status);
        EXPECT_FALSE(t.body.empty());
    }
    // Three ways to get an empty result: a name areaHelp has no card for, the kind for no hit, and
    // a kind number without a card.
    EXPECT_EQ(areaHelp("Wheel"), HelpTexts{});
    EXPECT_EQ(describeHit(hitKind::none, 0, source), HelpTexts{});
    EXPECT_EQ(describeHit(9, 0, source), HelpTexts{});
}
} // namespace
