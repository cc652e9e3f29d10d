#include "RomKeystream.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
constexpr std::array<uint32_t, 64> roundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> initialHash{
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// The padded message block: the key in words 0-7, the block number in words 8
// and 9, the 0x80 terminator in word 10 and the length in bits (40 x 8) in word 15.
constexpr size_t firstNumberWord = 8;
constexpr uint32_t terminatorWord = 0x80000000;
constexpr uint32_t messageBits = 320;

uint32_t bigSigma0(uint32_t x)
{
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
uint32_t bigSigma1(uint32_t x)
{
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
uint32_t smallSigma0(uint32_t x)
{
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
uint32_t smallSigma1(uint32_t x)
{
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

template <size_t N>
uint32_t scheduleWord(const std::array<uint32_t, N>& w, size_t t)
{
    return smallSigma1(w[t - 2]) + w[t - 7] + smallSigma0(w[t - 15]) + w[t - 16];
}

void runRounds(std::array<uint32_t, 8>& state, const std::array<uint32_t, 64>& w, size_t first, size_t end)
{
    auto [a, b, c, d, e, f, g, h] = state;
    for (size_t t = first; t < end; ++t)
    {
        const uint32_t t1 = h + bigSigma1(e) + ((e & f) ^ (~e & g)) + roundConstants[t] + w[t];
        const uint32_t t2 = bigSigma0(a) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state = { a, b, c, d, e, f, g, h };
}

uint32_t byteSwapped(uint32_t x)
{
    return (x >> 24) | ((x >> 8) & 0xff00) | ((x << 8) & 0xff0000) | (x << 24);
}
}

RomKeystream::RomKeystream(const RomKey& key)
{
    auto& w = fixedSchedule;
    for (size_t i = 0; i < firstNumberWord; ++i)
        w[i] = uint32_t(key[4 * i]) << 24 | uint32_t(key[4 * i + 1]) << 16 | uint32_t(key[4 * i + 2]) << 8 |
            key[4 * i + 3];
    w[10] = terminatorWord;
    w[15] = messageBits;

    afterKey = initialHash;
    runRounds(afterKey, w, 0, firstNumberWord);

    // Words 17, 19 and 21 depend only on the key and the padding; of 16, 18, 20
    // and 22 this keeps the terms that do, block() adds the rest.
    w[16] = smallSigma1(w[14]) + smallSigma0(w[1]) + w[0];
    w[17] = scheduleWord(w, 17);
    w[18] = w[11] + smallSigma0(w[3]) + w[2];
    w[19] = scheduleWord(w, 19);
    w[20] = w[13] + smallSigma0(w[5]) + w[4];
    w[21] = scheduleWord(w, 21);
    w[22] = w[15] + smallSigma0(w[7]) + w[6];
}

RomKeystream::Block RomKeystream::block(uint64_t n) const
{
    auto w = fixedSchedule;
    // Little-endian bytes of n read as big-endian words.
    w[8] = byteSwapped(static_cast<uint32_t>(n));
    w[9] = byteSwapped(static_cast<uint32_t>(n >> 32));
    w[16] += w[9];
    w[18] += smallSigma1(w[16]);
    w[20] += smallSigma1(w[18]);
    w[22] += smallSigma1(w[20]);
    for (size_t t = 23; t < 64; ++t)
        w[t] = scheduleWord(w, t);

    auto state = afterKey;
    runRounds(state, w, firstNumberWord, 64);

    Block digest;
    for (size_t i = 0; i < 8; ++i)
    {
        const uint32_t word = initialHash[i] + state[i];
        for (size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(word >> (24 - 8 * j));
    }
    return digest;
}

namespace
{
// Sample ROMs are split across a few threads; a part is at least 1 MB (several
// milliseconds of work), so the firmware and expansion images stay on the
// calling thread, where a thread's start would cost more than it saves.
constexpr size_t minBlocksPerPart = 32768;
constexpr size_t maxParts = 4;

size_t partsFor(size_t blocks)
{
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(blocks / minBlocksPerPart, size_t(1), std::min(maxParts, cores));
}

void applyBlocks(const RomKeystream& keystream, const uint8_t* input, size_t size, uint8_t* output,
                 size_t firstBlock, size_t endBlock)
{
    for (size_t n = firstBlock; n < endBlock; ++n)
    {
        const auto bytes = keystream.block(n);
        const size_t start = n * RomKeystream::blockSize;
        const size_t count = std::min(RomKeystream::blockSize, size - start);
        for (size_t i = 0; i < count; ++i)
            output[start + i] = input[start + i] ^ bytes[i];
    }
}
}

void applyRomKeystream(const uint8_t* input, size_t size, const RomKey& key, uint8_t* output)
{
    const RomKeystream keystream(key);
    const size_t blocks = (size + RomKeystream::blockSize - 1) / RomKeystream::blockSize;
    const size_t parts = partsFor(blocks);
    const auto partStart = [&](size_t part) { return blocks * part / parts; };

    // The calling thread takes the first part; the helpers join when they go out
    // of scope. A part whose thread cannot be started is done here instead.
    std::vector<std::jthread> helpers;
    for (size_t part = 1; part < parts; ++part)
    {
        try
        {
            helpers.emplace_back(applyBlocks, std::cref(keystream), input, size, output, partStart(part),
                                 partStart(part + 1));
        }
        catch (const std::system_error&)
        {
            applyBlocks(keystream, input, size, output, partStart(part), partStart(part + 1));
        }
    }
    applyBlocks(keystream, input, size, output, 0, partStart(1));
}
