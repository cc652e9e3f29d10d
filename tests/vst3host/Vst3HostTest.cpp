// Loads the built VST3 bundle the way a host does, through JUCE's VST3 hosting.

#include <juce_audio_processors/juce_audio_processors.h>

#include "UniqueFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Each test gets a new fixture, and with it a new home folder and a new scan of the bundle. HOME
// is set in the constructor, before load() can bring the plug-in in. Instances are local to the
// tests, so they are gone when the destructor removes the folder.
class Vst3Host : public ::testing::Test
{
protected:
    Vst3Host()
    {
        // The plug-in's settings file goes to a folder of the test's own.
        home = makeUniqueFolder("zm14-vst3-home");
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~Vst3Host() override { home.deleteRecursively(); }

    const juce::PluginDescription& description()
    {
        // The bundle is scanned on first use and the result is kept, so a test that loads two
        // instances scans once.
        if (types.isEmpty())
            format.findAllTypesForFile(types, ZM14_VST3_BUNDLE);
        EXPECT_EQ(types.size(), 1);
        return *types.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(description(), rate, blockSize, error);
        // ASSERT_NE cannot be used in a function that returns a value, so callers test the pointer
        // themselves before they use it.
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    // Declared first, so JUCE is running before the format is created and stays up until the
    // format and the descriptions are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};
}

TEST_F(Vst3Host, FactoryDescribesTheInstrument)
{
    const auto& d = description();
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(d.name, "Brennamatic M14");
    EXPECT_EQ(d.descriptiveName, "Brennamatic M14");
    EXPECT_EQ(d.manufacturerName, "Tessamor Audio");
    // The version is spelled out here, so raising the plug-in's version means changing this line
    // too.
    EXPECT_EQ(d.version, "1.2.150");
    EXPECT_EQ(d.category, "Instrument|Generator");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 0);
}

TEST_F(Vst3Host, BusesAndParametersAsTheHostSeesThem)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);

    const char* names[] = { "Output", "Kick", "Snare", "HiHat", "Perc", "Bass" };
    // Asserted, not just expected, because the loop below indexes six buses.
    ASSERT_EQ(plugin->getBusCount(false), 6);
    EXPECT_EQ(plugin->getBusCount(true), 0);
    for (int b = 0; b < 6; ++b)
    {
        auto* bus = plugin->getBus(false, b);
        EXPECT_EQ(bus->getName(), names[b]);
        EXPECT_EQ(bus->getLastEnabledLayout(), juce::AudioChannelSet::stereo()) << names[b];
        // Only the main output is on by default. The others must still report stereo as the layout
        // they would take when a host enables them.
        EXPECT_EQ(bus->isEnabled(), b == 0) << names[b];
    }
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_TRUE(plugin->producesMidi());

    // 35 pots, Loop Fade, the bypass the VST3 wrapper adds, and the wrapper's
    // stand-ins for MIDI controllers (VST3 carries controllers as parameters).
    const auto& params = plugin->getParameters();
    // 37 + 16 * 130 = 2117 parameters. Pots take indices 0 to 34, Loop Fade 35 and the bypass 36,
    // and the tests below rely on that order.
    ASSERT_EQ(params.size(), 37 + 16 * 130);
    for (int i = 37; i < params.size(); ++i)
        ASSERT_TRUE(params[i]->getName(64).startsWith("MIDI CC ")) << i;
    juce::StringArray potNames;
    for (int i = 0; i < 35; ++i)
    {
        const auto name = params[i]->getName(64);
        EXPECT_TRUE(name.isNotEmpty()) << i;
        // Names are gathered as the loop goes, so each pot is compared with all the pots before
        // it.
        EXPECT_FALSE(potNames.contains(name)) << name;
        potNames.add(name);
        // Hosts pass values from 0 to 1, while the text shows the range 0 to 127.
        EXPECT_EQ(params[i]->getText(0.0f, 16), "0") << name;
        EXPECT_EQ(params[i]->getText(1.0f, 16), "127") << name;
    }
    EXPECT_TRUE(potNames.contains("Kick Level"));
    EXPECT_TRUE(potNames.contains("Master Volume"));
    EXPECT_EQ(params[35]->getName(64), "Loop Fade");
    // A newly loaded instance starts with Loop Fade at its upper end.
    EXPECT_EQ(params[35]->getValue(), 1.0f);
    EXPECT_EQ(plugin->getBypassParameter(), params[36]);
}

TEST_F(Vst3Host, PlaysANoteThroughOneHundredBlocks)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->setRateAndBufferSizeDetails(rate, blockSize);
    plugin->prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), blockSize);
    // Two channels, because the five part outputs are disabled by default and only the stereo main
    // output counts.
    ASSERT_EQ(buffer.getNumChannels(), 2);
    bool finite = true;
    float peak = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        juce::MidiBuffer midi;
        // The note is held for 50 blocks, 25600 samples or about 0.53 seconds, and the same time
        // is left for its release.
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8)100), 0);
        if (block == 50)
            midi.addEvent(juce::MidiMessage::noteOff(1, 36), 0);
        buffer.clear();
        plugin->processBlock(buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample(c, i);
                // Tracked apart from the peak: std::max(peak, x) keeps peak when x is NaN, so the
                // peak alone would not show it.
                finite = finite && std::isfinite(x);
                peak = std::max(peak, std::abs(x));
            }
    }
    plugin->releaseResources();
    EXPECT_TRUE(finite);
    // A gain of 4 is about 12 dB above full scale, a bound against runaway output and not a level
    // to aim for.
    EXPECT_LE(peak, 4.0f);
}

TEST_F(Vst3Host, StateComesBackThroughTheHost)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    // Rules out an empty state, since two empty ones would also agree in size at the end.
    EXPECT_GT(saved.getSize(), 0u);

    // A second instance is loaded while the first is still alive, so the state travels only
    // through the saved block.
    auto second = load();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(again.getSize(), saved.getSize());
}
