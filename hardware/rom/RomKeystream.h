#pragma once

#include "RomImages.h"

#include <array>
#include <cstdint>

// The keystream of one key, a block at a time: block n is the SHA-256 digest of
// the 40-byte message key || n (64-bit little-endian). Every message fits one
// padded 64-byte SHA-256 block whose first half is the key, so the rounds over
// the key's words and the schedule words that depend on nothing else are worked
// out once here; a block then costs the remaining 56 rounds, with no allocation.
class RomKeystream
{
public:
    static constexpr size_t blockSize = 32;
    using Block = std::array<uint8_t, blockSize>;

    explicit RomKeystream(const RomKey& key);

    Block block(uint64_t n) const;

    // XORs blocks firstBlock to endBlock of the size bytes of input into output,
    // with the processor's SHA instructions where it has them.
    void applyBlocks(const uint8_t* input, size_t size, uint8_t* output, size_t firstBlock,
                     size_t endBlock) const;

private:
    using Words = std::array<uint32_t, 8>;

    // The hash state after the eight rounds over the key's words.
    Words afterKey{};
    // The schedule with every word that does not depend on n filled in.
    std::array<uint32_t, 64> fixedSchedule{};
};
