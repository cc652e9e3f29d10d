/*
 * Tests the automation that answers the firmware's Initialize All question by itself: it holds
 * WRITE, waits for the question, clicks F1 and then waits for the main screen. The first tests
 * write the display by hand over a program of idle instructions, which makes the cycle counts
 * exact. The later ones run a boot program whose marker bytes, read back with cyclesOf, tell when
 * it reached each stage. The state goes from 1 through 2 and 3 to 0, and 0 stands for both success
 * and giving up, so the tests also look at the markers and keys.
 */
#include "MachineRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint8_t questionShown = 0x01, f1Seen = 0x02, mainScreen = 0x03;
constexpr int writeKey = 8, f1Key = 24;

void showText(Machine& m, int start, const char* text)
{
    // The closing zero is not copied, so the cells after the text keep what they held. Cell 0
    // starts the upper line and cell 64 the lower one.
    std::memcpy(m.board.lcdDdram + start, text, std::strlen(text));
}

// The automation's steps with the display written by hand on an idle firmware.
TEST(BootAutomation, StepsThroughItsStates)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.startInitializeAll();
    EXPECT_EQ(m.board.keyStates[writeKey], 1);
    EXPECT_TRUE(m.heldKeys.empty());
    EXPECT_EQ(m.bootAutomationState, 1);

    m.run(10000);
    EXPECT_EQ(m.bootAutomationState, 1);
    showText(m, 0, "Initialize All?");
    m.run(1);
    EXPECT_EQ(m.bootAutomationState, 2);
    EXPECT_EQ(m.board.keyStates[writeKey], 0);
    EXPECT_EQ(m.bootAutomationStartCycle, 10001u);

    // The wait counts from cycle 10,001. This run ends at 310,001, exactly 300,000 later, which is
    // not yet enough; one more cycle is.
    m.run(300000); // elapsed must pass 300,000
    EXPECT_EQ(m.bootAutomationState, 2);
    m.run(1);
    EXPECT_EQ(m.bootAutomationState, 3);
    EXPECT_EQ(m.board.keyStates[f1Key], 1);
    ASSERT_EQ(m.heldKeys.size(), 1u);
    EXPECT_EQ(m.heldKeys[0].releaseCycle, m.heldKeys[0].pressCycle + 60000);

    m.run(60000);
    EXPECT_EQ(m.board.keyStates[f1Key], 0);
    EXPECT_EQ(m.bootAutomationState, 3);

    // The leading blanks show that the text may stand anywhere in the line.
    showText(m, 64, "   Tempo: 120");
    m.run(1);
    EXPECT_EQ(m.bootAutomationState, 0);
}

TEST(BootAutomation, TextOnTheOtherLineDoesNotCount)
{
    MachineRig rig(nopImage({}));
    Machine& m = rig.machine;
    m.startInitializeAll();
    showText(m, 64, "Initialize All?");
    showText(m, 16, "Initialize All?"); // stored, never shown
    m.run(1000);
    EXPECT_EQ(m.bootAutomationState, 1);
}

std::vector<uint8_t> bootFlow()
{
    return readImage(ZM14_FIXTURE_BOOT_FLOW);
}

struct BootFlowRig : MachineRig
{
    explicit BootFlowRig(uint8_t variant) : MachineRig(bootFlow())
    {
        // The program has to start again with the variant already in RAM, so the byte is written
        // before the reset. As used below, 0 goes all the way, 1 never asks the question and 2
        // never reaches the main screen.
        machine.board.ramB[0] = variant;
        machine.reset();
    }

    // Runs in chunks until the automation reaches the state (or the limit passes).
    void runUntilState(int32_t state, uint64_t limit)
    {
        // The limit is an absolute cycle count. Passing it ends the loop without an error, so
        // callers check the state themselves, and the state may have been reached up to a chunk
        // earlier.
        while (machine.bootAutomationState != state && machine.cpu.cycles < limit)
            machine.run(10000);
    }
};

TEST(BootAutomation, ConfirmsTheFirmwaresQuestion)
{
    BootFlowRig rig(0);
    Machine& m = rig.machine;
    m.startInitializeAll();
    rig.runUntilState(0, 5000000);

    EXPECT_EQ(m.bootAutomationState, 0);
    EXPECT_NE(lcdLineText(m.board.lcdDdram, 0).find("Initialize All?"), std::string::npos);
    EXPECT_NE(lcdLineText(m.board.lcdDdram, 1).find("Tempo:"), std::string::npos);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(m.board.ramA[0x1000 + i], uint8_t(i ^ 0x5A)) << i;

    const auto question = rig.cyclesOf(questionShown);
    const auto confirmed = rig.cyclesOf(f1Seen);
    ASSERT_EQ(question.size(), 1u);
    ASSERT_EQ(confirmed.size(), 1u);
    ASSERT_EQ(rig.cyclesOf(mainScreen).size(), 1u);
    // The question is noticed at the next slice, F1 pressed 300,000 cycles after that.
    EXPECT_GT(confirmed[0], question[0] + 300000);
    EXPECT_LT(confirmed[0], question[0] + 300000 + 1000);

    // F1 was a click of 60,000 cycles.
    EXPECT_EQ(m.board.keyStates[writeKey], 0);
    // A full click length is enough to see the release, however much of the click has already
    // passed.
    m.run(60000);
    EXPECT_EQ(m.board.keyStates[f1Key], 0);
    EXPECT_TRUE(m.heldKeys.empty());
}

TEST(BootAutomation, WithoutWriteTheFirmwareGoesStraightToTheMainScreen)
{
    BootFlowRig rig(0);
    rig.machine.run(500000);
    EXPECT_TRUE(rig.cyclesOf(questionShown).empty());
    EXPECT_EQ(rig.cyclesOf(mainScreen).size(), 1u);
    // A confirmed initialization would have left 0x5A here, the pattern's value for i = 0.
    EXPECT_EQ(rig.machine.board.ramA[0x1000], 0);
}

TEST(BootAutomation, GivesUpWhenTheQuestionNeverComes)
{
    BootFlowRig rig(1);
    Machine& m = rig.machine;
    m.startInitializeAll();

    m.run(29999000);
    EXPECT_EQ(m.bootAutomationState, 1);
    EXPECT_EQ(m.board.keyStates[writeKey], 1);

    // This crosses 30,000,000 cycles since the start, the limit for the question. Giving up must
    // also let go of WRITE.
    m.run(2000);
    EXPECT_EQ(m.bootAutomationState, 0);
    EXPECT_EQ(m.board.keyStates[writeKey], 0);
    EXPECT_TRUE(m.heldKeys.empty());
}

TEST(BootAutomation, GivesUpWhenTheMainScreenNeverComes)
{
    BootFlowRig rig(2);
    Machine& m = rig.machine;
    m.startInitializeAll();
    rig.runUntilState(3, 5000000);
    ASSERT_EQ(m.bootAutomationState, 3);
    ASSERT_EQ(rig.cyclesOf(f1Seen).size(), 1u);

    const uint64_t deadline = m.bootAutomationStartCycle + 60000000;
    // run() takes a number of cycles to go, so the current count is subtracted. It stops 1,000
    // short of the deadline, and the next run ends about 1,000 past it.
    m.run(deadline - 1000 - m.cpu.cycles);
    EXPECT_EQ(m.bootAutomationState, 3);
    m.run(2000);
    EXPECT_EQ(m.bootAutomationState, 0);
    EXPECT_TRUE(rig.cyclesOf(mainScreen).empty());
}
}
