// Writes the factory sound data: the firmware image's sound tables and samples
// (with the list of byte ranges they occupy), the two sample ROMs and the two
// expansion images.
//
//   zm14_factory <firmware-data folder> <image folder>

#include "Factory.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close(); // the last of the bytes reach the file here
    return static_cast<bool>(out);
}

bool writeRanges(const std::filesystem::path& path, const zm14factory::FactoryImages& images)
{
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [start, end] : images.ranges)
        out << start << ' ' << end << '\n';
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <firmware-data folder> <image folder>\n", argv[0]);
        return 2;
    }
    try
    {
        std::filesystem::path data = argv[1], images = argv[2];
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(images);
        zm14factory::FactoryImages out = zm14factory::buildFactoryImages();
        bool ok = writeFile(data / "firmware_data.bin", out.firmware) &&
            writeRanges(data / "firmware_data.ranges", out) &&
            writeFile(images / "kd-zv-1.bin", out.sampleRom[0]) &&
            writeFile(images / "kd-zv-2.bin", out.sampleRom[1]) &&
            writeFile(images / "Ordovane Zentrola M14 Kettlor Exp v1.1.bin", out.drumBoard) &&
            writeFile(images / "Ordovane Zentrola M14 Orvalis Exp v1.0.bin", out.synthBoard);
        for (const auto& u : out.sampleUsage)
            std::printf("%s: %zu of %zu sample words\n", u.memory, u.used, u.capacity);
        if (!ok)
        {
            std::fprintf(stderr, "zm14_factory: could not write the output files\n");
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "zm14_factory: %s\n", e.what());
        return 1;
    }
    return 0;
}
