// Help mode in the editor itself: the built-in firmware booted, the editor headless
// at its first size, its timer ticked by hand, and the rest before a card moved by
// shifting hoverSince back instead of waiting.

#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
class EditorHelpTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->timerCallback(); // builds the controls
        ASSERT_NE(editor->snapshot.firmwareLoaded, 0);
    }

    // The pointer at a panel point, as the framework would report it.
    void moveTo(int panelX, int panelY)
    {
        const juce::Point<float> at((float)(panelX * editor->panelScale + editor->panelOffsetX),
                                    (float)(panelY * editor->panelScale + editor->panelOffsetY));
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, editor.get(), editor.get(),
                                     juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 0,
                                     false);
        editor->mouseMove(event);
    }

    // One refresh after the pointer has rested for restMs.
    void tickAfter(double restMs)
    {
        editor->hoverSince = juce::Time::getMillisecondCounterHiRes() - restMs;
        editor->timerCallback();
    }

    // A click on "?  Help": the button toggles itself, then its handler runs.
    void clickHelp()
    {
        editor->helpButton.setToggleState(!editor->helpButton.getToggleState(), juce::dontSendNotification);
        editor->helpButton.onClick();
    }

    juce::Colour labelBackground() const
    {
        return editor->statusLabel.findColour(juce::Label::backgroundColourId);
    }
};

TEST_F(EditorHelpTest, CardShowsAfterRestNextToTheKnobAndFollowsItsValue)
{
    editor->applyHelpMode(true);
    EXPECT_TRUE(processor->helpMode.load());
    EXPECT_TRUE(editor->helpButton.getToggleState());

    const KnobControl& cutoff = knobFor(4, 11);
    moveTo(cutoff.x, cutoff.y);
    EXPECT_EQ(editor->hover.kind, hitKind::knob);

    tickAfter(300);
    EXPECT_FALSE(editor->helpCard.isVisible());
    EXPECT_FALSE(editor->helpCardShown);

    tickAfter(360);
    ASSERT_TRUE(editor->helpCard.isVisible());
    const int value = editor->getControlValue(cutoff.id);
    EXPECT_EQ(editor->helpCard.titleText, "CUTOFF | Bass/Lead | " + juce::String(value));
    EXPECT_EQ(editor->statusLabel.getText(), editor->helpCard.statusText);
    EXPECT_TRUE(editor->statusLabel.getText().startsWith("CUTOFF " + juce::String(value) + "  -  "));
    EXPECT_EQ(labelBackground(), juce::Colour(0xffaac834));
    EXPECT_EQ(editor->statusLabel.getJustificationType(), juce::Justification::centredLeft);

    // Three body lines and a gesture line; centred below the knob, inside the editor.
    const auto card = editor->helpCard.getBounds();
    EXPECT_EQ(card.getHeight(), 68 + 3 * 18);
    const CardBox knob =
        hoveredPixels(editor->hover.x, editor->hover.y, editor->hover.width, editor->hover.height,
                      editor->panelScale, editor->panelOffsetX, editor->panelOffsetY);
    EXPECT_EQ(card.getY(), knob.y + knob.height + 10);
    EXPECT_LE(card.getRight(), editor->getWidth() - 6);

    // The card is rebuilt every tick, so a turned knob shows its new value.
    PanelSnapshot s = editor->snapshot;
    s.knobValues[cutoff.id] = value == 99 ? 98 : 99;
    publish(s);
    tickAfter(400);
    EXPECT_EQ(editor->helpCard.titleText, "CUTOFF | Bass/Lead | " + juce::String(s.knobValues[cutoff.id]));

    // Another control hides the card at once and needs its own rest.
    const KnobControl& resonance = knobFor(4, 12);
    moveTo(resonance.x, resonance.y);
    EXPECT_FALSE(editor->helpCard.isVisible());
    editor->timerCallback();
    EXPECT_FALSE(editor->helpCard.isVisible());
    EXPECT_EQ(labelBackground(), juce::Colour(0x00000000));
    EXPECT_EQ(editor->statusLabel.getJustificationType(), juce::Justification::centredRight);
    tickAfter(360);
    EXPECT_TRUE(editor->helpCard.titleText.startsWith("RESONANCE | Bass/Lead | "));
}

TEST_F(EditorHelpTest, HelpOffHidesAtOnceAndTheStatusLineReturns)
{
    editor->applyHelpMode(true);
    moveTo(520, 560); // the display
    tickAfter(400);
    ASSERT_TRUE(editor->helpCard.isVisible());
    EXPECT_EQ(editor->helpCard.titleText, "The display | main screen");

    clickHelp();
    EXPECT_FALSE(processor->helpMode.load());
    EXPECT_FALSE(editor->helpCard.isVisible());
    // The tick that finds the card gone gives the label its own look back, the next one its text.
    tickAfter(400);
    EXPECT_FALSE(editor->helpCard.isVisible());
    EXPECT_EQ(labelBackground(), juce::Colour(0x00000000));
    editor->timerCallback();
    EXPECT_EQ(editor->statusLabel.getText(), ZentoM14Editor::statusText(editor->snapshot, *processor));

    // On again: a card only after a fresh rest.
    clickHelp();
    EXPECT_TRUE(processor->helpMode.load());
    editor->timerCallback();
    EXPECT_FALSE(editor->helpCard.isVisible());
}

struct AreaCase
{
    int x, y;
    const char* title;
    int height;
};

TEST_F(EditorHelpTest, AreasButtonsAndPads)
{
    const AreaCase cases[] = {
        { 1350, 280, "LEVEL METERS", 46 + 3 * 18 }, // no gesture line: 22 pixels shorter
        { 972, 592, "DATA WHEEL | EDIT VALUE / TEMPO", 68 + 2 * 18 },
        { 400, 20, "MIDI LIGHTS", 46 + 2 * 18 },
        { 280, 566, "PLAY", 68 + 2 * 18 }, // the plug-in takes no space bar
        { 210, 750, "PATTERN PAD  1", 68 + 3 * 18 },
        { 1250, 750, "LOOP TRACK PAD  16", 68 + 3 * 18 },
    };
    editor->applyHelpMode(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        moveTo(c.x, c.y);
        tickAfter(400);
        ASSERT_TRUE(editor->helpCard.isVisible());
        EXPECT_EQ(editor->helpCard.titleText, c.title);
        EXPECT_EQ(editor->helpCard.getHeight(), c.height);
    }
    EXPECT_EQ(editor->helpCard.gestureText, "Click | hold to keep it down | right-click to latch");
    moveTo(280, 566);
    tickAfter(400);
    EXPECT_EQ(editor->helpCard.gestureText, "Click");

    // Leaving the editor clears the hover.
    editor->mouseExit(juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(),
        editor.get(), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false));
    EXPECT_FALSE(editor->helpCard.isVisible());
    tickAfter(400);
    EXPECT_FALSE(editor->helpCard.isVisible());
}

// A hover taken before the knob list was rebuilt shorter never reads past the list.
TEST_F(EditorHelpTest, StaleKnobHoverShowsNothing)
{
    editor->applyHelpMode(true);
    editor->hover = { hitKind::knob, (int32_t)editor->knobs.size(), 100, 100, 50, 50 };
    tickAfter(400);
    EXPECT_FALSE(editor->helpCard.isVisible());
    editor->knobs.resize(1);
    editor->hover.index = 5;
    tickAfter(400);
    EXPECT_FALSE(editor->helpCard.isVisible());
}

// The card as painted, for looking at: build/screenshots/help_card_bass_cutoff.png.
TEST_F(EditorHelpTest, PaintedCard)
{
    editor->applyHelpMode(true);
    const KnobControl& cutoff = knobFor(4, 11);
    moveTo(cutoff.x, cutoff.y);
    tickAfter(400);
    ASSERT_TRUE(editor->helpCard.isVisible());
    const juce::Image image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    const auto card = editor->helpCard.getBounds();
    // The gold outline along the top edge, the dark fill inside.
    EXPECT_EQ(image.getPixelAt(card.getCentreX(), card.getY() + 1).getARGB(), 0xffd6a014u);
    const juce::Colour inside = image.getPixelAt(card.getX() + 8, card.getBottom() - 8);
    EXPECT_LT(inside.getBrightness(), 0.2f);

    const juce::File folder(ZM14_SCREENSHOT_DIR);
    ASSERT_TRUE(folder.createDirectory());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    ASSERT_TRUE(
        folder.getChildFile("help_card_bass_cutoff.png").replaceWithData(out.getData(), out.getDataSize()));
}
} // namespace
