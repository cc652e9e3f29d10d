// The About panel and the update menu's results in the editor, headless.

#include "AboutPanel.h"
#include "AboutText.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

using MenusEditorTest = EditorFixture;

TEST_F(MenusEditorTest, AboutTextIsReadOnlyWithoutACaret)
{
    zentom14::AboutPanel panel;
    EXPECT_EQ(panel.getWidth(), 560);
    EXPECT_EQ(panel.getHeight(), 590);
    EXPECT_TRUE(panel.aboutText.isReadOnly());
    EXPECT_FALSE(panel.aboutText.isCaretVisible());
    EXPECT_TRUE(panel.aboutText.isMultiLine());
    EXPECT_EQ(panel.aboutText.getText(), juce::String(buildAboutText("")));
    EXPECT_EQ(panel.aboutText.getBounds(), juce::Rectangle<int>(18, 180, 524, 354));
    EXPECT_EQ(panel.closeButton.getBounds(), juce::Rectangle<int>(452, 544, 90, 28));
    panel.setVisible(true);
    panel.closeButton.onClick(); // no dialog around it: nothing happens
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(MenusEditorTest, SkipRecordsTheVersionTheMenuShowed)
{
    ASSERT_NE(processor->settings, nullptr);
    const zentom14::UpdateCheck::UpdateInfo shown{ "1.3.0", "https://example.org/m14", "" };
    ZentoM14Editor::updateMenuResult(editor.get(), shown, 3);
    EXPECT_EQ(processor->settings->getValue("updateSkipped"), "1.3.0");
    EXPECT_FALSE(editor->updateButton.isVisible());
    EXPECT_FALSE(processor->settings->needsToBeSaved());
}

// Each options item reaches its own processor option and no other; 0 changes nothing.
TEST_F(MenusEditorTest, OptionsResultsReachTheirOptions)
{
    ZentoM14Processor& p = *processor;
    const auto options = [&p] {
        return std::vector<int>{ p.soundOn.load(),      p.fxOn.load(),           p.eqOn.load(),
                                 p.separateOuts.load(), p.passClock.load(),      p.drumMap.load(),
                                 p.hostSync.load(),     p.midiOutputMode.load(), p.layout.load(),
                                 p.faceplate.load(),    p.knobMode.load(),       p.wheelMode.load() };
    };
    const std::pair<int, int> cases[] = { { 0, -1 },  { 301, 0 },  { 305, 1 }, { 306, 2 }, { 307, 3 },
                                          { 404, 4 }, { 410, 5 },  { 501, 6 }, { 402, 7 }, { 102, 8 },
                                          { 142, 9 }, { 122, 10 }, { 132, 11 } };
    for (const auto& [id, changed] : cases)
    {
        const std::vector<int> before = options();
        editor->optionsMenuResult(id);
        const std::vector<int> after = options();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i] != before[i], static_cast<int>(i) == changed) << id << " option " << i;
    }
    EXPECT_EQ(p.midiOutputMode.load(), 1);

    // The on-screen keyboard twice: shown below the panel, then gone with its height.
    const int height = editor->getHeight();
    editor->optionsMenuResult(502);
    EXPECT_TRUE(editor->keyboardShown);
    EXPECT_EQ(editor->getHeight(), height + 74);
    editor->optionsMenuResult(502);
    EXPECT_FALSE(editor->keyboardShown);
    EXPECT_EQ(editor->getHeight(), height);
}

// With an endpoint and a newer version on record the Update button shows; skipping
// that version hides it at once, without another check.
TEST_F(MenusEditorTest, SkipHidesAShownUpdateButtonAtOnce)
{
    ASSERT_NE(processor->settings, nullptr);
    processor->settings->setValue("updateVersion", "1.3.0");
    processor->settings->setValue("updateUrl", "https://example.org/m14");
    processor->updateCheck = std::make_unique<zentom14::UpdateCheck>(processor->settings.get(), "1.2.150",
                                                                     "https://example.org/updates");
    editor->resized();
    ASSERT_TRUE(editor->updateButton.isVisible());
    ZentoM14Editor::updateMenuResult(editor.get(), processor->updateCheck->getUpdateInfo(), 3);
    EXPECT_FALSE(editor->updateButton.isVisible());
    EXPECT_FALSE(processor->updateCheck->isUpdateAvailable());
}

TEST_F(MenusEditorTest, ResultsDoNothingOnceTheEditorIsGone)
{
    const zentom14::UpdateCheck::UpdateInfo shown{ "1.3.0", "https://example.org/m14", "notes" };
    juce::Component::SafePointer<ZentoM14Editor> gone(editor.get());
    editor.reset();
    for (int result : { 0, 1, 2, 3 })
        ZentoM14Editor::updateMenuResult(gone, shown, result);
    EXPECT_EQ(processor->settings->getValue("updateSkipped"), "");
}

namespace
{
// Delayed actions and the editor's clock on a hand-moved time line.
struct FakeTime
{
    static inline double now = 0;
    static inline std::vector<std::pair<double, std::function<void()>>> due;

    static void schedule(int milliseconds, std::function<void()> call)
    {
        due.emplace_back(now + milliseconds, std::move(call));
    }

    static void runUntil(double until)
    {
        while (true)
        {
            auto next = due.end();
            for (auto it = due.begin(); it != due.end(); ++it)
                if (it->first <= until && (next == due.end() || it->first < next->first))
                    next = it;
            if (next == due.end())
                break;
            now = next->first;
            auto call = std::move(next->second);
            due.erase(next);
            call();
        }
        now = until;
    }
};

class BrowserEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        FakeTime::now = 1000;
        FakeTime::due.clear();
        savedClock = ZentoM14Editor::clock;
        savedDelay = ZentoM14Editor::delayedCall;
        ZentoM14Editor::clock = [] { return FakeTime::now; };
        ZentoM14Editor::delayedCall = &FakeTime::schedule;
        processor->pendingPanelEvents.clear();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        ZentoM14Editor::clock = savedClock;
        ZentoM14Editor::delayedCall = savedDelay;
        FakeTime::due.clear();
    }

    // The posted key, wheel and audition events as (kind, index), oldest first.
    std::vector<std::pair<int, int>> gestures() const
    {
        std::vector<std::pair<int, int>> out;
        for (const PanelEvent& e : processor->pendingPanelEvents)
            if (e.kind == PanelEvent::keyDown || e.kind == PanelEvent::keyUp ||
                e.kind == PanelEvent::wheelSteps || e.kind == PanelEvent::auditionPart)
                out.emplace_back(e.kind, e.index);
        return out;
    }

    double (*savedClock)() = nullptr;
    void (*savedDelay)(int, std::function<void()>) = nullptr;
};
} // namespace

TEST_F(BrowserEditorTest, MacroPlaysTheGestureOnceAndOneAtATime)
{
    const int knob = findPot(4, 1);
    ASSERT_GE(knob, 0);
    editor->runSoundMacro(knob, 31);
    editor->runSoundMacro(knob, 2); // ignored while the first runs
    FakeTime::runUntil(1000 + 1260 + 60 * 31 - 1);
    std::vector<std::pair<int, int>> expected{ { PanelEvent::keyDown, 11 } };
    for (int i = 0; i < 32; ++i)
        expected.emplace_back(PanelEvent::wheelSteps, 1);
    expected.emplace_back(PanelEvent::keyUp, 11);
    EXPECT_EQ(gestures(), expected);
    FakeTime::runUntil(10000);
    expected.emplace_back(PanelEvent::auditionPart, 4);
    EXPECT_EQ(gestures(), expected);
    EXPECT_EQ(editor->localKnobValue[knob], 127); // the knob at its top

    processor->pendingPanelEvents.clear();
    editor->runSoundMacro(knob, 0); // the first has ended: a new one runs
    FakeTime::runUntil(20000);
    EXPECT_EQ(gestures(),
              (std::vector<std::pair<int, int>>{ { PanelEvent::keyDown, 11 },
                                                 { PanelEvent::wheelSteps, 1 },
                                                 { PanelEvent::keyUp, 11 },
                                                 { PanelEvent::auditionPart, 4 } }));
}

TEST_F(BrowserEditorTest, ClosingTheEditorMidMacroStillReleasesSelect)
{
    const int knob = findPot(4, 1);
    ASSERT_GE(knob, 0);
    editor->runSoundMacro(knob, 5);
    FakeTime::runUntil(1000 + 800); // SELECT held, one wheel step made
    editor.reset();
    FakeTime::runUntil(10000); // the remaining steps find no editor
    EXPECT_EQ(gestures(),
              (std::vector<std::pair<int, int>>{
                  { PanelEvent::keyDown, 11 }, { PanelEvent::wheelSteps, 1 }, { PanelEvent::keyUp, 11 } }));
}

TEST_F(BrowserEditorTest, ListChoiceSetsTheKnobAndAuditionsOnAMatch)
{
    editor->timerCallback();
    const int knob = findPot(4, 2);
    ASSERT_GE(knob, 0);
    editor->knobListMenuResult(13, knob, 28, 4);
    EXPECT_EQ(editor->getControlValue(knob), (13 * 128 - 64) / 28);
    EXPECT_EQ(editor->listFollowPart, 4);
    editor->snapshot.partInstrument[4] = 12;
    FakeTime::runUntil(1179);
    editor->stepListFollowUp();
    EXPECT_EQ(editor->listFollowPart, 4);
    FakeTime::runUntil(1180);
    editor->stepListFollowUp();
    EXPECT_EQ(editor->listFollowPart, -1);
    EXPECT_EQ(gestures(), (std::vector<std::pair<int, int>>{ { PanelEvent::auditionPart, 4 } }));
    editor->knobListMenuResult(0, knob, 28, 4); // dismissed
    EXPECT_EQ(editor->listFollowPart, -1);
}

namespace
{
// RAM A's record of part p's current Sound; byte 2 is its instrument (the Bass's wave).
constexpr size_t currentInstrumentByte(int part)
{
    return 37431 + 32 * static_cast<size_t>(part) + 2;
}
} // namespace

// The built-in firmware with both boards: a wave chosen from the Bass list menu is the
// wave the machine ends on, whether the knob value lands at once or the follow-up has
// to nudge it there (a menu count out of step with the firmware's list, either way).
TEST_F(BrowserEditorTest, ChosenBassWaveIsTheMachinesWave)
{
    processor->prepareToPlay(44100.0, 441);
    juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), 441);
    juce::MidiBuffer midi;
    double nextTick = FakeTime::now;
    // 10 ms blocks, and the editor's timer every 33 ms.
    const auto run = [&](double ms) {
        for (const double until = FakeTime::now + ms; FakeTime::now < until;)
        {
            midi.clear(); // what the plug-in sent is not played back into it
            processor->processBlock(buffer, midi);
            FakeTime::runUntil(FakeTime::now + 10);
            if (FakeTime::now >= nextTick)
            {
                editor->timerCallback();
                nextTick += 33;
            }
        }
    };
    run(100);
    ASSERT_NE(editor->snapshot.synthBoard, 0);
    const std::optional<SoundMenu> menu = editor->knobListMenuContent(4);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->itemCount, 65);

    struct Case
    {
        int wave;
        int count; // the count the choice is made with; 0 for the menu's own
    };
    for (const Case c :
         { Case{ 13, 0 }, Case{ 0, 0 }, Case{ 27, 0 }, Case{ 64, 0 }, Case{ 13, 50 }, Case{ 40, 72 } })
    {
        int id = -1;
        for (const SoundMenuEntry& e : menu->entries)
            if (!e.heading && e.number == (c.wave < 10 ? "00" : "0") + std::to_string(c.wave))
                id = e.id;
        ASSERT_GT(id, 0) << c.wave;
        editor->knobListMenuResult(id, menu->knob, c.count > 0 ? c.count : menu->itemCount, 4);
        int nudges = 0;
        for (int i = 0; i < 400 && editor->listFollowPart >= 0; ++i)
        {
            run(10);
            nudges = std::max(nudges, editor->listFollowNudges);
        }
        EXPECT_EQ(editor->listFollowPart, -1) << c.wave << " with " << c.count;
        // The menu's own value lands at once; a wrong count takes a few nudges.
        EXPECT_EQ(nudges > 0, c.count > 0) << c.wave << " with " << c.count << ": " << nudges;
        EXPECT_EQ(processor->machine.board.ramA[currentInstrumentByte(4)], c.wave)
            << c.wave << " with " << c.count;
        EXPECT_EQ(editor->snapshot.partInstrument[4], c.wave);
    }
}

// A board requested but without an image in its socket leaves the firmware's list short,
// and the menu with it.
TEST_F(BrowserEditorTest, ListCountFollowsTheBoardsInTheSockets)
{
    editor->timerCallback();
    ASSERT_EQ(processor->installedExpansions.load() & 3, 3);
    struct Case
    {
        int part;
        bool fitted;
        int count;
    };
    for (const Case c :
         { Case{ 4, true, 65 }, Case{ 4, false, 28 }, Case{ 0, true, 40 }, Case{ 0, false, 26 } })
    {
        editor->snapshot.drumBoard = editor->snapshot.synthBoard = c.fitted ? 1 : 0;
        const std::optional<SoundMenu> menu = editor->knobListMenuContent(c.part);
        ASSERT_TRUE(menu) << c.part;
        EXPECT_EQ(menu->itemCount, c.count) << c.part << " fitted " << c.fitted;
    }
}
