// The factory sound data: every sample, table and image the sound chip reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zm14factory
{

constexpr size_t kFirmwareSize = 524288;
constexpr size_t kSampleRomSize = 4194304;
constexpr size_t kExpansionSize = 131072;

constexpr size_t kNameTableOffset = 41206;
constexpr size_t kDspTableOffset = 66048;
constexpr size_t kProgramTableOffset = 88320;
constexpr size_t kInstrumentTableOffset = 88898;
constexpr size_t kDrumKitOffset = 260698;
constexpr int kProgramTableWords = 288;

struct FactoryImages
{
    std::vector<uint8_t> firmware; // this generator's part of the firmware image, 0xFF elsewhere
    std::vector<std::pair<size_t, size_t>> ranges; // occupied byte ranges of firmware, end exclusive
    std::vector<uint8_t> sampleRom[2];
    std::vector<uint8_t> drumBoard; // the Kettlor drum expansion image
    std::vector<uint8_t> synthBoard; // the Orvalis synth expansion image
    // Sample words used and available in each sample memory, for the build log.
    struct Usage
    {
        const char* memory;
        size_t used, capacity;
    };
    std::vector<Usage> sampleUsage;
};

// Builds everything from scratch; the result depends on nothing but this code.
FactoryImages buildFactoryImages();

} // namespace zm14factory
