/*
 * Finds embedded ROM images by name and returns deciphered copies, with an empty vector standing
 * for "not found". Every path ends in loadRomImage, which runs the keystream over a fresh buffer.
 * Expansion images are chosen by their content after deciphering, while firmware and sample images
 * are chosen by name alone. Sample ROMs can also be started ahead on other threads and collected
 * later through the returned function.
 */
#include "RomImages.h"

#include "RomKey.h"
#include "RomResourceTable.h"
#include "RomResources.h"
#include "image_map.h"

#include <future>
#include <map>
#include <memory>
#include <system_error>

namespace
{
constexpr size_t expansionImageSize = ZM14_EXPANSION_SIZE;
constexpr size_t expansionTagOffset = ZM14_EXPANSION_TAG_OFFSET;

// Tried in this order: the drum board's image first.
constexpr const char* expansionResourceNames[] = {
    "Ordovane_Zentrola_M14_Kettlor_Exp_v1_1_bin",
    "Ordovane_Zentrola_M14_Orvalis_Exp_v1_0_bin",
};

constexpr const char* firmwareResourceName = "_M14_300b_BIN";

bool carriesExpansionTag(const std::vector<uint8_t>& image, int kind)
{
    // Checked before the tag is read: the tag fills bytes 131066 to 131070 of an image of 131072.
    if (image.size() != expansionImageSize)
        return false;
    const uint8_t* tag = image.data() + expansionTagOffset;
    // The kind is stored as a digit, so kind 2 matches "KDSB2".
    return tag[0] == 'K' && tag[1] == 'D' && tag[2] == 'S' && tag[3] == 'B' && tag[4] == '0' + kind;
}
}

std::vector<uint8_t> loadRomImage(const void* data, size_t size)
{
    std::vector<uint8_t> image(size);
    applyRomKeystream(static_cast<const uint8_t*>(data), size, builtInRomKey, image.data());
    return image;
}

namespace
{
// The deciphered image a lookup found, or empty when it found none.
std::vector<uint8_t> loadFoundImage(const void* data, int size)
{
    // A negative size would turn into a huge one in the cast below.
    if (data == nullptr || size <= 0)
        return {};
    return loadRomImage(data, static_cast<size_t>(size));
}
}

std::vector<uint8_t> loadExpansionImage(int kind)
{
    if (kind != 1 && kind != 2)
        return {};

    for (const char* name : expansionResourceNames)
    {
        int size = 0;
        const void* data = findExpansionRomResource(name, size);
        if (data == nullptr || size <= 0)
            continue;

        // The tag is enciphered too, so a candidate has to be deciphered in full before it can be
        // rejected.
        auto image = loadRomImage(data, static_cast<size_t>(size));
        if (carriesExpansionTag(image, kind))
            return image;
    }
    return {};
}

bool isExpansionAvailable(int kind)
{
    // Costs as much as loading the image, so callers that need it as well should load once and
    // test for empty.
    return !loadExpansionImage(kind).empty();
}

std::vector<uint8_t> loadBuiltInFirmwareImage()
{
    int size = 0;
    const void* data = findFirmwareRomResource(firmwareResourceName, size);
    return loadFoundImage(data, size);
}

std::vector<uint8_t> loadBuiltInRomImage(const std::string& fileName)
{
    int size = 0;
    const void* data = findRomResourceByFileName(fileName.c_str(), size);
    return loadFoundImage(data, size);
}

RomImageSourceByName prefetchBuiltInSampleRoms()
{
    using Pending = std::map<std::string, std::future<std::vector<uint8_t>>>;
    // std::function needs a copyable callable and futures cannot be copied, so copies of the
    // returned function share one map. Destroying the last copy waits for threads still running,
    // as futures from std::async do.
    auto pending = std::make_shared<Pending>();
    for (size_t i = 0; i < romResourceCount; ++i)
    {
        const std::string fileName = romResourceTable[i].fileName;
        if (romResourceTable[i].group != RomGroup::sample || pending->count(fileName) != 0)
            continue;
        // The right-hand side is evaluated first, so a failed start leaves no map entry and the
        // lookup below falls back to loadBuiltInRomImage.
        try
        {
            (*pending)[fileName] = std::async(std::launch::async, loadBuiltInRomImage, fileName);
        }
        catch (const std::system_error&)
        {
            // No thread to spare: this one is deciphered when it is asked for.
        }
    }

    return [pending](const std::string& fileName) {
        const auto found = pending->find(fileName);
        if (found == pending->end())
            return loadBuiltInRomImage(fileName);
        std::vector<uint8_t> image = found->second.get();
        // get() empties the future, so the entry must go; a second request then deciphers anew.
        pending->erase(found);
        return image;
    };
}
