/*
 * Writes an 8-bit RGB picture as a PNG without a compression library. The rows are wrapped in an
 * uncompressed zlib stream, packed into checksummed chunks and assembled in memory before the file
 * is opened.
 */
#include "Png.h"

#include <array>
#include <fstream>

namespace soundcheck
{

namespace
{

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry and exit lets a caller continue a checksum by passing the previous result
    // as crc.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    putBigEndian(out, static_cast<uint32_t>(body.size()));
    // The checksum covers the type and the body but not the length, so these two are joined first.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out, crc32(typed.data(), typed.size()));
}

} // namespace

// rgb must hold at least 3 * width * height bytes, with the top row first.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0); // no filter
        auto row = rgb.begin() + static_cast<long>(3 * static_cast<size_t>(width) * static_cast<size_t>(y));
        raw.insert(raw.end(), row, row + 3 * width);
    }
    // zlib stream of stored blocks, then the Adler-32 of the raw bytes.
    std::vector<uint8_t> z{ 0x78, 0x01 };
    // A stored block's length has 16 bits, so 100000 bytes split into blocks of 65535 and 34465.
    // Testing at == 0 still emits one final block for empty input.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is followed by its ones' complement, both low byte first, unlike the
        // big-endian chunk fields.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        if (raw.empty())
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, (b << 16) | a);

    std::vector<uint8_t> png{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    // Eight bits per channel, colour type 2 for RGB, then default compression and filtering, and
    // no interlacing.
    header.insert(header.end(), { 8, 2, 0, 0, 0 });
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing before the test lets a failed flush show in the result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace soundcheck
