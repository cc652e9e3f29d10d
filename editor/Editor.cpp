/*
 * Builds the plug-in window: a top bar of buttons and status text, the panel scaled to fit beneath
 * it, and an optional keyboard strip along the bottom. The constructor loads the images and
 * connects the buttons to the processor before it sets the size and starts the timer. Each tick
 * then takes a fresh snapshot of the processor's state, compares it with the one before and
 * repaints. The bar is laid out in resized, which also clears the scaled faceplate and the frame
 * cache, so a change in what the bar shows has to go through it.
 */
#include "ZentoM14Editor.h"

#include "AboutPanel.h"
#include "PanelImages.h"
#include "ThisBuild.h"
#include "UpdateCheck.h"

#include <thread>
#include <vector>

namespace
{
constexpr int topBarHeight = 34;

// Loads the sixteen images into `targets` through the framework's image cache, keyed
// as ImageCache::getFromMemory keys them (by the data's address). Those not cached
// yet are decoded on worker threads, one image each, since the long knob strips take
// most of the time; only this thread touches the cache.
void loadPanelImages(const std::vector<std::pair<const char*, juce::Image*>>& targets)
{
    struct Pending
    {
        const char* data;
        int size;
        juce::Image* target;
    };
    // Each worker writes through its own target pointer, so the images must outlive the joins
    // below and no two entries may share a target.
    std::vector<Pending> pending;
    for (const auto& [name, target] : targets)
    {
        int size = 0;
        const char* data = ZentoM14Editor::imageLookup(name, size);
        if (data == nullptr || size <= 0)
            continue;
        *target = juce::ImageCache::getFromHashCode(
            static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(data)));
        if (!target->isValid())
            pending.push_back({ data, size, target });
    }
    std::vector<std::thread> decoders;
    for (const Pending& p : pending)
        decoders.emplace_back(
            [p] { *p.target = juce::ImageFileFormat::loadFrom(p.data, static_cast<size_t>(p.size)); });
    for (auto& t : decoders)
        t.join();
    // Has to follow the joins, as the targets are incomplete before them. A failed decode leaves
    // an invalid image, which is kept out of the cache so that a later load tries again.
    for (const Pending& p : pending)
        if (p.target->isValid())
            juce::ImageCache::addImageToCache(
                *p.target, static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(p.data)));
}

}

// Whatever this pointer refers to when an editor is constructed supplies the image bytes. For a
// null result or a size of zero or less, loadPanelImages skips the image and leaves its target
// untouched.
ZentoM14Editor::ImageLookup ZentoM14Editor::imageLookup = &PanelImages::getNamedResource;

ZentoM14Editor::ZentoM14Editor(ZentoM14Processor& processor)
    : juce::AudioProcessorEditor(processor), audioProcessor(processor), resetButton("Reset"),
      initializeAllButton("Initialize All"), optionsButton("Options"), aboutButton("About"),
      updateButton("Update"), helpButton("?  Help"), helpCard(HelpTexts{}), statusLabel({}, {}),
      keyboard(keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    const char* const faceplateNames[3] = { "panel_tessamor_png", "panel_tessamor_dark_png", "panel_png" };
    const char* const knobNames[5] = { "knob_large_png", "knob_black_png", "knob_blue_png", "knob_red_png",
                                       "knob_grey_png" };
    // The order sets the index in buttonImages: "on" adds 1, "v" adds 2 and "clear" adds 4, so
    // btn_clear_on_v_png lands at 7.
    const char* const buttonNames[8] = { "btn_off_h_png",       "btn_on_h_png",        "btn_off_v_png",
                                         "btn_on_v_png",        "btn_clear_off_h_png", "btn_clear_on_h_png",
                                         "btn_clear_off_v_png", "btn_clear_on_v_png" };
    std::vector<std::pair<const char*, juce::Image*>> images;
    for (int i = 0; i < 3; ++i)
        images.emplace_back(faceplateNames[i], &faceplates[i]);
    for (int i = 0; i < 5; ++i)
        images.emplace_back(knobNames[i], &knobImages[i]);
    for (int i = 0; i < 8; ++i)
        images.emplace_back(buttonNames[i], &buttonImages[i]);
    loadPanelImages(images);

    addAndMakeVisible(resetButton);
    addAndMakeVisible(initializeAllButton);
    addAndMakeVisible(optionsButton);
    addAndMakeVisible(aboutButton);

    addAndMakeVisible(helpButton);
    helpButton.setClickingTogglesState(true);
    helpButton.setToggleState(audioProcessor.helpMode.load(), juce::dontSendNotification);
    helpButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffd6a014));
    helpButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff141414));
    helpButton.onClick = [this] { applyHelpMode(helpButton.getToggleState()); };

    addChildComponent(helpCard);
    helpCard.setInterceptsMouseClicks(false, false);
    helpCard.setAlwaysOnTop(true);

    addChildComponent(updateButton);
    updateButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2f6fd0));

    if (audioProcessor.updateCheck != nullptr)
    {
        // The answer may come after the window has closed, so the callback holds a SafePointer,
        // which turns null when the editor is deleted.
        juce::Component::SafePointer<ZentoM14Editor> editor(this);
        audioProcessor.updateCheck->checkAsync([editor] {
            if (editor != nullptr)
                editor->resized();
        });
    }

    addChildComponent(keyboard);
    addChildComponent(keyboardSectionBox);
    addAndMakeVisible(statusLabel);

    resetButton.onClick = [this] { audioProcessor.resetMachine(); };
    resetButton.setTooltip(juce::String("Power-cycle the M14; the battery-backed RAM is kept. Build ") +
                           thisBuildStamp);

    initializeAllButton.onClick = [this] {
        // The box returns at once and reports later, with 0 for Cancel. The editor may be gone by
        // then, so the reset needs both a confirmation and a live pointer.
        juce::Component::SafePointer<ZentoM14Editor> editor(this);
        juce::AlertWindow::showOkCancelBox(
            juce::MessageBoxIconType::WarningIcon, "Initialize All",
            "This runs the M14's own factory reset, which clears every user pattern, song and setting in the "
            "battery-backed RAM.",
            "Initialize", "Cancel", this, juce::ModalCallbackFunction::create([editor](int result) {
                if (result != 0 && editor != nullptr)
                    editor->audioProcessor.factoryReset();
            }));
    };
    initializeAllButton.setTooltip("Power on holding WRITE and confirm Initialize All - the factory reset.");

    aboutButton.onClick = [this] { zentom14::AboutPanel::launch(this); };
    updateButton.onClick = [this] { showUpdateMenu(); };
    optionsButton.onClick = [this] { showOptionsMenu(); };

    optionsButton.setTooltip(
        "The panel's look and feel, expansions, sound, MIDI output and host sync. To hold a "
        "button down, right-click it; click it again to let go.");

    keyboard.setWantsKeyboardFocus(false);
    keyboard.setAvailableRange(24, 96);
    keyboard.setLowestVisibleKey(36);
    keyboardState.addListener(this);

    // Ids are the section index plus one because ComboBox reserves 0 for no selection; id 5 below
    // is therefore sectionTable[4].
    for (int i = 0; i < 5; ++i)
        keyboardSectionBox.addItem(
            juce::String("Plays: ") + zentom14::panel::sectionTable[static_cast<size_t>(i)].name, i + 1);
    keyboardSectionBox.setSelectedId(5, juce::dontSendNotification);
    keyboardSectionBox.setTooltip(
        "Which section the keyboard plays. The Bass/Lead plays the key; a drum section "
        "plays its one sound on any key; the percussion set plays its twelve pads from "
        "each C.");

    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xffd3d3d3));
    statusLabel.setJustificationType(juce::Justification::centredRight);

    setWantsKeyboardFocus(true);
    setResizable(true, true);
    setResizeLimits(640, 427, 2896, 1816);
    setSize(1160, 747);

    // Taken before the timer starts, so that the first tick compares two real snapshots and does
    // not mistake existing MIDI counts for new activity.
    snapshot = audioProcessor.copyPanelSnapshot();
    startTimer(33);
}

ZentoM14Editor::~ZentoM14Editor()
{
    keyboardState.removeListener(this);
    // A macro cut short must not leave SELECT held; the processor outlives the editor.
    if (soundMacroHoldsSelect)
        audioProcessor.postPanelEvent(PanelEvent::keyUp, bassSelectKey, 0);
}

// The first condition that holds wins: missing firmware hides everything else, and differing
// expansion masks hide the sound status until they agree again.
juce::String ZentoM14Editor::statusText(const PanelSnapshot& state, const ZentoM14Processor& processor)
{
    if (state.firmwareLoaded == 0)
        return "No ROM loaded";
    if (state.initializing != 0)
        return "Initializing...";
    if (processor.expansions.load() != processor.installedExpansions.load())
        return "Reset to apply expansions";
    return processor.getSoundStatusText();
}

void ZentoM14Editor::timerCallback()
{
    const PanelSnapshot previous = snapshot;
    snapshot = audioProcessor.copyPanelSnapshot();

    const double now = juce::Time::getMillisecondCounterHiRes();
    // A change seen at 1000 ms sets the light's deadline to 1120, between three and four ticks of
    // 33 ms; further traffic pushes it on.
    if (snapshot.midiInCount != previous.midiInCount)
        midiInLightUntilMs = now + 120;
    if (snapshot.midiOutCount != previous.midiOutCount)
        midiOutLightUntilMs = now + 120;

    // Firmware must be present in both snapshots, so that the values appearing when it is first
    // loaded do not count as a change of sound. If several parts change within one tick, the
    // highest index is kept.
    if (previous.firmwareLoaded != 0 && snapshot.firmwareLoaded != 0)
        for (int part = 0; part < 5; ++part)
            if (snapshot.partSound[part] != previous.partSound[part])
                lastChangedPart = part;

    rebuildControls();
    stepListFollowUp();

    if (!helpCardShown)
        statusLabel.setText(statusText(snapshot, audioProcessor), juce::dontSendNotification);

    placeHelpCard();

    const bool updateKnown =
        audioProcessor.updateCheck != nullptr && audioProcessor.updateCheck->isUpdateAvailable();
    if (updateButton.isVisible() != updateKnown)
        resized();

    repaint();
}

void ZentoM14Editor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int h = std::max(std::min(H, topBarHeight) - 8, 0);
    // Width not yet handed out. The left buttons take theirs first, then About, Help and Update
    // from the right edge inwards. The status text gets the remainder, so it is the first to
    // vanish in a narrow window.
    int free = std::max(W - 8, 0);
    int x = 4;
    // Each element takes what it can of the free width, then a gap.
    auto take = [&](juce::Component& c, int want, int gap) {
        const int w = std::min(free, want);
        c.setBounds(x, 4, w, h);
        free -= w;
        x += w;
        const int g = std::min(free, gap);
        free -= g;
        x += g;
    };
    take(resetButton, 64, 4);
    take(initializeAllButton, 100, 4);
    take(optionsButton, 80, 8);
    const int statusX = x;

    const int a = std::min(free, 64);
    aboutButton.setBounds(W - 4 - a, 4, a, h);
    free -= a;
    free -= std::min(free, 6);

    const int p = std::min(free, 70);
    // statusX + free is the right edge of the unused stretch. At width 1160 statusX is 264 and 822
    // pixels are free here, so Help runs from 1016 to 1086, 6 short of About at 1092.
    helpButton.setBounds(statusX + free - p, 4, p, h);
    free -= p;
    free -= std::min(free, 8);

    const bool updateKnown =
        audioProcessor.updateCheck != nullptr && audioProcessor.updateCheck->isUpdateAvailable();
    updateButton.setVisible(updateKnown);
    if (updateKnown)
    {
        updateButton.setTooltip("Version " + audioProcessor.updateCheck->getUpdateInfo().version +
                                " is available");
        const int u = std::min(free, 70);
        updateButton.setBounds(statusX + free - u, 4, u, h);
        free -= u;
        free -= std::min(free, 8);
    }
    statusLabel.setBounds(statusX, 4, free, h);

    int ph = std::max(H - topBarHeight, 0);
    if (keyboardShown)
    {
        const int k = std::min(ph, 74);
        const int t = std::max(H, topBarHeight) - k;
        int kw = std::max(W - 8, 0);
        const int b = std::min(kw, 150);
        // Centres the 26-pixel box on the keyboard: with k = 74 the keys are 68 high and the box
        // starts (74 - 32) / 2 = 21 below their top. With no height left for keys, it centres on
        // their top line.
        const int boxY = k - 6 <= 0 ? t + 3 - 13 : t + 3 + (k - 32) / 2;
        keyboardSectionBox.setBounds(4 + (b - 150) / 2, boxY, 150, 26);
        kw -= b;
        const int g = std::min(kw, 6);
        kw -= g;
        keyboard.setBounds(4 + b + g, t + 3, kw, std::max(k - 6, 0));
        // Keys 36, the lowest visible, to 96 span five octaves and a top C, 5 * 7 + 1 = 36 white
        // keys, so this width just fits them. 996 pixels give 27.7 each; under 360 the width stays
        // at 10 and some keys fall outside.
        const float keyWidth = std::max(static_cast<float>(kw) / 36.0f, 10.0f);
        if (keyWidth != keyboard.getKeyWidth())
            keyboard.setKeyWidth(keyWidth);
        ph -= k;
    }

    // The smaller ratio keeps the 1448 by 891 panel whole and undistorted. At 1160 by 747 without
    // the keyboard, ph is 713, and 713 / 891 = 0.8002 is below 1160 / 1448 = 0.8011, so height
    // decides and the spare 1.3 pixels of width are split between the sides.
    const float scale = std::min(static_cast<float>(ph) / 891.0f, static_cast<float>(W) / 1448.0f);
    panelScale = scale;
    panelOffsetX = (static_cast<float>(W) - 1448.0f * scale) / 2.0f;
    panelOffsetY = static_cast<float>(topBarHeight) + (static_cast<float>(ph) - 891.0f * scale) / 2.0f;

    scaledFaceplate = {};
    frameCache.clear();
}
