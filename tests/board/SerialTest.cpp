/*
 * Checks the timing of the serial port, where a byte lasts 320 CPU cycles in either direction. A
 * write to SBUF hands the byte to a callback at once and sets TI when tick reaches the end time.
 * Input waits in a bounded queue, and tick moves a byte out only if REN is set, RI is clear and
 * the previous byte's time has passed. The tests play the part of the firmware by setting SCON
 * themselves and pass chosen cycle counts to tick.
 */
#include "BoardRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
// Bits of SCON: byte received, byte sent and receiver enabled.
constexpr uint8_t ri = 0x01, ti = 0x02, ren = 0x10;

TEST(SerialOut, WrittenByteLeavesWithItsCycleAndTiFollows320CyclesLater)
{
    BoardRig rig;
    std::vector<std::pair<uint8_t, uint64_t>> sent;
    rig.board.serialOut = [&](uint8_t b, uint64_t cycle) { sent.emplace_back(b, cycle); };

    rig.cpu.cycles = 1000;
    EXPECT_FALSE(rig.writeSfr(CpuCore::SBUF, 0x90));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(uint8_t(0x90), uint64_t(1000)));
    EXPECT_EQ(rig.board.txDoneCycle, 1320u);

    // One cycle early, so TI must still be clear; 1000 + 320 is the first count that sets it. The
    // end time then returns to 0, meaning that nothing is being sent.
    rig.board.tick(1319);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & ti, 0);
    rig.board.tick(1320);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & ti, ti);
    EXPECT_EQ(rig.board.txDoneCycle, 0u);
}

TEST(SerialOut, UnboundCallbackStillTimesTheByte)
{
    BoardRig rig;
    rig.cpu.cycles = 5;
    rig.writeSfr(CpuCore::SBUF, 0x12);
    // The end time comes from the write alone, 5 + 320, whether or not a callback is bound.
    EXPECT_EQ(rig.board.txDoneCycle, 325u);
}

TEST(SerialIn, BytesArrive320CyclesApartAndOnlyOnceRiIsCleared)
{
    BoardRig rig;
    const uint8_t bytes[] = { 0x90, 0x3C };
    rig.board.queueSerialInput(bytes, 2);
    rig.sfr(CpuCore::SCON) = ren;

    // The first byte does not wait 320 cycles; it arrives at the first tick and puts the next one
    // at 420 at the earliest.
    rig.board.tick(100);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & ri, ri);
    EXPECT_EQ(rig.readSfr(CpuCore::SBUF), 0x90);

    // RI still set at +320: the second byte waits in the queue.
    rig.board.tick(420);
    EXPECT_EQ(rig.readSfr(CpuCore::SBUF), 0x90);
    EXPECT_EQ(rig.board.serialIn.size(), 1u);

    // Writing REN alone clears RI, which releases the waiting byte at the next tick.
    rig.sfr(CpuCore::SCON) = ren;
    rig.board.tick(421);
    EXPECT_EQ(rig.readSfr(CpuCore::SBUF), 0x3C);
    EXPECT_TRUE(rig.board.serialIn.empty());
}

TEST(SerialIn, SecondByteNotBefore320Cycles)
{
    BoardRig rig;
    const uint8_t bytes[] = { 0x01, 0x02 };
    rig.board.queueSerialInput(bytes, 2);
    rig.sfr(CpuCore::SCON) = ren;
    rig.board.tick(0);
    rig.sfr(CpuCore::SCON) = ren; // the firmware clears RI at once

    rig.board.tick(319);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & ri, 0);
    rig.board.tick(320);
    EXPECT_EQ(rig.sfr(CpuCore::SCON) & ri, ri);
    EXPECT_EQ(rig.board.rxByte, 0x02);
    // The next slot counts from the arrival at 320, hence 640.
    EXPECT_EQ(rig.board.nextRxCycle, 640u);
}

TEST(SerialIn, NothingIsReceivedWithoutRen)
{
    BoardRig rig;
    const uint8_t byte = 0x7F;
    rig.board.queueSerialInput(&byte, 1);
    // However late the tick, the byte stays queued and SCON unchanged while REN is clear.
    rig.board.tick(10000);
    EXPECT_EQ(rig.sfr(CpuCore::SCON), 0);
    EXPECT_EQ(rig.board.serialIn.size(), 1u);
}

TEST(SerialIn, QueueKeepsAtMost65536Bytes)
{
    BoardRig rig;
    // One byte more than fits. Counting modulo 251 makes the last accepted byte 24 and the surplus
    // one 25, so the check of the queue's end tells them apart.
    std::vector<uint8_t> bytes(Board::serialQueueLimit + 1);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 251);

    rig.board.queueSerialInput(bytes.data(), bytes.size() - 1);
    rig.board.queueSerialInput(&bytes.back(), 1);

    ASSERT_EQ(rig.board.serialIn.size(), Board::serialQueueLimit);
    EXPECT_EQ(rig.board.serialIn.back(), bytes[Board::serialQueueLimit - 1]);

    // Room again once a byte has been received; a single call fills only up to the limit.
    rig.sfr(CpuCore::SCON) = ren;
    // Receiving one byte frees one place: 0xA1 takes it and 0xA2 is dropped.
    rig.board.tick(0);
    const uint8_t more[] = { 0xA1, 0xA2 };
    rig.board.queueSerialInput(more, 2);
    EXPECT_EQ(rig.board.serialIn.size(), Board::serialQueueLimit);
    EXPECT_EQ(rig.board.serialIn.back(), 0xA1);
}
}
