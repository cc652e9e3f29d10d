// The chip loaded with the factory images, and the part lists, for the tests that
// check the data through the sound chip itself.
#pragma once

#include "FactoryImages.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <memory>

namespace chipcheck
{

struct PartList
{
    const char* part;
    int partIndex;
    int builtIn;
    int withBoard;
    int note;
};

inline const PartList kLists[] = {
    { "Kick", ZM14_PART_KICK, ZM14_KICK_COUNT, ZM14_KICK_COUNT_DRUM_BOARD, ZM14_KICK_NOTE },
    { "Snare", ZM14_PART_SNARE, ZM14_SNARE_COUNT, ZM14_SNARE_COUNT_DRUM_BOARD, ZM14_SNARE_NOTE },
    { "HiHat", ZM14_PART_HIHAT, ZM14_HIHAT_COUNT, ZM14_HIHAT_COUNT_DRUM_BOARD, ZM14_HIHAT_OPEN_NOTE },
    { "Bass", ZM14_PART_BASS, ZM14_BASS_COUNT, ZM14_BASS_COUNT_SYNTH_BOARD, 48 },
};

inline std::unique_ptr<SoundChip> loadedChip(bool drumBoard)
{
    const auto& f = factoryImages();
    auto chip = std::make_unique<SoundChip>();
    chip->setSampleRom(0, f.sampleRom[0]);
    chip->setSampleRom(1, f.sampleRom[1]);
    chip->loadFirmwareDspTables(f.firmware, drumBoard ? f.drumBoard : std::vector<uint8_t>{});
    return chip;
}

inline const SoundChip::Instrument& selected(const SoundChip& chip, int record)
{
    int value = ZM14_SELECT_VALUE(record);
    return value <= 156 ? chip.instrument[value - 1] : chip.drumInstrument[value - 157];
}

// The memory a zone's start lies in, as the chip maps it; null when none.
inline const std::vector<int16_t>* memoryOf(const SoundChip& chip, uint32_t address, uint32_t& base)
{
    if (address < 0x40000)
    {
        base = 0;
        return &chip.sampleMemory;
    }
    if (address >= 0x800000 && address < 0xA00000)
    {
        base = 0x800000;
        return &chip.sampleRom[0];
    }
    if (address >= 0xC00000 && address < 0xE00000)
    {
        base = 0xC00000;
        return &chip.sampleRom[1];
    }
    return nullptr;
}

} // namespace chipcheck
