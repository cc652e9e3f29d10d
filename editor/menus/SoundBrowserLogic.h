#pragma once

// The Sound browser's menus, knob values, macro and list-knob follow-up, without a
// window: the editor feeds in its snapshot and firmware copy and shows what comes out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The parts of the panel snapshot the browser reads.
struct BrowserState
{
    uint8_t partSound[5] = {};
    uint8_t partInstrument[5] = {};
    uint8_t soundInstrument[5][128] = {};
    int32_t soundCount[5] = {};
    bool drumBoard = false;
    bool synthBoard = false;
};

// Names the browser shows: a firmware instrument's, and the user's name of a Sound.
struct BrowserNames
{
    std::function<std::string(int part, int instrument)> instrumentName;
    std::function<std::string(int part, int sound)> storedName;
};

inline constexpr int builtInListCount[5] = { 26, 25, 7, 10, 28 };
inline constexpr int drumBoardListCount[4] = { 40, 36, 15, 20 };
inline constexpr int synthBoardWaveCount = 65;
inline constexpr int exampleSoundCount = 32;

// The first firmware knob of a section and field kind, or -1.
int32_t firmwareKnobId(const std::vector<uint8_t>& firmware, int section, int kind);
// The list knob's item count for a part with the boards fitted (bit 0 drum, bit 1 synth).
int32_t listItemCount(const std::vector<uint8_t>& firmware, int part, int fittedBoards);

std::string soundDisplayName(int part, int sound, int instrument, const BrowserNames& names);

// One heading or row of a browser menu.
struct SoundMenuEntry
{
    bool heading = false;
    int32_t id = -1; // item k has id k + 1; headings -1
    std::string numberCaption; // heading
    std::string columnCaption; // heading
    std::string title; // heading over expansion items
    std::string number; // row, three digits at least
    std::string name;
    bool ticked = false;
    bool hasUserName = false;
    bool expansionSlot = false;
    bool expansionInstrument = false;
    bool columnBreakAfter = false;
    std::string accessibleTitle;
};

struct SoundMenu
{
    int32_t knob = -1;
    int32_t itemCount = 0; // the list's a, or the Sound menu's b (without the example Sounds)
    int32_t columns = 0;
    int32_t rowWidth = 0;
    std::vector<SoundMenuEntry> entries;
};

int32_t menuRowWidth(int editorWidth, int columns);
std::optional<SoundMenu> buildKnobListMenu(const std::vector<uint8_t>& firmware, int part, int fittedBoards,
                                           const BrowserState& state, const BrowserNames& names,
                                           int editorWidth);
std::optional<SoundMenu> buildSoundMenu(const std::vector<uint8_t>& firmware, int part,
                                        const BrowserState& state, const BrowserNames& names,
                                        int editorWidth);

// The knob value in the middle of the r-th of count equal steps.
int32_t knobValueForItem(int r, int count);

struct MenuArea
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

MenuArea knobSquareArea(int cx, int cy, int size, double scale, double offsetX, double offsetY);
MenuArea titleBarArea(int x0, int x1, double scale, double offsetX, double offsetY);
// Moves the area left so that a menu of these columns stays inside the editor.
MenuArea placeMenuArea(MenuArea area, int rowWidth, int columns, int editorWidth);

// A Sound-menu choice: nothing, a knob value, or the example-Sound macro.
struct SoundChoice
{
    enum Action
    {
        none,
        setKnob,
        macro
    };
    Action action = none;
    int32_t value = 0; // the knob value, or the example Sound for the macro
};

SoundChoice soundMenuChoice(int result, int soundCount);

// One timed step of the example-Sound macro: a knob value, or a panel event.
struct MacroStep
{
    int32_t timeMs = 0;
    bool knob = false;
    int32_t kind = 0; // a panel event's kind
    int32_t index = 0;
    int32_t value = 0; // the knob value or the event's value
};

inline constexpr int bassSelectKey = 11;
std::vector<MacroStep> soundMacroSteps(int n);

// The list-knob follow-up, checked on every editor tick.
struct ListFollowUp
{
    int32_t part = -1;
    int32_t knob = -1;
    int32_t target = 0;
    int32_t nudges = 0;
    double dueMs = 0;
};

void startListFollowUp(ListFollowUp& follow, int part, int knob, int target, double nowMs);

struct FollowStep
{
    enum Action
    {
        none,
        audition,
        setKnob
    };
    Action action = none;
    int32_t value = 0; // the part to audition, or the knob value
};

FollowStep stepListFollowUp(ListFollowUp& follow, double nowMs, int currentInstrument, int knobValue);
