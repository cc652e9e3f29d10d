/*
 * Exercises the command port that the board exposes when P1 selects region 0x0A. Commands and
 * their parameters go byte by byte to address 1, replies are read back at addresses 0 and 4,
 * address 2 takes block data, and bytes written to address 0 go to a callback. The parser
 * therefore keeps state between writes: the current command, the parameters still due and the
 * block bytes still pending. The tests feed it byte sequences and check both the replies and that
 * state.
 */
#include "BoardRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
constexpr uint8_t portRegion = 0x0A;

struct HostPortTest : ::testing::Test
{
    BoardRig rig;

    // The parser tells a command from a parameter by its own state alone, since both use address
    // 1. A list may thus hold several commands in a row or stop halfway through one.
    void command(std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            rig.writeData(portRegion, 1, b);
    }

    uint8_t read(uint16_t address) { return rig.readData(portRegion, address); }
};

TEST_F(HostPortTest, RegisterWrittenThenReadBack)
{
    // After command 0x01 come the register index, the A value and the B value, in that order.
    command({ 0x01, 0x10, 0x34, 0x12 });
    EXPECT_EQ(rig.board.portRegistersA[0x10], 0x34);
    EXPECT_EQ(rig.board.portRegistersB[0x10], 0x12);

    command({ 0x00, 0x10 });
    EXPECT_EQ(read(0), 0x34);
    EXPECT_EQ(read(4), 0x12);
    // -1 means that no command is waiting for parameters, so the next byte starts a new one.
    EXPECT_EQ(rig.board.portCommand, -1);
}

TEST_F(HostPortTest, ParameterCountsPerCommand)
{
    // Each command is followed by a register read of 0x20 (A 0x77, B 0x66), which only
    // answers when the previous command took exactly its own parameters: a zero
    // parameter left over would start a read of register 0 instead.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "0x09 takes two", { 0x09, 0x00, 0x00 } },
        { "0x01 takes three", { 0x01, 0x30, 0x00, 0x00 } },
        { "0x00 takes one", { 0x00, 0x30 } },
        { "unknown command takes none", { 0x55 } },
        { "0x3F takes none", { 0x3F } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.board.portRegistersA[0x20] = 0x77;
        rig.board.portRegistersB[0x20] = 0x66;
        // Clearing the replies keeps a result of the previous case from satisfying the checks
        // below.
        rig.board.portReply0 = rig.board.portReply4 = 0;
        for (uint8_t b : c.bytes)
            command({ b });
        command({ 0x00, 0x20 });
        EXPECT_EQ(read(0), 0x77);
        EXPECT_EQ(read(4), 0x66);
    }
}

TEST_F(HostPortTest, UartModeReplyDependsOnTheIoBoard)
{
    // Loads reply 0 with a recognisable 0x55, so the first 0x3F can be shown to leave it alone.
    // Only with the I/O board fitted does the command replace it with 0xAE.
    rig.board.portRegistersA[5] = 0x55;
    command({ 0x00, 0x05 });

    command({ 0x3F });
    EXPECT_EQ(rig.board.soundChipUartMode, 1);
    EXPECT_EQ(read(0), 0x55);

    rig.board.ioBoardFitted = 1;
    command({ 0x3F });
    EXPECT_EQ(read(0), 0xAE);
}

TEST_F(HostPortTest, BlockTransferSwallowsItsDataBytes)
{
    // The last two of the six parameters are the byte count, low byte first: 0x03, 0x00 makes 3.
    // Both replies turn to 0xAC as soon as the count is complete, before any data byte arrives.
    command({ 0x0B, 0x01, 0x02, 0x03, 0x04, 0x03, 0x00 });
    EXPECT_EQ(read(0), 0xAC);
    EXPECT_EQ(read(4), 0xAC);
    EXPECT_EQ(rig.board.portDataPending, 3);

    rig.writeData(portRegion, 2, 0xAA);
    command({ 0x01 }); // ignored: data still pending
    EXPECT_EQ(rig.board.portCommand, -1);
    rig.writeData(portRegion, 2, 0xBB);
    rig.writeData(portRegion, 2, 0xCC);
    EXPECT_EQ(rig.board.portDataPending, 0);
    rig.writeData(portRegion, 2, 0xDD); // nothing pending: ignored
    EXPECT_EQ(rig.board.portDataPending, 0);

    rig.board.portRegistersA[9] = 0x99;
    command({ 0x00, 0x09 });
    EXPECT_EQ(read(0), 0x99);
}

TEST_F(HostPortTest, BlockCountHighByte)
{
    // Low byte 0x02 and high byte 0x01 give 0x0102, or 258 bytes; swapped bytes would give 513.
    command({ 0x0B, 0, 0, 0, 0, 0x02, 0x01 });
    EXPECT_EQ(rig.board.portDataPending, 0x0102);
}

TEST_F(HostPortTest, EveryAddressZeroByteReachesTheCallback)
{
    std::vector<std::pair<uint8_t, uint64_t>> bytes;
    // The callback receives the CPU cycle count at the moment of the write, which is why the test
    // changes cycles between the two bytes.
    rig.board.soundChipMidiOut = [&](uint8_t b, uint64_t cycle) { bytes.emplace_back(b, cycle); };

    rig.cpu.cycles = 40;
    rig.writeData(portRegion, 0, 0x90); // before UART mode
    command({ 0x3F });
    rig.cpu.cycles = 41;
    rig.writeData(portRegion, 0, 0x3C);

    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], std::make_pair(uint8_t(0x90), uint64_t(40)));
    EXPECT_EQ(bytes[1], std::make_pair(uint8_t(0x3C), uint64_t(41)));
}

// The port compares the whole 16-bit address: 0x100 does not mirror 0, and a write to 0x101 does
// not count as one to address 1. A decoded 0x01 would have left portCommand at 1 instead of -1.
TEST_F(HostPortTest, OtherAddressesReadZeroAndIgnoreWrites)
{
    rig.board.portReply0 = 0x12;
    rig.board.portReply4 = 0x34;
    for (uint16_t address : { 1, 2, 3, 5, 0x100, 0xFFFF })
        EXPECT_EQ(read(address), 0) << address;

    rig.writeData(portRegion, 3, 0x01);
    rig.writeData(portRegion, 0x101, 0x01);
    EXPECT_EQ(rig.board.portCommand, -1);
}

TEST_F(HostPortTest, ResetLeavesTheParserIdleAndKeepsRegisters)
{
    rig.board.ioBoardFitted = 1;
    // Stores a register, enters UART mode and starts a block transfer of 5 bytes, so reset finds
    // several parts of the state changed.
    command({ 0x01, 0x10, 0x34, 0x12, 0x3F, 0x0B, 1, 2, 3, 4, 5, 0 });
    command({ 0x01, 0x20 }); // ignored: block data pending
    // Ends the transfer by hand in place of sending its five data bytes; otherwise the next
    // command would be ignored too.
    rig.board.portDataPending = 0;
    command({ 0x01, 0x20 }); // half a register write

    rig.board.resetHostPort();
    EXPECT_EQ(rig.board.soundChipUartMode, 0);
    EXPECT_EQ(rig.board.portCommand, -1);
    EXPECT_EQ(rig.board.portParamsNeeded, 0);
    EXPECT_EQ(rig.board.portParamsReceived, 0);
    EXPECT_EQ(rig.board.portDataPending, 0);
    EXPECT_EQ(rig.board.portRegistersA[0x10], 0x34);
    EXPECT_EQ(rig.board.portReply0, 0xAC);
    // Reset drops the parameter counts but not the buffer: 0x20 is still there from the
    // interrupted register write, as 0xAC is in reply 0 from the block command.
    EXPECT_EQ(rig.board.portParams[0], 0x20);

    command({ 0x00, 0x10 });
    EXPECT_EQ(read(0), 0x34);
}
}
