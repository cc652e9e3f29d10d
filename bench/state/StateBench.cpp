// Saving and restoring the plug-in state of a booted instrument. A restore here
// always changes the expansions mask and carries RAM, so it boots twice: the
// slowest restore there is.

#include "ZentoM14Processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int runs = 20;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2.0;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}

int main()
{
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("zm14-bench-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;

    ZentoM14Processor processor;
    processor.stopTimer();
    if (processor.machine.board.firmware.empty())
    {
        std::fprintf(stderr, "state: no built-in firmware image to run\n");
        return 1;
    }

    // Two states that differ in their expansions, so that each restore of one
    // after the other boots for the mask and again for the RAM.
    juce::MemoryBlock states[2];
    const int masks[2] = { processor.installedExpansions.load(), processor.installedExpansions.load() ^ 1 };
    for (int i = 0; i < 2; ++i)
    {
        processor.getStateInformation(states[i]);
        auto tree = juce::ValueTree::readFromData(states[i].getData(), states[i].getSize());
        tree.setProperty("expansions", masks[i], nullptr);
        juce::MemoryOutputStream out(states[i], false);
        tree.writeToStream(out);
    }

    std::vector<double> save, restore;
    int bootsBefore = processor.bootCount;
    for (int run = 0; run < runs; ++run)
    {
        juce::MemoryBlock block;
        auto start = std::chrono::steady_clock::now();
        processor.getStateInformation(block);
        save.push_back(millisecondsSince(start));

        const auto& state = states[(run + 1) % 2];
        start = std::chrono::steady_clock::now();
        processor.setStateInformation(state.getData(), (int)state.getSize());
        restore.push_back(millisecondsSince(start));
    }
    const int boots = processor.bootCount - bootsBefore;
    if (boots != 2 * runs)
    {
        std::fprintf(stderr, "state: %d boots in %d restores, expected two each\n", boots, runs);
        return 1;
    }

    std::printf("RESULT state_save_ms=%.3f\n", median(save));
    std::printf("RESULT state_restore_ms=%.3f\n", median(restore));
    return 0;
}
