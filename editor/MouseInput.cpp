// The mouse on the panel: knobs, buttons, latches, the data wheel and the title bars
// become knob values, key presses and wheel steps for the machine.

#include "FirmwareKnobs.h"
#include "PointerInput.h"
#include "ZentoM14Editor.h"

#include <algorithm>
#include <cmath>

namespace input = zentom14::input;
namespace panel = zentom14::panel;

// The one time source for knob changes: setControlValue stamps them with it and getControlValue
// compares against it, so a replacement serves both.
double (*ZentoM14Editor::clock)() = &juce::Time::getMillisecondCounterHiRes;

namespace
{
// Goes through pressPanelKey like a button's key, so it is held, latched and released in the same
// way.
constexpr int footswitchKey = 64;

input::PanelPoint panelPointOf(const ZentoM14Editor& editor, juce::Point<float> position)
{
    return input::toPanelPoint(position.x, position.y, editor.panelScale, editor.panelOffsetX,
                               editor.panelOffsetY);
}
}

// Used for hovering and for pressing alike, so a title bar that can be pointed at can also be
// clicked.
bool ZentoM14Editor::titleBarsActive() const
{
    return audioProcessor.layout.load() == 1 && snapshot.firmwareLoaded != 0;
}

// The processor hears of a gesture only when hold() agrees, and of its end only when letGo() does.
// Every begin needs its matching end, also where a scroll falls within a drag.
void ZentoM14Editor::beginKnobGesture(int knob)
{
    if (knobGestures.hold(knob))
        audioProcessor.beginKnobGesture(knob);
}

void ZentoM14Editor::endKnobGesture(int knob)
{
    if (knobGestures.letGo(knob))
        audioProcessor.endKnobGesture(knob);
}

void ZentoM14Editor::postWheelSteps(int steps)
{
    // Steps go out one at a time: 3 becomes three events of +1, -2 becomes two of -1, and 0 posts
    // nothing.
    for (int i = 0; i < std::abs(steps); ++i)
        audioProcessor.postPanelEvent(PanelEvent::wheelSteps, steps > 0 ? 1 : -1, 0);
}

void ZentoM14Editor::mouseDown(const juce::MouseEvent& event)
{
    helpCard.setVisible(false);
    // 1.0e9 milliseconds is over eleven days ahead, so the pointer does not count as rested on
    // this control. Moving to another control sets the time afresh in mouseMove.
    hoverSince = clock() + 1.0e9;
    const input::PanelPoint p = panelPointOf(*this, event.position);
    // Ctrl-click stands for the right button where a mouse has only one.
    const bool popupClick = event.mods.isRightButtonDown() || event.mods.isCtrlDown();
    const PanelHit target = input::pressTarget(p, knobs, buttons, titleBarsActive());
    switch (target.kind)
    {
        case hitKind::titleBar:
            // The strip at the left end of the bar plays the part; the rest of the bar opens its
            // sound menu.
            if (p.x < target.x + input::playTriangleWidth)
                audioProcessor.postPanelEvent(PanelEvent::auditionPart, target.index, 0);
            else
                showSoundMenu(target.index);
            return;
        case hitKind::knob:
        {
            // The index is a position in knobs, not a pot id; the firmware table is looked up with
            // knob.id.
            const KnobControl& knob = knobs[static_cast<size_t>(target.index)];
            // A right-click on a Sound or list knob opens its menu; Loop Fade has no pot and no menu.
            if (popupClick && snapshot.firmwareLoaded != 0)
                if (const auto pot = panel::firmwareKnob(getFirmwareCopy(), knob.id); pot &&
                    pot->section < 5 && (pot->kind == panel::kindSound || pot->kind == panel::kindInstrument))
                {
                    if (pot->kind == panel::kindSound)
                        showSoundMenu(pot->section);
                    else
                        showKnobListMenu(pot->section);
                    return;
                }
            // A right-click that found no menu ends up here too and starts an ordinary drag.
            startKnobDrag(target.index, event);
            return;
        }
        case hitKind::footswitch: pressPanelKey(footswitchKey, popupClick); return;
        case hitKind::button: pressPanelKey(target.index, popupClick); return;
        case hitKind::dataWheel:
        {
            wheelDragging = true;
            dragStartY = event.position.y;
            dragAngle = 0;
            const auto angle = input::dataWheelAngle(event.position.x, event.position.y, panelScale,
                                                     panelOffsetX, panelOffsetY);
            // Where the point gives no angle, lastDragAngle keeps its old value and this flag
            // marks it as not usable.
            dragAngleValid = angle.has_value();
            if (angle)
                lastDragAngle = *angle;
            return;
        }
        default: return;
    }
}

void ZentoM14Editor::startKnobDrag(int position, const juce::MouseEvent& event)
{
    const KnobControl& knob = knobs[static_cast<size_t>(position)];
    dragStartValue = getControlValue(knob.id);
    beginKnobGesture(knob.id);
    // Seeded with the starting value, because getControlValue passes this entry on together with
    // the dragged flag, and a leftover from an earlier turn must not stand in for it.
    localKnobValue[knob.id] = dragStartValue;
    draggedKnob = position;
    dragFine = event.mods.isShiftDown();
    dragStartX = event.position.x;
    dragStartY = event.position.y;
    dragAngle = 0;
    const auto angle =
        input::knobAngle(knob, event.position.x, event.position.y, panelScale, panelOffsetX, panelOffsetY);
    dragAngleValid = angle.has_value();
    if (angle)
        lastDragAngle = *angle;
}

void ZentoM14Editor::pressPanelKey(int key, bool popupClick)
{
    // A plain click on a latched key also toggles, which is how a latch is let go. This path
    // leaves pressedKey alone, so mouseUp does not release the key that was just latched.
    if (popupClick || std::find(latchedKeys.begin(), latchedKeys.end(), key) != latchedKeys.end())
    {
        toggleLatch(key);
        return;
    }
    // The mouse holds one key at a time, so the earlier one is let go before the new one is noted.
    releasePressedKey();
    pressedKey = key;
    if (keyHolds.hold(key))
        audioProcessor.postPanelEvent(PanelEvent::keyDown, key, 0);
}

void ZentoM14Editor::releasePressedKey()
{
    // letGo decides whether a keyUp is due, since a latch or the computer keyboard may have a hold
    // on the same key.
    if (pressedKey >= 0 && keyHolds.letGo(pressedKey))
        audioProcessor.postPanelEvent(PanelEvent::keyUp, pressedKey, 0);
    pressedKey = -1;
}

void ZentoM14Editor::mouseDrag(const juce::MouseEvent& event)
{
    const float x = event.position.x, y = event.position.y;
    if (draggedKnob >= 0)
    {
        // rebuildControls can shorten the list in mid-drag when the firmware changes, so the
        // position is checked again on each move.
        if (static_cast<size_t>(draggedKnob) >= knobs.size())
            return;
        const KnobControl& knob = knobs[static_cast<size_t>(draggedKnob)];
        if (audioProcessor.knobMode.load() == 0)
        {
            // The drag state is passed as a copy and written back after the move. dragStartValue
            // is not written back here, so the whole turn is measured from one starting value
            // while dragAngle carries on.
            input::CircularDrag drag{ dragStartValue, lastDragAngle, dragAngle, dragAngleValid };
            const auto value = input::circularDragMove(
                drag, input::knobAngle(knob, x, y, panelScale, panelOffsetX, panelOffsetY),
                event.mods.isShiftDown());
            lastDragAngle = drag.lastAngle;
            dragAngle = drag.angle;
            dragAngleValid = drag.angleValid;
            if (value)
                setControlValue(knob.id, *value);
        }
        else
        {
            // In this mode all four fields are written back, so the starting point can shift
            // during the drag, for instance when Shift changes the fineness.
            input::VerticalDrag drag{ dragStartValue, dragFine, dragStartX, dragStartY };
            const int value =
                input::verticalDragMove(drag, x, y, event.mods.isShiftDown(), getControlValue(knob.id));
            dragStartValue = drag.startValue;
            dragFine = drag.fine;
            dragStartX = drag.startX;
            dragStartY = drag.startY;
            setControlValue(knob.id, value);
        }
        return;
    }
    if (wheelDragging)
    {
        input::WheelDrag drag{ dragStartY, lastDragAngle, dragAngle, dragAngleValid };
        const int steps = input::wheelDragMove(
            drag, audioProcessor.wheelMode.load() == 1,
            input::dataWheelAngle(x, y, panelScale, panelOffsetX, panelOffsetY), y, wheelAngle);
        // For the wheel, dragStartY follows the pointer from move to move instead of keeping the
        // place of the press.
        dragStartY = drag.lastY;
        lastDragAngle = drag.lastAngle;
        dragAngle = drag.angle;
        dragAngleValid = drag.angleValid;
        postWheelSteps(steps);
    }
}

void ZentoM14Editor::mouseUp(const juce::MouseEvent&)
{
    releasePressedKey();
    // The gesture must end before draggedKnob is cleared, as the position is what leads to the
    // knob's id.
    if (draggedKnob >= 0 && static_cast<size_t>(draggedKnob) < knobs.size())
        endKnobGesture(knobs[static_cast<size_t>(draggedKnob)].id);
    draggedKnob = -1;
    wheelDragging = false;
}

void ZentoM14Editor::mouseDoubleClick(const juce::MouseEvent& event)
{
    const int position = input::hitKnob(knobs, panelPointOf(*this, event.position));
    // Only bipolar knobs go to 64 on a double-click; the others keep their value.
    if (position < 0 || !knobs[static_cast<size_t>(position)].bipolar)
        return;
    const int id = knobs[static_cast<size_t>(position)].id;
    beginKnobGesture(id);
    setControlValue(id, 64);
    endKnobGesture(id);
}

void ZentoM14Editor::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const float amount = input::scrollAmount(wheel.deltaX, wheel.deltaY, wheel.isReversed);
    if (std::fabs(amount) < input::scrollThreshold)
        return;
    const input::PanelPoint p = panelPointOf(*this, event.position);
    // Scrolling can come in fractions of a step. The target and remainder are stored even when no
    // whole step results, so small movements add up across events.
    input::ScrollState scroll{ scrollTarget, scrollRemainder };
    if (const int position = input::hitKnob(knobs, p); position >= 0)
    {
        const int id = knobs[static_cast<size_t>(position)].id;
        const int steps = input::knobScroll(scroll, id, amount);
        scrollTarget = scroll.target;
        scrollRemainder = scroll.remainder;
        if (steps == 0)
            return;
        beginKnobGesture(id);
        // Steps are added to the value the knob shows, which may be a recent local change the
        // machine has not reported back yet.
        setControlValue(id, getControlValue(id) + steps);
        endKnobGesture(id);
    }
    else if (input::inDataWheel(p))
    {
        const int steps = input::wheelScroll(scroll, amount, wheelAngle);
        scrollTarget = scroll.target;
        scrollRemainder = scroll.remainder;
        postWheelSteps(steps);
    }
}

void ZentoM14Editor::setControlValue(int knob, int value)
{
    // The machine gets the value recordKnobValue returns, not the raw argument; an empty result
    // sends nothing and repaints nothing.
    const auto v = input::recordKnobValue(localKnobValue, localKnobTime, knob, value, clock());
    if (!v)
        return;
    audioProcessor.setKnobValue(knob, *v);
    repaint();
}

void ZentoM14Editor::toggleLatch(int key)
{
    // The sign tells what to post: above 0 the key goes down, below 0 it comes up, and 0 changes
    // nothing for the machine.
    const int change = input::toggleLatch(latchedKeys, keyHolds, key);
    if (change > 0)
        audioProcessor.postPanelEvent(PanelEvent::keyDown, key, 0);
    else if (change < 0)
        audioProcessor.postPanelEvent(PanelEvent::keyUp, key, 0);
    repaint();
}

void ZentoM14Editor::releaseLatchedKeys()
{
    input::releaseLatches(latchedKeys, keyHolds,
                          [this](int key) { audioProcessor.postPanelEvent(PanelEvent::keyUp, key, 0); });
    repaint();
}
