/*
 * Turns menu contents worked out by the browser logic into JUCE popup menus and carries the chosen
 * row back to the panel as knob values or timed panel events. The two show functions build the
 * content from the snapshot and the firmware, showMenuAt opens it, and a result handler later
 * receives the row's id together with the knob and item count of that content. Choosing from a
 * knob's list also starts a follow-up, kept in the listFollow members and advanced one step per
 * call of stepListFollowUp. Menus and delays return at once, so their callbacks hold a SafePointer
 * and do nothing after the editor has gone.
 */
#include "ZentoM14Editor.h"

#include "SoundBrowserLogic.h"

#include <cstring>

namespace
{
using namespace zentom14::panel;

// A menu row heading a column; clicking it neither closes the menu nor chooses.
class SoundHeading : public juce::PopupMenu::CustomComponent
{
public:
    // The false handed to the base class is what stops a click from triggering the item. An empty
    // title selects the look with number and column captions; any other title selects the tinted
    // section band.
    SoundHeading(juce::String column, int width, juce::String numberText, juce::String heading)
        : juce::PopupMenu::CustomComponent(false), numberCaption(std::move(numberText)),
          columnCaption(std::move(column)), title(std::move(heading)), idealWidth(width)
    {
    }

    void paint(juce::Graphics& g) override
    {
        const int w = getWidth(), h = getHeight();
        if (title.isNotEmpty())
            g.fillAll(juce::Colour(0xff3b3160));
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        juce::Colour line(0x40ffffff);
        if (title.isEmpty())
        {
            g.setColour(juce::Colour(0xffb7c6f5));
            // The number caption ends at x 36 and the column caption starts at x 42, the same x at
            // which SoundRow draws its names, so captions and rows line up. Change both classes
            // together.
            g.drawText(numberCaption, 0, 0, 36, h, juce::Justification::centredRight, false);
            g.drawText(columnCaption, 42, 0, w - 44, h, juce::Justification::centredLeft, false);
        }
        else
        {
            g.setColour(juce::Colour(0xffc9a8ff));
            g.drawText(title, 6, 0, w - 12, h, juce::Justification::centredLeft, true);
            // The cast picks the 0-255 overload of withAlpha; a plain int would be ambiguous
            // between that one and the float one. 128 is about half opaque.
            line = juce::Colour(0xffc9a8ff).withAlpha(static_cast<juce::uint8>(128));
        }
        g.setColour(line);
        g.fillRect(4, h - 1, w - 8, 1);
    }

    void getIdealSize(int& width, int& height) override
    {
        // Rows of one menu are built with the same rowWidth, so the width comes from the content
        // and not from the text drawn here.
        width = idealWidth;
        height = 20;
    }

    juce::String numberCaption;
    juce::String columnCaption;
    juce::String title;
    int32_t idealWidth;
};

// One selectable Sound or instrument.
class SoundRow : public juce::PopupMenu::CustomComponent
{
public:
    // The true handed to the base class lets a click trigger the item and close the menu, unlike
    // in SoundHeading.
    SoundRow(juce::String numberText, juce::String rowName, bool isTicked, int width, bool userName,
             bool inExpansion, bool fromExpansion)
        : juce::PopupMenu::CustomComponent(true), number(std::move(numberText)), name(std::move(rowName)),
          ticked(isTicked), hasUserName(userName), expansionSlot(inExpansion),
          expansionInstrument(fromExpansion), idealWidth(width)
    {
    }

    void paint(juce::Graphics& g) override
    {
        const int w = getWidth(), h = getHeight();
        const bool lit = isItemHighlighted();
        // Painted first, because fillAll would otherwise cover the highlight and the text.
        if (expansionSlot)
            g.fillAll(juce::Colour(0xff2d2747));
        if (lit || ticked)
        {
            // The pointer's highlight takes precedence over the tick's darker background when a
            // row has both.
            g.setColour(juce::Colour(lit ? 0xff3a5fc8 : 0xff26324a));
            // The limits at zero keep the size from going negative in a row narrower than 4 or
            // lower than 2 pixels.
            g.fillRoundedRectangle(2.0f, 1.0f, static_cast<float>(std::max(w - 4, 0)),
                                   static_cast<float>(std::max(h - 2, 0)), 4.0f);
        }
        g.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
        g.setColour(lit || ticked       ? juce::Colours::white
                        : expansionSlot ? juce::Colour(0xffc9a8ff).withAlpha(static_cast<juce::uint8>(191))
                                        : juce::Colour(0xff8f9bb5));
        g.drawText(number, 4, 0, 30, h, juce::Justification::centredRight, false);
        g.setFont(juce::Font(14.0f, ticked ? juce::Font::bold : juce::Font::plain));
        // The first matching case wins. A ticked row under the pointer gives up its gold and takes
        // the colour of the later cases, but stays bold, so the tick can still be seen.
        g.setColour(ticked && !lit            ? juce::Colour(0xffffd966)
                        : hasUserName         ? juce::Colour(0xff9be7c4)
                        : expansionInstrument ? juce::Colour(0xffc9a8ff)
                                              : juce::Colours::white);
        g.drawText(name, 42, 0, w - 44, h, juce::Justification::centredLeft, true);
    }

    void getIdealSize(int& width, int& height) override
    {
        width = idealWidth;
        height = 22;
    }

    juce::String number;
    juce::String name;
    bool ticked;
    bool hasUserName;
    bool expansionSlot;
    bool expansionInstrument;
    int32_t idealWidth;
};

BrowserState browserStateOf(const PanelSnapshot& s)
{
    BrowserState state;
    // Each copy takes its length from the destination, so the snapshot's array must be at least
    // that large and have the same element type; memcpy converts nothing.
    std::memcpy(state.partSound, s.partSound, sizeof state.partSound);
    std::memcpy(state.partInstrument, s.partInstrument, sizeof state.partInstrument);
    std::memcpy(state.soundInstrument, s.soundInstrument, sizeof state.soundInstrument);
    std::memcpy(state.soundCount, s.soundCount, sizeof state.soundCount);
    state.drumBoard = s.drumBoard != 0;
    state.synthBoard = s.synthBoard != 0;
    return state;
}

juce::PopupMenu popupOf(const SoundMenu& content)
{
    juce::PopupMenu menu;
    for (const SoundMenuEntry& e : content.entries)
    {
        juce::PopupMenu::Item item;
        // JUCE reports 0 for a dismissed menu, so a row that can be chosen needs a nonzero id.
        item.itemID = e.id;
        // The item's reference-counted pointer takes ownership of the new component, so nothing
        // here deletes it.
        if (e.heading)
            item.customComponent =
                new SoundHeading(e.columnCaption, content.rowWidth, e.numberCaption, e.title);
        else
            item.customComponent = new SoundRow(e.number, e.name, e.ticked, content.rowWidth, e.hasUserName,
                                                e.expansionSlot, e.expansionInstrument);
        // The rows paint their own text, so this title is what a screen reader has to go by.
        item.customComponent->setTitle(e.accessibleTitle);
        if (e.heading)
            item.isEnabled = true;
        menu.addItem(std::move(item));
        if (e.columnBreakAfter)
            menu.addColumnBreak();
    }
    return menu;
}
}

BrowserNames ZentoM14Editor::browserNames(const std::vector<uint8_t>& firmware) const
{
    // The firmware is captured by reference and the editor by pointer, so the returned functions
    // must not outlive either. Both callers pass them straight to a build function as a temporary.
    return { [&firmware](int part, int k) { return instrumentName(firmware, part, k).toStdString(); },
             [this](int part, int sound) { return audioProcessor.getSoundName(part, sound).toStdString(); } };
}

void ZentoM14Editor::showMenuAt(const SoundMenu& content, MenuArea area, int part, MenuResult result)
{
    // Without a screen (a headless run) there is nowhere to place a menu.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    // The area arrives in editor coordinates and is fitted there first; JUCE wants the target area
    // in screen coordinates, hence the conversion afterwards.
    area = placeMenuArea(area, content.rowWidth, content.columns, getWidth());
    const juce::Rectangle<int> screen =
        localAreaToGlobal(juce::Rectangle<int>(area.x, area.y, area.width, area.height));
    // The choice is applied with the knob and count the menu was built with, and
    // dropped if the editor has closed meanwhile.
    juce::Component::SafePointer<ZentoM14Editor> editor(this);
    // Copied out because content refers to a local of the caller, which is gone by the time the
    // callback runs.
    const int knob = content.knob, count = content.itemCount;
    popupOf(content).showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(screen),
        [editor, result, knob, count, part](int r) {
            // Calls whichever handler the caller named. A dismissal arrives here too, with r at 0,
            // so the handlers must sort it out themselves.
            if (editor != nullptr)
                (editor.getComponent()->*result)(r, knob, count, part);
        });
}

// The boards are packed into fitted as bits, 1 for the drum board and 2 for the synth board, so
// both together give 3.
std::optional<SoundMenu> ZentoM14Editor::knobListMenuContent(int part)
{
    // The firmware's lists are as long as the boards its sockets really hold, which
    // the snapshot tells; a requested board without an image leaves its list short.
    const int fitted = (snapshot.drumBoard != 0 ? 1 : 0) | (snapshot.synthBoard != 0 ? 2 : 0);
    const std::vector<uint8_t>& firmware = getFirmwareCopy();
    return buildKnobListMenu(firmware, part, fitted, browserStateOf(snapshot), browserNames(firmware),
                             getWidth());
}

void ZentoM14Editor::showKnobListMenu(int part)
{
    const std::optional<SoundMenu> content = knobListMenuContent(part);
    if (!content)
        return;
    // A knob the panel does not show gets a small square at the panel's origin.
    MenuArea area = knobSquareArea(5, 5, 10, panelScale, panelOffsetX, panelOffsetY);
    // The knob is looked up by its id, since the position in knobs says nothing about the part.
    for (const KnobControl& k : knobs)
        if (k.id == content->knob)
            area = knobSquareArea(k.x, k.y, k.size, panelScale, panelOffsetX, panelOffsetY);
    showMenuAt(*content, area, part, &ZentoM14Editor::knobListMenuResult);
}

void ZentoM14Editor::showSoundMenu(int part)
{
    // The part indexes sectionTable further down, so anything outside 0-4 has to be turned away
    // first.
    if (part < 0 || part > 4)
        return;
    const std::vector<uint8_t>& firmware = getFirmwareCopy();
    const std::optional<SoundMenu> content =
        buildSoundMenu(firmware, part, browserStateOf(snapshot), browserNames(firmware), getWidth());
    if (!content)
        return;
    const PanelSection& section = sectionTable[static_cast<size_t>(part)];
    const MenuArea area = titleBarArea(section.x0, section.x1, panelScale, panelOffsetX, panelOffsetY);
    showMenuAt(*content, area, part, &ZentoM14Editor::soundMenuResult);
}

void ZentoM14Editor::knobListMenuResult(int result, int knob, int count, int part)
{
    // Zero is a dismissed menu; rows count from 1.
    if (result <= 0)
        return;
    // The count is needed because the knob's value depends on how many items share its travel, not
    // on the row alone.
    setControlValue(knob, knobValueForItem(result, count));
    ListFollowUp follow;
    // The follow-up works with items counted from 0, so row 5 becomes target 4.
    startListFollowUp(follow, part, knob, result - 1, clock());
    // Overwriting all five members drops a follow-up still pending from an earlier choice.
    listFollowPart = follow.part;
    listFollowKnob = follow.knob;
    listFollowTarget = follow.target;
    listFollowNudges = follow.nudges;
    listFollowDueMs = follow.dueMs;
}

void ZentoM14Editor::soundMenuResult(int result, int knob, int count, int part)
{
    // A result that is neither a macro nor a knob setting, such as a dismissal, falls through both
    // branches.
    const SoundChoice choice = soundMenuChoice(result, count);
    if (choice.action == SoundChoice::macro)
        runSoundMacro(knob, choice.value);
    else if (choice.action == SoundChoice::setKnob)
    {
        setControlValue(knob, choice.value);
        // The audition is posted 300 ms after the knob is set, so the new value goes ahead of it.
        // The lambda takes the editor as an argument and does not capture this, which may be gone
        // by then.
        callAfterDelayOnEditor(300, [part](ZentoM14Editor& e) {
            e.audioProcessor.postPanelEvent(PanelEvent::auditionPart, part, 0);
        });
    }
}

void ZentoM14Editor::runSoundMacro(int knob, int n)
{
    // One macro at a time: a second would interleave its wheel steps with the first.
    if (soundMacroRunning)
        return;
    soundMacroRunning = true;
    // Every step is scheduled now, with timeMs counted from this moment and not from the step
    // before. Only the last step clears soundMacroRunning, so the list needs at least one step and
    // its last must also be the latest.
    const std::vector<MacroStep> steps = soundMacroSteps(n);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const MacroStep step = steps[i];
        const bool last = i + 1 == steps.size();
        const auto action = [step, knob, last](ZentoM14Editor& e) {
            if (step.knob)
                e.setControlValue(knob, step.value);
            else
            {
                // The flag follows the SELECT key between its down and up steps, so that the
                // editor can tell when the macro is holding it.
                e.audioProcessor.postPanelEvent(step.kind, step.index, step.value);
                if (step.index == bassSelectKey && step.kind == PanelEvent::keyDown)
                    e.soundMacroHoldsSelect = true;
                if (step.index == bassSelectKey && step.kind == PanelEvent::keyUp)
                    e.soundMacroHoldsSelect = false;
            }
            if (last)
                e.soundMacroRunning = false;
        };
        // A step at time 0 runs inside this call, before the function returns; the others wait for
        // the timer.
        if (step.timeMs == 0)
            action(*this);
        else
            callAfterDelayOnEditor(step.timeMs, action);
    }
}

// A lambda without captures converts to a plain function pointer, which is what lets this default
// be swapped. JUCE's timer makes the call on the message thread.
void (*ZentoM14Editor::delayedCall)(int milliseconds, std::function<void()> call) =
    [](int milliseconds, std::function<void()> call) {
        juce::Timer::callAfterDelay(milliseconds, std::move(call));
    };

void ZentoM14Editor::callAfterDelayOnEditor(int milliseconds, std::function<void(ZentoM14Editor&)> action)
{
    juce::Component::SafePointer<ZentoM14Editor> editor(this);
    // The action is moved into the closure, which owns it until the delay has passed.
    delayedCall(milliseconds, [editor, action = std::move(action)] {
        if (editor != nullptr)
            action(*editor);
    });
}

void ZentoM14Editor::stepListFollowUp()
{
    // A part of -1 means that no follow-up is pending; the check also guards the index into
    // partInstrument below.
    if (listFollowPart < 0 || listFollowPart > 4)
        return;
    ListFollowUp follow{ listFollowPart, listFollowKnob, listFollowTarget, listFollowNudges,
                         listFollowDueMs };
    // The leading :: reaches the free function; the plain name would find this method, which takes
    // no arguments.
    const FollowStep step = ::stepListFollowUp(follow, clock(), snapshot.partInstrument[listFollowPart],
                                               getControlValue(listFollowKnob));
    // Written back before acting, because setControlValue below uses listFollowKnob as the step
    // left it.
    listFollowPart = follow.part;
    listFollowKnob = follow.knob;
    listFollowTarget = follow.target;
    listFollowNudges = follow.nudges;
    listFollowDueMs = follow.dueMs;
    // The step's value is a part number for an audition but a knob value for setKnob.
    if (step.action == FollowStep::audition)
        audioProcessor.postPanelEvent(PanelEvent::auditionPart, step.value, 0);
    else if (step.action == FollowStep::setKnob)
        setControlValue(listFollowKnob, step.value);
}
