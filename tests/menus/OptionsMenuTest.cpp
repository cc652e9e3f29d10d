/*
 * Checks the options menu as plain data, with no window involved. The state tests fill an
 * OptionsState, have the menu entries built from it and look an item up by id through itemOf and
 * findItem to read its enabled flag, tick or text. The choice tests go the other way: they pass an
 * id to optionsChoice and compare the action, value and flags that come back. Choices don't change
 * the state themselves, so a test that needs the new mask stores the returned value before it
 * looks at the menu again.
 */
#include "OptionsMenuLogic.h"

#include <gtest/gtest.h>

namespace
{
// Searches depth first, so items inside submenus are found as well. An entry of another kind never
// matches, even with the same id, but its children are still searched. The pointer refers into the
// caller's vector.
const OptionsEntry* findItem(const std::vector<OptionsEntry>& entries, int id)
{
    for (const OptionsEntry& e : entries)
    {
        if (e.kind == OptionsEntry::item && e.id == id)
            return &e;
        if (const OptionsEntry* inner = findItem(e.children, id))
            return inner;
    }
    return nullptr;
}

// The static vector keeps the entry alive after the return, but the next call overwrites it. Use
// the reference within the same expression and don't hold on to it across calls.
const OptionsEntry& itemOf(const OptionsState& state, int id)
{
    static std::vector<OptionsEntry> entries;
    entries = optionsMenuEntries(state);
    const OptionsEntry* e = findItem(entries, id);
    // Throwing fails the test with the missing id in the message, where a null pointer would crash
    // the run.
    if (e == nullptr)
        throw std::runtime_error("no item " + std::to_string(id));
    return *e;
}
} // namespace

TEST(OptionsMenu, ExpansionItemsToggleTheirBitAndAskOnlyWhenTheMaskDiffersWithFirmware)
{
    struct Case
    {
        int id, expansions, installed;
        bool firmware;
        int mask;
        bool ask;
    };
    // Items 201, 202 and 204 flip bits 0, 1 and 2. From mask 3 with 1 installed, 202 gives 3 ^ 2 =
    // 1, which equals the installed mask, so there is nothing to ask. 0xf8 with bit 0 flipped is
    // 0xf9, and keeping the low three bits leaves 1.
    const Case cases[] = {
        { 201, 1, 0, true, 0, false }, // clears bit 0, back to the installed mask
        { 201, 0, 0, true, 1, true },    { 202, 1, 1, true, 3, true },   { 202, 3, 1, true, 1, false },
        { 204, 0, 0, true, 4, true },    { 204, 0, 0, false, 4, false }, // no firmware: no question
        { 201, 0xf8, 0, true, 1, true }, // bits above the boards are dropped
    };
    for (const Case& c : cases)
    {
        const OptionsChoice choice = optionsChoice(c.id, c.expansions, c.installed, c.firmware);
        EXPECT_EQ(choice.action, OptionsChoice::setExpansions) << c.id;
        EXPECT_EQ(choice.value, c.mask) << c.id << " from " << c.expansions;
        EXPECT_EQ(choice.askReset, c.ask) << c.id << " from " << c.expansions;
    }
}

TEST(OptionsMenu, ChoosingTheSameBoardTwiceRestoresTheMaskAndDisablesReset)
{
    OptionsState state;
    state.expansions = state.installedExpansions = 1;
    // 1 ^ 2 = 3 differs from the installed 1, so item 203 becomes available; the second choice
    // flips 3 back to 1 and it goes grey again.
    state.expansions = optionsChoice(202, state.expansions, state.installedExpansions, true).value;
    EXPECT_TRUE(itemOf(state, 203).enabled);
    state.expansions = optionsChoice(202, state.expansions, state.installedExpansions, true).value;
    EXPECT_EQ(state.expansions, 1);
    EXPECT_FALSE(itemOf(state, 203).enabled);
}

TEST(OptionsMenu, QuestionNamesTheBoardsInOrder)
{
    // The I/O board is named first although it has the highest bit: 5 is 4 + 1 and reads "the I/O
    // board and Kettlor".
    const std::pair<int, const char*> cases[] = { { 0, "no expansions" },
                                                  { 1, "Kettlor" },
                                                  { 4, "the I/O board" },
                                                  { 3, "Kettlor and Orvalis" },
                                                  { 5, "the I/O board and Kettlor" },
                                                  { 7, "the I/O board, Kettlor and Orvalis" } };
    for (const auto& [mask, text] : cases)
        EXPECT_EQ(expansionNames(mask), text) << mask;
    EXPECT_EQ(
        resetQuestionMessage(7),
        "The M14 checks its expansion sockets only when it powers on. Reset now to boot with the I/O board, "
        "Kettlor and Orvalis?\n\nThe battery-backed RAM - patterns, songs and settings - is kept.");
}

TEST(OptionsMenu, EnabledStatesFollowTheState)
{
    OptionsState state;
    EXPECT_FALSE(itemOf(state, 203).enabled);
    EXPECT_FALSE(itemOf(state, 700).enabled);
    EXPECT_FALSE(itemOf(state, 201).enabled);
    EXPECT_FALSE(itemOf(state, 202).enabled);
    // Item 204 needs no availability flag, unlike 201 and 202, which stay disabled until their
    // boards are available.
    EXPECT_TRUE(itemOf(state, 204).enabled);
    state.expansions = 4;
    state.anyLatched = true;
    state.drumBoardAvailable = state.synthBoardAvailable = true;
    EXPECT_TRUE(itemOf(state, 203).enabled);
    EXPECT_TRUE(itemOf(state, 700).enabled);
    EXPECT_FALSE(itemOf(state, 700).ticked);
    EXPECT_TRUE(itemOf(state, 201).enabled);
    EXPECT_TRUE(itemOf(state, 204).ticked);
    EXPECT_FALSE(itemOf(state, 201).ticked);
}

TEST(OptionsMenu, HostSyncIsDisabledWithTheLongerTextInTheStandalone)
{
    OptionsState state;
    state.hostSync = true;
    EXPECT_EQ(itemOf(state, 501).text, "Follow the host's tempo and transport");
    EXPECT_TRUE(itemOf(state, 501).enabled);
    state.standalone = true;
    EXPECT_EQ(itemOf(state, 501).text, "Follow the host's tempo and transport (in a plugin host only)");
    EXPECT_FALSE(itemOf(state, 501).enabled);
    // The tick survives in the standalone: the item is disabled, but the stored setting still
    // shows.
    EXPECT_TRUE(itemOf(state, 501).ticked);
}

TEST(OptionsMenu, TicksFollowTheModes)
{
    OptionsState state;
    state.faceplate = 2; // only from the settings file: neither plate ticked
    state.midiOutputMode = 2;
    state.layout = 1;
    EXPECT_FALSE(itemOf(state, 141).ticked);
    EXPECT_FALSE(itemOf(state, 142).ticked);
    EXPECT_TRUE(itemOf(state, 403).ticked);
    EXPECT_FALSE(itemOf(state, 401).ticked);
    EXPECT_TRUE(itemOf(state, 102).ticked);
    EXPECT_FALSE(itemOf(state, 101).ticked);
}

TEST(OptionsMenu, ChoicesAndTheirValues)
{
    struct Case
    {
        int id;
        OptionsChoice::Action action;
        int value;
        bool repaint;
    };
    // Where an item picks one of several modes, the value counts from 0 within its group, so 111
    // gives 0, 102 gives 1 and 403 gives 2. Toggles carry 0, so the value doesn't tell the new
    // state. Id 0 and unknown ids must come back as none.
    const Case cases[] = {
        { 0, OptionsChoice::none, 0, false },
        { 999, OptionsChoice::none, 0, false },
        { 102, OptionsChoice::setLayout, 1, true },
        { 111, OptionsChoice::setButtonStyle, 0, true },
        { 122, OptionsChoice::setKnobMode, 1, false },
        { 132, OptionsChoice::setWheelMode, 1, false },
        { 142, OptionsChoice::setFaceplate, 1, true },
        { 203, OptionsChoice::resetNow, 0, false },
        { 306, OptionsChoice::toggleEq, 0, false },
        { 403, OptionsChoice::setMidiOutputMode, 2, false },
        { 410, OptionsChoice::toggleDrumMap, 0, false },
        { 502, OptionsChoice::toggleKeyboard, 0, false },
        { 700, OptionsChoice::releaseLatched, 0, false },
    };
    for (const Case& c : cases)
    {
        const OptionsChoice choice = optionsChoice(c.id, 0, 0, true);
        EXPECT_EQ(choice.action, c.action) << c.id;
        EXPECT_EQ(choice.value, c.value) << c.id;
        EXPECT_EQ(choice.repaint, c.repaint) << c.id;
        EXPECT_FALSE(choice.askReset) << c.id;
    }
}
