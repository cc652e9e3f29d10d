// The factory sound data: every sample, table and image the sound chip reads.
#pragma once

#include "image_map.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zm14factory
{

constexpr size_t kFirmwareSize = ZM14_FIRMWARE_SIZE;
constexpr size_t kSampleRomSize = ZM14_SAMPLE_ROM_SIZE;
constexpr size_t kExpansionSize = ZM14_EXPANSION_SIZE;

constexpr size_t kNameTableOffset = ZM14_NAME_TABLE_OFFSET;
constexpr size_t kDspTableOffset = ZM14_DSP_TABLE_OFFSET;
constexpr size_t kProgramTableOffset = ZM14_PROGRAM_TABLE_OFFSET;
constexpr size_t kInstrumentTableOffset = ZM14_INSTRUMENT_TABLE_OFFSET;
constexpr size_t kDrumKitOffset = ZM14_DRUM_KIT_OFFSET;
constexpr int kProgramTableWords = ZM14_PROGRAM_TABLE_WORDS;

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
