/*
 * Composes the title, body, gesture and status text for a hovered control out of fixed wording and
 * a few live values. Knobs and buttons first pick their wording in knobFamily or buttonCard, which
 * knobHelp and buttonHelp then turn into a HelpTexts; pads and areas are written out directly. The
 * display is read as plain text: the main screen is tried first, then a known setting label on the
 * bottom line, then one on the top line, then a general card. Unknown knobs, buttons and areas
 * yield an empty HelpTexts, whose empty title means no card. Nothing is remembered between calls.
 */
#include "HelpTexts.h"

#include "PanelTables.h"

#include <string_view>

namespace
{
// These three strings are built during program start-up, unlike the constexpr label table. Code
// that runs in another source file's static initialisers must not ask for cards, because the order
// between files is not fixed.
const std::string knobGesture = "Drag up/down or round | Shift = fine | scroll wheel";
const std::string buttonGesture = "Click | hold to keep it down | right-click to latch";
const std::string displayGesture = "The wheel changes the value | PAGE: next setting | EXIT: back";

// The wording of one knob before part and value are added. The order here is name, phrase,
// gesture, body, whereas HelpTexts runs title, body, gesture, status; the brace lists below rely
// on it, and swapped texts would still compile.
struct KnobFamily
{
    const char* name;
    const char* phrase;
    // A std::string because many rows join knobGesture with a suffix. The other members point at
    // literals, which live as long as the program, so returning the struct by value leaves nothing
    // dangling.
    std::string gesture;
    const char* body;
};

using namespace zentom14::panel;
// Both numbers are positions in partName's list, 3 for Percussion and 4 for Bass/Lead, and have to
// change together with it.
constexpr int percSection = 3;
constexpr int bassSection = 4;

// The family of a knob by field kind and section; name nullptr for a kind without help.
KnobFamily knobFamily(int section, int fieldKind)
{
    // The section matters only for the instrument, tone, attack and decay kinds. A section of -1
    // is not the bass, so it gets the general wording there.
    const bool bass = section == bassSection;
    switch (fieldKind)
    {
        case kindSound:
            return { "SOUND", "chooses the part's preset Sound",
                     "Turn to browse | right-click for the list by name",
                     "Picks this part's Sound: a stored preset of instrument\n"
                     "and settings. Turn it to browse through them." };
        case kindInstrument:
            // One field kind, three cards: section 3 chooses a kit, section 4 an oscillator wave,
            // and any other section a drum sample.
            if (section == percSection)
                return { "PERC-SET", "the percussion kit", knobGesture + " | right-click for a list",
                         "Which percussion set the twelve pads play:\n"
                         "congas, toms, cowbells and more." };
            if (bass)
                return { "WAVE", "the bass's raw sound", knobGesture + " | right-click for a list",
                         "The Bass/Lead's oscillator: the raw sound the filter\n"
                         "and envelope then shape." };
            return { "INSTRUMENT", "the drum sample", knobGesture + " | right-click for a list",
                     "The drum sample this part plays." };
        case kindLevel:
            return { "LEVEL", "the part's volume", knobGesture,
                     "This part's volume in the mix.\n"
                     "It is stored with the pattern." };
        case kindTune:
            return { "TUNE", "the drum's pitch", knobGesture + " | double-click for +0",
                     "The drum's pitch, from -64 to +63.\n"
                     "Lower for a deeper, longer sound." };
        case kindTone:
            // The same field is presented as CUTOFF for section 4 and as TONE elsewhere, so the
            // card's name cannot be derived from the kind alone.
            if (bass)
                return { "CUTOFF", "how bright the bass is. Turn RESONANCE up with it for the acid squelch",
                         knobGesture,
                         "The filter: how bright or dull the bass sounds.\n"
                         "Low = dark and round, high = bright and buzzy.\n"
                         "RESONANCE and ENVMOD shape it further." };
            return { "TONE", "how bright it sounds", knobGesture,
                     "Brightness: a filter on the sound.\n"
                     "Low = dull and muffled, high = bright and crisp." };
        case kindResonance:
            return { "RESONANCE", "the filter's squelch", knobGesture,
                     "Emphasis at the filter's cutoff: the squelch.\n"
                     "High settings whistle and can self-oscillate." };
        case kindAttack:
            if (bass)
                return { "ATTACK", "how quickly it fades in", knobGesture,
                         "How quickly each note fades in.\n"
                         "Up for a softer, slower start." };
            // Every section but the bass lands here, and the text speaks of the kick. Giving
            // another drum an attack knob needs a branch of its own.
            return { "ATTACK", "how quickly it fades in", knobGesture,
                     "How quickly the kick fades in.\n"
                     "Up softens its click." };
        case kindDecay:
            if (bass)
                return { "DECAY", "how long it rings", knobGesture,
                         "How quickly a note falls from its peak\n"
                         "to the SUSTAIN level." };
            return { "DECAY", "how long it rings", knobGesture,
                     "How long the drum rings out.\n"
                     "Short and tight, or long and boomy." };
        case kindSustain:
            return { "SUSTAIN", "the level a held note stays at", knobGesture,
                     "The level a note holds at while it is held,\n"
                     "after ATTACK and DECAY." };
        case kindEnvMod:
            return { "ENVMOD", "how much each note sweeps the filter", knobGesture,
                     "How far the envelope sweeps the filter\n"
                     "on each note. Up for more 'wow'." };
        case kindGlide:
            return { "GLIDE", "slide between overlapping notes", knobGesture,
                     "Slides the pitch between notes that overlap.\n"
                     "Up = a slower slide." };
        case kindAccent:
            return { "ACCENT", "how much accented steps stand out", knobGesture,
                     "How much accented steps stand out:\n"
                     "louder and brighter. Around the middle works best." };
        case kindMasterVolume:
            return { "MASTER-VOLUME", "the overall level", knobGesture,
                     "The overall output level.\n"
                     "The meters below show each part after it." };
        case kindOverblast:
            return { "OVERBLAST", "bass boost for the whole mix", knobGesture,
                     "A bass boost for the whole mix, 0 to 15.\n"
                     "Too much makes the output distort." };
        // Shares the switch with the firmware kinds, so its value, 256, must differ from all of
        // theirs; a clash would be a duplicate case and fail to compile.
        case loopFadeFieldKind:
            return { "LOOP-FADE", "the loop tracks' level", knobGesture,
                     "The level of the Special Loop Tracks (pads 9-16),\n"
                     "and of the metronome while recording." };
    }
    // Phrase and body are null as well, so a caller has to test name before it turns any of these
    // into a std::string.
    return { nullptr, nullptr, {}, nullptr };
}

// The wording of one button, in the order title, phrase, gesture, body. The title is a std::string
// because the MUTE and SELECT cards append a part name to it; an empty title, not a null pointer,
// marks a key without help.
struct ButtonCard
{
    std::string title;
    const char* phrase;
    std::string gesture;
    const char* body;
};

// The card of a button by panel key; title empty for a key without help.
ButtonCard buttonCard(int key, bool spaceBarPlays)
{
    // Panel keys run opposite to the sections: key 7 gives 7 - 7 = 0, Kick, and key 3 gives 7 - 3
    // = 4, Bass/Lead.
    if (key >= 3 && key <= 7)
        return { "MUTE | " + partName(7 - key), "mutes the part", buttonGesture,
                 "Silences this part while the pattern plays.\n"
                 "Lit = muted." };
    // Reversed like the MUTE row, counted from 15: key 15 is section 0, Kick, and key 12 is
    // section 3, Percussion.
    if (key >= 11 && key <= 15)
        return { "SELECT | " + partName(15 - key), "chooses the part to edit", buttonGesture,
                 "Chooses this part for editing: the menus\n"
                 "(EDIT, Sound) and the pads then work on it.\n"
                 "Held, the BASS-LEAD knobs edit this part." };
    // Of the keys 0-31, those numbered 1, 2, 9, 10, 18, 19 and 22 have no case and reach the empty
    // card at the end, as does any number above 31. Pattern pads get their texts from padHelp
    // instead.
    switch (key)
    {
        case 0:
            return { "VCA-GATE", "full-level notes on or off", "Click to switch",
                     "Bass/Lead. On: notes play at full level for as long\n"
                     "as they are held. Off: ATTACK, DECAY and SUSTAIN\n"
                     "shape the volume." };
        case 8:
            return { "WRITE | STORE SOUND", "store a Sound or pattern", "Click",
                     "Opens the store menu: keep the selected part's\n"
                     "Sound, or the pattern. F1 [ok] confirms, the wheel\n"
                     "chooses where. EXIT leaves without storing." };
        case 16:
            // The only place where spaceBarPlays has an effect; the rest of the card is the same
            // in both situations.
            return { "PLAY", "start", spaceBarPlays ? "Click | or the space bar" : "Click",
                     "Starts the pattern or song.\n"
                     "With host sync on, your DAW starts it instead." };
        case 17:
            return { "RECORD", "record into the pattern", "Click",
                     "Records into the pattern: real time (with PLAY),\n"
                     "or loop recording inside the drumgrid." };
        case 20:
            return { "EXIT", "back a level", "Click",
                     "Goes back a level, to the main screen in the end.\n"
                     "Also leaves the drumgrid and step sequencer." };
        case 21:
            return { "EDIT", "open the menus", "Click",
                     "Opens the menus. F1, F2 and F3 pick the item shown\n"
                     "above each; PAGE moves between pages." };
        case 23: return { "STOP", "stop", "Click", "Stops playback." };
        case 24:
            return { "F1", "the item above it on the display", "Click",
                     "Picks the item shown above it on the display,\n"
                     "such as [ok] or Sound." };
        case 25:
            return { "SONG/PATTERN  forward", "next pattern", "Click",
                     "The next pattern (or song, in song mode)." };
        case 26:
            // Takes the hold and latch gesture that MUTE and SELECT use, because holding this key
            // has a meaning of its own: it acts as SHIFT.
            return { "TAP | SHIFT", "tap tempo, or hold as SHIFT", buttonGesture,
                     "Tap it in time to set the tempo.\n"
                     "Held, it is SHIFT: with a pad it transposes,\n"
                     "in the drumgrid pads 9-12 set velocity." };
        case 27:
            return { "SONG/PATTERN  back", "previous pattern", "Click",
                     "The previous pattern (or song, in song mode)." };
        case 28:
            return { "PAGE  forward", "next menu page", "Click | hold to repeat",
                     "The next page of the current menu." };
        case 29:
            return { "PAGE  back", "previous menu page", "Click | hold to repeat",
                     "The previous page of the current menu." };
        case 30:
            return { "F3", "the item above it on the display", "Click",
                     "Picks the item shown above it on the display,\n"
                     "such as Mix." };
        case 31:
            return { "F2", "the item above it on the display", "Click",
                     "Picks the item shown above it on the display." };
    }
    return { {}, nullptr, {}, nullptr };
}

// One row of the display table. The label has to be spelled exactly as the display shows it,
// abbreviations and dots included, since the comparison is exact.
struct LabelHelp
{
    const char* label;
    const char* description;
};

// Looked up in order, first match wins.
constexpr LabelHelp displayLabels[] = {
    { "Ins", "the instrument (drum sample) this Sound plays" },
    { "Instr", "the instrument this plays" },
    { "Wav", "the Bass/Lead's oscillator wave" },
    { "Sound", "the Sound (preset) the part uses" },
    { "Level", "the Sound's own level" },
    { "MixLevel", "the part's level in the mix, stored in the pattern" },
    { "Pan", "left-right position in the stereo mix" },
    { "Fx1Send", "how much goes to effect 1 (rooms, halls, delays)" },
    { "Fx2Send", "how much goes to effect 2 (choruses, flanger)" },
    { "TrckMode", "INT plays the M14's own sound, EXT sends the track to MIDI OUT" },
    { "Trigg", "what triggers an Ext part: a drum part, MIDI, or nothing" },
    { "Tune", "the pitch" },
    { "M.Tune", "the master tuning" },
    { "VCFDrive", "how hard the filter is driven: more adds grit" },
    { "VCFTyp", "the filter type (Orvalis): LP24, LP12 or HP12" },
    { "CutFreq", "the filter cutoff: how bright the sound is" },
    { "Resonan", "the filter's emphasis: the squelch" },
    { "EnvMod", "how much the envelope sweeps the filter" },
    { "DynMod", "how much velocity (accent) opens the filter" },
    { "Accent", "how much accented notes stand out" },
    { "EG-Att", "envelope attack: how quickly a note fades in" },
    { "EG-Dec", "envelope decay: how quickly it falls to the sustain level" },
    { "EG-Sus", "envelope sustain: the level a held note keeps" },
    { "EG-Rel", "envelope release: how long a note takes to fade after it ends" },
    { "VCAGate", "ON: notes at full level while held; OFF: the envelope shapes the volume" },
    { "Glide", "slide between overlapping notes" },
    { "LFOWave", "the LFO's shape: sine, saw up, saw down, square or random" },
    { "LFORate", "how fast the LFO moves (above 120: in time with the tempo)" },
    { "LFORat", "how fast the LFO moves" },
    { "Rate", "how fast the LFO moves" },
    { "LFODpth", "how much the LFO does" },
    { "Depth", "how much the LFO does" },
    { "LFO>VCO", "how much the LFO bends the pitch" },
    { "LFO>VCF", "how much the LFO moves the filter" },
    { "LFO>VCA", "how much the LFO moves the volume (tremolo)" },
    { "Holdped", "whether a hold (sustain) pedal is followed" },
    { "Typ", "the effect's type (see FX-ALGORITHMS on the panel)" },
    { "Feedback", "how much of the effect is fed back: more repeats" },
    { "Time", "the effect's time" },
    { "EQ1-Freq", "the low equaliser band's frequency" },
    { "EQ1-Gain", "the low equaliser band's boost or cut" },
    { "EQ2-Freq", "the high equaliser band's frequency" },
    { "EQ2-Gain", "the high equaliser band's boost or cut" },
    { "Ovrblast", "the bass boost for the whole mix (also the OVERBLAST knob)" },
    { "Tempo", "the tempo in beats per minute" },
    { "Pattern", "the pattern" },
    { "Track", "the track (part) being edited" },
    { "Motif", "the loop phrase a Special Loop Track plays" },
    { "MotBnk", "the loop phrase bank: ROM (factory) or USR (yours)" },
    { "Len", "the length in bars" },
    { "Bars", "the length in bars" },
    { "Groove", "shuffle: 0 % straight, more swings" },
    { "Grid", "the drumgrid's step size" },
    { "Step", "the step being edited" },
    { "Note", "the note of this step" },
    { "Transp", "the Bass/Lead transpose" },
    { "Metronom", "the metronome while recording" },
    { "PadVel1", "the velocity SHIFT + pad 9 gives" },
    { "PadVel2", "the velocity SHIFT + pad 10 gives" },
    { "PadVel3", "the velocity SHIFT + pad 11 gives" },
    { "PadVel4", "the velocity SHIFT + pad 12 gives" },
    { "Perc.Set", "the percussion set" },
    { "Sys.Chan", "the MIDI channel of the Kick; the other parts follow it" },
    { "Local", "OFF sends the sequencer to MIDI OUT instead of the M14's own sound" },
    { "MidiSync", "INT: the M14's own tempo. EXT: follows MIDI clock" },
    { "RxPrgChg", "whether program changes are received" },
    { "TxPrgChg", "whether program changes are sent" },
    { "RxParam", "whether controllers are received" },
    { "TxParam", "whether knob moves are sent as controllers" },
    { "TxClock", "whether MIDI clock is sent" },
    { "SnglOut", "an I/O board setting for the single outputs" },
    { "Poti", "how the panel's knobs behave" },
    { "Name", "the name" },
    { "Mem", "how much memory is free" },
    { "Expanded", "the expansions the M14 found at start-up: D Kettlor, S Orvalis, I/O" },
};
// Adding or removing a row stops the build until this count is changed too, so the table cannot
// shrink or grow unnoticed.
static_assert(sizeof displayLabels / sizeof displayLabels[0] == 75);

// Walks inwards from both ends; the begin < end tests make an all-blank or empty input end as an
// empty string. The result is a new string and not a view, which is what lets findSetting assign
// it back to the very string the view was cut from.
std::string trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

// Each double space becomes one, in a single left-to-right pass: four blanks leave two.
std::string collapsedOnce(const std::string& s)
{
    // After a pair is copied as one blank, the second blank is stepped over and not looked at
    // again. Three blanks therefore also leave two, and five leave three. Tabs are copied as they
    // are.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        out += s[i];
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ')
            ++i;
    }
    return out;
}

bool contains(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

// Expects a ':' in the top line and \"Tempo:\" in the bottom line, which displayHelp checks before
// calling. From \"A11:Funk  K1\" and \"STOP Tempo:120\" it takes pattern A11, name Funk, tempo 120
// and the stopped state.
HelpTexts mainScreenHelp(const std::string& top, const std::string& bottom)
{
    const size_t colon = top.find(':');
    const std::string pattern = trimmed(std::string_view(top).substr(0, colon));
    std::string name = trimmed(std::string_view(top).substr(colon + 1));
    // Two blanks in a row end the name, so whatever the display shows further right is dropped
    // while single blanks inside a name survive. Without a double blank, find gives npos and the
    // whole text is kept.
    name = name.substr(0, name.find("  "));
    // The 6 is the length of \"Tempo:\". Everything after it up to the end of the line, trimmed,
    // is used as the tempo text; it is not parsed as a number.
    const std::string tempo = trimmed(std::string_view(bottom).substr(bottom.find("Tempo:") + 6));
    // Only the word STOP is looked for, so any other bottom line is described as playing.
    const bool stopped = contains(bottom, "STOP");

    HelpTexts t;
    t.title = "The display | main screen";
    t.body = "Pattern " + pattern + (name.empty() ? "" : " '" + name + "'") + ", " +
        (stopped ? "stopped" : "playing") + ", " + tempo +
        " BPM.\n"
        "PLAY starts it | EDIT opens the menus.\n"
        "Here the wheel sets the tempo.";
    t.gesture = "Pads 1-8 choose a pattern | SONG/PATTERN step through them";
    t.status = "DISPLAY  -  main screen: pattern " + pattern + ", " + tempo + " BPM. EDIT opens the menus";
    return t;
}

// What findSetting learned from one display line. Only a non-null description means success: the
// label can be filled in although the table does not know it, and line is set in either case.
struct SettingMatch
{
    std::string line; // after the cursor cut
    std::string label;
    const char* description = nullptr;
};

// A listed label before the line's first ':'; a leading cursor '>' is cut off first.
SettingMatch findSetting(const std::string& rawLine)
{
    SettingMatch m;
    m.line = trimmed(rawLine);
    const size_t cursor = m.line.find('>');
    if (cursor != std::string::npos && cursor < 5)
        m.line = trimmed(std::string_view(m.line).substr(cursor + 1));
    const size_t colon = m.line.find(':');
    // A line without a colon cannot hold a setting, so it goes back with an empty label and a null
    // description, which displayHelp treats as no match.
    if (colon == std::string::npos)
        return m;
    m.label = trimmed(std::string_view(m.line).substr(0, colon));
    m.description = displayLabelDescription(m.label);
    return m;
}
} // namespace

// The list order defines the section numbers used throughout the cards. The range test comes
// before the lookup, so -1, used for knobs without a part, gives an empty name, which knobHelp
// then leaves out of the title.
std::string partName(int section)
{
    static const char* const names[] = { "Kick", "Snare", "Hi-hat", "Percussion", "Bass/Lead" };
    return section >= 0 && section < 5 ? names[section] : "";
}

// The phrase goes only into the status line, not onto the card. Title \"STOP\" with phrase
// \"stop\" gives the status \"STOP  -  stop\".
HelpTexts fillCard(const std::string& title, const std::string& body, const std::string& gesture,
                   const std::string& phrase)
{
    return { title, body, gesture, title + "  -  " + phrase };
}

// Joins the family's wording with the part and the value. For section 1, the tune kind and \"+5\",
// the title becomes \"TUNE | Snare | +5\" and the status \"TUNE +5  -  the drum's pitch\".
HelpTexts knobHelp(int section, int fieldKind, const std::string& valueText)
{
    const KnobFamily family = knobFamily(section, fieldKind);
    // Has to come before the assignments below, because building a std::string from a null pointer
    // is undefined.
    if (family.name == nullptr)
        return {};
    const std::string part = partName(section);
    HelpTexts t;
    t.title = family.name;
    // Kinds from 254 up, Loop Fade's 256 among them, leave the part out of the title even when a
    // valid section is passed.
    if (!part.empty() && fieldKind < 254)
        t.title += " | " + part;
    // An empty value adds no separator, so the title does not end in a dangling bar.
    if (!valueText.empty())
        t.title += " | " + valueText;
    t.status = std::string(family.name) + " " + valueText + "  -  " + family.phrase;
    t.gesture = family.gesture;
    t.body = family.body;
    // The drum parts' own knobs can also be reached from the Bass/Lead row.
    if (section >= 0 && section <= 3 && fieldKind != 1 && fieldKind != 7)
        t.body += "\nHold the part's SELECT: the BASS-LEAD knobs edit it too.";
    return t;
}

HelpTexts buttonHelp(int panelKey, bool spaceBarPlays)
{
    const ButtonCard card = buttonCard(panelKey, spaceBarPlays);
    // Tested before fillCard is called, since a key without help has null phrase and body pointers
    // that must not become strings.
    if (card.title.empty())
        return {};
    return fillCard(card.title, card.body, card.gesture, card.phrase);
}

// The index counts from 0 and the printed number from 1: index 7 is \"PATTERN PAD  8\" and index 8
// is \"LOOP TRACK PAD  9\". The range is not checked here, so the caller has to rule out the -1
// that padIndexOfKey returns for other keys.
HelpTexts padHelp(int padIndex)
{
    const std::string b = std::to_string(padIndex + 1);
    if (padIndex < 8)
        return { "PATTERN PAD  " + b,
                 "Plays pattern " + b +
                     " of the current bank.\n"
                     "Hold SHIFT and press a pad to transpose.\n"
                     "In the drumgrid, every pad is a step.",
                 buttonGesture, "PAD " + b + "  -  pattern " + b };
    return { "LOOP TRACK PAD  " + b,
             "A Special Loop Track: plays while you hold it.\n"
             "In the drumgrid it is step " +
                 b +
                 "; with SHIFT, pads\n"
                 "9-12 set the velocity and 13-16 the gate time.",
             buttonGesture, "PAD " + b + "  -  hold to play a loop track" };
}

// The names are compared exactly, and an unknown one falls through to the empty card. Meters and
// MIDI lights only show something, so their gesture stays empty.
HelpTexts areaHelp(const std::string& area)
{
    if (area == "wheel")
        return { "DATA WHEEL | EDIT VALUE / TEMPO",
                 "Changes the value on the display: the tempo on the\n"
                 "main screen, or the setting a menu page shows.",
                 "Drag up/down (or round, see Options) | scroll wheel",
                 "DATA WHEEL  -  tempo, or the value on the display" };
    if (area == "meters")
        return { "LEVEL METERS",
                 "One per part: Kick, Snare, Hi-hat, Percussion, Bass.\n"
                 "The top segment is the instrument's full output;\n"
                 "red means a part is at its loudest.",
                 "", "METERS  -  each part's level" };
    if (area == "titlebar")
        return { "SOUND BAR",
                 "The part's Sound number and instrument.\n"
                 "Click for every Sound in this part, by name.\n"
                 "The triangle plays the Sound once.",
                 "Click: the Sound list | triangle: hear it", "SOUND BAR  -  click for the list of Sounds" };
    if (area == "footswitch")
        return { "FOOTSWITCH",
                 "A footswitch on the rear socket: it does what\n"
                 "TAP/SHIFT does, so it can hold SHIFT or tap the tempo.",
                 "Click and hold | right-click to latch", "FOOTSWITCH  -  a second TAP/SHIFT" };
    if (area == "midi")
        return { "MIDI LIGHTS",
                 "IN and THRU flash when MIDI arrives from your DAW;\n"
                 "OUT when the M14 sends from its MIDI OUT.",
                 "", "MIDI LIGHTS  -  MIDI coming in and going out" };
    return {};
}

// The returned pointer refers to a literal in the table and stays valid for the whole run, so
// SettingMatch can keep it without copying. Exact comparison keeps near twins such as \"Ins\" and
// \"Instr\" apart.
const char* displayLabelDescription(const std::string& label)
{
    for (const auto& entry : displayLabels)
        if (label == entry.label)
            return entry.description;
    return nullptr;
}

HelpTexts displayHelp(const std::string& topLine, const std::string& bottomLine)
{
    // Must come before the setting search: \"Tempo\" is also a listed label, so a main screen
    // whose bottom line begins with it would otherwise get a setting's card.
    if (contains(bottomLine, "Tempo:") && contains(topLine, ":"))
        return mainScreenHelp(topLine, bottomLine);

    SettingMatch match = findSetting(bottomLine);
    const bool onBottom = match.description != nullptr;
    // The bottom line wins when both lines hold a known label. A failed bottom match is replaced
    // as a whole, so its line and label do not leak into the card.
    if (!onBottom)
        match = findSetting(topLine);
    if (match.description == nullptr)
        return { "The display",
                 "The M14's screen: the menus and what is playing.\n"
                 "F1-F3 pick the items shown above them.",
                 displayGesture, "DISPLAY  -  F1-F3 pick the items above them; EXIT goes back" };

    // A description is found only for text before a colon, so match.line is known to contain one
    // here. The first colon splits the line, and later ones stay in the value: \"Time: 1:2\" gives
    // \"1:2\".
    const std::string value = trimmed(std::string_view(match.line).substr(match.line.find(':') + 1));
    HelpTexts t;
    t.title = "The display | " + match.label + (value.empty() ? "" : " | " + value);
    t.body = match.label + ": " + match.description + ".";
    const std::string menu = collapsedOnce(trimmed(topLine));
    // The top line is named as the menu only when the setting came from the bottom line. If the
    // setting was on the top line, repeating that line as its own menu would be misleading.
    if (onBottom && !menu.empty())
        t.body += "\nMenu: " + menu + ".";
    t.gesture = displayGesture;
    t.status = "DISPLAY  -  " + match.label + ": " + match.description;
    return t;
}
