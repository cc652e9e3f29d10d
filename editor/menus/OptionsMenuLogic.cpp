/*
 * Describes the options menu as plain data and translates a chosen id into an action. The ids are
 * the contract between the two halves: an id given to an item in optionsMenuEntries needs a
 * matching case in optionsChoice, or choosing it does nothing. Neither function changes any state;
 * the caller applies the action. A change of expansions can ask for a reset, and
 * resetQuestionMessage words that question with the help of expansionNames.
 */
#include "OptionsMenuLogic.h"

#include <algorithm>

namespace
{
OptionsEntry item(int id, std::string text, bool ticked, bool enabled = true)
{
    return { OptionsEntry::item, id, std::move(text), enabled, ticked, {} };
}

// Headers, separators and submenus carry id 0, which has no case in optionsChoice and so means no
// action.
OptionsEntry header(std::string text)
{
    return { OptionsEntry::header, 0, std::move(text), true, false, {} };
}

OptionsEntry separator()
{
    return { OptionsEntry::separator, 0, {}, true, false, {} };
}

OptionsEntry submenu(std::string text, std::vector<OptionsEntry> children)
{
    return { OptionsEntry::submenu, 0, std::move(text), true, false, std::move(children) };
}
} // namespace

std::vector<OptionsEntry> optionsMenuEntries(const OptionsState& s)
{
    std::vector<OptionsEntry> menu;
    menu.push_back(header("The panel"));
    // In the groups of alternatives, ids run upwards from the one for value 0, so optionsChoice
    // recovers the value by subtraction. A state outside the listed values leaves the whole group
    // unticked.
    menu.push_back(submenu("Faceplate",
                           { item(141, "Light: brushed aluminium", s.faceplate == 0),
                             item(142, "Dark: charcoal, white print", s.faceplate == 1) }));
    menu.push_back(submenu(
        "Layout",
        { item(101, "Original: the panel as the hardware has it", s.layout == 0),
          item(102, "Enhanced: each section's Sound and instrument in its title bar", s.layout == 1) }));
    menu.push_back(submenu(
        "Buttons", { item(111, "Blue", s.buttonStyle == 0), item(112, "Clear", s.buttonStyle == 1) }));
    menu.push_back(submenu("Knobs",
                           { item(121, "Turn in a circle, like a real knob", s.knobMode == 0),
                             item(122, "Drag up or down", s.knobMode == 1) }));
    menu.push_back(submenu(
        "Data wheel",
        { item(131, "Drag up or down", s.wheelMode == 0), item(132, "Turn in a circle", s.wheelMode == 1) }));
    menu.push_back(item(502, "On-screen keyboard", s.keyboardShown));
    menu.push_back(item(700, "Release the held buttons", false, s.anyLatched));
    menu.push_back(header("The M14"));
    // Ticks show the requested boards, not the installed ones. The first two can be chosen only
    // when available, and the reset item only while request and installation differ.
    menu.push_back(submenu(
        "Expansions",
        { item(201, "Kettlor  (Drum & Percussion, v1.1)", (s.expansions & 1) != 0, s.drumBoardAvailable),
          item(202, "Orvalis (Synth, v1.0)", (s.expansions & 2) != 0, s.synthBoardAvailable),
          item(204, "I/O  (audio ins, outs 3/4: Ext1/Ext2 on MIDI ch 14/15)", (s.expansions & 4) != 0),
          separator(), item(203, "Reset now to apply", false, s.expansions != s.installedExpansions) }));
    menu.push_back(
        submenu("Sound",
                { item(301, "Sound on", s.soundOn), item(305, "Effects (reverb and chorus)", s.fxOn),
                  item(306, "Equaliser and Overblast", s.eqOn), separator(),
                  item(307, "Separate outputs for Kick, Snare, HiHat, Perc and Bass", s.separateOuts) }));
    menu.push_back(
        submenu("MIDI input",
                { header("Notes on MIDI channel 1"),
                  item(410, "Drum map: C1 kick, D1 snare, F#1 hi-hat, other drums percussion, C3 and up bass",
                       s.drumMap) }));
    menu.push_back(
        submenu("MIDI output",
                { header("What the plugin's MIDI output carries"),
                  item(401, "The voices: what the M14 plays, on channels 1-5", s.midiOutputMode == 0),
                  item(402, "The M14's MIDI OUT socket", s.midiOutputMode == 1),
                  item(403, "Both", s.midiOutputMode == 2), separator(),
                  item(404, "Pass MIDI clock, start and stop", s.passClock) }));
    // Outside a host the item is greyed, but its tick still shows the stored setting.
    if (s.standalone)
        menu.push_back(
            item(501, "Follow the host's tempo and transport (in a plugin host only)", s.hostSync, false));
    else
        menu.push_back(item(501, "Follow the host's tempo and transport", s.hostSync));
    return menu;
}

OptionsChoice optionsChoice(int id, int expansions, int installedExpansions, bool firmwareLoaded)
{
    using A = OptionsChoice;
    switch (id)
    {
        // The last field asks for a repaint, which the layout, button style and faceplate choices
        // set and the knob and wheel modes leave off.
        case 101:
        case 102: return { A::setLayout, id - 101, true };
        case 111:
        case 112: return { A::setButtonStyle, id - 111, true };
        case 121:
        case 122: return { A::setKnobMode, id - 121 };
        case 131:
        case 132: return { A::setWheelMode, id - 131 };
        case 141:
        case 142: return { A::setFaceplate, std::clamp(id - 141, 0, 2), true };
        case 201:
        case 202:
        case 204:
        {
            // Each board has its own bit, and the exclusive-or flips just that one: with 5
            // requested, id 202 gives 5 ^ 2 = 7.
            const int bit = id == 201 ? 1 : id == 202 ? 2 : 4;
            const int mask = (expansions & 7) ^ bit;
            // The question is raised only if the new request differs from what is installed and
            // firmware is loaded, so switching a board back to its installed state doesn't ask.
            return { A::setExpansions, mask, false, mask != installedExpansions && firmwareLoaded };
        }
        case 203: return { A::resetNow };
        // The toggles carry no new value, so the receiver has to invert its own current setting.
        case 301: return { A::toggleSoundOn };
        case 305: return { A::toggleFx };
        case 306: return { A::toggleEq };
        case 307: return { A::toggleSeparateOuts };
        case 401:
        case 402:
        case 403: return { A::setMidiOutputMode, id - 401 };
        case 404: return { A::togglePassClock };
        case 410: return { A::toggleDrumMap };
        case 501: return { A::toggleHostSync };
        case 502: return { A::toggleKeyboard };
        case 700: return { A::releaseLatched };
        // Covers 0 and unknown ids with the default choice, whose action is none.
        default: return {};
    }
}

std::string expansionNames(int mask)
{
    // Names are gathered in reading order, not bit order, with the I/O board first.
    std::vector<std::string> names;
    if ((mask & 4) != 0)
        names.push_back("the I/O board");
    if ((mask & 1) != 0)
        names.push_back("Kettlor");
    if ((mask & 2) != 0)
        names.push_back("Orvalis");
    if (names.empty())
        return "no expansions";
    std::string text = names[0];
    // Only the last name is joined with "and": of three names, i = 1 gets a comma and i = 2 gets
    // "and", while two names get no comma.
    for (size_t i = 1; i < names.size(); ++i)
        text += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::string resetQuestionMessage(int mask)
{
    // A mask of 0 still reads as a sentence, since expansionNames then supplies "no expansions".
    return "The M14 checks its expansion sockets only when it powers on. Reset now to boot with " +
        expansionNames(mask) + "?\n\nThe battery-backed RAM - patterns, songs and settings - is kept.";
}
