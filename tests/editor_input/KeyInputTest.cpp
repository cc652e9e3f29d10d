/*
 * Checks how computer key events become panel key presses and how several sources share one panel
 * key. A character is looked up in the key table, computerKeyPressed turns the row into a press or
 * a wheel step and records presses in a held list, and pollHeldKeys later removes the entries
 * whose key codes are no longer down. KeyHolds counts the holders of a panel key, so latches and
 * computer keys can overlap while just the first hold and the last release act on it. KnobGestures
 * applies the same counting to knobs.
 */
#include "KeyInput.h"

#include <gtest/gtest.h>

#include <set>

using namespace zentom14::input;

TEST(ComputerKeyTable, CaseSensitiveRowsWithUniqueCharactersAndKeys)
{
    struct Case
    {
        uint32_t character;
        int panelKey;
        int wheelDelta;
    };
    const Case cases[] = {
        { ' ', 16, 0 }, { '.', 23, 0 }, { 'w', 8, 0 },   { 'v', 0, 0 },  { '\'', 25, 0 },
        { 'a', 15, 0 }, { 'A', 7, 0 },  { 'g', 11, 0 },  { 'G', 3, 0 },  { 'z', 55, 0 },
        { 'b', 52, 0 }, { '/', 48, 0 }, { '-', -1, -1 }, { '=', -1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << static_cast<char>(c.character) << "'");
        const ComputerKey* row = findComputerKey(c.character);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->panelKey, c.panelKey);
        EXPECT_EQ(row->wheelDelta, c.wheelDelta);
    }
    // The lookup is by exact character: 'z' and 'w' have rows, yet 'Z' and 'W' do not.
    for (const uint32_t absent : { 'Z', 'W', 'h', '0', '4', '+', '_', '\t' })
        EXPECT_EQ(findComputerKey(absent), nullptr) << static_cast<char>(absent);

    std::set<uint32_t> characters;
    std::set<int> keys;
    for (const auto& row : computerKeyTable)
    {
        EXPECT_TRUE(characters.insert(row.character).second) << row.label;
        // Wheel rows such as '-' and '=' carry -1 instead of a panel key, so they share that value
        // and must stay out of the uniqueness check.
        if (row.panelKey >= 0)
        {
            EXPECT_TRUE(keys.insert(row.panelKey).second) << row.label;
        }
    }
}

TEST(ComputerKeyPress, WhichPressesAreTaken)
{
    struct Case
    {
        const char* what;
        int keyCode;
        uint32_t character;
        bool ctrlOrAlt;
        bool standalone;
        KeyPressOutcome expected;
    };
    const Case cases[] = {
        { "a SEL key", 'A', 'a', false, false, { true, 0, 15 } },
        { "Shift gives the MUTE key", 'A', 'A', false, false, { true, 0, 7 } },
        { "Ctrl or Alt: passed on", 'A', 'a', true, true, {} },
        { "space in the plug-in: the host's", ' ', ' ', false, false, {} },
        { "space in the standalone program: PLAY", ' ', ' ', false, true, { true, 0, 16 } },
        { "a wheel row", '=', '=', false, false, { true, 1, -1 } },
        { "no row", 'H', 'h', false, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HeldComputerKeys held;
        const auto out = computerKeyPressed(held, c.keyCode, c.character, c.ctrlOrAlt, c.standalone);
        EXPECT_EQ(out.taken, c.expected.taken);
        EXPECT_EQ(out.wheelDelta, c.expected.wheelDelta);
        EXPECT_EQ(out.pressKey, c.expected.pressKey);
        // Panel key 0 is real ('v' has it), so a press is recognised by >= 0. A wheel row is taken
        // without entering the held list, as there is nothing to release later.
        EXPECT_EQ(held.size(), c.expected.pressKey >= 0 ? 1u : 0u);
    }
}

TEST(ComputerKeyPress, AutoRepeatPressesOnceAndTheWheelStepsEachTime)
{
    HeldComputerKeys held;
    EXPECT_EQ(computerKeyPressed(held, 'W', 'w', false, false).pressKey, 8);
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        const auto out = computerKeyPressed(held, 'W', 'w', false, false);
        // A repeat finds the key already held: it is still taken, but yields -1 instead of a
        // second press.
        EXPECT_TRUE(out.taken);
        EXPECT_EQ(out.pressKey, -1);
    }
    EXPECT_EQ(held, (HeldComputerKeys{ { 'W', 8 } }));

    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(computerKeyPressed(held, '=', '=', false, false).wheelDelta, 1);
    EXPECT_EQ(held.size(), 1u);
}

TEST(HeldKeyPoll, ReleasesWhatIsUpFrontToBack)
{
    // 'a' and Shift+'a' share a key code: letting the key go releases both panel keys.
    HeldComputerKeys held = { { 'A', 15 }, { 'A', 7 }, { 'W', 8 }, { 'Z', 55 } };
    std::set<int> down = { 'W' };
    std::vector<int> released;
    const auto isDown = [&](int code) { return down.count(code) > 0; };
    const auto onRelease = [&](int key) { released.push_back(key); };

    pollHeldKeys(held, isDown, onRelease);
    EXPECT_EQ(released, (std::vector<int>{ 15, 7, 55 }));
    EXPECT_EQ(held, (HeldComputerKeys{ { 'W', 8 } }));

    released.clear();
    pollHeldKeys(held, isDown, onRelease);
    EXPECT_TRUE(released.empty()) << "a key still down stays held";
    down.clear();
    pollHeldKeys(held, isDown, onRelease);
    EXPECT_EQ(released, (std::vector<int>{ 8 }));
    EXPECT_TRUE(held.empty());
}

TEST(KeyHolds, ThePressIsTheFirstHoldAndTheReleaseTheLast)
{
    KeyHolds holds;
    EXPECT_TRUE(holds.hold(16));
    EXPECT_FALSE(holds.hold(16));
    EXPECT_FALSE(holds.hold(16));
    EXPECT_FALSE(holds.letGo(16));
    EXPECT_FALSE(holds.letGo(16));
    EXPECT_TRUE(holds.letGo(16));
    EXPECT_FALSE(holds.letGo(16)) << "a key nobody holds is not released again";
    EXPECT_TRUE(holds.hold(16)) << "the count did not go below zero";
    EXPECT_TRUE(holds.hold(64));
    EXPECT_EQ(holds.holders(64), 1);
    EXPECT_EQ(holds.holders(16), 1);
}

TEST(Latches, ToggleAndReleaseAllShareHoldsWithOtherSources)
{
    KeyHolds holds;
    std::vector<int32_t> latched;

    // The result is 1 when the panel key goes down, -1 when it comes up and 0 when another holder
    // already keeps it down, as for 55 below.
    EXPECT_EQ(toggleLatch(latched, holds, 16), 1);
    EXPECT_EQ(toggleLatch(latched, holds, 23), 1);
    EXPECT_EQ(toggleLatch(latched, holds, 64), 1);
    EXPECT_EQ(toggleLatch(latched, holds, 23), -1);
    EXPECT_EQ(latched, (std::vector<int32_t>{ 16, 64 }));

    // Computer keys hold pad 1 and PLAY as well: latching pad 1 adds no press, and
    // releasing the latches leaves both down.
    EXPECT_TRUE(holds.hold(55));
    EXPECT_EQ(toggleLatch(latched, holds, 55), 0);
    EXPECT_FALSE(holds.hold(16));
    EXPECT_EQ(toggleLatch(latched, holds, 8), 1);

    std::vector<int> released;
    // Latched by now are 16, 64, 55 and 8. Keys 16 and 55 have two holders each and drop to one,
    // so just 64 and 8 are released, in latch order.
    releaseLatches(latched, holds, [&](int key) { released.push_back(key); });
    EXPECT_EQ(released, (std::vector<int>{ 64, 8 }));
    EXPECT_TRUE(latched.empty());
    EXPECT_TRUE(holds.letGo(16));
    EXPECT_TRUE(holds.letGo(55));
}

TEST(KnobGestures, NestedBeginsReachTheHostOnce)
{
    KnobGestures gestures;
    EXPECT_TRUE(gestures.hold(4)); // the drag
    EXPECT_FALSE(gestures.hold(4)); // a scroll over the dragged knob
    EXPECT_FALSE(gestures.letGo(4));
    EXPECT_EQ(gestures.holders(4), 1);
    EXPECT_TRUE(gestures.hold(35)) << "knobs are tracked apart";
    EXPECT_TRUE(gestures.letGo(4)); // the drag's mouse-up
    EXPECT_FALSE(gestures.letGo(4)) << "an end without a begin is dropped";
    EXPECT_TRUE(gestures.letGo(35));
    // Valid knob ids run from 0 to 35; the ids next to that range are refused by both calls.
    for (const int id : { -1, 36 })
    {
        EXPECT_FALSE(gestures.hold(id));
        EXPECT_FALSE(gestures.letGo(id));
    }
}

TEST(OnScreenKeyboard, NoteOnVelocityIsOneTo127)
{
    struct Case
    {
        float velocity;
        int expected;
    };
    // The product with 127 is truncated, then kept within 1 to 127: 0.5 gives 63.5 and so 63,
    // while 0.004 gives 0.508 and is raised to 1. The floor matters because MIDI reads a note-on
    // with velocity 0 as a note-off.
    const Case cases[] = { { 0.0f, 1 },   { 0.004f, 1 }, { 0.5f, 63 }, { 0.999f, 126 },
                           { 1.0f, 127 }, { 2.0f, 127 }, { -1.0f, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(noteOnVelocity(c.velocity), c.expected) << c.velocity;
}
