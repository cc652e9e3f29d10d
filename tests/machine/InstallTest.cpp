/*
 * Checks what the machine accepts as firmware, expansion and RAM images, and what a refusal leaves
 * behind. Each loader returns an empty string on success and a message otherwise, and a refused
 * image must change nothing, so the tests put known contents in place first and compare them
 * afterwards. Installing firmware also reads its tables and resets the machine, which the tests
 * see in the cycle count, the keys and the pots. Two tests in between pin down how run() counts,
 * because other tests depend on exact cycles.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(InstallFirmware, SizeLimits)
{
    struct Case
    {
        size_t size;
        const char* message;
    };
    const Case cases[] = {
        { 0, "the ROM image is too small" },
        { 65535, "the ROM image is too small" },
        { 65536, "" },
        { 300000, "" },
        { 524288, "" },
        { 524289, "the ROM image is larger than 512 KB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        Machine m;
        std::vector<uint8_t> image(c.size);
        // The remainders stop at 198, so no image byte can be taken for the 0xFF filling. As 199
        // doesn't divide a power of two, a block copied to the wrong place wouldn't match either.
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i % 199);

        EXPECT_EQ(m.installFirmware(image), c.message);

        if (*c.message != 0)
        {
            EXPECT_TRUE(m.board.firmware.empty());
            continue;
        }
        ASSERT_EQ(m.board.firmware.size(), Board::firmwareSize);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), m.board.firmware.begin()));
        // Everything behind a short image must be filled: 458,752 bytes after the smallest one.
        // For a full image the range is empty and the check holds by itself.
        EXPECT_TRUE(std::all_of(m.board.firmware.begin() + std::ptrdiff_t(c.size), m.board.firmware.end(),
                                [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST(InstallFirmware, FailureKeepsTheRunningImage)
{
    MachineRig rig(portLoopImage());
    rig.machine.run(1000);
    const auto firmware = rig.machine.board.firmware;

    EXPECT_FALSE(rig.machine.installFirmware(std::vector<uint8_t>(100)).empty());
    EXPECT_FALSE(rig.machine.installFirmware(std::vector<uint8_t>(Board::firmwareSize + 1)).empty());
    EXPECT_EQ(rig.machine.board.firmware, firmware);
    // A reset would have set the count back to 0, so the refused images didn't cause one.
    EXPECT_EQ(rig.machine.cpu.cycles, 1000u);
}

TEST(InstallFirmware, ReadsTheMapsResetsAndKeepsTheRams)
{
    Machine m;
    // Both RAMs, a key and the cycle count get values a fresh machine doesn't have, so that what
    // is kept and what is cleared can be told apart.
    m.board.ramA[100] = 1;
    m.board.ramB[100] = 2;
    m.board.keyStates[8] = 1;
    auto image = nopImage({});
    image[Board::converterMapOffset] = 0x21; // pot 0 on channel 2, input 1
    image[Board::knobTableOffset + 7 * 3 + 1] = 7; // pot 3 is a Level
    m.cpu.cycles = 5000;

    EXPECT_EQ(m.installFirmware(image), "");
    EXPECT_EQ(m.board.adcMap[2][1], 0);
    // Shows that the kind byte was read: a Level starts at 4.
    EXPECT_EQ(m.board.pots[3], 4);
    EXPECT_EQ(m.cpu.cycles, 0u);
    EXPECT_EQ(m.board.keyStates[8], 0);
    EXPECT_EQ(m.board.ramA[100], 1);
    EXPECT_EQ(m.board.ramB[100], 2);
}

TEST(Run, DoesNothingWithoutFirmware)
{
    Machine m;
    m.run(1000);
    EXPECT_EQ(m.cpu.cycles, 0u);
    EXPECT_EQ(m.cpu.pc, 0);
}

TEST(Run, StopsAtTheFirstInstructionBoundaryAtOrPastTheTarget)
{
    MachineRig rig(nopImage({ { 0, { 0xA4 } } })); // MUL AB: four cycles
    rig.machine.run(1);
    EXPECT_EQ(rig.machine.cpu.cycles, 4u);
    // The target counts from where the machine really stopped: 4 + 3 = 7, three one-cycle
    // instructions. Counted from the 1 asked for before, it would be 4, and nothing would run.
    rig.machine.run(3);
    EXPECT_EQ(rig.machine.cpu.cycles, 7u);
    rig.machine.run(0);
    EXPECT_EQ(rig.machine.cpu.cycles, 7u);
}

TEST(InstallExpansion, SizeLimits)
{
    struct Case
    {
        size_t size;
        const char* message;
    };
    const Case cases[] = {
        { 131071, "an expansion image is 128 KB" },
        { 131072, "" },
        { 131073, "an expansion image is 128 KB" },
        { 1, "an expansion image is 128 KB" },
    };

    for (int socket : { 0, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(socket) + " " + std::to_string(c.size));
            Machine m;
            // Fills the socket first, so a refusal can be seen to keep the earlier image instead
            // of emptying the socket.
            const std::vector<uint8_t> earlier(Board::expansionSize, 0x42);
            m.installExpansion(socket, earlier);
            const std::vector<uint8_t> image(c.size, 0x17);

            EXPECT_EQ(m.installExpansion(socket, image), c.message);
            EXPECT_EQ(m.board.expansionImages[socket], *c.message ? earlier : image);
            // The other socket must stay empty whether the image was taken or not.
            EXPECT_TRUE(m.board.expansionImages[1 - socket].empty());
        }
}

TEST(InstallExpansion, EmptyImageEmptiesTheSocket)
{
    Machine m;
    m.installExpansion(1, std::vector<uint8_t>(Board::expansionSize, 1));
    // No bytes at all is a request to take the expansion out, not a wrong size, which is why the
    // table above has no size 0.
    EXPECT_EQ(m.installExpansion(1, {}), "");
    EXPECT_TRUE(m.board.expansionImages[1].empty());
}

TEST(InstallExpansion, SocketOutsideTheBoardIsRefused)
{
    // Both neighbours of the valid range and the extremes of int, where arithmetic on the number
    // could overflow.
    for (int socket : { -1, 2, 3, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE(socket);
        Machine m;
        const std::vector<uint8_t> drum(Board::expansionSize, 0x11), synth(Board::expansionSize, 0x22);
        m.installExpansion(0, drum);
        m.installExpansion(1, synth);

        EXPECT_EQ(m.installExpansion(socket, std::vector<uint8_t>(Board::expansionSize, 0x33)),
                  "there are two expansion sockets");
        // The socket number is checked for an empty image too, so removing is refused just like
        // installing.
        EXPECT_EQ(m.installExpansion(socket, {}), "there are two expansion sockets");
        EXPECT_EQ(m.board.expansionImages[0], drum);
        EXPECT_EQ(m.board.expansionImages[1], synth);
    }
}

TEST(LoadRam, OnlyWholeImagesAreTaken)
{
    struct Case
    {
        size_t size;
        bool withBytes;
        const char* message;
    };
    const Case cases[] = {
        { Board::ramSize, true, "" },
        { 0, true, "a RAM image is 64 KB" },
        { 1, true, "a RAM image is 64 KB" },
        { Board::ramSize - 1, true, "a RAM image is 64 KB" },
        { Board::ramSize + 1, true, "a RAM image is 64 KB" },
        { 2 * Board::ramSize, true, "a RAM image is 64 KB" },
        { Board::ramSize, false, "a RAM image is 64 KB" },
    };
    for (int ram : { 0, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(ram) + " " + std::to_string(c.size) + (c.withBytes ? "" : " null"));
            Board board;
            std::fill(board.ramA.begin(), board.ramA.end(), 0xA5);
            std::fill(board.ramB.begin(), board.ramB.end(), 0x5B);
            // Copies of both RAMs from before the call. The two were filled with different bytes,
            // so writing to the wrong one or mixing them up shows.
            const auto before = std::make_pair(board.ramA, board.ramB);
            std::vector<uint8_t> image(c.size);
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = uint8_t(i * 7 + 3);
            const uint8_t* bytes = c.withBytes ? image.data() : nullptr;

            EXPECT_EQ(ram == 0 ? board.loadRamA(bytes, c.size) : board.loadRamB(bytes, c.size), c.message);

            auto& loaded = ram == 0 ? board.ramA : board.ramB;
            auto& other = ram == 0 ? board.ramB : board.ramA;
            // Holds for good and bad images alike: loading one RAM never touches the other.
            EXPECT_EQ(other, ram == 0 ? before.second : before.first);
            if (*c.message)
                EXPECT_EQ(loaded, ram == 0 ? before.first : before.second);
            else
                EXPECT_EQ(loaded, image);
        }
}
}
