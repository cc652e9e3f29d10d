// One generated set of factory images shared by the tests of this folder.
#pragma once

#include "Factory.h"

#include <cstdint>
#include <vector>

inline const zm14factory::FactoryImages& factoryImages()
{
    static const zm14factory::FactoryImages images = zm14factory::buildFactoryImages();
    return images;
}

inline uint16_t bigEndianWord(const std::vector<uint8_t>& image, size_t offset)
{
    return static_cast<uint16_t>(image[offset] << 8 | image[offset + 1]);
}

// Word i of the word table at a byte offset (after its count word).
inline uint16_t tableWord(const std::vector<uint8_t>& image, size_t table, size_t i)
{
    return bigEndianWord(image, table + 2 + 2 * i);
}
