// Linked into every test program that embeds a resource library; ROM_MANIFEST
// names the library's list of images, in the order of its table.
#include "RomImages.h"
#include "RomManifest.h"
#include "RomResourceTable.h"
#include "RomResources.h"

#include <gtest/gtest.h>

namespace
{
// Every entry of the table is checked against its source image: an empty or
// short list, or a source that cannot be read, fails rather than checks nothing.
TEST(RomResources, EveryEmbeddedImageDeciphersToItsSource)
{
    const auto manifest = readManifest(ROM_MANIFEST);
    ASSERT_NE(romResourceCount, 0u) << "the table embeds no image";
    ASSERT_EQ(manifest.size(), romResourceCount) << ROM_MANIFEST << " does not list every image of the table";
    for (size_t i = 0; i < manifest.size(); ++i)
    {
        const auto& e = manifest[i];
        SCOPED_TRACE(e.name);
        int size = -1;
        const void* data = findInGroup(e.group, e.name.c_str(), size);
        ASSERT_EQ(data, romResourceTable[i].begin) << "not the table's entry " << i;

        int sizeByFileName = -1;
        EXPECT_EQ(findRomResourceByFileName(e.fileName.c_str(), sizeByFileName), data);
        EXPECT_EQ(sizeByFileName, size);

        const auto source = readBytes(e.image);
        ASSERT_TRUE(source) << "cannot read the source image " << e.image;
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
