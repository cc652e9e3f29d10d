// Writes the small image sets that the ROM-image tests embed:
//   tagged/     drum board "KDSB1", synth board "KDSB2", a firmware and two sample images
//   bothSynth/  two expansion images both tagged "KDSB2" and an empty firmware image
//   malformed/  a drum image one byte too long and a synth image with a wrong tag letter
#include "image_map.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

std::vector<uint8_t> expansion(size_t size, const char* tag, uint32_t seed)
{
    auto bytes = pattern(size, seed);
    for (size_t i = 0; tag[i] != 0; ++i)
        bytes[ZM14_EXPANSION_TAG_OFFSET + i] = static_cast<uint8_t>(tag[i]);
    return bytes;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: rom_test_images <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    const bool ok = write(dir + "/tagged/drum.bin", expansion(ZM14_EXPANSION_SIZE, "KDSB1", 1)) &&
        write(dir + "/tagged/synth.bin", expansion(ZM14_EXPANSION_SIZE, "KDSB2", 2)) &&
        write(dir + "/tagged/firmware.bin", pattern(40033, 3)) &&
        write(dir + "/tagged/sample1.bin", pattern(33, 4)) &&
        write(dir + "/tagged/sample2.bin", pattern(4101, 5)) &&
        write(dir + "/bothSynth/drum.bin", expansion(ZM14_EXPANSION_SIZE, "KDSB2", 6)) &&
        write(dir + "/bothSynth/synth.bin", expansion(ZM14_EXPANSION_SIZE, "KDSB2", 7)) &&
        write(dir + "/bothSynth/firmware.bin", {}) &&
        write(dir + "/malformed/drum.bin", expansion(ZM14_EXPANSION_SIZE + 1, "KDSB1", 8)) &&
        write(dir + "/malformed/synth.bin", expansion(ZM14_EXPANSION_SIZE, "KDSA1", 9));
    return ok ? 0 : 1;
}
