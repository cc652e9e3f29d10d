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

void xorBlock(const uint8_t* input, size_t size, uint8_t* output, size_t n, const RomKeystream::Block& bytes)
{
    const size_t start = n * RomKeystream::blockSize;
    const size_t count = std::min(RomKeystream::blockSize, size - start);
    for (size_t i = 0; i < count; ++i)
        output[start + i] = input[start + i] ^ bytes[i];
}

void applyPortably(const RomKeystream& keystream, const uint8_t* input, size_t size, uint8_t* output,
                   size_t firstBlock, size_t endBlock)
{
    for (size_t n = firstBlock; n < endBlock; ++n)
        xorBlock(input, size, output, n, keystream.block(n));
}
}

#if defined(__x86_64__) || defined(_M_X64)
// The x86 SHA extensions hash a block several times faster than the rounds above;
// deciphering the images is most of what constructing a processor costs.
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define ZM14_SHA_TARGET
#else
#include <cpuid.h>
#define ZM14_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif
#include <immintrin.h>

namespace
{
bool cpuHasShaExtensions()
{
    unsigned int leaf1[4]{}, leaf7[4]{};
#if defined(_MSC_VER) && !defined(__clang__)
    int regs[4];
    __cpuid(regs, 0);
    if (regs[0] < 7)
        return false;
    __cpuid(regs, 1);
    leaf1[2] = unsigned(regs[2]);
    __cpuidex(regs, 7, 0);
    leaf7[1] = unsigned(regs[1]);
#else
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __get_cpuid(1, &leaf1[0], &leaf1[1], &leaf1[2], &leaf1[3]);
    __get_cpuid_count(7, 0, &leaf7[0], &leaf7[1], &leaf7[2], &leaf7[3]);
#endif
    const bool ssse3 = (leaf1[2] >> 9) & 1, sse41 = (leaf1[2] >> 19) & 1, sha = (leaf7[1] >> 29) & 1;
    return ssse3 && sse41 && sha;
}

// The hash state in the instructions' word order: {a, b, e, f} and {c, d, g, h}.
struct ShaState
{
    __m128i abef, cdgh;
};

ZM14_SHA_TARGET ShaState toShaState(const std::array<uint32_t, 8>& s)
{
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s[0])), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s[4])), 0x1B);
    return { _mm_alignr_epi8(dcba, efgh, 8), _mm_blend_epi16(efgh, dcba, 0xF0) };
}

// Two blocks at a time, so that one block's rounds fill the other's latency.
class ShaKeystream
{
public:
    ZM14_SHA_TARGET ShaKeystream(const std::array<uint32_t, 64>& schedule,
                                 const std::array<uint32_t, 8>& afterKey)
    {
        const auto* w = reinterpret_cast<const __m128i*>(schedule.data());
        for (size_t i = 0; i < 2; ++i)
            keyWords[i] = _mm_loadu_si128(w + i);
        // Words 12-15: nothing but the length.
        keyWords[2] = _mm_loadu_si128(w + 3);
        start = toShaState(afterKey);
        initial = toShaState(initialHash);
        for (size_t i = 0; i < 16; ++i)
            constants[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&roundConstants[4 * i]));
    }

    // XORs blocks first to end (each whole, inside size) into output.
    ZM14_SHA_TARGET void apply(const uint8_t* input, uint8_t* output, size_t first, size_t end) const
    {
        size_t n = first;
        for (; n + 2 <= end; n += 2)
        {
            __m128i digest[2][2];
            blocks(n, digest);
            for (size_t k = 0; k < 2; ++k)
                xorDigest(input, output, n + k, digest[k]);
        }
        if (n < end)
        {
            __m128i digest[2][2];
            blocks(n, digest);
            xorDigest(input, output, n, digest[0]);
        }
    }

private:
    __m128i keyWords[3];
    ShaState start, initial;
    __m128i constants[16];

    ZM14_SHA_TARGET static __m128i nextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3)
    {
        const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
        return _mm_sha256msg2_epu32(partial, w3);
    }

    // The digests of blocks n and n + 1, as big-endian bytes in two halves each.
    ZM14_SHA_TARGET void blocks(uint64_t n, __m128i (&digest)[2][2]) const
    {
        __m128i w[2][16];
        ShaState s[2];
        for (size_t k = 0; k < 2; ++k)
        {
            const uint64_t number = n + k;
            w[k][0] = keyWords[0];
            w[k][1] = keyWords[1];
            w[k][2] = _mm_set_epi32(0, int(terminatorWord), int(byteSwapped(uint32_t(number >> 32))),
                                    int(byteSwapped(uint32_t(number))));
            w[k][3] = keyWords[2];
            s[k] = start;
        }
        // The rounds over the key's words (0-7) are done already.
        for (size_t g = 2; g < 16; ++g)
            for (size_t k = 0; k < 2; ++k)
            {
                if (g >= 4)
                    w[k][g] = nextWords(w[k][g - 4], w[k][g - 3], w[k][g - 2], w[k][g - 1]);
                __m128i m = _mm_add_epi32(w[k][g], constants[g]);
                s[k].cdgh = _mm_sha256rnds2_epu32(s[k].cdgh, s[k].abef, m);
                m = _mm_shuffle_epi32(m, 0x0E);
                s[k].abef = _mm_sha256rnds2_epu32(s[k].abef, s[k].cdgh, m);
            }

        const __m128i bigEndian = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        for (size_t k = 0; k < 2; ++k)
        {
            const __m128i abef = _mm_add_epi32(s[k].abef, initial.abef);
            const __m128i cdgh = _mm_add_epi32(s[k].cdgh, initial.cdgh);
            const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
            const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
            digest[k][0] = _mm_shuffle_epi8(_mm_blend_epi16(feba, dchg, 0xF0), bigEndian);
            digest[k][1] = _mm_shuffle_epi8(_mm_alignr_epi8(dchg, feba, 8), bigEndian);
        }
    }

    ZM14_SHA_TARGET static void xorDigest(const uint8_t* input, uint8_t* output, size_t n,
                                          const __m128i (&digest)[2])
    {
        for (size_t half = 0; half < 2; ++half)
        {
            const size_t at = n * RomKeystream::blockSize + 16 * half;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output + at), _mm_xor_si128(bytes, digest[half]));
        }
    }
};

const bool shaExtensions = cpuHasShaExtensions();
}

void RomKeystream::applyBlocks(const uint8_t* input, size_t size, uint8_t* output, size_t firstBlock,
                               size_t endBlock) const
{
    // The instructions take whole blocks; a short last one goes the portable way.
    const size_t wholeEnd = std::min(endBlock, size / blockSize);
    if (shaExtensions && firstBlock < wholeEnd)
    {
        const ShaKeystream sha(fixedSchedule, afterKey);
        sha.apply(input, output, firstBlock, wholeEnd);
        firstBlock = wholeEnd;
    }
    applyPortably(*this, input, size, output, firstBlock, endBlock);
}
#else
void RomKeystream::applyBlocks(const uint8_t* input, size_t size, uint8_t* output, size_t firstBlock,
                               size_t endBlock) const
{
    applyPortably(*this, input, size, output, firstBlock, endBlock);
}
#endif

void applyRomKeystream(const uint8_t* input, size_t size, const RomKey& key, uint8_t* output)
{
    const RomKeystream keystream(key);
    const size_t blocks = (size + RomKeystream::blockSize - 1) / RomKeystream::blockSize;
    const size_t parts = partsFor(blocks);
    const auto partStart = [&](size_t part) { return blocks * part / parts; };
    const auto applyPart = [&](size_t part) {
        keystream.applyBlocks(input, size, output, partStart(part), partStart(part + 1));
    };

    // The calling thread takes the first part; the helpers join when they go out
    // of scope. A part whose thread cannot be started is done here instead.
    std::vector<std::jthread> helpers;
    for (size_t part = 1; part < parts; ++part)
    {
        try
        {
            helpers.emplace_back(applyPart, part);
        }
        catch (const std::system_error&)
        {
            applyPart(part);
        }
    }
    applyPart(0);
}
