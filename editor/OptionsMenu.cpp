/*
 * Turns the current settings into a popup menu and carries out the entry picked. showOptionsMenu
 * copies the settings into an OptionsState, optionsMenuEntries makes a tree of entries from it and
 * addEntries builds the JUCE menu. The menu runs asynchronously, so the picked id comes back later
 * through optionsMenuResult, where optionsChoice maps it to an action. Changing the expansions can
 * lead on to a question about resetting the machine.
 */
#include "ZentoM14Editor.h"

#include "OptionsMenuLogic.h"
#include "RomImages.h"

namespace
{
void addEntries(juce::PopupMenu& menu, const std::vector<OptionsEntry>& entries)
{
    for (const OptionsEntry& e : entries)
    {
        switch (e.kind)
        {
            case OptionsEntry::header: menu.addSectionHeader(e.text); break;
            case OptionsEntry::separator: menu.addSeparator(); break;
            case OptionsEntry::submenu:
            {
                juce::PopupMenu sub;
                // The submenu is filled by recursion before it is added, because the parent takes
                // its own copy and later additions would not reach it.
                addEntries(sub, e.children);
                menu.addSubMenu(e.text, sub);
                break;
            }
            case OptionsEntry::item: menu.addItem(e.id, e.text, e.enabled, e.ticked); break;
        }
    }
}

// Flips the option without losing a change from another thread. If value was read as false and the
// option has since become true, the exchange fails, loads true into value, and the next round
// stores false.
void invert(std::atomic<bool>& option)
{
    bool value = option.load();
    while (!option.compare_exchange_weak(value, !value))
    {
    }
}
}

void ZentoM14Editor::showOptionsMenu()
{
    ZentoM14Processor& p = audioProcessor;
    OptionsState state;
    state.faceplate = p.faceplate.load();
    state.layout = p.layout.load();
    state.buttonStyle = p.buttonStyle.load();
    state.knobMode = p.knobMode.load();
    state.wheelMode = p.wheelMode.load();
    state.expansions = p.expansions.load();
    state.installedExpansions = p.installedExpansions.load();
    state.soundOn = p.soundOn.load();
    state.fxOn = p.fxOn.load();
    state.eqOn = p.eqOn.load();
    state.separateOuts = p.separateOuts.load();
    state.midiOutputMode = p.midiOutputMode.load();
    state.passClock = p.passClock.load();
    state.drumMap = p.drumMap.load();
    state.hostSync = p.hostSync.load();
    state.keyboardShown = keyboardShown;
    state.anyLatched = !latchedKeys.empty();
    state.drumBoardAvailable = isExpansionAvailable(1);
    state.synthBoardAvailable = isExpansionAvailable(2);
    state.standalone = runsStandalone();

    juce::PopupMenu menu;
    addEntries(menu, optionsMenuEntries(state));
    // The editor can be closed while the menu is open; the SafePointer then turns null and the
    // result is dropped.
    juce::Component::SafePointer<ZentoM14Editor> editor(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton), [editor](int result) {
        if (editor != nullptr)
            editor->optionsMenuResult(result);
    });
}

void ZentoM14Editor::optionsMenuResult(int id)
{
    ZentoM14Processor& p = audioProcessor;
    // The expansions are read again here, as they may have changed while the menu was open.
    const OptionsChoice choice =
        optionsChoice(id, p.expansions.load(), p.installedExpansions.load(), snapshot.firmwareLoaded != 0);
    using A = OptionsChoice;
    switch (choice.action)
    {
        case A::none: return;
        case A::setLayout: p.setLayout(choice.value); break;
        case A::setButtonStyle: p.setButtonStyle(choice.value); break;
        case A::setKnobMode: p.setKnobMode(choice.value); break;
        case A::setWheelMode: p.setWheelMode(choice.value); break;
        case A::setFaceplate: p.setFaceplate(choice.value); break;
        case A::setExpansions:
            // Stored before the question is asked, because askResetForExpansions reads the new
            // setting for its message.
            p.setExpansions(choice.value);
            if (choice.askReset)
                askResetForExpansions();
            break;
        case A::resetNow: p.resetMachine(); break;
        case A::toggleSoundOn: invert(p.soundOn); break;
        case A::toggleFx: invert(p.fxOn); break;
        case A::toggleEq: invert(p.eqOn); break;
        case A::toggleSeparateOuts: invert(p.separateOuts); break;
        case A::setMidiOutputMode: p.midiOutputMode.exchange(choice.value); break;
        case A::togglePassClock: invert(p.passClock); break;
        case A::toggleDrumMap: invert(p.drumMap); break;
        case A::toggleHostSync: invert(p.hostSync); break;
        case A::toggleKeyboard: setKeyboardShown(!keyboardShown); break;
        case A::releaseLatched: releaseLatchedKeys(); break;
    }
    if (choice.repaint)
        repaint();
}

void ZentoM14Editor::askResetForExpansions()
{
    if (snapshot.firmwareLoaded == 0)
        return;
    juce::Component::SafePointer<ZentoM14Editor> editor(this);
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Reset to apply?",
                                       juce::String(resetQuestionMessage(audioProcessor.expansions.load())),
                                       "Reset now", "Later", this,
                                       juce::ModalCallbackFunction::create([editor](int result) {
                                           // Result 1 is the "Reset now" button. "Later" leaves
                                           // the chosen expansions stored and the machine running.
                                           if (result == 1 && editor != nullptr)
                                               editor->audioProcessor.resetMachine();
                                       }));
}
