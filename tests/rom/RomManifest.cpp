/*
 * Parses a text list of embedded images, one per line with four fields split at '|', rereading it
 * on each sourceImage call, and gives tests an entry's source bytes or the lookup for its group.
 */
#include "RomManifest.h"

#include "RomResources.h"

#include <fstream>
#include <iterator>
#include <sstream>

std::vector<ManifestEntry> readManifest(const std::string& path)
{
    std::vector<ManifestEntry> entries;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        ManifestEntry e;
        std::getline(fields, e.group, '|');
        std::getline(fields, e.name, '|');
        std::getline(fields, e.fileName, '|');
        // Takes the rest of the line, so a path may itself hold a '|'.
        std::getline(fields, e.image);
        if (!e.group.empty())
            entries.push_back(e);
    }
    return entries;
}

std::optional<std::vector<uint8_t>> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> sourceImage(const std::string& manifest, const std::string& fileName)
{
    // The first match wins, and an unreadable source gives the same empty result as an unlisted
    // name.
    for (const auto& e : readManifest(manifest))
        if (e.fileName == fileName)
            return readBytes(e.image).value_or(std::vector<uint8_t>{});
    return {};
}

const void* findInGroup(const std::string& group, const char* name, int& size)
{
    if (group == "expansion")
        return findExpansionRomResource(name, size);
    if (group == "firmware")
        return findFirmwareRomResource(name, size);
    return findSampleRomResource(name, size);
}
