#pragma once

#include "ZentoM14Processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// JUCE's message manager without a window, and HOME pointing at a folder of its
// own, so that the settings file a processor opens is the test's.
class ProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { setenv("HOME", oldHome.toRawUTF8(), 1); }

    juce::File homeFolder() const { return home; }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile homeName;
    juce::File home = makeHome(homeName.getFile());
    juce::String oldHome;

private:
    static juce::File makeHome(const juce::File& f)
    {
        f.createDirectory();
        return f;
    }
};
