/*
 * Builds the instrument and Sound pop-up menus as data, places them, and turns a chosen row into a
 * knob value or a timed macro. Row ids are list positions plus one, which leaves 0 free for no
 * choice, and soundMenuChoice undoes that offset. Counts and knob numbers come from the firmware
 * image and the fitted boards. After an instrument is chosen, the follow-up pair can nudge the
 * knob until the reported instrument matches, with its progress held in the caller's ListFollowUp.
 */
#include "SoundBrowserLogic.h"

#include "FirmwareKnobs.h"
#include "PanelTables.h"
#include "PanelText.h"
#include "image_map.h"

#include <algorithm>
#include <cmath>

using namespace zentom14::panel;

namespace
{
constexpr size_t knobTableOffset = ZM14_KNOB_TABLE_OFFSET;
constexpr size_t knobRecordSize = ZM14_KNOB_RECORD_SIZE;
constexpr size_t exampleSoundOffset = ZM14_EXAMPLE_SOUNDS_OFFSET + 2; // each record's instrument byte
constexpr size_t exampleSoundSize = 32;
constexpr int followFirstDelayMs = 180;
constexpr int followStepMs = 120;
// With 180 ms before the first check and 120 ms between checks, a follow-up gives up after 180 +
// 24 * 120 = 3060 ms at the earliest.
constexpr int followNudgeLimit = 24;

const char* columnCaption(int part)
{
    return part == 4 ? "WAVE" : part == 3 ? "PERC SET" : "INSTRUMENT";
}

const char* listExpansionTitle(int part)
{
    return part == 4 ? "ORVALIS WAVES" : part == 3 ? "KETTLOR PERC SETS" : "KETTLOR INSTRUMENTS";
}

SoundMenuEntry headingEntry(std::string numberCaption, int part, std::string title)
{
    SoundMenuEntry e;
    e.heading = true;
    e.numberCaption = std::move(numberCaption);
    e.columnCaption = columnCaption(part);
    e.title = std::move(title);
    return e;
}

void addHeading(SoundMenu& menu, SoundMenuEntry heading)
{
    // The break belongs to the entry before the heading, so the first heading, with nothing before
    // it, starts no extra column.
    if (!menu.entries.empty())
        menu.entries.back().columnBreakAfter = true;
    menu.entries.push_back(std::move(heading));
}

int32_t roundToInt(double v)
{
    // Halves go away from zero here, so 2.5 gives 3.
    return static_cast<int32_t>(std::lround(v));
}
} // namespace

int32_t firmwareKnobId(const std::vector<uint8_t>& firmware, int section, int kind)
{
    // The pot's index doubles as the knob id, and the first pot that matches both section and kind
    // wins.
    for (int i = 0; i < firmwarePotCount; ++i)
        if (const auto knob = firmwareKnob(firmware, i);
            knob && knob->section == section && knob->kind == kind)
            return i;
    return -1;
}

int32_t listItemCount(const std::vector<uint8_t>& firmware, int part, int fittedBoards)
{
    if (part < 0 || part > 4)
        return 0;
    // A fitted board replaces the firmware's own count: bit 1 for the synth board affects part 4,
    // bit 0 for the drum board affects parts 0 to 3.
    if (part == 4 && (fittedBoards & 2) != 0)
        return synthBoardWaveCount;
    if (part < 4 && (fittedBoards & 1) != 0)
        return drumBoardListCount[part];
    const int32_t knob = firmwareKnobId(firmware, part, kindInstrument);
    if (knob < 0)
        return 0;
    // The byte at offset 5 of the knob's record holds the highest item number, so 31 means 32
    // items. An image too short to contain it counts as having none.
    const size_t at = knobTableOffset + knobRecordSize * static_cast<size_t>(knob) + 5;
    return at < firmware.size() ? firmware[at] + 1 : 0;
}

std::string soundDisplayName(int part, int sound, int instrument, const BrowserNames& names)
{
    // A stored name takes precedence; an empty one falls back to the instrument's name. Either
    // callback may be unset, and without both the name is empty.
    if (part >= 0 && part <= 4 && sound >= 0 && sound <= 159 && names.storedName)
    {
        std::string name = names.storedName(part, sound);
        if (!name.empty())
            return name;
    }
    return names.instrumentName ? names.instrumentName(part, instrument) : std::string();
}

int32_t menuRowWidth(int editorWidth, int columns)
{
    // The 2 taken off per column is added back in placeMenuArea. Eight columns in 1000 pixels give
    // 976 / 8 - 2 = 120; a result outside 96 to 150 is clamped.
    return std::clamp((editorWidth - 24) / std::max(columns, 1) - 2, 96, 150);
}

std::optional<SoundMenu> buildKnobListMenu(const std::vector<uint8_t>& firmware, int part, int fittedBoards,
                                           const BrowserState& state, const BrowserNames& names,
                                           int editorWidth)
{
    if (part < 0 || part > 4)
        return std::nullopt;
    SoundMenu menu;
    menu.knob = firmwareKnobId(firmware, part, kindInstrument);
    if (menu.knob < 0)
        return std::nullopt;
    const int a = listItemCount(firmware, part, fittedBoards);
    if (a <= 0)
        return std::nullopt;
    // Entries from c on come from the expansion; the minimum keeps c within a shorter list.
    const int c = std::min(builtInListCount[part], a);
    menu.itemCount = a;
    // Each group is rounded up to full columns on its own, because the expansion starts a new one:
    // 24 built-in and 16 further items take 2 + 1 columns.
    menu.columns = (a - c + 15) / 16 + (c + 15) / 16;
    menu.rowWidth = menuRowWidth(editorWidth, menu.columns);
    for (int k = 0; k < a; ++k)
    {
        const bool expansion = k >= c;
        // Counting restarts at the first expansion item, which forces a heading and so a column
        // break there.
        const int j = expansion ? k - c : k;
        if (j % 16 == 0)
            addHeading(menu, headingEntry("No.", part, expansion ? listExpansionTitle(part) : ""));
        SoundMenuEntry row;
        row.id = k + 1;
        row.number = threeDigits(k);
        row.name = names.instrumentName ? names.instrumentName(part, k) : std::string();
        row.ticked = k == state.partInstrument[part];
        row.expansionSlot = row.expansionInstrument = expansion;
        row.accessibleTitle = std::string(columnCaption(part)) + " " + std::to_string(k) + ", " + row.name +
            (expansion ? " (expansion)" : "");
        menu.entries.push_back(std::move(row));
    }
    return menu;
}

std::optional<SoundMenu> buildSoundMenu(const std::vector<uint8_t>& firmware, int part,
                                        const BrowserState& state, const BrowserNames& names, int editorWidth)
{
    if (part < 0 || part > 4)
        return std::nullopt;
    SoundMenu menu;
    menu.knob = firmwareKnobId(firmware, part, kindSound);
    if (menu.knob < 0)
        return std::nullopt;
    const int b = std::clamp<int>(state.soundCount[part], 1, 128);
    // The synth board appends example rows after the b stored sounds, while the drum board adds
    // none and only marks sounds from 64 on as expansion.
    int total = b;
    int expansionStart = b;
    if (part == 4 && state.synthBoard)
        total = b + exampleSoundCount;
    else if (part < 4 && state.drumBoard)
        expansionStart = 64;
    // Stays at b even with example rows appended, so a row beyond it can be told from one the knob
    // can reach.
    menu.itemCount = b;
    menu.columns = (total + 15) / 16;
    menu.rowWidth = menuRowWidth(editorWidth, menu.columns);
    for (int g = 0; g < total; ++g)
    {
        const bool expansion = g >= expansionStart;
        if (g % 16 == 0)
            addHeading(menu,
                       headingEntry("SOUND", part,
                                    !expansion      ? ""
                                        : part == 4 ? "ORVALIS EXAMPLE SOUNDS"
                                                    : "KETTLOR SOUNDS"));
        // Remains -1 if the firmware is too short for the example record, and then the row isn't
        // marked as using an expansion instrument.
        int instrument = -1;
        if (g < b)
            instrument = state.soundInstrument[part][g];
        else
        {
            const size_t at = exampleSoundOffset + exampleSoundSize * static_cast<size_t>(g - b);
            if (at < firmware.size())
                instrument = firmware[at];
        }
        SoundMenuEntry row;
        row.id = g + 1;
        row.number = threeDigits(g);
        row.name = soundDisplayName(part, g, instrument, names);
        row.ticked = g == state.partSound[part];
        row.hasUserName = g <= 159 && names.storedName && !names.storedName(part, g).empty();
        row.expansionSlot = expansion;
        // Separate from the slot flag, because a sound in a built-in slot may use an expansion
        // instrument.
        row.expansionInstrument = instrument >= builtInListCount[part];
        row.accessibleTitle =
            "Sound " + std::to_string(g) + ", " + row.name + (expansion ? " (expansion)" : "");
        menu.entries.push_back(std::move(row));
    }
    return menu;
}

int32_t knobValueForItem(int r, int count)
{
    if (count <= 0)
        return 0;
    // Aims at the middle of the item's share of the knob range, where r counts from 1: with 32
    // items, item 1 gives 64 / 32 = 2, the centre of 0 to 3.
    return std::clamp((r * 128 - 64) / count, 0, 127);
}

MenuArea knobSquareArea(int cx, int cy, int size, double scale, double offsetX, double offsetY)
{
    return { roundToInt((cx - size / 2) * scale + offsetX), roundToInt((cy - size / 2) * scale + offsetY),
             roundToInt(size * scale), roundToInt(size * scale) };
}

MenuArea titleBarArea(int x0, int x1, double scale, double offsetX, double offsetY)
{
    return { roundToInt(x0 * scale + offsetX), roundToInt(76 * scale + offsetY),
             roundToInt((x1 - x0) * scale), roundToInt(24 * scale) };
}

MenuArea placeMenuArea(MenuArea area, int rowWidth, int columns, int editorWidth)
{
    const int w = (rowWidth + 2) * columns + 8;
    // Shifts the menu left only when it would overflow: four columns of 150 take 616 pixels, so in
    // an 800-pixel editor x = 300 becomes 180. It never goes left of 4.
    if (area.x + w > editorWidth - 4)
        area.x = std::max(editorWidth - w - 4, 4);
    return area;
}

SoundChoice soundMenuChoice(int result, int soundCount)
{
    if (result <= 0)
        return {};
    // Rows past the stored sounds become macros counted from 0: with 64 sounds, result 65 gives
    // macro 0 and result 64 gives knob value 8128 / 64 = 127.
    if (result - 1 >= soundCount)
        return { SoundChoice::macro, result - 1 - soundCount };
    return { SoundChoice::setKnob, (result * 128 - 64) / std::max(soundCount, 1) };
}

std::vector<MacroStep> soundMacroSteps(int n)
{
    constexpr int keyDown = 0, keyUp = 1, wheelSteps = 3, auditionPart = 5;
    std::vector<MacroStep> steps{ { 0, true, 0, 0, 120 },
                                  { 250, true, 0, 0, 127 },
                                  { 550, false, keyDown, bassSelectKey, 0 } };
    // Sends n + 1 wheel steps, so even macro 0 gets one. They fall between the key's down and up
    // steps, so the key is held throughout.
    for (int i = 0; i <= n; ++i)
        steps.push_back({ 750 + 60 * i, false, wheelSteps, 1, 0 });
    // The end shifts with the number of steps, staying 210 after the last of them: for n = 2 the
    // wheel ends at 870 and the key is released at 1080.
    steps.push_back({ 960 + 60 * n, false, keyUp, bassSelectKey, 0 });
    steps.push_back({ 1260 + 60 * n, false, auditionPart, 4, 0 });
    return steps;
}

void startListFollowUp(ListFollowUp& follow, int part, int knob, int target, double nowMs)
{
    // Overwrites a follow-up still in progress, so only the latest choice is pursued.
    follow = { part, knob, target, 0, nowMs + followFirstDelayMs };
}

FollowStep stepListFollowUp(ListFollowUp& follow, double nowMs, int currentInstrument, int knobValue)
{
    if (follow.part < 0 || nowMs < follow.dueMs)
        return {};
    if (currentInstrument == follow.target)
    {
        // Copied out first, because the reset on the next line clears it.
        const int part = follow.part;
        follow = {};
        return { FollowStep::audition, part };
    }
    if (++follow.nudges > followNudgeLimit)
    {
        follow = {};
        return {};
    }
    // Moves the knob one unit per check toward the target: at knob value 60 with instrument 12 and
    // target 14, it returns 61.
    const int v = std::clamp(knobValue + (currentInstrument < follow.target ? 1 : -1), 0, 127);
    // Counted from now rather than from the missed due time, so a late call doesn't set off a
    // burst of nudges.
    follow.dueMs = nowMs + followStepMs;
    return { FollowStep::setKnob, v };
}
