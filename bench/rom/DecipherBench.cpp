// Time to decipher a sample ROM (4 MB) and the firmware (512 KB): the embedded
// images when the build has them, else random data of those sizes.
#include "RomImages.h"
#include "RomResources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// Keeps the deciphered bytes observable so that the work is not optimised away.
volatile uint8_t sink = 0;

struct Subject
{
    const void* data;
    size_t size;
    std::vector<uint8_t> standIn;
    bool embedded;
};

Subject pick(const void* data, int size, size_t expectedSize)
{
    if (data != nullptr && static_cast<size_t>(size) == expectedSize)
        return { data, expectedSize, {}, true };

    Subject s{ nullptr, expectedSize, std::vector<uint8_t>(expectedSize), false };
    std::mt19937 random(12345);
    std::generate(s.standIn.begin(), s.standIn.end(), [&] { return static_cast<uint8_t>(random()); });
    s.data = s.standIn.data();
    return s;
}

// Median of several runs, in milliseconds.
double timeDecipher(const Subject& s, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto image = loadRomImage(s.data, s.size);
        const auto stop = std::chrono::steady_clock::now();
        sink = image[image.size() / 2];
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
}

int main()
{
    int sampleSize = 0, firmwareSize = 0;
    const void* sample = findSampleRomResource("kdzv1_bin", sampleSize);
    const void* firmware = findFirmwareRomResource("_M14_300b_BIN", firmwareSize);

    const Subject sampleRom = pick(sample, sampleSize, 4194304);
    const Subject firmwareRom = pick(firmware, firmwareSize, 524288);
    std::printf("# sample ROM: %s; firmware: %s\n", sampleRom.embedded ? "embedded" : "random data",
                firmwareRom.embedded ? "embedded" : "random data");
    std::printf("RESULT decipher_4mb_ms=%.1f\n", timeDecipher(sampleRom, 7));
    std::printf("RESULT decipher_512kb_ms=%.1f\n", timeDecipher(firmwareRom, 15));
    return 0;
}
