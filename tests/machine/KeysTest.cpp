/*
 * Exercises the machine's timed key handling: a key pressed through pressKey stays down for at
 * least 60,000 cycles and is let go only at a slice boundary, while the footswitch, key 64,
 * follows at once. KeyWatch makes a release visible from inside a run by sampling the key at every
 * port write of a looping program; other tests look at keyStates and heldKeys between runs. The
 * last test covers what a reset clears and keeps.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

namespace
{
// Runs the port loop and records, at every port write, whether the key was down.
struct KeyWatch
{
    MachineRig rig{ portLoopImage() };
    std::vector<std::pair<uint64_t, uint8_t>> seen;

    explicit KeyWatch(int key)
    {
        // Replaces the rig's own callback, so portBytes stays empty. The lambda holds this, so a
        // KeyWatch must not be copied or moved.
        rig.machine.board.soundChipMidiOut = [this, key](uint8_t, uint64_t cycle) {
            seen.emplace_back(cycle, rig.machine.board.keyStates[key]);
        };
    }

    // The first cycle at which the port loop saw the key up.
    uint64_t firstSeenUp() const
    {
        for (const auto& s : seen)
            if (s.second == 0)
                return s.first;
        // 0 stands for never seen up; the loop's first port write comes later than cycle 0, so the
        // two cannot be confused.
        return 0;
    }
};

TEST(HeldKeys, ReleaseWaitsForTheMinimumHoldAndASliceBoundary)
{
    KeyWatch watch(5);
    Machine& m = watch.rig.machine;
    m.pressKey(5);
    m.run(1000);
    m.releaseKey(5);
    EXPECT_EQ(m.board.keyStates[5], 1);

    m.run(70000);

    // Slices run from cycle 1000 in steps of 256: the first boundary at or after
    // 60,000 is 60,136; the loop writes at 60,134 and 60,138.
    EXPECT_EQ(watch.firstSeenUp(), 60138u);
    EXPECT_TRUE(m.heldKeys.empty());
}

TEST(HeldKeys, LongHoldReleasesAtTheNextSliceBoundary)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.pressKey(5);
    m.run(100000);
    m.releaseKey(5);
    // The hold is already longer than the minimum, so the release is due now, yet the key stays
    // down until the next run.
    EXPECT_EQ(m.heldKeys.at(0).releaseCycle, 100000u);
    EXPECT_EQ(m.board.keyStates[5], 1);
    m.run(1);
    EXPECT_EQ(m.board.keyStates[5], 0);
}

TEST(HeldKeys, ReleaseWithoutAPressIsImmediate)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.board.keyStates[9] = 1;
    m.releaseKey(9);
    EXPECT_EQ(m.board.keyStates[9], 0);
    EXPECT_TRUE(m.heldKeys.empty());
}

TEST(HeldKeys, PressingAgainRearmsTheRecord)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.pressKey(5);
    // Due at 60,000, but the second press at 30,000 withdraws it: releaseCycle 0 means none is
    // pending, and the key is still down at 130,000.
    m.releaseKey(5);
    m.run(30000);
    m.pressKey(5);
    ASSERT_EQ(m.heldKeys.size(), 1u);
    EXPECT_EQ(m.heldKeys[0].pressCycle, 30000u);
    EXPECT_EQ(m.heldKeys[0].releaseCycle, 0u);

    m.run(100000);
    EXPECT_EQ(m.board.keyStates[5], 1);
}

TEST(HeldKeys, RecordsKeepPressOrder)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    for (int key : { 40, 3, 17 })
        m.pressKey(key);
    m.releaseKey(3);
    // Slices of 256 from 0 end at 59,904 and would next end at 60,160; the run stops at 60,000,
    // and that end counts as a boundary too, so key 3's record is gone.
    m.run(60000);

    ASSERT_EQ(m.heldKeys.size(), 2u);
    EXPECT_EQ(m.heldKeys[0].key, 40);
    EXPECT_EQ(m.heldKeys[1].key, 17);
    EXPECT_EQ(m.board.keyStates[3], 0);
}

TEST(HeldKeys, EveryKeyFitsTheReservedList)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    const auto* storage = m.heldKeys.data();
    ASSERT_GE(m.heldKeys.capacity(), 64u);
    // The second round re-arms the 64 records instead of adding more, and the unchanged data
    // pointer shows that the list did not reallocate.
    for (int round = 0; round < 2; ++round)
        for (int key = 0; key < 64; ++key)
            m.pressKey(key);
    EXPECT_EQ(m.heldKeys.size(), 64u);
    EXPECT_EQ(m.heldKeys.data(), storage);
}

TEST(HeldKeys, KeysOutsideThePanelAreIgnored)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    uint8_t before[Board::keyCount];
    std::copy(std::begin(m.board.keyStates), std::end(m.board.keyStates), before);
    // 64 is missing because it is the footswitch and a valid key; 65 is the first index past it.
    for (int key : { -1, 65, 1000 })
    {
        m.pressKey(key);
        m.releaseKey(key);
    }
    EXPECT_TRUE(m.heldKeys.empty());
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), m.board.keyStates));
}

TEST(Footswitch, FollowsAtOnceAndSurvivesReset)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.pressKey(64);
    EXPECT_EQ(m.board.keyStates[64], 1);
    // No record is kept, so the later release needs no run to take effect.
    EXPECT_TRUE(m.heldKeys.empty());
    m.reset();
    EXPECT_EQ(m.board.keyStates[64], 1);
    m.releaseKey(64);
    EXPECT_EQ(m.board.keyStates[64], 0);
}

TEST(DataWheel, PulseKeyIsReleasedAtASliceBoundary)
{
    KeyWatch watch(35);
    Machine& m = watch.rig.machine;
    m.board.keyStates[35] = 1;
    m.board.keyStates[43] = 1;
    m.wheelKeyReleaseCycle = 5000;

    m.run(10000);

    // Boundaries every 256 cycles from 0: the first at or after 5,000 is 5,120.
    EXPECT_EQ(watch.firstSeenUp(), 5122u);
    EXPECT_EQ(m.wheelKeyReleaseCycle, 0u);
    EXPECT_EQ(m.board.keyStates[43], 1); // the direction key is the caller's
}

TEST(Reset, ClearsRunStateAndKeepsMemory)
{
    MachineRig rig(portLoopImage());
    Machine& m = rig.machine;
    m.run(5000);
    m.pressKey(5);
    // Set directly, without a held record, so reset must clear the states themselves and not just
    // go through heldKeys.
    m.board.keyStates[12] = 1;
    m.pressKey(64);
    const uint8_t bytes[] = { 1, 2, 3 };
    m.board.queueSerialInput(bytes, 3);
    m.board.nextRxCycle = 9;
    m.board.txDoneCycle = 9;
    m.wheelKeyReleaseCycle = 9;
    m.board.soundChipUartMode = 1;
    m.board.portCommand = 1;
    m.board.portDataPending = 4;
    m.bootAutomationState = 2;
    m.board.ramA[7] = 0x77;
    m.board.ramB[7] = 0x66;
    m.board.lcdDdram[3] = 'x';
    m.board.pots[4] = 99;
    m.board.rxByte = 0x42;
    m.board.adcMap[1][1] = 6;

    m.reset();

    EXPECT_EQ(m.cpu.cycles, 0u);
    EXPECT_EQ(m.cpu.pc, 0);
    EXPECT_EQ(m.board.keyStates[5], 0);
    EXPECT_EQ(m.board.keyStates[12], 0);
    EXPECT_EQ(m.board.keyStates[64], 1);
    EXPECT_TRUE(m.heldKeys.empty());
    EXPECT_TRUE(m.board.serialIn.empty());
    EXPECT_EQ(m.board.nextRxCycle, 0u);
    EXPECT_EQ(m.board.txDoneCycle, 0u);
    EXPECT_EQ(m.wheelKeyReleaseCycle, 0u);
    EXPECT_EQ(m.board.soundChipUartMode, 0);
    EXPECT_EQ(m.board.portCommand, -1);
    EXPECT_EQ(m.board.portDataPending, 0);
    EXPECT_EQ(m.bootAutomationState, 0);

    EXPECT_EQ(m.board.ramA[7], 0x77);
    EXPECT_EQ(m.board.ramB[7], 0x66);
    EXPECT_EQ(m.board.lcdDdram[3], 'x');
    EXPECT_EQ(m.board.pots[4], 99);
    EXPECT_EQ(m.board.rxByte, 0x42);
    EXPECT_EQ(m.board.adcMap[1][1], 6);
    // Firmware and callback stay installed, so the machine can run again without being set up
    // anew.
    EXPECT_FALSE(m.board.firmware.empty());
    EXPECT_TRUE(m.board.soundChipMidiOut);
}
}
