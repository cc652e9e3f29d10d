// Writes real saved states into a folder, as seeds for the state fuzzer: a fresh
// instrument, one with every option, name, pot and Loop Fade changed, and one with
// a different expansions mask.

#include "ZentoM14Processor.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Each state twice: whole, and without its RAM, which keeps the fuzzer's inputs
// small where the RAM does not matter.
void save(ZentoM14Processor& processor, const juce::File& folder, const juce::String& name)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    folder.getChildFile(name + ".state").replaceWithData(state.getData(), state.getSize());

    auto tree = juce::ValueTree::readFromData(state.getData(), state.getSize());
    tree.removeProperty("ram", nullptr);
    juce::MemoryOutputStream small;
    tree.writeToStream(small);
    folder.getChildFile(name + "-noram.state").replaceWithData(small.getData(), small.getDataSize());
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("zm14-corpus-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI gui;
    ZentoM14Processor processor;
    save(processor, folder, "fresh");

    processor.midiOutputMode = 2;
    processor.passClock = true;
    processor.drumMap = true;
    processor.hostSync = true;
    processor.fxOn = true;
    processor.eqOn = false;
    processor.separateOuts = true;
    processor.soundOn = false;
    {
        const juce::ScopedLock lock(processor.nameLock);
        for (int part = 0; part < ZentoM14Processor::numParts; ++part)
            for (int sound = 0; sound < ZentoM14Processor::soundsPerPart; sound += 17)
                processor.soundNames[part][sound] = "Sound " + juce::String(part * 1000 + sound);
    }
    for (int pot = 0; pot < ZentoM14Processor::numPots; ++pot)
        if (auto* parameter = processor.potParams[pot])
            *parameter = (pot * 29) % 128;
    if (processor.loopFadeParam != nullptr)
        *processor.loopFadeParam = 40;
    save(processor, folder, "busy");

    processor.installedExpansions = 1;
    save(processor, folder, "expansions");
    std::printf("wrote 6 states to %s\n", folder.getFullPathName().toRawUTF8());
    return 0;
}
