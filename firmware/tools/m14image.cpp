// Builds the 512 KB firmware image from the linker's Intel HEX output, laid
// over the factory sound data when there is any, and refuses an image whose
// code overlaps its own tables or the factory data. Also writes a header with
// the idle loop's address range for the benchmark.
//
//   m14image <code.ihx> <code.map> <image out> <symbols header out> [<factory.bin> <factory.ranges>]

#include "image_map.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr size_t imageSize = ZM14_FIRMWARE_SIZE;
constexpr size_t codeSpace = ZM14_CODE_SPACE;

struct Range
{
    uint32_t start, end; // end exclusive
    std::string what;
};

bool fail(const std::string& message)
{
    std::cerr << "m14image: " << message << "\n";
    return false;
}

// The value of digits hexadecimal digits at text[at]; false when the text is
// too short or not hexadecimal there.
bool hexValue(const std::string& text, size_t at, size_t digits, uint32_t& value)
{
    if (at + digits > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + digits; ++i)
    {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                                               : -1;
        if (digit < 0)
            return false;
        value = value << 4 | (uint32_t)digit;
    }
    return true;
}

// One Intel HEX record: ":" count, address, type, data, checksum, whose bytes
// sum to 0 modulo 256.
struct Record
{
    uint32_t address = 0, type = 0;
    std::vector<uint8_t> data;
};

std::string parseRecord(std::string line, Record& record)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    uint32_t count = 0;
    if (line.size() < 11 || line[0] != ':' || !hexValue(line, 1, 2, count))
        return "not an Intel HEX record";
    if (line.size() != 11 + 2 * (size_t)count)
        return "a record of " + std::to_string(count) + " data bytes is " + std::to_string(line.size()) +
            " characters long";
    uint32_t sum = count;
    std::vector<uint8_t> bytes;
    for (size_t at = 3; at < line.size(); at += 2)
    {
        uint32_t byte = 0;
        if (!hexValue(line, at, 2, byte))
            return "not hexadecimal at column " + std::to_string(at + 1);
        sum += byte;
        bytes.push_back((uint8_t)byte);
    }
    if ((sum & 0xFF) != 0)
        return "bad checksum";
    record.address = (uint32_t)bytes[0] << 8 | bytes[1];
    record.type = bytes[2];
    record.data.assign(bytes.begin() + 3, bytes.end() - 1);
    return {};
}

// Reads the data records of an Intel HEX file into image, marking each byte in
// written; a byte written twice means two areas were linked over each other.
bool readHex(const std::string& path, std::vector<uint8_t>& image, std::vector<uint8_t>& written)
{
    std::ifstream in(path);
    if (!in)
        return fail("cannot read " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (line.empty() || line == "\r")
            continue;
        Record record;
        if (const std::string error = parseRecord(line, record); !error.empty())
            return fail(path + ":" + std::to_string(number) + ": " + error);
        if (record.type == 1)
            return true;
        if (record.type != 0)
            continue;
        for (size_t i = 0; i < record.data.size(); ++i)
        {
            const uint32_t at = record.address + (uint32_t)i;
            if (at >= codeSpace)
                return fail("code beyond the 64 KB code space");
            if (written[at])
            {
                char text[96];
                std::snprintf(text, sizeof text, "code overlaps itself or a fixed table at %u", at);
                return fail(text);
            }
            written[at] = 1;
            image[at] = record.data[i];
        }
    }
    if (in.bad())
        return fail("cannot read " + path);
    return fail(path + ": no end-of-file record");
}

bool readRanges(const std::string& path, std::vector<Range>& ranges)
{
    std::ifstream in(path);
    if (!in)
        return fail("cannot read " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        std::istringstream fields(line);
        uint32_t start = 0, end = 0;
        std::string rest;
        if (!(fields >> start >> end) || fields >> rest || start > end)
            return fail(path + ":" + std::to_string(number) + ": not a range \"<start> <end>\"");
        ranges.push_back({ start, end, "factory data" });
    }
    return true;
}

bool symbolAddress(const std::string& mapPath, const std::string& name, uint32_t& address)
{
    std::ifstream in(mapPath);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string space, value, symbol;
        if (words >> space >> value >> symbol && space == "C:" && symbol == name)
        {
            if (value.size() > 8 || !hexValue(value, 0, value.size(), address))
                return fail("malformed address of " + name + " in " + mapPath + ": " + line);
            return true;
        }
    }
    return fail("symbol " + name + " not in " + mapPath);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 7)
    {
        std::cerr << "usage: m14image code.ihx code.map image.bin symbols.h [factory.bin factory.ranges]\n";
        return 2;
    }
    std::vector<uint8_t> image(imageSize, 0xFF);
    std::vector<uint8_t> written(codeSpace, 0);
    // The instrument names are the factory data's even when it is not built.
    std::vector<Range> reserved{ { ZM14_NAME_TABLE_OFFSET,
                                   ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_COUNT * ZM14_NAME_RECORD_SIZE,
                                   "the instrument names" } };

    if (argc == 7)
    {
        std::ifstream data(argv[5], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
        if (bytes.size() != imageSize)
            return fail(std::string("factory data is not " + std::to_string(imageSize) + " bytes: ") +
                        argv[5])
                ? 0
                : 1;
        image = bytes;
        if (!readRanges(argv[6], reserved))
            return 1;
    }
    if (!readHex(argv[1], image, written))
        return 1;
    for (const auto& r : reserved)
        for (uint32_t a = r.start; a < r.end && a < codeSpace; ++a)
            if (written[a])
            {
                fail("code overlaps " + r.what + " at " + std::to_string(a));
                return 1;
            }

    uint32_t idleBegin = 0, idleEnd = 0;
    if (!symbolAddress(argv[2], "_idle_begin", idleBegin) || !symbolAddress(argv[2], "_idle_end", idleEnd))
        return 1;

    std::ofstream out(argv[3], std::ios::binary);
    out.write((const char*)image.data(), (std::streamsize)image.size());
    out.close();
    if (!out)
        return fail(std::string("cannot write ") + argv[3]) ? 0 : 1;

    std::ofstream header(argv[4]);
    header << "// Generated by the firmware build.\n#pragma once\n"
           << "#define M14_IDLE_BEGIN " << idleBegin << "u\n"
           << "#define M14_IDLE_END " << idleEnd << "u\n";
    header.close();
    if (!header)
        return fail(std::string("cannot write ") + argv[4]) ? 0 : 1;
    return 0;
}
