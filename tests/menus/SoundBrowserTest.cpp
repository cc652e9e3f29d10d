/*
 * Checks the menus for a part's list knob and Sound knob, from building them to carrying out a
 * choice. Most tests build a menu from a made-up firmware image, a BrowserState and stub names,
 * then split it with layoutOf for the columns and rowsOf for the selectable rows. Rows are indexed
 * from 0 here while their menu ids start at 1, so row k has id k + 1. The later tests follow a
 * chosen id into a knob value or a timed macro, and then the follow-up that nudges the knob until
 * the wanted instrument is reached. The rest cover the menu's size and position.
 */
#include "SoundBrowserLogic.h"
#include "image_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
// A made-up 512 KB image: part p's Sound knob is record 2p, its list knob record 2p + 1
// with the built-in instrument count in byte 5; example Sound n uses wave 28 + n.
std::vector<uint8_t> madeUpFirmware()
{
    // Records that aren't filled in below keep 0xff as their part byte, so they can't pass for one
    // of parts 0 to 4.
    std::vector<uint8_t> image(512 * 1024, 0xff);
    for (int p = 0; p < 5; ++p)
    {
        uint8_t* sound = &image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * (2 * p)];
        sound[0] = static_cast<uint8_t>(p);
        sound[1] = 1;
        uint8_t* list = &image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * (2 * p + 1)];
        list[0] = static_cast<uint8_t>(p);
        list[1] = 2;
        // The byte holds the index of the last item, one less than the count: part 0 has 26
        // built-in instruments and gets 25.
        list[5] = static_cast<uint8_t>(builtInListCount[p] - 1);
    }
    // Example Sounds lie 32 bytes apart. Their waves run from 28 to 59, and the Bass has 28
    // built-in waves (0 to 27), so each example Sound uses an expansion wave.
    for (int n = 0; n < 32; ++n)
        image[ZM14_EXAMPLE_SOUNDS_OFFSET + 2 + 32 * n] = static_cast<uint8_t>(28 + n); // the instrument byte
    return image;
}

// A file that can't be opened yields an empty vector and no error, so the caller has to check for
// that.
std::vector<uint8_t> builtInFirmware()
{
    std::ifstream in(ZM14_FIRMWARE_IMAGE, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Instrument names spell out their part and index, so a wrong lookup shows in the text. An empty
// Sound name means that none is stored; part 4 has stored names for Sounds 5, 15, 25 and so on,
// which reaches into the example Sounds from 128.
BrowserNames testNames()
{
    return { [](int part, int k) { return "I" + std::to_string(part) + "." + std::to_string(k); },
             [](int part, int sound) {
                 return part == 4 && sound % 10 == 5 ? "Mine" + std::to_string(sound) : "";
             } };
}

struct Layout
{
    std::vector<int> columnSizes; // rows per column
    std::vector<std::string> titles; // each column's heading title
};

// Each heading opens a column and the rows after it are counted there. The menu must therefore
// begin with a heading, or back() would be called on an empty vector.
Layout layoutOf(const SoundMenu& menu)
{
    Layout layout;
    for (size_t i = 0; i < menu.entries.size(); ++i)
    {
        const SoundMenuEntry& e = menu.entries[i];
        if (e.heading)
        {
            // The first heading has no entry before it; the test of i comes first so that
            // entries[i - 1] is never read at index -1.
            EXPECT_TRUE(i == 0 || menu.entries[i - 1].columnBreakAfter) << i;
            layout.columnSizes.push_back(0);
            layout.titles.push_back(e.title);
        }
        else
        {
            EXPECT_FALSE(e.columnBreakAfter && (i + 1 == menu.entries.size())) << "break after the last row";
            ++layout.columnSizes.back();
        }
    }
    return layout;
}

// The pointers refer into the menu's entries, so the menu has to outlive the result.
std::vector<const SoundMenuEntry*> rowsOf(const SoundMenu& menu)
{
    std::vector<const SoundMenuEntry*> rows;
    for (const SoundMenuEntry& e : menu.entries)
        if (!e.heading)
            rows.push_back(&e);
    return rows;
}
} // namespace

TEST(SoundBrowser, ListMenusInColumnsWithTheExpansionItemsApart)
{
    struct Case
    {
        int part, installed;
        std::vector<int> columns;
        std::vector<std::string> titles;
        int firstExpansion;
    };
    // Columns hold up to 16 rows, and expansion items start a new one even if the last isn't full.
    // The Bass with board mask 2 has 28 built-in waves in 16 + 12 rows, then 37 more in 16 + 16 +
    // 5.
    const Case cases[] = {
        { 0, 1, { 16, 10, 14 }, { "", "", "KETTLOR INSTRUMENTS" }, 26 },
        { 4, 2, { 16, 12, 16, 16, 5 }, { "", "", "ORVALIS WAVES", "ORVALIS WAVES", "ORVALIS WAVES" }, 28 },
        { 4, 1, { 16, 12 }, { "", "" }, 28 }, // the drum board leaves the Bass alone
        { 3, 1, { 10, 10 }, { "", "KETTLOR PERC SETS" }, 10 },
        { 2, 0, { 7 }, { "" }, 7 },
    };
    const std::vector<uint8_t> firmware = madeUpFirmware();
    BrowserState state;
    for (const Case& c : cases)
    {
        // Instrument 3 is the current one, so the row at index 3, with id 4, must carry the only
        // tick.
        state.partInstrument[c.part] = 3;
        const std::optional<SoundMenu> menu =
            buildKnobListMenu(firmware, c.part, c.installed, state, testNames(), 2000);
        ASSERT_TRUE(menu) << c.part;
        EXPECT_EQ(menu->knob, 2 * c.part + 1);
        const Layout layout = layoutOf(*menu);
        EXPECT_EQ(layout.columnSizes, c.columns) << c.part;
        EXPECT_EQ(layout.titles, c.titles) << c.part;
        EXPECT_EQ(menu->columns, static_cast<int>(c.columns.size()));
        const auto rows = rowsOf(*menu);
        for (size_t k = 0; k < rows.size(); ++k)
        {
            const bool expansion = static_cast<int>(k) >= c.firstExpansion;
            EXPECT_EQ(rows[k]->id, static_cast<int>(k) + 1);
            // In list menus these two flags agree. In Sound menus they can differ: the slot flag
            // goes by the row's position, the instrument flag by the wave the Sound uses.
            EXPECT_EQ(rows[k]->expansionSlot, expansion) << k;
            EXPECT_EQ(rows[k]->expansionInstrument, expansion) << k;
            EXPECT_EQ(rows[k]->ticked, k == 3) << k;
            EXPECT_FALSE(rows[k]->hasUserName);
            EXPECT_EQ(rows[k]->name, "I" + std::to_string(c.part) + "." + std::to_string(k));
        }
    }
}

TEST(SoundBrowser, ListRowsNumberedAndTitledForTheReader)
{
    const std::optional<SoundMenu> menu = buildKnobListMenu(madeUpFirmware(), 0, 1, {}, testNames(), 800);
    ASSERT_TRUE(menu);
    const auto rows = rowsOf(*menu);
    ASSERT_EQ(rows.size(), 40u);
    // The number column is padded to three digits and counts from 0, while the accessible title
    // drops the padding and puts the expansion mark into words.
    EXPECT_EQ(rows[7]->number, "007");
    EXPECT_EQ(rows[39]->number, "039");
    EXPECT_EQ(rows[7]->accessibleTitle, "INSTRUMENT 7, I0.7");
    EXPECT_EQ(rows[30]->accessibleTitle, "INSTRUMENT 30, I0.30 (expansion)");
    EXPECT_EQ(menu->entries[0].numberCaption, "No.");
    EXPECT_EQ(menu->entries[0].columnCaption, "INSTRUMENT");
}

TEST(SoundBrowser, NoMenuWithoutTheKnobOrItems)
{
    std::vector<uint8_t> firmware = madeUpFirmware();
    EXPECT_FALSE(buildKnobListMenu({}, 0, 0, {}, testNames(), 800));
    EXPECT_FALSE(buildSoundMenu({}, 0, {}, testNames(), 800));
    EXPECT_FALSE(buildKnobListMenu(firmware, 5, 0, {}, testNames(), 800));
    // The list record of part 1 has no byte 5.
    firmware.resize(ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * 3 + 4);
    // Part 1's list knob is record 3, and the cut leaves only its bytes 0 to 3. The count must
    // come out as 0, with no read past the end of the image.
    EXPECT_EQ(listItemCount(firmware, 1, 0), 0);
    EXPECT_FALSE(buildKnobListMenu(firmware, 1, 0, {}, testNames(), 800));
    EXPECT_EQ(listItemCount(firmware, 1, 1), 36); // the drum board's count needs no byte
}

TEST(SoundBrowser, BuiltInFirmwareHasEveryPartsKnobsAndCounts)
{
    const std::vector<uint8_t> firmware = builtInFirmware();
    // Stops here if the image couldn't be read, as the checks below would then only repeat that
    // failure.
    ASSERT_FALSE(firmware.empty());
    for (int part = 0; part < 5; ++part)
    {
        EXPECT_GE(firmwareKnobId(firmware, part, 1), 0) << part;
        EXPECT_GE(firmwareKnobId(firmware, part, 2), 0) << part;
        // The made-up image takes its counts from builtInListCount, so comparing the two would be
        // circular; here the table is held against an image read from disk.
        EXPECT_EQ(listItemCount(firmware, part, 0), builtInListCount[part]) << part;
    }
}

TEST(SoundBrowser, SoundMenusWithTheirBoards)
{
    struct Case
    {
        int part, count;
        bool drumBoard, synthBoard;
        int rows, columns, firstExpansion;
        const char* title;
    };
    // With the synth board the Bass gets 32 example Sounds after its own: 128 + 32 = 160 rows in
    // ten columns of 16. Part 0 with the drum board has its expansion Sounds from row 64 on,
    // within the 128. A count of 0 still gives one row.
    const Case cases[] = {
        { 0, 128, true, false, 128, 8, 64, "KETTLOR SOUNDS" },
        { 1, 64, false, false, 64, 4, 64, "" },
        { 4, 128, false, true, 160, 10, 128, "ORVALIS EXAMPLE SOUNDS" },
        { 4, 128, true, false, 128, 8, 128, "" },
        { 2, 300, false, false, 128, 8, 128, "" }, // counts beyond 128 are taken as 128
        { 3, 0, false, false, 1, 1, 1, "" },
    };
    const std::vector<uint8_t> firmware = madeUpFirmware();
    for (const Case& c : cases)
    {
        BrowserState state;
        state.soundCount[c.part] = c.count;
        state.drumBoard = c.drumBoard;
        state.synthBoard = c.synthBoard;
        const std::optional<SoundMenu> menu = buildSoundMenu(firmware, c.part, state, testNames(), 4000);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->knob, 2 * c.part);
        const auto rows = rowsOf(*menu);
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows) << c.part;
        EXPECT_EQ(menu->columns, c.columns) << c.part;
        const Layout layout = layoutOf(*menu);
        // col * 16 is the index of the column's first row. For part 0, column 4 starts at row 64,
        // so columns 4 to 7 carry the title and columns 0 to 3 an empty one.
        for (size_t col = 0; col < layout.titles.size(); ++col)
            EXPECT_EQ(layout.titles[col], static_cast<int>(col) * 16 >= c.firstExpansion ? c.title : "")
                << col;
        for (size_t g = 0; g < rows.size(); ++g)
            EXPECT_EQ(rows[g]->expansionSlot, static_cast<int>(g) >= c.firstExpansion) << c.part << " " << g;
        EXPECT_EQ(menu->entries[0].numberCaption, "SOUND");
    }
}

TEST(SoundBrowser, SoundRowsNamesTicksAndInstruments)
{
    BrowserState state;
    state.soundCount[4] = 128;
    state.synthBoard = true;
    // User and example Sounds share one numbering, with the examples from 128, so this ticks row
    // 135.
    state.partSound[4] = 128 + 7; // example Sound 7 playing
    state.soundInstrument[4][15] = 40; // an expansion wave in a user Sound
    state.soundInstrument[4][3] = 2;
    const std::optional<SoundMenu> menu = buildSoundMenu(madeUpFirmware(), 4, state, testNames(), 1000);
    ASSERT_TRUE(menu);
    const auto rows = rowsOf(*menu);
    ASSERT_EQ(rows.size(), 160u);
    for (size_t g = 0; g < rows.size(); ++g)
    {
        EXPECT_EQ(rows[g]->ticked, g == 135) << g;
        EXPECT_EQ(rows[g]->hasUserName, g % 10 == 5) << g;
    }
    EXPECT_EQ(rows[3]->name, "I4.2");
    EXPECT_FALSE(rows[3]->expansionInstrument);
    EXPECT_EQ(rows[15]->name, "Mine15");
    // Row 15 is a user Sound, yet its wave 40 lies beyond the 28 built-in ones, so the instrument
    // counts as an expansion one.
    EXPECT_TRUE(rows[15]->expansionInstrument);
    EXPECT_EQ(rows[128]->name, "I4.28"); // the example Sound's wave from the firmware
    EXPECT_TRUE(rows[128]->expansionInstrument);
    EXPECT_EQ(rows[155]->name, "Mine155"); // a user name on an example Sound
    EXPECT_EQ(rows[130]->accessibleTitle, "Sound 130, I4.30 (expansion)");
    EXPECT_EQ(rows[0]->number, "000");
    EXPECT_EQ(rows[159]->number, "159");
}

TEST(SoundBrowser, DisplayNamePrefersTheStoredNameInRange)
{
    // The stub returns a stored name whatever it is asked for, so "Inst5" below can only come from
    // the range check in soundDisplayName: parts 0 to 4 and Sounds 0 to 159.
    const BrowserNames names{ [](int, int k) { return "Inst" + std::to_string(k); },
                              [](int, int) { return std::string("Stored"); } };
    EXPECT_EQ(soundDisplayName(0, 0, 5, names), "Stored");
    EXPECT_EQ(soundDisplayName(4, 159, 5, names), "Stored");
    EXPECT_EQ(soundDisplayName(4, 160, 5, names), "Inst5");
    EXPECT_EQ(soundDisplayName(5, 0, 5, names), "Inst5");
    EXPECT_EQ(soundDisplayName(-1, 0, 5, names), "Inst5");
    EXPECT_EQ(soundDisplayName(2, 3, 1, testNames()), "I2.1"); // empty stored name
}

TEST(SoundBrowser, KnobValueForRowAndCount)
{
    // Each case is row (from 1), count and expected value. Several knob values can select the same
    // row, and the expected one lies away from the edges where there is room: the last of 40 rows
    // is read for 125 to 127, and 126 is chosen. With 128 rows each has just one value.
    const int cases[][3] = { { 1, 40, 1 },      { 40, 40, 126 }, { 1, 128, 0 },
                             { 128, 128, 127 }, { 1, 64, 1 },    { 64, 64, 127 } };
    for (const auto& c : cases)
        EXPECT_EQ(knobValueForItem(c[0], c[1]), c[2]) << c[0] << " of " << c[1];
    const SoundChoice chosen = soundMenuChoice(40, 40);
    EXPECT_EQ(chosen.action, SoundChoice::setKnob);
    EXPECT_EQ(chosen.value, 126);
    // Ids start at 1, so 0 and negative ids stand for no row and must do nothing.
    EXPECT_EQ(soundMenuChoice(0, 40).action, SoundChoice::none);
    EXPECT_EQ(soundMenuChoice(-1, 40).action, SoundChoice::none);
    // An id beyond the count means an example Sound: 160 is the last row, and 160 - 128 - 1 = 31
    // is its index from 0. The knob can't reach these rows, so the choice is a macro.
    const SoundChoice example = soundMenuChoice(128 + 1 + 31, 128);
    EXPECT_EQ(example.action, SoundChoice::macro);
    EXPECT_EQ(example.value, 31);
}

TEST(SoundBrowser, MacroHoldsSelectWhileTheWheelSteps)
{
    for (int n : { 0, 31 })
    {
        const std::vector<MacroStep> steps = soundMacroSteps(n);
        // Two knob moves, the key press, n + 1 wheel steps, the release and a closing step make n
        // + 6. Even example Sound 0 takes one wheel step.
        ASSERT_EQ(static_cast<int>(steps.size()), n + 6);
        EXPECT_TRUE(steps[0].knob);
        EXPECT_EQ(steps[0].value, 120);
        EXPECT_EQ(steps[1].timeMs, 250);
        EXPECT_EQ(steps[1].value, 127);
        EXPECT_EQ(steps[2].timeMs, 550);
        EXPECT_EQ(steps[2].kind, 0);
        EXPECT_EQ(steps[2].index, bassSelectKey);
        int wheelSteps = 0;
        for (const MacroStep& s : steps)
            if (!s.knob && s.kind == 3)
            {
                EXPECT_EQ(s.timeMs, 750 + 60 * wheelSteps);
                EXPECT_GT(s.index, 0); // forward
                ++wheelSteps;
            }
        EXPECT_EQ(wheelSteps, n + 1);
        // Counted from the end, as the number of wheel steps varies. For n = 31 the last wheel
        // step is at 750 + 60 * 31 = 2610 ms, the release at 2820 and the closing step at 3120.
        const MacroStep& up = steps[steps.size() - 2];
        EXPECT_EQ(up.timeMs, 960 + 60 * n);
        EXPECT_EQ(up.kind, 1);
        EXPECT_EQ(up.index, bassSelectKey);
        EXPECT_LT(steps[steps.size() - 3].timeMs, up.timeMs); // the last wheel step comes before the release
        EXPECT_EQ(steps.back().timeMs, 1260 + 60 * n);
        EXPECT_EQ(steps.back().kind, 5);
        EXPECT_EQ(steps.back().index, 4);
    }
}

TEST(SoundBrowser, FollowUpOnATickingClock)
{
    struct Result
    {
        int nudges = 0;
        int auditions = 0;
        double auditionAt = -1;
        double lastNudgeAt = -1;
    };
    // Ticks every 10 ms from the choice at 1000 ms; the instrument moves only once the
    // knob reaches the value that gives the target, or never.
    const auto run = [](int target, int reachingValue, int knob) {
        // Simulates the knob and the instrument it selects: each nudge is fed back as the knob
        // value for the next tick.
        ListFollowUp follow;
        startListFollowUp(follow, 4, 9, target, 1000.0);
        Result r;
        for (double now = 1000.0; now < 6000.0; now += 10.0)
        {
            // Until the knob gets there the instrument is one below the target, so each nudge has
            // to go up by one.
            const int current = knob >= reachingValue ? target : target - 1;
            const FollowStep step = stepListFollowUp(follow, now, current, knob);
            if (step.action == FollowStep::setKnob)
            {
                EXPECT_EQ(step.value, knob + 1);
                if (r.lastNudgeAt >= 0)
                {
                    // Exact comparison is fine here because the times are whole multiples of 10,
                    // which a double holds without rounding.
                    EXPECT_EQ(now - r.lastNudgeAt, 120.0);
                }
                knob = step.value;
                r.lastNudgeAt = now;
                ++r.nudges;
            }
            else if (step.action == FollowStep::audition)
            {
                EXPECT_EQ(step.value, 4);
                ++r.auditions;
                r.auditionAt = now;
            }
        }
        // A part of -1 marks the follow-up as finished, whether it reached the target or gave up.
        EXPECT_EQ(follow.part, -1);
        return r;
    };
    const Result atOnce = run(13, 0, 50);
    EXPECT_EQ(atOnce.nudges, 0);
    EXPECT_EQ(atOnce.auditions, 1);
    EXPECT_EQ(atOnce.auditionAt, 1180.0);
    // The first check comes 180 ms after the choice. Nudges at 1180 and 1300 take the knob from 50
    // to 52, and the audition waits for the next check at 1420.
    const Result afterTwo = run(13, 52, 50);
    EXPECT_EQ(afterTwo.nudges, 2);
    EXPECT_EQ(afterTwo.auditionAt, 1180.0 + 2 * 120.0);
    // With a target that is never reached, nudging ends after 24 tries and nothing is auditioned.
    // The 24th falls at 1180 + 23 * 120 = 3940 ms, well within the 6000 ms simulated.
    const Result never = run(13, 1000, 50);
    EXPECT_EQ(never.nudges, 24);
    EXPECT_EQ(never.auditions, 0);
}

TEST(SoundBrowser, FollowUpNudgesDownAndStaysInRange)
{
    ListFollowUp follow;
    startListFollowUp(follow, 1, 3, 2, 0.0);
    EXPECT_EQ(stepListFollowUp(follow, 179.0, 5, 40).action, FollowStep::none);
    FollowStep step = stepListFollowUp(follow, 180.0, 5, 40);
    EXPECT_EQ(step.action, FollowStep::setKnob);
    EXPECT_EQ(step.value, 39);
    // The next check is due at 180 + 120 = 300 ms. Instrument 5 is still above target 2, but the
    // value must not go below 0.
    step = stepListFollowUp(follow, 300.0, 5, 0);
    EXPECT_EQ(step.value, 0);
    // Starting again replaces the target and the timing, so the same object now nudges upwards,
    // where 127 is the limit.
    startListFollowUp(follow, 1, 3, 9, 0.0);
    EXPECT_EQ(stepListFollowUp(follow, 180.0, 5, 127).value, 127);
}

TEST(SoundBrowser, RowWidthAndPlacementStayInsideTheEditor)
{
    struct Case
    {
        int editorWidth, columns, width;
    };
    // 300 / 10 = 30 is raised to the minimum of 96 and 2000 / 1 is cut to the maximum of 150. In
    // between, the menu's edges take their share: 8 rows of 120 fill 960 of the 1000.
    const Case widths[] = { { 300, 10, 96 }, { 2000, 1, 150 }, { 1000, 8, 120 }, { 0, 1, 96 } };
    for (const Case& c : widths)
        EXPECT_EQ(menuRowWidth(c.editorWidth, c.columns), c.width) << c.editorWidth << "/" << c.columns;

    struct Place
    {
        int x, rowWidth, columns, editorWidth, expectedX;
    };
    // Three columns of 120 make a menu 374 wide, 14 more than the rows. From x = 700 it would end
    // at 1074, so it moves to 622 and ends at 996. When both margins can't be kept, the left one
    // wins.
    const Place places[] = {
        { 100, 120, 3, 1000, 100 }, // fits
        { 700, 120, 3, 1000, 1000 - 374 - 4 }, // moved left so the right edge is 4 inside
        { 200, 96, 10, 600, 4 }, // wider than the editor: the left edge stays at 4
    };
    for (const Place& p : places)
        EXPECT_EQ(placeMenuArea({ p.x, 10, 30, 30 }, p.rowWidth, p.columns, p.editorWidth).x, p.expectedX)
            << p.x;

    // The position given is the square's centre, and half of 55 is taken as 27. For y that makes
    // (200 - 27) * 0.5 + 20 = 106.5, rounded to 107, and the width 55 * 0.5 = 27.5 becomes 28.
    const MenuArea square = knobSquareArea(100, 200, 55, 0.5, 10.0, 20.0);
    EXPECT_EQ(square.x, 47); // (100 - 27) * 0.5 + 10 = 46.5, rounded
    EXPECT_EQ(square.y, 107);
    EXPECT_EQ(square.width, 28);
    // The first two arguments are the left and right edges before scaling: 976 * 0.5 = 488, and
    // (1284 - 976) * 0.5 = 154 is the width.
    const MenuArea bar = titleBarArea(976, 1284, 0.5, 0.0, 4.0);
    EXPECT_EQ(bar.x, 488);
    EXPECT_EQ(bar.y, 42);
    EXPECT_EQ(bar.width, 154);
    EXPECT_EQ(bar.height, 12);
}

// The firmware turns a list or Sound knob's value v into item (v * count) >> 7, so
// each row's value must land on that row for every count the menus offer.
TEST(SoundBrowser, KnobValueLandsOnTheRowTheFirmwareReads)
{
    // A count such as 65 leaves little room: its last row needs (v * 65) >> 7 to be 64, which only
    // v = 127 gives, as 127 * 65 = 8255.
    for (int count : { 7, 10, 15, 20, 25, 26, 28, 36, 40, 64, 65, 128 })
        for (int r = 1; r <= count; ++r)
        {
            EXPECT_EQ((knobValueForItem(r, count) * count) >> 7, r - 1) << r << " of " << count;
            // Repeats the check through soundMenuChoice for two Sound counts. Rows up to the count
            // must stay knob choices; the macro begins one id later.
            if (count == 64 || count == 128)
            {
                EXPECT_EQ((soundMenuChoice(r, count).value * count) >> 7, r - 1) << r << " of " << count;
            }
        }
}
