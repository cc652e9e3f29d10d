// Constructs and destroys the processor with the built-in images 20 times, and
// measures the two things construction mostly consists of: deciphering the images
// and booting the firmware (with the factory reset a first processor runs).

#include "RomImages.h"
#include "ZentoM14Processor.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
constexpr int runs = 20;

double milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
}

int main()
{
    // The settings file goes to a folder of its own.
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("zm14-bench-home", "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI gui;

    std::vector<double> construct, decipher, boot;
    for (int i = 0; i < runs; ++i)
    {
        construct.push_back(milliseconds([] { ZentoM14Processor processor; }));

        decipher.push_back(milliseconds([] {
            volatile size_t bytes = loadBuiltInFirmwareImage().size();
            bytes = bytes + loadExpansionImage(1).size() + loadExpansionImage(2).size();
            bytes =
                bytes + loadBuiltInRomImage("kd-zv-1.bin").size() + loadBuiltInRomImage("kd-zv-2.bin").size();
        }));
    }

    // The boot alone: installing a deciphered image on blank memories, as the
    // constructor does on a first run.
    ZentoM14Processor processor;
    processor.stopTimer();
    const std::vector<uint8_t> image = loadBuiltInFirmwareImage();
    for (int i = 0; i < runs; ++i)
    {
        std::fill(processor.machine.board.ramA.begin(), processor.machine.board.ramA.end(), uint8_t(0));
        std::fill(processor.machine.board.ramB.begin(), processor.machine.board.ramB.end(), uint8_t(0));
        boot.push_back(milliseconds([&] { processor.installFirmware(image); }));
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT construct_ms=%.1f\n", median(construct));
    std::printf("RESULT decipher_ms=%.1f\n", median(decipher));
    std::printf("RESULT boot_ms=%.1f\n", median(boot));
    std::printf("RESULT construct_peak_rss_mb=%.1f\n", usage.ru_maxrss / 1024.0);
    home.deleteRecursively();
    return 0;
}
