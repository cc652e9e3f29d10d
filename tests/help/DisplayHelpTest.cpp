/*
 * Checks how the two lines of the display are turned into a help card. displayHelp takes the lines
 * as text and recognises the main screen, then a known setting on the bottom line, then one on the
 * top line, and otherwise falls back to a general card. The second test starts a step earlier,
 * with the display's raw bytes, and follows them through displayLineText and describeHit to the
 * finished card.
 */
#include "HelpCardLogic.h"

#include <gtest/gtest.h>

namespace
{
// A display line as the display holds it: 16 characters, blank-padded.
std::string line16(std::string s)
{
    // Also cuts anything longer than 16, so a longer text in the table would lose its end without
    // a failure here.
    s.resize(16, ' ');
    return s;
}

const std::string settingGesture = "The wheel changes the value | PAGE: next setting | EXIT: back";

struct DisplayCase
{
    const char* what;
    std::string top;
    std::string bottom;
    std::string title;
    // Compared as a whole list, so the order and number of lines count, including whether there is
    // a "Menu:" line.
    std::vector<std::string> body;
    std::string status;
};

TEST(DisplayHelp, ScreensAndSettings)
{
    // The fallback card for screens with no known setting. Rows expecting it show that a near
    // match is turned down, not half used.
    const std::vector<std::string> generalBody = { "The M14's screen: the menus and what is playing.",
                                                   "F1-F3 pick the items shown above them." };
    const std::string generalStatus = "DISPLAY  -  F1-F3 pick the items above them; EXIT goes back";
    // The cursor rows turn on where the first '>' stands. Up to the fifth character, everything
    // through it is cut: "Abcd>Pan:+3" leaves "Pan:+3". In "LFO>VCO:12" the label's own '>' is
    // fourth, so "VCO" is left, which is no known label; with a cursor in front, that one is cut
    // and "LFO>VCO" stays whole. The "Menu:" line comes from the top line, with pairs of blanks
    // halved once: four become two, and three also become two. It is left out when the top line is
    // blank or holds the match itself.
    const DisplayCase cases[] = {
        { "main screen, name cut at a double space",
          "01:House  Loop",
          "PLAY  Tempo:120",
          "The display | main screen",
          { "Pattern 01 'House', playing, 120 BPM.", "PLAY starts it | EDIT opens the menus.",
            "Here the wheel sets the tempo." },
          "DISPLAY  -  main screen: pattern 01, 120 BPM. EDIT opens the menus" },
        { "main screen, stopped, no name",
          "02:",
          "STOP  Tempo: 95",
          "The display | main screen",
          { "Pattern 02, stopped, 95 BPM.", "PLAY starts it | EDIT opens the menus.",
            "Here the wheel sets the tempo." },
          "DISPLAY  -  main screen: pattern 02, 95 BPM. EDIT opens the menus" },
        { "a tempo without a ':' on top is a setting",
          "EDIT",
          "Tempo:120",
          "The display | Tempo | 120",
          { "Tempo: the tempo in beats per minute.", "Menu: EDIT." },
          "DISPLAY  -  Tempo: the tempo in beats per minute" },
        { "menu page with its cursor",
          "Sound   Kick",
          ">Level:100",
          "The display | Level | 100",
          { "Level: the Sound's own level.", "Menu: Sound  Kick." },
          "DISPLAY  -  Level: the Sound's own level" },
        { "a cursor at the fifth character is cut",
          "",
          "Abcd>Pan:+3",
          "The display | Pan | +3",
          { "Pan: left-right position in the stereo mix." },
          "DISPLAY  -  Pan: left-right position in the stereo mix" },
        { "a '>' at the sixth character is not a cursor", "", "Abcde>Pan:+3", "The display", generalBody,
          generalStatus },
        { "LFO>VCO without a cursor is cut at its own '>'", "", "LFO>VCO:12", "The display", generalBody,
          generalStatus },
        { "LFO>VCO behind a cursor",
          "",
          ">LFO>VCO:12",
          "The display | LFO>VCO | 12",
          { "LFO>VCO: how much the LFO bends the pitch." },
          "DISPLAY  -  LFO>VCO: how much the LFO bends the pitch" },
        { "the bottom line wins",
          "Tune:+3",
          "Pan:+5",
          "The display | Pan | +5",
          { "Pan: left-right position in the stereo mix.", "Menu: Tune:+3." },
          "DISPLAY  -  Pan: left-right position in the stereo mix" },
        { "a match on the top line has no menu line",
          ">Tune:+3",
          "F1=OK",
          "The display | Tune | +3",
          { "Tune: the pitch." },
          "DISPLAY  -  Tune: the pitch" },
        { "double spaces collapse in one pass",
          "A    B",
          "Mem:12 free",
          "The display | Mem | 12 free",
          { "Mem: how much memory is free.", "Menu: A  B." },
          "DISPLAY  -  Mem: how much memory is free" },
        { "an empty value leaves the title short",
          "",
          " >Expanded:",
          "The display | Expanded",
          { "Expanded: the expansions the M14 found at start-up: D Kettlor, S Orvalis, I/O." },
          "DISPLAY  -  Expanded: the expansions the M14 found at start-up: D Kettlor, S Orvalis, I/O" },
        { "labels match case-sensitively", "", ">level:100", "The display", generalBody, generalStatus },
        { "a label is matched whole, not by its start",
          "",
          "Instr:Piano",
          "The display | Instr | Piano",
          { "Instr: the instrument this plays." },
          "DISPLAY  -  Instr: the instrument this plays" },
        { "the menu list", "EDIT         1/3", "Sound Fx1   Fx2", "The display", generalBody, generalStatus },
        { "a blank display", "", "", "The display", generalBody, generalStatus },
    };
    for (const auto& c : cases)
    {
        // Names the row in a failure, as several rows share the same title and texts.
        SCOPED_TRACE(c.what);
        const HelpTexts t = displayHelp(line16(c.top), line16(c.bottom));
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(bodyLines(t.body), c.body);
        // For a setting, the status repeats the first body line without its full stop: "Tune: the
        // pitch." becomes "DISPLAY  -  Tune: the pitch".
        EXPECT_EQ(t.status, c.status);
        // The main screen has a gesture line of its own; settings and the general card share the
        // other one.
        EXPECT_EQ(t.gesture,
                  c.title == "The display | main screen"
                      ? "Pads 1-8 choose a pattern | SONG/PATTERN step through them"
                      : settingGesture);
    }
}

// The display's bytes become text: custom characters and codes above 126 show as blanks.
TEST(DisplayHelp, LinesFromDisplayMemory)
{
    // Starts as zeros, so the unwritten bytes 15 and 79 also test that code 0 shows as a blank.
    uint8_t ddram[80] = {};
    const std::string top = "01:Acid  Line", bottom = "STOP  Tempo:128";
    std::copy(top.begin(), top.end(), ddram);
    // The second line starts at byte 64, not right after the sixteen characters of the first; its
    // sixteen end at byte 79, the last of the array.
    std::copy(bottom.begin(), bottom.end(), ddram + 64);
    // The top text fills bytes 0-12, so this and the next byte fall just behind it and must not
    // show up in the line.
    ddram[13] = 3; // a custom character
    ddram[14] = 200;
    ddram[16] = 'X'; // past the sixteen shown
    EXPECT_EQ(displayLineText(ddram, 0), "01:Acid  Line   ");
    EXPECT_EQ(displayLineText(ddram, 1), "STOP  Tempo:128 ");

    HelpSource source;
    // describeHit reads both lines from this memory, so the array has to outlive the call.
    source.lcdDdram = ddram;
    const HelpTexts t = describeHit(hitKind::display, 0, source);
    // The name is cut at the double space in "Acid  Line", and the blanked bytes leave no trace in
    // it.
    EXPECT_EQ(bodyLines(t.body)[0], "Pattern 01 'Acid', stopped, 128 BPM.");
}
} // namespace
