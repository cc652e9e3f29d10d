/*
 * Finds embedded images by scanning the generated table from its start, so the first match wins.
 * The three group lookups share one search by group and name hash, while the file-name lookup
 * compares text across the groups.
 */
#include "RomResources.h"

#include "RomResourceTable.h"

#include <cstring>

namespace
{
bool isEmpty(const char* text)
{
    return text == nullptr || *text == 0;
}

const void* found(const RomResourceEntry& entry, int& size)
{
    // The end pointer is exclusive, so the difference is the byte count.
    size = static_cast<int>(entry.end - entry.begin);
    return entry.begin;
}

const void* findInGroup(RomGroup group, const char* name, int& size)
{
    size = 0;
    if (isEmpty(name))
        return nullptr;

    // Hashed after the null check because romNameHash dereferences its argument; "ab" gives 97 *
    // 31 + 98 = 3105.
    const int32_t hash = romNameHash(name);
    for (size_t i = 0; i < romResourceCount; ++i)
        if (romResourceTable[i].group == group && romResourceTable[i].nameHash == hash)
            return found(romResourceTable[i], size);
    return nullptr;
}
}

const void* findExpansionRomResource(const char* name, int& size)
{
    return findInGroup(RomGroup::expansion, name, size);
}

const void* findFirmwareRomResource(const char* name, int& size)
{
    return findInGroup(RomGroup::firmware, name, size);
}

const void* findSampleRomResource(const char* name, int& size)
{
    return findInGroup(RomGroup::sample, name, size);
}

const void* findRomResourceByFileName(const char* fileName, int& size)
{
    size = 0;
    if (isEmpty(fileName))
        return nullptr;

    // strcmp makes the match exact, including case.
    for (size_t i = 0; i < romResourceCount; ++i)
        if (std::strcmp(romResourceTable[i].fileName, fileName) == 0)
            return found(romResourceTable[i], size);
    return nullptr;
}
