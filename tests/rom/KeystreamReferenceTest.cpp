// The keystream against JUCE's SHA256 of the same 40-byte messages.
#include "RomKeystream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds the message as the key followed by n in eight bytes, lowest first: n = 256 gives 00 01
// and then six zero bytes. Shifting keeps that order the same on any machine.
Bytes juceDigest(const RomKey& key, uint64_t n)
{
    uint8_t message[sizeof(RomKey) + 8];
    std::memcpy(message, key.data(), key.size());
    for (size_t i = 0; i < 8; ++i)
        message[key.size() + i] = static_cast<uint8_t>(n >> (8 * i));
    // The digest is kept in a named object because the pointer taken from it below is only valid
    // while it lives.
    const juce::MemoryBlock digest = juce::SHA256(message, sizeof(message)).getRawData();
    const auto* bytes = static_cast<const uint8_t*>(digest.getData());
    return Bytes(bytes, bytes + digest.getSize());
}

// Fixed seeds make every run use the same keys. The random key has to stay last, since the test of
// whole images takes it with back().
std::vector<RomKey> keys()
{
    RomKey zeros{}, ones{}, counting{}, random{};
    ones.fill(0xFF);
    std::iota(counting.begin(), counting.end(), uint8_t(0));
    std::mt19937 generator(2024);
    for (auto& byte : random)
        byte = static_cast<uint8_t>(generator());
    return { zeros, ones, counting, random };
}

std::vector<uint64_t> blockNumbers()
{
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    // Each byte of n turning over, and the high word alone (never reached by an image).
    std::vector<uint64_t> numbers{ 0,
                                   1,
                                   2,
                                   255,
                                   256,
                                   65535,
                                   65536,
                                   131071,
                                   131072,
                                   (uint64_t(1) << 32) - 1,
                                   uint64_t(1) << 32,
                                   (uint64_t(1) << 32) + 1,
                                   uint64_t(1) << 63,
                                   max - 1,
                                   max };
    std::mt19937_64 generator(77);
    // The shift runs from 0 to 63 and starts over, so the numbers range from full 64-bit values
    // down to 0 or 1, and each shift is used at least three times.
    for (int i = 0; i < 200; ++i)
        numbers.push_back(generator() >> (i % 64));
    return numbers;
}

TEST(RomKeystreamReference, EveryBlockMatchesJuceSha256)
{
    const auto numbers = blockNumbers();
    for (const auto& key : keys())
    {
        // One keystream object serves all block numbers of a key, so a block() call that disturbed
        // the state for later ones would show up.
        const RomKeystream keystream(key);
        for (uint64_t n : numbers)
        {
            const auto block = keystream.block(n);
            ASSERT_EQ(Bytes(block.begin(), block.end()), juceDigest(key, n))
                << "key starting " << int(key[0]) << ", block " << n;
        }
    }
}

// The whole image path: sizes that end inside a block, and large ones that are
// split into two and four parts, one of them unevenly.
TEST(RomKeystreamReference, ApplyingMatchesJuceSha256)
{
    const RomKey key = keys().back();
    std::mt19937 generator(5);
    for (size_t size : { size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(4097),
                         size_t(2 * 1048576 - 1), size_t(4194304), size_t(4194304 + 45) })
    {
        Bytes input(size);
        for (auto& byte : input)
            byte = static_cast<uint8_t>(generator());

        Bytes expected(size);
        // Each 32-byte stretch takes the digest of its own index, and a short last stretch uses
        // only the digest's leading bytes. With size 33, byte 32 is XORed with the first byte of
        // digest 1.
        for (size_t start = 0; start < size; start += 32)
        {
            const Bytes digest = juceDigest(key, start / 32);
            for (size_t i = start; i < std::min(size, start + 32); ++i)
                expected[i] = input[i] ^ digest[i - start];
        }

        // Filled beforehand so that a stretch left unwritten, for instance at a seam between
        // parts, does not pass as a result.
        Bytes output(size, 0xAA);
        applyRomKeystream(input.data(), size, key, output.data());
        ASSERT_EQ(output, expected) << size;

        // Has to come last, as it overwrites the input that the separate-buffer call reads. The
        // expected bytes were worked out before, so they still hold.
        applyRomKeystream(input.data(), size, key, input.data());
        ASSERT_EQ(input, expected) << size << " in place";
    }
}
}
