// Against the test image sets whose expansion images do not each answer their own
// kind: "bothSynth" (both tagged "KDSB2", an empty firmware image, no samples) and
// "malformed" (a drum image one byte too long, a synth image tagged "KDSA1", no
// firmware, no samples). BOTH_SYNTH_SET or MALFORMED_SET tells which is linked.
#include "RomImages.h"
#include "RomManifest.h"
#include "RomResources.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
#if BOTH_SYNTH_SET
std::vector<uint8_t> source(const std::string& fileName)
{
    return sourceImage(ROM_MANIFEST, fileName);
}

TEST(ExpansionImages, FirstMatchInTableOrderWins)
{
    EXPECT_EQ(loadExpansionImage(2), source("Ordovane Zentrola M14 Kettlor Exp v1.1.bin"));
    EXPECT_FALSE(isExpansionAvailable(1));
}

TEST(BuiltInFirmware, EmptyResourceGivesNoImage)
{
    int size = 1;
    EXPECT_NE(findFirmwareRomResource("_M14_300b_BIN", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(loadBuiltInFirmwareImage().empty());
}
#endif

#if MALFORMED_SET
TEST(ExpansionImages, WrongSizeOrTagIsRejected)
{
    EXPECT_FALSE(isExpansionAvailable(1));
    EXPECT_FALSE(isExpansionAvailable(2));
    EXPECT_TRUE(loadExpansionImage(1).empty());
}

TEST(BuiltInFirmware, MissingResourceGivesNoImage)
{
    int size = 1;
    EXPECT_EQ(findFirmwareRomResource("_M14_300b_BIN", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(loadBuiltInFirmwareImage().empty());
}
#endif

TEST(SampleRoms, MissingGroupFindsNothing)
{
    int size = 1;
    EXPECT_EQ(findSampleRomResource("kdzv1_bin", size), nullptr);
    EXPECT_EQ(findRomResourceByFileName("kd-zv-2.bin", size), nullptr);
    EXPECT_EQ(size, 0);
}
}
