#pragma once

#include <cstddef>
#include <cstdint>

// The generated part of a resource library: one entry per embedded image, the
// groups in table order.
enum class RomGroup : uint8_t
{
    expansion,
    firmware,
    sample,
};

struct RomResourceEntry
{
    RomGroup group;
    int32_t nameHash;
    const char* fileName; // the name the image was supplied under
    const unsigned char* begin;
    const unsigned char* end;
};

extern const RomResourceEntry* const romResourceTable;
extern const size_t romResourceCount;
