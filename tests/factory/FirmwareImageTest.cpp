// The built firmware image holds the factory data unchanged in every range the
// generator declared, so the firmware's code and the sound tables never collide.

#include "FactoryImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

TEST(FirmwareImage, CarriesTheFactoryDataUnchanged)
{
    std::ifstream in(ZM14_IMAGE_DIR "/M14 3-00b.BIN", std::ios::binary);
    std::vector<uint8_t> image{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    const auto& f = factoryImages();
    ASSERT_EQ(image.size(), f.firmware.size());
    for (const auto& [start, end] : f.ranges)
    {
        size_t differing = 0;
        for (size_t i = start; i < end; ++i)
            differing += image[i] != f.firmware[i];
        EXPECT_EQ(differing, 0u) << "range " << start << "-" << end;
    }
}
