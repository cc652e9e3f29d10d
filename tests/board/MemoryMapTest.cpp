/*
 * Checks which memory answers a data access for each kind of value in the low nibble of P1: eight
 * firmware banks, two RAMs, the host port, the display and two expansion sockets of two halves
 * each. The images hold a pattern that depends on offset and seed, so a byte from the wrong bank
 * or image gives a different value at the addresses used. Reads are compared with the image bytes
 * themselves, and writes to read-only regions with copies taken beforehand. Code fetches are shown
 * to bypass the bank selection.
 */
#include "BoardRig.h"

#include <gtest/gtest.h>

namespace
{
struct MemoryMapTest : ::testing::Test
{
    BoardRig rig;

    // Only socket 0 gets an image, because the read and write tests need socket 1 empty. The bank
    // term of the pattern is what separates equal addresses: offset 0x1234 holds 109 in firmware
    // bank 0 and 202 in bank 3.
    void SetUp() override
    {
        rig.board.firmware = patternImage(Board::firmwareSize, 1);
        rig.board.expansionImages[0] = patternImage(Board::expansionSize, 2);
    }

    uint8_t firmwareAt(size_t offset) const { return rig.board.firmware[offset]; }
    uint8_t socket0At(size_t offset) const { return rig.board.expansionImages[0][offset]; }
};

struct ReadCase
{
    const char* what;
    uint8_t p1;
    uint16_t address;
    int firmwareOffset; // -1: not a firmware byte
    int socket0Offset; // -1: not an expansion byte
    int fixed; // expected value when neither applies
};

TEST_F(MemoryMapTest, ReadsFollowTheLowNibbleOfP1)
{
    // Nibbles 0 to 7 are the firmware bank, giving nibble * 65536 + address. Nibble 0x0D adds
    // 65536 within socket 0, so address 0xFFFF reaches 0x1FFFF, the last byte of the image.
    const ReadCase cases[] = {
        { "bank 3", 0x03, 0x1234, 3 * 65536 + 0x1234, -1, 0 },
        { "bank 3, upper P1 bits set", 0xF3, 0x1234, 3 * 65536 + 0x1234, -1, 0 },
        { "bank 0 top", 0x00, 0xFFFF, 0xFFFF, -1, 0 },
        { "bank 7 top", 0x07, 0xFFFF, 7 * 65536 + 0xFFFF, -1, 0 },
        { "display", 0x0B, 0x0001, -1, -1, 0 },
        { "display, other address", 0x0B, 0x8000, -1, -1, 0 },
        { "socket 0 first half", 0x0C, 0x0010, -1, 0x0010, 0 },
        { "socket 0 second half", 0x0D, 0x0010, -1, 0x10010, 0 },
        { "socket 0 second half, upper P1 bits set", 0xAD, 0xFFFF, -1, 0x1FFFF, 0 },
        { "empty socket 1", 0x0E, 0x0010, -1, -1, 0xFF },
        { "empty socket 1, second half", 0x0F, 0xFFFF, -1, -1, 0xFF },
        { "host port, command address", 0x0A, 0x0001, -1, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A firmware offset takes precedence, then a socket offset; the fixed value counts only
        // when both are -1.
        const int expected = c.firmwareOffset >= 0 ? firmwareAt(size_t(c.firmwareOffset))
            : c.socket0Offset >= 0                 ? socket0At(size_t(c.socket0Offset))
                                                   : c.fixed;
        EXPECT_EQ(rig.readData(c.p1, c.address), expected);
    }
}

TEST_F(MemoryMapTest, CodeFetchIgnoresTheBankLatch)
{
    // A banked fetch would read bank 5, whose bytes differ by 5 * 31 from those of bank 0.
    rig.cpu.sfrByte(CpuCore::P1) = 0x05;
    EXPECT_EQ(rig.board.readCode(0x1234), firmwareAt(0x1234));
    EXPECT_EQ(rig.board.readCode(0xFFFF), firmwareAt(0xFFFF));
}

TEST_F(MemoryMapTest, BothRamsAreWritableAndSeparate)
{
    rig.writeData(0x08, 0x0100, 0x11);
    rig.writeData(0xF9, 0x0100, 0x22); // upper P1 bits do not matter
    rig.writeData(0x08, 0xFFFF, 0x33);

    EXPECT_EQ(rig.readData(0x08, 0x0100), 0x11);
    EXPECT_EQ(rig.readData(0x09, 0x0100), 0x22);
    EXPECT_EQ(rig.readData(0x08, 0xFFFF), 0x33);
    EXPECT_EQ(rig.board.ramA[0x0100], 0x11);
    EXPECT_EQ(rig.board.ramB[0x0100], 0x22);
    // The third write went to address 0xFFFF of the first RAM only, so the second still holds its
    // initial zero there.
    EXPECT_EQ(rig.board.ramB[0xFFFF], 0x00);
}

TEST_F(MemoryMapTest, ReadOnlyRegionsIgnoreWrites)
{
    // Copies, not references, so that a write into an image cannot change the expected value along
    // with it.
    const auto firmware = rig.board.firmware;
    const auto socket0 = rig.board.expansionImages[0];

    for (uint8_t p1 : { 0x00, 0x02, 0x07, 0x0C, 0x0D, 0x0E, 0x0F })
    {
        SCOPED_TRACE(int(p1));
        rig.writeData(p1, 0x1234, 0x5A);
    }

    EXPECT_EQ(rig.board.firmware, firmware);
    EXPECT_EQ(rig.board.expansionImages[0], socket0);
    // A write to an empty socket must not create or grow its image.
    EXPECT_TRUE(rig.board.expansionImages[1].empty());
    EXPECT_EQ(rig.board.ramA[0x1234], 0);
    EXPECT_EQ(rig.board.ramB[0x1234], 0);
}

TEST_F(MemoryMapTest, ReadsPastAShortImageGive0xFF)
{
    // The image ends 16 bytes into the second half. Address 0x000F still reads its last byte, and
    // 0x0010 is the first one past the end.
    rig.board.expansionImages[1] = patternImage(65536 + 16, 3);

    EXPECT_EQ(rig.readData(0x0E, 0x0005), rig.board.expansionImages[1][5]);
    EXPECT_EQ(rig.readData(0x0F, 0x000F), rig.board.expansionImages[1][65536 + 15]);
    EXPECT_EQ(rig.readData(0x0F, 0x0010), 0xFF);
}

TEST(BoardConstruction, StartsWithTheDocumentedValues)
{
    Board board;
    EXPECT_EQ(board.ramA.size(), Board::ramSize);
    EXPECT_EQ(board.ramB.size(), Board::ramSize);
    // 512 is the middle of the 10-bit converter range, used for the result and the pots alike.
    EXPECT_EQ(board.adcResult, 512);
    for (int i = 0; i < Board::potCount; ++i)
        EXPECT_EQ(board.pots[i], 512) << i;
    for (auto& channel : board.adcMap)
        for (int32_t cell : channel)
            EXPECT_EQ(cell, -1);
    EXPECT_EQ(board.portCommand, -1);
    EXPECT_EQ(board.cpu, nullptr);
}
}
