#pragma once

#include "HelpCardLogic.h"
#include "KeyInput.h"
#include "OptionsMenuLogic.h"
#include "PanelControls.h"
#include "PanelTables.h"
#include "SoundBrowserLogic.h"
#include "UpdateCheck.h"
#include "ZentoM14Processor.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The front panel: paints the instrument from the processor's snapshot every 33 ms.
class ZentoM14Editor : public juce::AudioProcessorEditor,
                       public juce::Timer,
                       public juce::MidiKeyboardState::Listener
{
public:
    // The help card that shows what the control under the pointer does.
    class HelpCard : public juce::Component
    {
    public:
        explicit HelpCard(const HelpTexts& texts = {});
        void paint(juce::Graphics& g) override;

        juce::String titleText;
        juce::String bodyText;
        juce::String gestureText;
        juce::String statusText;
    };

    explicit ZentoM14Editor(ZentoM14Processor& processor);
    ~ZentoM14Editor() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void resized() override;
    void timerCallback() override;
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                      float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                       float velocity) override;

    // The status line's text for a snapshot and the processor's state.
    static juce::String statusText(const PanelSnapshot& state, const ZentoM14Processor& processor);

    // Controls and firmware tables.
    void rebuildControls();
    const std::vector<uint8_t>& getFirmwareCopy();
    static juce::String instrumentName(const std::vector<uint8_t>& firmware, int part, int value);
    int32_t getControlValue(int knob) const;

    // What the pointer rests on, for the help cards.
    PanelHit hitTestPanel(juce::Point<int> panelPoint) const;

    // Mouse input.
    void setControlValue(int knob, int value);
    void toggleLatch(int key);
    void releaseLatchedKeys();
    bool titleBarsActive() const;
    void pressPanelKey(int key, bool popupClick);
    void releasePressedKey();
    void startKnobDrag(int position, const juce::MouseEvent& event);
    void beginKnobGesture(int knob);
    void endKnobGesture(int knob);
    void postWheelSteps(int steps);
    // The Sound browser's menus for a section.
    void showSoundMenu(int section);
    void showKnobListMenu(int section);

    // Computer keyboard and on-screen keyboard.
    void setKeyboardShown(bool shown);

    // The millisecond clock, the computer keyboard's key-state query and the test for
    // running as the standalone program; tests put in their own.
    static double (*clock)();
    static bool (*keyIsDown)(int keyCode);
    static bool (*runsStandalone)();

    // Help mode.
    void placeHelpCard();
    HelpTexts describeHit(const PanelHit& hit);
    static CardSize helpCardSize(const HelpTexts& texts);
    void applyHelpMode(bool on);
    juce::String displayLineText(int line) const;

    // Painting.
    void drawStripFrame(juce::Graphics& g, int image, int frame, float x, float y, float size);
    void drawButton(juce::Graphics& g, const ButtonControl& b);
    void drawLight(juce::Graphics& g, float x, bool lit, juce::Colour colour);
    void drawDisplay(juce::Graphics& g);
    void drawTitleBars(juce::Graphics& g);
    void drawMeters(juce::Graphics& g);
    juce::Image getScaledImage(const juce::Image& source, juce::Rectangle<int> area, int width, int height,
                               uint64_t key);
    int stripFrameCount(int image) const;
    static int meterSegments(float level);
    juce::Rectangle<float> panelToScreen(float x, float y, float width, float height) const;
    // The panel point under an editor pixel; nothing while the panel has no size.
    std::optional<juce::Point<int>> screenToPanel(juce::Point<float> point) const;
    // The display's 16 x 2 character codes as painted (line 1 then line 2).
    std::array<uint8_t, 32> displayCharacters();

    // The options menu.
    void showOptionsMenu();
    void optionsMenuResult(int id);
    void askResetForExpansions();

    // The Sound browser's choices, its timed macro and the list-knob follow-up.
    BrowserNames browserNames(const std::vector<uint8_t>& firmware) const;
    // What the list knob's menu of a part holds now; nothing when it has no menu.
    std::optional<SoundMenu> knobListMenuContent(int part);
    // Shows a browser menu over the area (moved to stay inside the editor); the choice
    // goes to the result handler.
    using MenuResult = void (ZentoM14Editor::*)(int result, int knob, int count, int part);
    void showMenuAt(const SoundMenu& content, MenuArea area, int part, MenuResult result);
    void knobListMenuResult(int result, int knob, int count, int part);
    void soundMenuResult(int result, int knob, int count, int part);
    void runSoundMacro(int knob, int n);
    void callAfterDelayOnEditor(int milliseconds, std::function<void(ZentoM14Editor&)> action);
    void stepListFollowUp();
    // How delayed actions are scheduled; tests put in their own clock.
    static void (*delayedCall)(int milliseconds, std::function<void()> call);

    // The Update button's menu; the result callback does nothing once the editor is gone.
    void showUpdateMenu();
    static void updateMenuResult(juce::Component::SafePointer<ZentoM14Editor> editor,
                                 const zentom14::UpdateCheck::UpdateInfo& info, int result);

    // Where the editor finds its sixteen images by resource name: the embedded panel
    // images, or a test's stand-ins under the same names.
    using ImageLookup = const char* (*)(const char* resourceName, int& size);
    static ImageLookup imageLookup;

    // The 96 glyphs of codes 32-127, five dot columns each, bit r = dot row r.
    static const uint8_t displayFont[96][5];

    // Members, in this order.
    ZentoM14Processor& audioProcessor;
    PanelSnapshot snapshot{};
    double midiInLightUntilMs = 0;
    double midiOutLightUntilMs = 0;
    int32_t lastChangedPart = -1;
    juce::TextButton resetButton;
    juce::TextButton initializeAllButton;
    juce::TextButton optionsButton;
    juce::TextButton aboutButton;
    juce::TextButton updateButton;
    juce::TextButton helpButton;
    HelpCard helpCard;
    PanelHit hover;
    double hoverSince = 0;
    bool helpCardShown = false;
    juce::Label statusLabel;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard;
    juce::ComboBox keyboardSectionBox;
    bool keyboardShown = false;
    juce::Image faceplates[3];
    juce::Image scaledFaceplate;
    int32_t scaledFaceplateIndex = -1;
    juce::Image knobImages[5];
    juce::Image buttonImages[8];
    std::map<uint64_t, juce::Image> frameCache;
    std::vector<KnobControl> knobs;
    std::vector<ButtonControl> buttons;
    int32_t controlsGeneration = -1;
    std::vector<uint8_t> firmwareCopy;
    int32_t firmwareCopyGeneration = -1;
    double panelScale = 1.0;
    float panelOffsetX = 0;
    float panelOffsetY = 0;
    int32_t draggedKnob = -1;
    int32_t dragStartValue = 0;
    int32_t pressedKey = -1;
    int32_t localKnobValue[36] = {};
    double localKnobTime[36] = {};
    bool wheelDragging = false;
    bool dragFine = false;
    int32_t scrollTarget = -1;
    float scrollRemainder = 0;
    float dragStartX = 0;
    float dragStartY = 0;
    float lastDragAngle = 0;
    float dragAngle = 0;
    bool dragAngleValid = false;
    float wheelAngle = 0;
    std::vector<std::pair<int32_t, int32_t>> heldComputerKeys;
    std::vector<int32_t> latchedKeys;
    int32_t listFollowPart = -1;
    int32_t listFollowKnob = -1;
    int32_t listFollowTarget = 0;
    int32_t listFollowNudges = 0;
    double listFollowDueMs = 0;
    // The example-Sound macro: one at a time, and whether it holds SELECT of the Bass.
    bool soundMacroRunning = false;
    bool soundMacroHoldsSelect = false;
    // How many sources (click, latch, computer key) hold each panel key, and which
    // knobs have a host gesture open.
    zentom14::input::KeyHolds keyHolds;
    zentom14::input::KnobGestures knobGestures;
    // Shows the top bar's tooltips; a plug-in window has no tooltip window of its own.
    juce::TooltipWindow tooltipWindow{ this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZentoM14Editor)
};
