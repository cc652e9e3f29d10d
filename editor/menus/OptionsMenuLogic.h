#pragma once

// The options menu's content and what each item does, without a window: the editor
// fills in the state, turns the entries into a pop-up menu and applies the choice.

#include <cstdint>
#include <string>
#include <vector>

// Everything the options menu shows, read afresh at each opening.
struct OptionsState
{
    int32_t faceplate = 0;
    int32_t layout = 0;
    int32_t buttonStyle = 0;
    int32_t knobMode = 0;
    int32_t wheelMode = 0;
    int32_t expansions = 0; // requested: bit 0 drum board, bit 1 synth board, bit 2 I/O board
    int32_t installedExpansions = 0;
    bool soundOn = true;
    bool fxOn = false;
    bool eqOn = true;
    bool separateOuts = false;
    int32_t midiOutputMode = 0;
    bool passClock = false;
    bool drumMap = false;
    bool hostSync = false;
    bool keyboardShown = false;
    bool anyLatched = false;
    bool drumBoardAvailable = false;
    bool synthBoardAvailable = false;
    bool standalone = false;
};

struct OptionsEntry
{
    enum Kind
    {
        header,
        item,
        separator,
        submenu
    };

    Kind kind = item;
    int32_t id = 0;
    std::string text;
    bool enabled = true;
    bool ticked = false;
    std::vector<OptionsEntry> children; // a submenu's entries
};

std::vector<OptionsEntry> optionsMenuEntries(const OptionsState& state);

// What choosing an item asks of the editor and the processor.
struct OptionsChoice
{
    enum Action
    {
        none,
        setLayout,
        setButtonStyle,
        setKnobMode,
        setWheelMode,
        setFaceplate,
        setExpansions,
        resetNow,
        toggleSoundOn,
        toggleFx,
        toggleEq,
        toggleSeparateOuts,
        setMidiOutputMode,
        togglePassClock,
        toggleDrumMap,
        toggleHostSync,
        toggleKeyboard,
        releaseLatched
    };

    Action action = none;
    int32_t value = 0;
    bool repaint = false;
    bool askReset = false; // put the "Reset to apply?" question
};

OptionsChoice optionsChoice(int id, int expansions, int installedExpansions, bool firmwareLoaded);

// The boards of a mask in words: "the I/O board, Kettlor and Orvalis", "no expansions".
std::string expansionNames(int mask);
std::string resetQuestionMessage(int mask);
