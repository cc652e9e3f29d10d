// Against the "tagged" test images: drum board "KDSB1", synth board "KDSB2", a
// firmware image and two sample images.
#include "RomImages.h"
#include "RomManifest.h"
#include "RomResources.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
std::vector<uint8_t> source(const std::string& fileName)
{
    return sourceImage(ROM_MANIFEST, fileName);
}

const std::string drumFile = "Ordovane Zentrola M14 Kettlor Exp v1.1.bin";
const std::string synthFile = "Ordovane Zentrola M14 Orvalis Exp v1.0.bin";

TEST(RomLookup, NullOrEmptyNameFindsNothing)
{
    using Lookup = const void* (*)(const char*, int&);
    for (Lookup lookup : { &findExpansionRomResource, &findFirmwareRomResource, &findSampleRomResource,
                           &findRomResourceByFileName })
        for (const char* name : { static_cast<const char*>(nullptr), "" })
        {
            int size = 99;
            EXPECT_EQ(lookup(name, size), nullptr);
            EXPECT_EQ(size, 0);
        }
}

TEST(RomLookup, ComparesHashesWithinOneGroupOnly)
{
    int firmwareSize = 0, size = 0;
    const void* firmware = findFirmwareRomResource("_M14_300b_BIN", firmwareSize);
    ASSERT_NE(firmware, nullptr);
    EXPECT_EQ(firmwareSize, 40033);

    // Another name with the same hash finds the same image.
    EXPECT_EQ(findFirmwareRomResource("_M14_300b_BJ/", size), firmware);
    EXPECT_EQ(size, firmwareSize);

    // A name of another group is not found.
    size = 5;
    EXPECT_EQ(findSampleRomResource("_M14_300b_BIN", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(findExpansionRomResource("kdzv1_bin", size), nullptr);
}

TEST(RomLookup, SampleRomsByTheirSuppliedFileNames)
{
    const std::map<std::string, std::string> names{ { "kd-zv-1.bin", "kdzv1_bin" },
                                                    { "kd-zv-2.bin", "kdzv2_bin" } };
    for (const auto& [fileName, name] : names)
    {
        int size = 0, byName = 0;
        const void* data = findRomResourceByFileName(fileName.c_str(), size);
        EXPECT_EQ(data, findSampleRomResource(name.c_str(), byName));
        EXPECT_EQ(size, byName);
        EXPECT_EQ(loadRomImage(data, static_cast<size_t>(size)), source(fileName));
    }
    int size = 3;
    EXPECT_EQ(findRomResourceByFileName("kdzv1_bin", size), nullptr) << "a resource name is not a file name";
    EXPECT_EQ(size, 0);
}

// Prefetched sample ROMs are the images loadBuiltInRomImage gives, and a name asked
// for again, or one that is no sample ROM, is still served.
TEST(RomLookup, PrefetchedSampleRomsAreTheBuiltInImages)
{
    const RomImageSourceByName prefetched = prefetchBuiltInSampleRoms();
    for (const std::string fileName : { "kd-zv-2.bin", "kd-zv-1.bin", "kd-zv-1.bin" })
        EXPECT_EQ(prefetched(fileName), source(fileName)) << fileName;
    EXPECT_EQ(prefetched("M14 3-00b.BIN"), source("M14 3-00b.BIN"));
    EXPECT_TRUE(prefetched("kd-zv-3.bin").empty());

    // Never asked for: dropping the source waits for the deciphering it started.
    prefetchBuiltInSampleRoms();
}

TEST(ExpansionImages, EachKindFindsItsTaggedImage)
{
    EXPECT_EQ(loadExpansionImage(1), source(drumFile));
    EXPECT_EQ(loadExpansionImage(2), source(synthFile));
    EXPECT_TRUE(isExpansionAvailable(1));
    EXPECT_TRUE(isExpansionAvailable(2));
    for (int kind : { -1, 0, 3, 49 })
    {
        EXPECT_TRUE(loadExpansionImage(kind).empty()) << kind;
        EXPECT_FALSE(isExpansionAvailable(kind)) << kind;
    }
}

TEST(BuiltInFirmware, IsTheDecipheredFirmwareImage)
{
    EXPECT_EQ(loadBuiltInFirmwareImage(), source("M14 3-00b.BIN"));
}
}
