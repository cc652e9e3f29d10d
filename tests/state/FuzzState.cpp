// libFuzzer target: any bytes handed to setStateInformation. Besides the
// sanitizers' reports, it stops on a processor whose own saved state would not
// restore, and reads the panel snapshot (which indexes tables with RAM bytes)
// after every restore.
//
// By default the processor's firmware is taken out after construction, so that a
// restore never boots and the fuzzer runs fast over the walk, the parse and the
// options, names, pots and Loop Fade; ZM14_FUZZ_BOOT=1 keeps the firmware, and
// restores with RAM or other expansions then boot the instrument.

#include "StateStream.h"
#include "ZentoM14Processor.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
ZentoM14Processor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The settings file of a processor under test goes to a folder of its own.
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("zm14-fuzz-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    static juce::ScopedJuceInitialiser_GUI gui;
    static std::unique_ptr<ZentoM14Processor> instance = std::make_unique<ZentoM14Processor>();
    processor = instance.get();

    const char* boot = std::getenv("ZM14_FUZZ_BOOT");
    if (boot == nullptr || std::string_view(boot) != "1")
    {
        const juce::ScopedLock lock(processor->machineLock);
        processor->machine.board.firmware.clear();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t)INT_MAX)
        return 0;
    processor->setStateInformation(data, (int)size);

    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    if (!zentom14::isSafeStateStream(saved.getData(), saved.getSize()))
        __builtin_trap();

    {
        const juce::ScopedLock lock(processor->machineLock);
        processor->publishPanelSnapshot();
    }
    const auto snapshot = processor->copyPanelSnapshot();
    juce::ignoreUnused(snapshot);
    return 0;
}
