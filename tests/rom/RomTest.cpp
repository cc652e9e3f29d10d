/*
 * Pins the name hash and the keystream to fixed values, then checks image loading, the lookups and
 * the command-line tool that checks and writes the tables. The keystream tests use a known key,
 * while loadRomImage is checked against digests for the build's own key. Lookups are tested only
 * for images absent from the manifest, so these tests hold for a build with some or none of them.
 * The tool runs as a separate process, judged by its exit status and its output.
 */
#include "ConfiguredKeyDigests.h"
#include "RomImages.h"
#include "RomManifest.h"
#include "RomResources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The hash is h * 31 + byte, with bytes taken as signed: 0xC1 counts as -63, so "A\xC1" gives 65 *
// 31 - 63 = 1952. "Aa" and "BB" collide, 65 * 31 + 97 = 66 * 31 + 66 = 2112, and the tool test
// below relies on that.
TEST(RomNameHash, SignedBytesTimes31)
{
    const struct
    {
        const char* name;
        int32_t hash;
    } cases[] = {
        { "A", 65 },
        { "\xC1", -63 },
        { "A\xC1", 65 * 31 - 63 },
        { "Aa", 2112 },
        { "BB", 2112 },
        { "_M14_300b_BIN", -341482491 },
        { "Ordovane_Zentrola_M14_Kettlor_Exp_v1_1_bin", -557955651 },
        { "kdzv1_bin", -1904005436 },
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(romNameHash(c.name), c.hash) << c.name;
}

// SHA-256 digests of the key 00 01 ... 1F followed by the block number as eight
// little-endian bytes, from an independent implementation (sha256sum).
const RomKey testKey = [] {
    RomKey k{};
    std::iota(k.begin(), k.end(), uint8_t(0));
    return k;
}();
const Bytes testBlock0 = fromHex("a9d6e500293a88bd38cbe213d07ab71f8cb2258552072a01bdf1c40be527f4d0");
const Bytes testBlock1 = fromHex("04ef472dd8b73b3f173309f3a009ee1699a5397553244fc06590c665345eeb45");
const Bytes testBlock256 = fromHex("a560fbef1ef0ff563ac270d8e23d233bd2e3905dac1a2ccbf47ccfcb5bab0e1f");

// Zero input leaves the bare keystream in the output; the 0xAA fill shows up bytes that were not
// written.
Bytes keystreamOf(size_t size, const RomKey& key)
{
    const Bytes zeros(size, 0);
    Bytes out(size, 0xAA);
    applyRomKeystream(zeros.data(), size, key, out.data());
    return out;
}

TEST(RomKeystream, ThirtyThreeBytesUseBlocksZeroAndOne)
{
    const Bytes out = keystreamOf(33, testKey);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), testBlock0);
    EXPECT_EQ(out[32], testBlock1[0]);
}

// Block 256 is the first whose number needs a second byte, 00 01 in little-endian order, so a
// one-byte counter would wrap to block 0 and fail.
TEST(RomKeystream, BlockNumberIsEightBytesLittleEndian)
{
    const Bytes out = keystreamOf(32 * 256 + 32, testKey);
    EXPECT_EQ(Bytes(out.end() - 32, out.end()), testBlock256);
}

TEST(RomKeystream, XorsTheInputAndWorksInPlace)
{
    Bytes data(40);
    std::iota(data.begin(), data.end(), uint8_t(0x30));
    const Bytes plain = data;
    applyRomKeystream(data.data(), data.size(), testKey, data.data());
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(data[i], plain[i] ^ testBlock0[i]) << i;
    for (size_t i = 32; i < 40; ++i)
        EXPECT_EQ(data[i], plain[i] ^ testBlock1[i - 32]) << i;

    // XOR with the same keystream twice cancels out, so a second pass restores the data.
    applyRomKeystream(data.data(), data.size(), testKey, data.data());
    EXPECT_EQ(data, plain);
}

TEST(LoadRomImage, UsesTheConfiguredKey)
{
    const Bytes zeros(33, 0);
    const Bytes out = loadRomImage(zeros.data(), zeros.size());
    ASSERT_EQ(out.size(), 33u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32),
              Bytes(std::begin(configuredKeyBlock0), std::end(configuredKeyBlock0)));
    EXPECT_EQ(out[32], configuredKeyBlock1[0]);
}

TEST(LoadRomImage, EmptyImageGivesEmptyCopy)
{
    EXPECT_TRUE(loadRomImage(nullptr, 0).empty());
}

// The build's images, as many as exist: the ones missing from the table find nothing.
TEST(RomResources, MissingImagesFindNothing)
{
    const struct
    {
        const char* group;
        const char* name;
        const char* fileName;
    } table[] = {
        { "expansion", "Ordovane_Zentrola_M14_Kettlor_Exp_v1_1_bin",
          "Ordovane Zentrola M14 Kettlor Exp v1.1.bin" },
        { "expansion", "Ordovane_Zentrola_M14_Orvalis_Exp_v1_0_bin",
          "Ordovane Zentrola M14 Orvalis Exp v1.0.bin" },
        { "firmware", "_M14_300b_BIN", "M14 3-00b.BIN" },
        { "sample", "kdzv1_bin", "kd-zv-1.bin" },
        { "sample", "kdzv2_bin", "kd-zv-2.bin" },
    };
    const auto embedded = readManifest(ROM_MANIFEST);
    bool firmwarePresent = false;
    for (const auto& row : table)
    {
        bool present = false;
        for (const auto& e : embedded)
            present = present || e.name == row.name;
        // Noted before the continue below, which skips the rows that are present.
        firmwarePresent = firmwarePresent || (present && std::string(row.group) == "firmware");
        if (present)
            continue;

        SCOPED_TRACE(row.name);
        // A nonzero start shows that a failed lookup itself sets the size to 0.
        int size = 7;
        EXPECT_EQ(findInGroup(row.group, row.name, size), nullptr);
        EXPECT_EQ(size, 0);
        size = 7;
        EXPECT_EQ(findRomResourceByFileName(row.fileName, size), nullptr);
        EXPECT_EQ(size, 0);
    }
    if (!firmwarePresent)
    {
        EXPECT_TRUE(loadBuiltInFirmwareImage().empty());
    }
}

struct ToolRun
{
    // The wait status from pclose, 0 for exit code 0, or -1 when the pipe could not be opened.
    int status;
    std::string output;
};

ToolRun runTool(const std::string& arguments)
{
    // A shell runs the command, so paths need their quotes, and error output joins the captured
    // text because refusals are checked by message.
    const std::string command = std::string("\"") + ROM_TOOL + "\" " + arguments + " 2>&1";
    ToolRun run{ -1, {} };
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
            run.output += buffer;
        run.status = pclose(pipe);
    }
    return run;
}

TEST(RomTool, RefusesWhatTheLookupsCouldNotTellApart)
{
    const std::string dir = testing::TempDir();
    // Each image follows as four words: group, resource name, file name and source path.
    const std::string table = "table \"" + dir + "t.cpp\" \"" + dir + "t.S\" p ";
    const struct
    {
        const char* name;
        std::string arguments;
        bool succeeds;
        const char* message;
    } cases[] = {
        { "names of one group hashing alike", table + "expansion Aa a.bin a.rom expansion BB b.bin b.rom",
          false, "hash alike" },
        { "the same name in two groups", table + "firmware Aa a.bin a.rom sample Aa b.bin b.rom", true, "" },
        { "distinct hashes", table + "sample kdzv1_bin kd-zv-1.bin a.rom sample kdzv2_bin kd-zv-2.bin b.rom",
          true, "" },
        { "an unknown group", table + "panel Aa a.bin a.rom", false, "unknown group" },
        { "an empty name", table + "sample \"\" a.bin a.rom", false, "empty resource name" },
        { "a short key", "encipher 0123 \"" + dir + "x\" \"" + dir + "y\"", false, "64 hexadecimal digits" },
        { "a key with a non-hex digit",
          "encipher " + std::string(63, '0') + "g \"" + dir + "x\" \"" + dir + "y\"", false,
          "64 hexadecimal digits" },
    };
    for (const auto& c : cases)
    {
        const auto run = runTool(c.arguments);
        EXPECT_EQ(run.status == 0, c.succeeds) << c.name << ": " << run.output;
        // An empty message is found at position 0, so the succeeding cases rest on the status
        // alone. For a refusal the message matters, since a tool that could not start also gives a
        // nonzero status.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
    }
}
}
