#pragma once

#include "ZentoM14Processor.h"

#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// JUCE's message manager without a window, and HOME pointing at a folder of its
// own, so that the settings file a processor opens is the test's.
class ProcessorTest : public ::testing::Test
{
protected:
    ProcessorTest()
    {
        const char* old = std::getenv("HOME");
        oldHome = old != nullptr ? old : "";
        home = makeUniqueFolder("zm14-home");
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ProcessorTest() override
    {
        setenv("HOME", oldHome.c_str(), 1);
        home.deleteRecursively();
    }

    // A processor whose idle timer is stopped, so that only the test runs its machine.
    static std::unique_ptr<ZentoM14Processor> makeProcessor()
    {
        auto processor = std::make_unique<ZentoM14Processor>();
        processor->stopTimer();
        return processor;
    }

    juce::File settingsFile() const { return ZentoM14Processor::settingsOptions().getDefaultFile(); }
    juce::File legacyFile() const { return ZentoM14Processor::legacySettingsFile(settingsFile()); }

    static std::string line(const uint8_t* ddram, int n) { return lcdLineText(ddram, n); }
    static bool mainScreen(const ZentoM14Processor& p)
    {
        return line(p.machine.board.lcdDdram, 1).find("Tempo") != std::string::npos;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::string oldHome;
};
