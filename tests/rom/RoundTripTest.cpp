// Linked into every test program that embeds a resource library; ROM_MANIFEST
// names the library's list of images.
#include "RomImages.h"
#include "RomManifest.h"
#include "RomResources.h"

#include <gtest/gtest.h>

namespace
{
TEST(RomResources, EveryEmbeddedImageDeciphersToItsSource)
{
    for (const auto& e : readManifest(ROM_MANIFEST))
    {
        SCOPED_TRACE(e.name);
        int size = -1;
        const void* data = findInGroup(e.group, e.name.c_str(), size);
        ASSERT_NE(data, nullptr);

        int sizeByFileName = -1;
        EXPECT_EQ(findRomResourceByFileName(e.fileName.c_str(), sizeByFileName), data);
        EXPECT_EQ(sizeByFileName, size);

        const auto source = readBytes(e.image);
        if (!source)
            continue;
        ASSERT_EQ(static_cast<size_t>(size), source->size());
        const auto* stored = static_cast<const uint8_t*>(data);
        if (size >= 32)
        {
            EXPECT_NE(std::vector<uint8_t>(stored, stored + 32),
                      std::vector<uint8_t>(source->begin(), source->begin() + 32))
                << "stored without enciphering";
        }
        EXPECT_EQ(loadRomImage(data, static_cast<size_t>(size)), *source);
    }
}
}
