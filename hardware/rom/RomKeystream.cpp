#include "RomImages.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstring>

void applyRomKeystream (const uint8_t* input, size_t size, const RomKey& key, uint8_t* output)
{
    constexpr size_t blockSize = 32;
    uint8_t message[sizeof (RomKey) + 8];
    std::memcpy (message, key.data(), key.size());

    uint64_t block = 0;
    for (size_t start = 0; start < size; start += blockSize, ++block)
    {
        for (int i = 0; i < 8; ++i)
            message[key.size() + i] = static_cast<uint8_t> (block >> (8 * i));

        const juce::MemoryBlock digest = juce::SHA256 (message, sizeof (message)).getRawData();
        const auto* keystream = static_cast<const uint8_t*> (digest.getData());
        const size_t count = std::min (blockSize, size - start);
        for (size_t i = 0; i < count; ++i)
            output[start + i] = input[start + i] ^ keystream[i];
    }
}
