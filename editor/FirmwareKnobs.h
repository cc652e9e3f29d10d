#pragma once

// The firmware's knob table as the editor reads it: one record per pot, its first
// two bytes the pot's section and field kind. A record counts only when its kind
// byte lies inside the image, so a short or missing firmware has no such pot.

#include "image_map.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zentom14::panel
{

inline constexpr int firmwarePotCount = 35;

struct FirmwareKnob
{
    int section;
    int kind;
};

// The section and field kind of pot id (0-34), or nothing.
inline std::optional<FirmwareKnob> firmwareKnob(const std::vector<uint8_t>& firmware, int id)
{
    if (id < 0 || id >= firmwarePotCount)
        return std::nullopt;
    const size_t at = ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * static_cast<size_t>(id);
    if (at + 1 >= firmware.size())
        return std::nullopt;
    return FirmwareKnob{ firmware[at], firmware[at + 1] };
}

} // namespace zentom14::panel
