/*
 * Checks the geometry and the timing of the help card without opening a window. The placement
 * tests pass boxes and sizes to placeCard and hoveredPixels and compare whole boxes. The size test
 * swaps real font metrics for fakeWidth, so its results can be worked out by hand. The timing
 * tests keep their own clock in Ticker, which moves on before each question to helpCardWanted, so
 * no test waits for real time.
 */
#include "HelpCardLogic.h"

#include <gtest/gtest.h>

namespace
{
struct PlacementCase
{
    const char* what;
    CardBox control;
    CardSize card;
    int editorWidth, editorHeight;
    int x, y;
};

TEST(HelpCardPlacement, PositionRules)
{
    // The card is centred on the control and starts 10 pixels below it: 100 + 30 - 100 = 30 and
    // 200 + 60 + 10 = 270. It may reach down to 6 pixels from the bottom, and 270 + 471 = 741 =
    // 747 - 6 just fits. With a height of 372 under the control at 300, 370 + 372 = 742 is one too
    // many, and the place above, 300 - 10 - 372 = -82, is raised to 40.
    const PlacementCase cases[] = {
        { "centred below the control", { 100, 200, 60, 60 }, { 200, 100 }, 1160, 747, 30, 270 },
        { "fits exactly above the bottom margin", { 100, 200, 60, 60 }, { 200, 471 }, 1160, 747, 30, 270 },
        { "one pixel more goes above, held below the top bar",
          { 100, 300, 60, 60 },
          { 200, 372 },
          1160,
          747,
          30,
          40 },
        { "near the bottom: above the control", { 500, 680, 60, 40 }, { 200, 100 }, 1160, 747, 430, 570 },
        { "near the right edge: ends 6 pixels inside",
          { 1120, 200, 40, 40 },
          { 300, 100 },
          1160,
          747,
          854,
          250 },
        { "near the left edge: starts 6 pixels inside", { 0, 200, 20, 20 }, { 300, 100 }, 1160, 747, 6, 230 },
        { "never above the top bar's margin", { 100, 60, 40, 40 }, { 200, 120 }, 1160, 200, 20, 40 },
        { "a tiny editor: the lower bounds win", { 20, 20, 10, 10 }, { 300, 150 }, 100, 50, 6, 40 },
        { "narrower than the margins", { 0, 0, 0, 0 }, { 300, 150 }, 10, 20, 6, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CardBox box = placeCard(c.control, c.card, c.editorWidth, c.editorHeight);
        EXPECT_EQ(box, (CardBox{ c.x, c.y, c.card.width, c.card.height }));
    }
}

TEST(HelpCardPlacement, ControlAreaInPixels)
{
    // Halves go to the even neighbour.
    EXPECT_EQ(hoveredPixels(5, 7, 3, 9, 0.5, 0.0f, 0.0f), (CardBox{ 2, 4, 2, 4 }));
    EXPECT_EQ(hoveredPixels(100, 200, 60, 40, 0.8, 0.4f, 34.3f), (CardBox{ 80, 194, 48, 32 }));
}

// Widths measured at the card's three font sizes; bold counts double.
float fakeWidth(const std::string& text, float height, bool bold)
{
    return (float)text.size() * height * (bold ? 2.0f : 1.0f) / 10.0f;
}

TEST(HelpCardPlacement, SizeFromTheTexts)
{
    // The blank before the line break counts towards the width: four characters at 13.5 give 5.4.
    HelpTexts t{ "T", "abc \nab", "0123456789", "" };
    // The gesture is widest: 10 * 1.2 = 12; the title 3.1; "abc " with its blank 5.4.
    EXPECT_EQ(helpCardSize(t, fakeWidth).width, 40);
    EXPECT_EQ(helpCardSize(t, fakeWidth).height, 68 + 36);
    t.gesture.clear();
    // Fractions round up, so 5.4 becomes 6; the other 28 pixels are the margins.
    EXPECT_EQ(helpCardSize(t, fakeWidth).width, 6 + 28);
    EXPECT_EQ(helpCardSize(t, fakeWidth).height, 46 + 36); // 22 pixels shorter
    t.title = "TTTTTT"; // 18.6 in bold
    EXPECT_EQ(helpCardSize(t, fakeWidth).width, 19 + 28);

    const HelpTexts meters = areaHelp("meters");
    EXPECT_EQ(helpCardSize(meters, fakeWidth).height, 46 + 3 * 18);
}

// The editor's timer asks every 33 ms whether the card is wanted.
struct Ticker
{
    double now = 1000.0;
    double since = 1000.0;
    bool helpMode = true;
    int kind = hitKind::knob;
    int draggedKnob = -1;
    bool wheelDragging = false;

    bool tick()
    {
        now += 33.0;
        return helpCardWanted(helpMode, kind, draggedKnob, wheelDragging, now, since);
    }
};

TEST(HelpCardTiming, RestBeforeTheCard)
{
    Ticker t;
    int ticks = 0;
    // tick() moves the clock before it asks: the tenth call is at 330 ms, and the eleventh, at
    // 363, ends the loop without being counted.
    while (!t.tick())
        ++ticks;
    EXPECT_EQ(ticks, 10); // 330 ms without a card
    EXPECT_GT(t.now - t.since, 350.0);
    EXPECT_LT(t.now - t.since, 350.0 + 33.0); // the first tick after 350 ms

    EXPECT_FALSE(helpCardWanted(true, hitKind::knob, -1, false, 1300.0, 1000.0));
    EXPECT_FALSE(helpCardWanted(true, hitKind::knob, -1, false, 1350.0, 1000.0));
    EXPECT_TRUE(helpCardWanted(true, hitKind::knob, -1, false, 1350.5, 1000.0));
}

TEST(HelpCardTiming, EachConditionHidesTheCard)
{
    const auto wantedWith = [](auto change) {
        Ticker t;
        // The wait is long over, so a hidden card can only come from the change under test.
        t.now += 1000.0;
        change(t);
        return t.tick();
    };
    EXPECT_TRUE(wantedWith([](Ticker&) {}));
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.helpMode = false; }));
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.kind = hitKind::none; }));
    // Knob 0 is a real knob; only a negative number means that none is dragged.
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.draggedKnob = 0; }));
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.wheelDragging = true; }));
    // A click pushes the rest far into the future.
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.since = t.now + 1e9; }));
    // Reaching another control restarts the wait.
    EXPECT_FALSE(wantedWith([](Ticker& t) { t.since = t.now; }));
}
} // namespace
