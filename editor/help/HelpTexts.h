#pragma once

// The words of the help cards and the rules that put each card together. Plain
// strings only, so the cards can be checked without a window.

#include <string>

// The four texts of one help card. An empty title means the control has no card.
struct HelpTexts
{
    std::string title; // one line, drawn bold
    std::string body; // one or more lines separated by '\n'
    std::string gesture; // one line; may be empty
    std::string status; // the top bar's status line while the card shows

    bool operator==(const HelpTexts&) const = default;
};

// Title, body and gesture as given; the status is the title, "  -  " and the phrase.
HelpTexts fillCard(const std::string& title, const std::string& body, const std::string& gesture,
                   const std::string& phrase);

// Loop Fade, which has no firmware pot, as a field kind of its own.
constexpr int loopFadeFieldKind = 256;

// A knob of the given section (part 0-4, or -1 for the knobs that belong to no
// part) and firmware field kind (loopFadeFieldKind for Loop Fade), showing valueText.
HelpTexts knobHelp(int section, int fieldKind, const std::string& valueText);

// A panel button by its panel key. The space bar plays only where the program
// takes it (the standalone program), so only there does PLAY's card mention it.
HelpTexts buttonHelp(int panelKey, bool spaceBarPlays);

// A pattern pad, 0-15.
HelpTexts padHelp(int padIndex);

// "wheel", "meters", "titlebar", "footswitch" or "midi".
HelpTexts areaHelp(const std::string& area);

// The display's card from its two lines (top, bottom): the main screen, the
// setting a menu page shows, or the general card.
HelpTexts displayHelp(const std::string& topLine, const std::string& bottomLine);

// The description of a setting's display label, or nullptr when the label has
// none. Exact, case-sensitive match.
const char* displayLabelDescription(const std::string& label);

// Part names by section: "Kick" ... "Bass/Lead"; "" for any other section.
std::string partName(int section);
