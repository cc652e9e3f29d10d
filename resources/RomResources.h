#pragma once

#include <cstdint>

// The embedded ROM images, enciphered (see RomImages.h), in three groups, each
// looked up by the hash of a resource name. A lookup writes the image's size and
// returns its bytes, or writes 0 and returns null; a null or empty name finds
// nothing. Only the hashes are compared, not the names.
const void* findExpansionRomResource(const char* name, int& size);
const void* findFirmwareRomResource(const char* name, int& size);
const void* findSampleRomResource(const char* name, int& size);

// The first ROM image, in table order, supplied under the given file name
// ("kd-zv-1.bin"), or null and 0.
const void* findRomResourceByFileName(const char* fileName, int& size);

// h = h * 31 + c over the name's bytes taken as signed 8-bit values, in 32-bit
// arithmetic with wrap-around.
constexpr int32_t romNameHash(const char* name)
{
    uint32_t h = 0;
    for (; *name != 0; ++name)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*name)));
    return static_cast<int32_t>(h);
}
