// The editor's mouse and keyboard, headless: events are built on the desktop's main
// mouse source, the clock and the key-state query are the test's, and every check
// looks at the panel events the processor received. At 1448 x 925 one panel unit is
// one pixel, below the 34-pixel top bar.

#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace
{
using Event = std::array<int, 3>;

double fakeNow = 1.0e6;
std::set<int> keysDown;

// Counts the host's gesture calls.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0;
    int ends = 0;
};

class EditorInputTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ZentoM14Editor::clock = [] { return fakeNow; };
        ZentoM14Editor::keyIsDown = [](int code) { return keysDown.count(code) > 0; };
        ZentoM14Editor::runsStandalone = [] { return false; };
        editor->setSize(1448, 925);
        editor->rebuildControls();
        editor->snapshot.firmwareLoaded = 1;
        processor->addListener(&gestures);
        takeEvents();
    }

    void TearDown() override
    {
        processor->removeListener(&gestures);
        EditorFixture::TearDown();
        ZentoM14Editor::clock = &juce::Time::getMillisecondCounterHiRes;
        ZentoM14Editor::keyIsDown = &juce::KeyPress::isKeyCurrentlyDown;
        ZentoM14Editor::runsStandalone = &juce::JUCEApplicationBase::isStandaloneApp;
        keysDown.clear();
    }

    std::vector<Event> takeEvents()
    {
        const juce::SpinLock::ScopedLockType lock(processor->panelEventLock);
        std::vector<Event> events;
        for (const auto& e : processor->pendingPanelEvents)
            events.push_back({ e.kind, e.index, e.value });
        processor->pendingPanelEvents.clear();
        return events;
    }

    // A mouse event at a panel point.
    juce::MouseEvent at(float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                        int clicks = 1)
    {
        const juce::Point<float> p(x, y + 34.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(),
                                editor.get(), now, p, now, clicks, false);
    }

    bool press(int keyCode, juce::juce_wchar character, int mods = 0)
    {
        return editor->keyPressed(juce::KeyPress(keyCode, juce::ModifierKeys(mods), character));
    }

    GestureCounter gestures;
};

constexpr int keyDown = PanelEvent::keyDown, keyUp = PanelEvent::keyUp, wheel = PanelEvent::wheelSteps,
              knobValue = PanelEvent::knobValue, note = PanelEvent::keyboardNote;
const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys ctrlLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
}

TEST_F(EditorInputTest, ButtonsHoldUntilMouseUpAndLatchOnPopupClicks)
{
    // PLAY (key 16) at 263-297 x 539-594; the footswitch at 572-667 x 2-49.
    editor->mouseDown(at(270, 560));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 16, 0 } }));
    editor->mouseDrag(at(200, 200));
    EXPECT_TRUE(takeEvents().empty()) << "a drag off the button keeps it down";
    editor->mouseUp(at(200, 200));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyUp, 16, 0 } }));

    editor->mouseDown(at(600, 20));
    editor->mouseUp(at(600, 20));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 64, 0 }, { keyUp, 64, 0 } }));

    // Right-click latches, a left click unlatches; Ctrl-click latches, right-click unlatches.
    const struct
    {
        juce::ModifierKeys latch, unlatch;
    } clicks[] = { { right, juce::ModifierKeys::leftButtonModifier }, { ctrlLeft, right } };
    for (const auto& c : clicks)
    {
        editor->mouseDown(at(270, 560, c.latch));
        editor->mouseUp(at(270, 560, c.latch));
        EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 16, 0 } }));
        EXPECT_EQ(editor->latchedKeys, (std::vector<int32_t>{ 16 }));
        editor->mouseDown(at(270, 560, c.unlatch));
        editor->mouseUp(at(270, 560, c.unlatch));
        EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyUp, 16, 0 } }));
        EXPECT_TRUE(editor->latchedKeys.empty());
    }
}

TEST_F(EditorInputTest, SourcesHoldingOneKeyReleaseItOnce)
{
    // A latched PLAY, the space bar in the standalone program and a click all hold key 16.
    ZentoM14Editor::runsStandalone = [] { return true; };
    editor->toggleLatch(16);
    EXPECT_TRUE(press(' ', ' '));
    keysDown.insert(' ');
    editor->keyStateChanged(true);
    editor->releaseLatchedKeys();
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 16, 0 } }));
    keysDown.clear();
    editor->keyStateChanged(false);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyUp, 16, 0 } }));

    // A computer key holds pad 1 while the mouse presses and lets go of it.
    EXPECT_TRUE(press('Z', 'z'));
    keysDown.insert('Z');
    editor->mouseDown(at(200, 750));
    editor->mouseUp(at(200, 750));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 55, 0 } }));
    keysDown.clear();
    editor->keyStateChanged(false);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyUp, 55, 0 } }));
}

TEST_F(EditorInputTest, TitleBarsPlayOrOpenTheMenuOnlyInTheEnhancedLayout)
{
    processor->layout = 1;
    editor->mouseDown(at(399 + 27, 80));
    editor->mouseUp(at(399 + 27, 80));
    editor->mouseDown(at(399 + 28, 80)); // past the play triangle: the Sound menu
    editor->mouseUp(at(399 + 28, 80));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { PanelEvent::auditionPart, 1, 0 } }));
    processor->layout = 0;
    editor->mouseDown(at(399 + 10, 80));
    editor->mouseUp(at(399 + 10, 80));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(EditorInputTest, KnobDragsScrollsAndDoubleClicksOpenOneGestureAtATime)
{
    const KnobControl& level = knobFor(0, 7); // Kick Level, at 245, 332
    const KnobControl& tune = knobFor(0, 8); // Kick Tune, bipolar
    editor->snapshot.knobValues[level.id] = 20;
    processor->knobMode = 1; // drag up or down

    editor->mouseDown(at(245, 340));
    editor->mouseDrag(at(245, 240)); // 100 pixels up: 63.5 steps, to even
    EXPECT_EQ(editor->getControlValue(level.id), 84);
    // A scroll over the knob being dragged: no second gesture.
    juce::MouseWheelDetails wheelTurn{};
    wheelTurn.deltaY = 0.05f;
    editor->mouseWheelMove(at(245, 332), wheelTurn);
    EXPECT_EQ(editor->getControlValue(level.id), 87);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 0);
    editor->mouseUp(at(245, 240));
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { knobValue, level.id, 84 }, { knobValue, level.id, 87 } }));

    // The local value shows for 250 ms, then the machine's again.
    fakeNow += 249.0;
    EXPECT_EQ(editor->getControlValue(level.id), 87);
    fakeNow += 1.0;
    EXPECT_EQ(editor->getControlValue(level.id), 20);

    // A double-click as the framework delivers it: down, up, down, up, double-click.
    const auto clickTwice = [&](const KnobControl& k) {
        editor->mouseDown(at(k.x, k.y));
        editor->mouseUp(at(k.x, k.y));
        editor->mouseDown(at(k.x, k.y, juce::ModifierKeys::leftButtonModifier, 2));
        editor->mouseUp(at(k.x, k.y, juce::ModifierKeys::leftButtonModifier, 2));
        editor->mouseDoubleClick(at(k.x, k.y, juce::ModifierKeys::leftButtonModifier, 2));
    };
    editor->snapshot.knobValues[tune.id] = 90;
    clickTwice(tune);
    EXPECT_EQ(editor->getControlValue(tune.id), 64);
    clickTwice(level);
    EXPECT_EQ(editor->getControlValue(level.id), 20) << "only Tune knobs go to +0";
    EXPECT_EQ(gestures.begins, gestures.ends);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { knobValue, tune.id, 64 } }));
}

TEST_F(EditorInputTest, DataWheelDragsAndScrollsPostSteps)
{
    processor->wheelMode = 0; // up or down
    editor->mouseDown(at(972, 650));
    editor->mouseDrag(at(972, 638)); // 12 pixels up
    editor->mouseDrag(at(972, 645)); // 7 down: one step back, a pixel carried
    editor->mouseUp(at(972, 645));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { wheel, 1, 0 }, { wheel, 1, 0 }, { wheel, -1, 0 } }));

    processor->wheelMode = 1; // in a circle: 15 degrees a step, clockwise forward
    editor->mouseDown(at(972, 592 - 60));
    editor->mouseDrag(at(972 + 60, 592)); // a quarter turn
    editor->mouseUp(at(972 + 60, 592));
    EXPECT_EQ(takeEvents(), std::vector<Event>(6, Event{ wheel, 1, 0 }));

    juce::MouseWheelDetails wheelTurn{};
    wheelTurn.deltaY = -0.25f;
    editor->mouseWheelMove(at(972, 592), wheelTurn);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { wheel, -1, 0 }, { wheel, -1, 0 } }));
}

TEST_F(EditorInputTest, ComputerKeysHoldPanelKeysUntilThePollFindsThemUp)
{
    // Holding 'w': one press, auto-repeats post nothing, one release.
    EXPECT_TRUE(press('W', 'w'));
    EXPECT_TRUE(press('W', 'w'));
    keysDown.insert('W');
    editor->keyStateChanged(true);
    keysDown.clear();
    editor->keyStateChanged(false);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 8, 0 }, { keyUp, 8, 0 } }));

    // '=' steps the wheel at every press, auto-repeats included.
    EXPECT_TRUE(press('=', '='));
    EXPECT_TRUE(press('=', '='));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { wheel, 1, 0 }, { wheel, 1, 0 } }));

    // 'a' then Shift+'a': SEL Kick and MUTE Kick.
    EXPECT_TRUE(press('A', 'a'));
    EXPECT_TRUE(press('A', 'A', juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyDown, 15, 0 }, { keyDown, 7, 0 } }));
    editor->keyStateChanged(false);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { keyUp, 15, 0 }, { keyUp, 7, 0 } }));

    EXPECT_FALSE(press('A', 'a', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE(press('A', 'a', juce::ModifierKeys::altModifier));
    EXPECT_FALSE(press(' ', ' ')) << "the plug-in leaves the space bar to the host";
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(EditorInputTest, OnScreenKeyboardPlaysTheChosenPartAndEndsNotesWhenHidden)
{
    const int height = editor->getHeight();
    editor->setKeyboardShown(true);
    EXPECT_EQ(editor->getHeight(), height + 74);
    EXPECT_TRUE(editor->keyboard.isVisible());
    EXPECT_EQ(editor->getConstrainer()->getMinimumHeight(), 501);

    editor->keyboardState.noteOn(1, 60, 0.0f);
    editor->keyboardSectionBox.setSelectedId(1, juce::dontSendNotification);
    editor->keyboardState.noteOn(1, 48, 0.8f);
    EXPECT_EQ(takeEvents(), (std::vector<Event>{ { note, 4, 60 + 256 * 1 }, { note, 0, 48 + 256 * 101 } }));

    editor->setKeyboardShown(false);
    EXPECT_EQ(editor->getHeight(), height);
    EXPECT_FALSE(editor->keyboardSectionBox.isVisible());
    EXPECT_EQ(editor->getConstrainer()->getMaximumHeight(), 1816);
    auto events = takeEvents();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<Event>{ { note, 0, 48 }, { note, 0, 60 } }));
}
