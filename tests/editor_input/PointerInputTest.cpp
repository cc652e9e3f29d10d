/*
 * Checks the path from a mouse position to a control change. Pixels become panel units, a hit test
 * finds the control under them, and a drag or scroll turns further movement into knob values or
 * wheel steps. The drag and scroll functions keep their progress in a small state object passed by
 * reference, so the moves of one case depend on those before it and must run in order. The last
 * test covers the value arrays that decide whether a knob change is sent and which value is drawn.
 */
#include "PointerInput.h"

#include "PanelTables.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zentom14::input;
namespace panel = zentom14::panel;

namespace
{
// The panel's controls for a firmware whose knob table follows the built-in order.
std::vector<KnobControl> panelKnobs()
{
    std::vector<KnobControl> knobs;
    for (size_t i = 0; i < panel::knobTable.size(); ++i)
    {
        const auto& r = panel::knobTable[i];
        // The id is the position in the table, which holds just while the firmware's knob order
        // matches the built-in one.
        knobs.push_back({ static_cast<int32_t>(i), r.x, r.y, r.size, r.image, r.kind == panel::kindTune });
    }
    const auto& f = panel::loopFadeKnob;
    // Must come last: the hit test reports a knob by its place in this list, and Loop Fade is
    // expected at index 35.
    knobs.push_back({ panel::loopFadeId, f.x, f.y, f.size, f.image, false });
    return knobs;
}

std::vector<ButtonControl> panelButtons()
{
    std::vector<ButtonControl> buttons;
    for (const auto& r : panel::buttonTable)
        buttons.push_back({ r.key, r.x, r.y, r.width, r.height, r.lightByte, r.lightBit, r.vertical != 0 });
    // Pads are numbered from 1 here, and their rows come from padRow instead of buttonTable. They
    // are appended after the other buttons, which matters if areas overlap, since the first match
    // wins.
    for (int pad = 1; pad <= 16; ++pad)
    {
        const auto r = panel::padRow(pad);
        buttons.push_back({ r.key, r.x, r.y, r.width, r.height, r.lightByte, r.lightBit, true });
    }
    return buttons;
}

bool sameHit(const PanelHit& a, const PanelHit& b)
{
    return a.kind == b.kind && a.index == b.index && a.x == b.x && a.y == b.y && a.width == b.width &&
        a.height == b.height;
}

std::string describe(const PanelHit& h)
{
    return "kind " + std::to_string(h.kind) + " index " + std::to_string(h.index) + " at " +
        std::to_string(h.x) + "," + std::to_string(h.y) + " " + std::to_string(h.width) + "x" +
        std::to_string(h.height);
}
}

TEST(PanelPoint, PixelsMapToPanelUnitsTruncatedTowardZero)
{
    struct Case
    {
        float x, y;
        double scale;
        float offsetX, offsetY;
        PanelPoint expected;
    };
    // The expected values follow from (pixel - offset) / scale + 0.5 with the fraction cut off.
    // For y = 30 at scale 0.8 that is -4 / 0.8 + 0.5 = -4.5, which becomes -4; rounding down would
    // give -5.
    const Case cases[] = {
        { 0.0f, 34.0f, 1.0, 0.0f, 34.0f, { 0, 0 } },
        { 100.0f, 134.0f, 1.0, 0.0f, 34.0f, { 100, 100 } },
        // Half a unit rounds up: at 0.5 px per unit, 25.25 px past the offset are 50.5 units.
        { 25.5f, 59.25f, 0.5, 0.25f, 34.0f, { 51, 51 } },
        { 25.25f, 59.0f, 0.5, 0.25f, 34.0f, { 50, 50 } },
        // Left of and above the panel the values truncate toward zero, not down.
        { -0.6f, 33.2f, 0.8, 0.0f, 34.0f, { 0, 0 } },
        { -2.0f, 30.0f, 0.8, 0.0f, 34.0f, { -2, -4 } },
        { 2896.0f, 1816.0f, 2.0, 0.0f, 34.0f, { 1448, 891 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " at scale " << c.scale);
        EXPECT_EQ(toPanelPoint(c.x, c.y, c.scale, c.offsetX, c.offsetY), c.expected);
    }
    // A panel without a size maps every pixel far outside it.
    const PanelPoint nowhere = toPanelPoint(10.0f, 10.0f, 0.0, 0.0f, 0.0f);
    // Asks just whether the point misses these areas, so the exact coordinates for scale 0 stay
    // open.
    EXPECT_FALSE(inDisplay(nowhere) || inDataWheel(nowhere) || inMidiLights(nowhere));
}

TEST(PanelHitTest, EveryAreaReportsItsKindIndexAndArea)
{
    const auto knobs = panelKnobs();
    const auto buttons = panelButtons();
    struct Case
    {
        const char* what;
        PanelPoint p;
        bool titleBars;
        PanelHit expected;
    };
    // A hit lists kind, index, then the area's left, top, width and height. Round controls include
    // their rim: 29 units from the Kick knob's centre still hits, while (29, 1) has the squared
    // distance 842, above 841, and misses. Edges differ between rectangles: the display excludes x
    // = 379 + 284 = 663, but the MIDI lights include x = 278 + 226 = 504. For buttons the index is
    // the panel key, for knobs the list position.
    const Case cases[] = {
        { "nothing", { 10, 880 }, true, {} },
        { "Kick Instrument centre", { 245, 144 }, false, { 1, 0, 216, 115, 58, 58 } },
        { "knob edge: radius 26 + 3", { 245 + 29, 144 }, false, { 1, 0, 216, 115, 58, 58 } },
        { "just outside the knob", { 245 + 29, 145 }, false, {} },
        { "Loop Fade is the last knob", { 1231, 651 }, false, { 1, 35, 1201, 621, 60, 60 } },
        { "PLAY reports its panel key", { 263, 539 }, false, { 2, 16, 263, 539, 34, 55 } },
        { "button right edge excluded", { 263 + 34, 560 }, false, {} },
        { "pad 9 is key 63", { 755, 725 }, false, { 2, 63, 755, 725, 35, 55 } },
        { "display", { 379, 618 }, false, { 3, 0, 379, 516, 284, 103 } },
        { "display right edge excluded", { 663, 530 }, false, {} },
        { "data wheel rim", { 972, 592 + 80 }, false, { 4, 0, 892, 512, 160, 160 } },
        { "outside the wheel", { 972 + 57, 592 + 57 }, false, {} },
        { "meters", { 1297, 353 }, false, { 5, 0, 1297, 212, 106, 142 } },
        { "meters bottom edge excluded", { 1300, 354 }, false, {} },
        { "title bar of the Snare", { 399, 76 }, true, { 6, 1, 399, 76, 189, 24 } },
        { "title bar last row", { 1283, 99 }, true, { 6, 4, 976, 76, 308, 24 } },
        { "below the title bars", { 400, 100 }, true, {} },
        { "between two sections", { 389, 80 }, true, {} },
        { "title bars inactive", { 400, 80 }, false, {} },
        { "footswitch, both ends included", { 667, 49 }, false, { 7, 0, 572, 2, 96, 48 } },
        { "footswitch top edge", { 572, 2 }, false, { 7, 0, 572, 2, 96, 48 } },
        { "MIDI lights", { 504, 55 }, false, { 8, 0, 278, 0, 226, 56 } },
        { "below the MIDI lights", { 300, 56 }, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PanelHit hit = hitTestPanel(c.p, knobs, buttons, c.titleBars);
        EXPECT_TRUE(sameHit(hit, c.expected)) << describe(hit);
    }
}

TEST(PanelHitTest, OverlapsResolveInEachTestsOrder)
{
    // Stand-in controls laid over one another and over the fixed areas.
    const std::vector<KnobControl> knobs = { { 7, 400, 560, 20, 1, false }, { 9, 410, 560, 40, 1, true } };
    // Each button starts with its panel key, then left, top, width and height. Unlike these, a
    // knob's x and y are its centre: size 20 at (400, 560) gives the radius 10 + 3 = 13 and so the
    // area 387, 547, 26 x 26.
    const std::vector<ButtonControl> buttons = {
        { 16, 390, 550, 40, 40, -1, 0, false }, // under both knobs, over the display
        { 17, 395, 550, 40, 40, -1, 0, false }, // under the first button
        { 30, 600, 10, 40, 20, -1, 0, false }, // over the footswitch
        { 31, 950, 80, 40, 40, -1, 0, false }, // over a title bar
        { 32, 960, 580, 20, 20, -1, 0, false }, // over the data wheel
    };
    struct Case
    {
        const char* what;
        PanelPoint p;
        PanelHit hover;
        PanelHit press;
    };
    // Knobs are tried before buttons and list order settles ties, so (400, 560), which both knobs
    // and two buttons cover, goes to the first knob. At (425, 560) that knob is 25 units away,
    // beyond its 13, and the second, 15 away with a radius of 23, gets the hit. The index is the
    // list position 1, not the id 9.
    const Case cases[] = {
        { "first knob in list order", { 400, 560 }, { 1, 0, 387, 547, 26, 26 }, { 1, 0, 387, 547, 26, 26 } },
        { "second knob where only it reaches",
          { 425, 560 },
          { 1, 1, 387, 537, 46, 46 },
          { 1, 1, 387, 537, 46, 46 } },
        { "first button in list order, over the display",
          { 396, 589 },
          { 2, 16, 390, 550, 40, 40 },
          { 2, 16, 390, 550, 40, 40 } },
        { "hover finds the button, a press the footswitch",
          { 610, 20 },
          { 2, 30, 600, 10, 40, 20 },
          { 7, 0, 572, 2, 96, 48 } },
        { "a title bar wins over a button",
          { 960, 90 },
          { 6, 3, 786, 76, 181, 24 },
          { 6, 3, 786, 76, 181, 24 } },
        { "a button wins over the data wheel",
          { 965, 585 },
          { 2, 32, 960, 580, 20, 20 },
          { 2, 32, 960, 580, 20, 20 } },
        { "display is hovered but not pressed", { 500, 600 }, { 3, 0, 379, 516, 284, 103 }, {} },
        { "meters are hovered but not pressed", { 1350, 300 }, { 5, 0, 1297, 212, 106, 142 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PanelHit hover = hitTestPanel(c.p, knobs, buttons, true);
        // Same point and controls as the hover test, but a press tries the footswitch before the
        // buttons and yields nothing for the display and the meters, which have no press action.
        const PanelHit press = pressTarget(c.p, knobs, buttons, true);
        EXPECT_TRUE(sameHit(hover, c.hover)) << describe(hover);
        EXPECT_TRUE(sameHit(press, c.press)) << describe(press);
    }
}

TEST(PointerAngle, ClockwiseFromUpWithDeadZones)
{
    struct Case
    {
        float dx, dy;
        std::optional<float> expected;
    };
    // Screen y grows downward, so a negative dy points up and counts as 0 degrees. Angles to the
    // left are negative, which makes the range jump from 180 to -180 at the bottom; the drag tests
    // cover that jump.
    const Case cases[] = {
        { 0.0f, -10.0f, 0.0f },   { 10.0f, 0.0f, 90.0f }, { 0.0f, 10.0f, 180.0f },
        { -10.0f, 0.0f, -90.0f }, { 5.0f, -5.0f, 45.0f }, { 3.9f, 0.0f, std::nullopt },
        { 4.0f, 0.0f, 90.0f }, // the dead zone's edge is outside it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        const auto a = pointerAngle(100.0f + c.dx, 50.0f + c.dy, 100.0f, 50.0f, 4.0f);
        // Stops the case on a mismatch, since the expected optional is read below whenever an
        // angle came back.
        ASSERT_EQ(a.has_value(), c.expected.has_value());
        if (a)
        {
            EXPECT_NEAR(*a, *c.expected, 1e-4);
        }
    }

    // At scale 2 a 53-unit knob's dead zone is 12.72 px; small knobs keep 4 px.
    const KnobControl knob{ 0, 245, 144, 53, 1, false };
    // The knob's centre lies at 245 * 2 = 490 and 144 * 2 + 34 = 322 pixels. The dead zone is 0.12
    // of the size in pixels: 53 * 0.12 * 2 = 12.72, so 12.7 is inside and 12.8 outside.
    EXPECT_FALSE(knobAngle(knob, 490.0f + 12.7f, 288.0f + 34.0f, 2.0, 0.0f, 34.0f));
    EXPECT_TRUE(knobAngle(knob, 490.0f + 12.8f, 288.0f + 34.0f, 2.0, 0.0f, 34.0f));
    // At scale 0.1 the same formula gives about 0.64 pixels, so the minimum of 4 applies and 3.9
    // is still inside.
    EXPECT_FALSE(knobAngle(knob, 245.0f * 0.1f + 3.9f, 144.0f * 0.1f, 0.1, 0.0f, 0.0f));
    // The data wheel's dead zone is a quarter of its radius, at least 6 px.
    EXPECT_FALSE(dataWheelAngle(972.0f + 19.9f, 592.0f, 1.0, 0.0f, 0.0f));
    EXPECT_NEAR(*dataWheelAngle(972.0f + 20.0f, 592.0f, 1.0, 0.0f, 0.0f), 90.0f, 1e-4);
    // A quarter of the radius is just 2 pixels at this scale, so the minimum of 6 decides.
    EXPECT_FALSE(dataWheelAngle(97.2f + 5.9f, 59.2f, 0.1, 0.0f, 0.0f));
}

namespace
{
// One mouse move of a circular drag and the value it must return. An empty value means the move
// yields none, because it is in the dead zone or supplies the first angle.
struct Move
{
    std::optional<float> angle; // nothing: inside the dead zone
    bool fine;
    std::optional<int> value;
};

struct CircularCase
{
    const char* what;
    int start;
    // Empty when the press itself was inside the dead zone, so there is no angle to measure from
    // yet.
    std::optional<float> downAngle;
    std::vector<Move> moves;
};
}

TEST(KnobDrag, CircularTurnsClampAndAnswerAtOnce)
{
    // A degree is worth 127 / 280 of a step, about 0.454, and the sum is rounded just for the
    // result: 140 degrees give 63.5 and so 64. The clamp acts on the running value, so from 127 a
    // turn back by 10 degrees gives 122.46, shown as 122. From 170 to -170 counts as +20 degrees,
    // or 9 steps. With Shift a move counts a quarter: 40 degrees add 4.5 to 64 and give 69.
    const CircularCase cases[] = {
        { "280 degrees span the range", 0, 0.0f, { { 140.0f, false, 64 }, { 180.0f, false, 82 } } },
        { "clamped at 127, turning back answers at once",
          100,
          0.0f,
          { { 30.0f, false, 114 }, { 90.0f, false, 127 }, { 170.0f, false, 127 }, { 160.0f, false, 122 } } },
        { "clamped at 0, turning back answers at once",
          10,
          0.0f,
          { { -90.0f, false, 0 }, { -80.0f, false, 5 } } },
        { "across the bottom the shorter way round", 0, 170.0f, { { -170.0f, false, 9 } } },
        { "Shift scales only its own move", 64, 0.0f, { { 40.0f, true, 69 }, { 80.0f, false, 87 } } },
        { "a press in the dead zone: the first angle is only recorded",
          64,
          std::nullopt,
          { { std::nullopt, false, std::nullopt }, { 50.0f, false, std::nullopt }, { 60.0f, false, 69 } } },
        { "moves inside the dead zone change nothing",
          64,
          0.0f,
          { { 20.0f, false, 73 }, { std::nullopt, false, std::nullopt }, { 30.0f, false, 78 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The last flag tells whether the stored angle is real; without it the substitute 0 would
        // be taken for a press pointing straight up.
        CircularDrag drag{ c.start, c.downAngle.value_or(0.0f), 0.0f, c.downAngle.has_value() };
        for (size_t i = 0; i < c.moves.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "move " << i);
            EXPECT_EQ(circularDragMove(drag, c.moves[i].angle, c.moves[i].fine), c.moves[i].value);
        }
    }
}

TEST(KnobDrag, VerticalCountsPixelsAndRebasesOnShift)
{
    struct Step
    {
        float x, y;
        bool fine;
        // Matters just on a step where the Shift state changes, because that is when the drag
        // takes it as its new base; the other steps pass 0.
        int shown; // what the knob shows at this event
        int value;
    };
    struct Case
    {
        const char* what;
        int start;
        std::vector<Step> steps;
    };
    // Movement counts from the base point (100, 100), right and up positive, at 127 / 200 = 0.635
    // steps per pixel. Going up 100 pixels from 64 gives 127.5, so 128: the result is not clamped
    // here. In the Shift case 40 pixels add 25.4 / 4 = 6.35 to the new base 89, giving 95.
    const Case cases[] = {
        { "127 steps per 200 pixels, up and back",
          64,
          { { 100, 0, false, 0, 128 }, { 100, -100, false, 0, 191 }, { 100, 100, false, 0, 64 } } },
        { "right increases, left decreases", 64, { { 150, 100, false, 0, 96 }, { 50, 100, false, 0, 32 } } },
        { "the overshoot stays raw and must be undone",
          120,
          { { 100, 0, false, 0, 184 }, { 100, 50, false, 0, 152 }, { 100, 90, false, 0, 126 } } },
        { "Shift re-bases at the shown value and pointer, both ways",
          64,
          { { 100, 60, false, 0, 89 },
            { 100, 60, true, 89, 89 },
            { 100, 20, true, 0, 95 },
            { 100, 20, false, 95, 95 },
            { 100, 0, false, 0, 108 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        VerticalDrag drag{ c.start, false, 100.0f, 100.0f };
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const auto& s = c.steps[i];
            EXPECT_EQ(verticalDragMove(drag, s.x, s.y, s.fine, s.shown), s.value);
        }
    }
}

TEST(DataWheelDrag, StepsPerFifteenDegreesOrSixPixels)
{
    struct Step
    {
        bool circular;
        std::optional<float> ring; // nothing: inside the dead zone
        float y;
        int steps;
        float wheelAngle;
    };
    // One press with its moves; downAngle is empty if the press was in the dead zone.
    struct Case
    {
        const char* what;
        std::optional<float> downAngle;
        std::vector<Step> steps;
    };
    // Circular steps turn the drawn wheel by 15 degrees, pixel steps by 10. In the first case 16
    // degrees make one step and leave 1, so the next 30 degrees make 31, two steps with 1 left.
    // Pixels carry over too: y = 95 is 5 short of the start and gives nothing, then 88 makes 12
    // pixels, two steps. The drawn angle wraps, so one step back from 0 shows 350. After the
    // fallback to pixels the first ring angle, 20, is just recorded, or it would count against the
    // old one.
    const Case cases[] = {
        { "circular: one step per 15 degrees, the rest carried",
          0.0f,
          { { true, 14.0f, 0, 0, 0.0f },
            { true, 16.0f, 0, 1, 15.0f },
            { true, 46.0f, 0, 2, 45.0f },
            { true, 30.0f, 0, -1, 30.0f } } },
        { "circular across the bottom", 170.0f, { { true, -170.0f, 0, 1, 15.0f } } },
        { "circular with a press in the dead zone starts counting once on the ring",
          std::nullopt,
          { { true, 90.0f, 0, 0, 0.0f }, { true, 120.0f, 0, 2, 30.0f } } },
        { "vertical: one step per 6 pixels, up forward",
          std::nullopt,
          { { false, 0.0f, 95, 0, 0.0f },
            { false, 0.0f, 88, 2, 20.0f },
            { false, 0.0f, 100, -2, 0.0f },
            { false, 0.0f, 107, -1, 350.0f } } },
        { "circular mode falls back to pixels inside the dead zone, then starts again",
          0.0f,
          { { true, std::nullopt, 88, 2, 20.0f },
            { true, 20.0f, 88, 0, 20.0f },
            { true, 35.0f, 60, 1, 35.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WheelDrag drag{ 100.0f, c.downAngle.value_or(0.0f), 0.0f, c.downAngle.has_value() };
        // Lives outside the loop because each call turns it further; the expected angles are
        // totals, not single turns.
        float wheelAngle = 0.0f;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const auto& s = c.steps[i];
            EXPECT_EQ(wheelDragMove(drag, s.circular, s.ring, s.y, wheelAngle), s.steps);
            EXPECT_NEAR(wheelAngle, s.wheelAngle, 1e-4);
        }
    }
}

TEST(Scroll, AmountFollowsTheLargerAxisAndTheWheelDirection)
{
    struct Case
    {
        float dx, dy;
        bool reversed;
        float amount;
    };
    // Horizontal movement counts with its sign turned round: dx = 0.3 beats dy = 0.25 and gives
    // -0.3. The reversed flag then negates whichever axis was chosen, so the same dx gives 0.3.
    const Case cases[] = {
        { 0.0f, 0.25f, false, 0.25f }, { 0.1f, -0.25f, false, -0.25f }, { 0.3f, 0.25f, false, -0.3f },
        { -0.3f, 0.0f, false, 0.3f },  { 0.0f, 0.25f, true, -0.25f },   { 0.3f, 0.1f, true, 0.3f },
        { 0.2f, 0.2f, false, 0.2f }, // equal: the vertical one
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << (c.reversed ? " reversed" : ""));
        EXPECT_FLOAT_EQ(scrollAmount(c.dx, c.dy, c.reversed), c.amount);
    }
    // An infinite delta must become 0, or it would stay in the carried remainder and spoil later
    // scrolls.
    EXPECT_EQ(scrollAmount(0.0f, std::numeric_limits<float>::infinity(), false), 0.0f);
}

TEST(Scroll, RemaindersCarryPerTargetAndDropOnChange)
{
    ScrollState scroll;
    float wheelAngle = 0.0f;

    // A unit of scroll is worth 64 knob steps. The first 0.01 leaves 0.64, the second brings 1.28,
    // which yields one step and keeps 0.28.
    EXPECT_EQ(knobScroll(scroll, 3, 0.01f), 0);
    EXPECT_NEAR(scroll.remainder, 0.64f, 1e-5);
    EXPECT_EQ(knobScroll(scroll, 3, 0.01f), 1);
    EXPECT_NEAR(scroll.remainder, 0.28f, 1e-5);

    // Another knob, the wheel, then the first knob again: each starts from nothing.
    EXPECT_EQ(knobScroll(scroll, 4, 0.01f), 0);
    EXPECT_NEAR(scroll.remainder, 0.64f, 1e-5);
    EXPECT_EQ(wheelScroll(scroll, 0.1f, wheelAngle), 0);
    EXPECT_NEAR(scroll.remainder, 0.8f, 1e-5);
    EXPECT_EQ(knobScroll(scroll, 4, 0.01f), 0);
    EXPECT_NEAR(scroll.remainder, 0.64f, 1e-5);

    // Downward scrolls turn down, truncated toward zero.
    EXPECT_EQ(knobScroll(scroll, 4, -0.05f), -2);
    // The sum is 0.64 - 3.2 = -2.56; cutting toward zero takes -2 and leaves -0.56 with its sign.
    EXPECT_NEAR(scroll.remainder, -0.56f, 1e-5);

    // The data wheel: 8 steps per unit, 10 degrees each on the drawing.
    EXPECT_EQ(wheelScroll(scroll, 0.25f, wheelAngle), 2);
    EXPECT_NEAR(wheelAngle, 20.0f, 1e-5);
    EXPECT_EQ(wheelScroll(scroll, 0.1f, wheelAngle), 0);
    // The carried 0.8 and the new 0.8 make 1.6: one step now, 0.6 kept.
    EXPECT_EQ(wheelScroll(scroll, 0.1f, wheelAngle), 1);
    EXPECT_NEAR(scroll.remainder, 0.6f, 1e-5);
    // Opposite directions share the remainder: 0.6 - 4 = -3.4, so three steps back and -0.4 left.
    EXPECT_EQ(wheelScroll(scroll, -0.5f, wheelAngle), -3);
    EXPECT_NEAR(scroll.remainder, -0.4f, 1e-5);
}

TEST(LocalKnobValues, ShownLocallyFor250MsAndRepeatsSendNothing)
{
    // One slot for each knob id from 0 to 35. A stored value of 0 is ambiguous, so the time, still
    // 0 here, has to tell a knob that was never set from one set to 0.
    int32_t values[36] = {};
    double times[36] = {};

    EXPECT_EQ(recordKnobValue(values, times, 5, 200, 1000.0), 127);
    EXPECT_EQ(recordKnobValue(values, times, 5, -3, 1010.0), 0);
    EXPECT_EQ(recordKnobValue(values, times, 5, 0, 5000.0), std::nullopt)
        << "repeats send nothing however late";
    // The repeat sends nothing but still renews the time, which keeps the local value on show for
    // another 250 ms: at 5249 it is drawn, at 5250 the reported 77 is.
    EXPECT_EQ(times[5], 5000.0);
    // Before anything was set the local value 0 is no repeat.
    EXPECT_EQ(recordKnobValue(values, times, 6, 0, 1000.0), 0);

    EXPECT_EQ(shownKnobValue(values, times, 5, false, 5249.0, 77), 0);
    EXPECT_EQ(shownKnobValue(values, times, 5, false, 5250.0, 77), 77);
    EXPECT_EQ(shownKnobValue(values, times, 5, true, 9000.0, 77), 0)
        << "a dragged knob shows the local value";

    // Ids outside 0-35 touch nothing.
    for (const int id : { -1, 36, 1000 })
    {
        EXPECT_EQ(recordKnobValue(values, times, id, 10, 1000.0), std::nullopt);
        EXPECT_EQ(shownKnobValue(values, times, id, true, 1000.0, 77), 77);
    }
}
