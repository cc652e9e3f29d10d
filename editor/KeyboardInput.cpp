// The computer keyboard works the panel keys and the data wheel; the on-screen
// keyboard plays notes on one part of the sound chip.

#include "ZentoM14Editor.h"

namespace input = zentom14::input;

// Called through a pointer, so another source of key states can be put in its place;
// keyStateChanged hands it to pollHeldKeys.
bool (*ZentoM14Editor::keyIsDown)(int keyCode) = &juce::KeyPress::isKeyCurrentlyDown;
bool (*ZentoM14Editor::runsStandalone)() = &juce::JUCEApplicationBase::isStandaloneApp;

bool ZentoM14Editor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto outcome = input::computerKeyPressed(heldComputerKeys, key.getKeyCode(),
                                                   static_cast<uint32_t>(key.getTextCharacter()),
                                                   mods.isCtrlDown() || mods.isAltDown(), runsStandalone());
    if (outcome.wheelDelta != 0)
        audioProcessor.postPanelEvent(PanelEvent::wheelSteps, outcome.wheelDelta, 0);
    // keyHolds is shared with the mouse and the latches, and a keyDown goes out only when hold()
    // says so.
    if (outcome.pressKey >= 0 && keyHolds.hold(outcome.pressKey))
        audioProcessor.postPanelEvent(PanelEvent::keyDown, outcome.pressKey, 0);
    return outcome.taken;
}

bool ZentoM14Editor::keyStateChanged(bool)
{
    input::pollHeldKeys(heldComputerKeys, keyIsDown, [this](int panelKey) {
        if (keyHolds.letGo(panelKey))
            audioProcessor.postPanelEvent(PanelEvent::keyUp, panelKey, 0);
    });
    // False leaves the key change unclaimed, so other components can still see it.
    return false;
}

void ZentoM14Editor::handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity)
{
    // Combo box ids start at 1 and parts at 0. Note and velocity share one number: note 60 at
    // velocity 100 is 60 + 25600 = 25660, while a note-off sends the bare note, which reads as
    // velocity 0.
    audioProcessor.postPanelEvent(PanelEvent::keyboardNote, keyboardSectionBox.getSelectedId() - 1,
                                  note + 256 * input::noteOnVelocity(velocity));
}

void ZentoM14Editor::handleNoteOff(juce::MidiKeyboardState*, int, int note, float)
{
    audioProcessor.postPanelEvent(PanelEvent::keyboardNote, keyboardSectionBox.getSelectedId() - 1, note);
}

void ZentoM14Editor::setKeyboardShown(bool shown)
{
    // Without this return, a repeated call would add or remove the 74 pixels a second time.
    if (shown == keyboardShown)
        return;
    keyboardShown = shown;
    keyboard.setVisible(shown);
    keyboardSectionBox.setVisible(shown);
    // Ending every sounding note leaves none hanging on the sound chip.
    if (!shown)
        keyboardState.allNotesOff(0);
    // Read before the limits change, because setResizeLimits can itself resize the window: a
    // 427-pixel editor would already be 501 high, and adding 74 to that would give 575.
    const int h = getHeight();
    setResizeLimits(640, shown ? 501 : 427, 2896, shown ? 1890 : 1816);
    setBounds(getX(), getY(), getWidth(), shown ? h + 74 : h - 74);
    resized();
}
