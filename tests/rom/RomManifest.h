#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The list of images a resource library embeds, as its build wrote it.
struct ManifestEntry
{
    std::string group;
    std::string name;
    std::string fileName;
    std::string image;
};

std::vector<ManifestEntry> readManifest(const std::string& path);
std::optional<std::vector<uint8_t>> readBytes(const std::string& path);

// The source image listed under the supplied file name; empty when not listed.
std::vector<uint8_t> sourceImage(const std::string& manifest, const std::string& fileName);

// The lookup of the named group ("expansion", "firmware", "sample").
const void* findInGroup(const std::string& group, const char* name, int& size);
