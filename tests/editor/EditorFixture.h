#pragma once

#include "ZentoM14Editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// A processor booted on the built-in images and its editor, headless: JUCE without
// a window, HOME a folder of the test's own (for the settings file), the
// processor's idle timer stopped so that only the test publishes snapshots, and the
// editor's timer ticked by hand.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home.createDirectory();
        oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<ZentoM14Processor>();
        processor->stopTimer();
        editor = std::make_unique<ZentoM14Editor>(*processor);
        editor->stopTimer();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        setenv("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    void publish(const PanelSnapshot& s)
    {
        const juce::SpinLock::ScopedLockType lock(processor->snapshotLock);
        processor->snapshot = s;
    }

    // The pot the running firmware reads for a section's field kind.
    int findPot(int section, int kind) { return firmwareKnobId(editor->getFirmwareCopy(), section, kind); }

    // The editor's knob of a pot (or Loop Fade); without one, a failure and the first knob.
    const KnobControl& knobWithId(int id) { return knobOrFailure(id, "no knob " + std::to_string(id)); }
    // The editor's knob for a section's field kind.
    const KnobControl& knobFor(int section, int kind)
    {
        return knobOrFailure(findPot(section, kind),
                             "no knob for section " + std::to_string(section) + " kind " +
                                 std::to_string(kind));
    }

    const KnobControl& knobOrFailure(int id, const std::string& failure)
    {
        for (const auto& k : editor->knobs)
            if (k.id == id)
                return k;
        ADD_FAILURE() << failure;
        return editor->knobs.front();
    }

    // No X server: JUCE would otherwise connect to ":0" when DISPLAY is empty, and
    // die with it if that server goes away during the test.
    struct NoDisplay
    {
        NoDisplay() { setenv("DISPLAY", ":65535", 1); }
    } noDisplay;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile homeName;
    juce::File home = homeName.getFile();
    juce::String oldHome;
    std::unique_ptr<ZentoM14Processor> processor;
    std::unique_ptr<ZentoM14Editor> editor;
};
