/*
 * Installs firmware images and resets the machine in different ways, then checks what each action
 * keeps, replaces or restarts. Three counts tell the actions apart: firmwareGeneration rises with
 * an accepted image, bootCount rises with a boot, and the CPU's cycle counter starts again at a
 * boot, which makes it a measure of how long that boot took. setExpansions() only stores a choice;
 * installedExpansions follows at the next reset.
 */
#include "ProcessorFixture.h"

#include "RomImages.h"

#include <algorithm>

namespace
{
bool blank(const std::vector<uint8_t>& ram)
{
    return std::all_of(ram.begin(), ram.end(), [](uint8_t b) { return b == 0; });
}
}

TEST_F(ProcessorTest, ImageSizesOutsideTheRomAreRefusedAndChangeNothing)
{
    auto p = makeProcessor();
    // The limits are 65536 and 524288 bytes, and the first two sizes miss them by one.
    const struct
    {
        size_t size;
        const char* message;
    } cases[] = { { 65535, "the ROM image is too small" },
                  { 524289, "the ROM image is larger than 512 KB" },
                  { 0, "the ROM image is too small" } };

    for (const auto& c : cases)
    {
        p->setExpansions(0); // a refused image must not fit these either
        const auto firmware = p->getFirmwareImage();
        const auto ramA = p->machine.board.ramA;
        const uint64_t cycles = p->machine.cpu.cycles;

        EXPECT_EQ(p->installFirmware(std::vector<uint8_t>(c.size, 0x80)), c.message) << c.size;
        EXPECT_EQ(p->firmwareGeneration.load(), 1) << c.size;
        EXPECT_EQ(p->bootCount, 1) << c.size;
        EXPECT_EQ(p->installedExpansions.load(), 7) << c.size;
        EXPECT_EQ(p->machine.board.ioBoardFitted, 1) << c.size;
        EXPECT_TRUE(p->machine.expansionFitted(0)) << c.size;
        EXPECT_EQ(p->machine.cpu.cycles, cycles) << c.size;
        EXPECT_EQ(p->getFirmwareImage(), firmware) << c.size;
        EXPECT_EQ(p->machine.board.ramA, ramA) << c.size;
    }
}

TEST_F(ProcessorTest, SmallestAcceptedImageIsInstalledAndBootsToTheLimit)
{
    auto p = makeProcessor();
    // SJMP to itself: a firmware that never shows its main screen.
    std::vector<uint8_t> image(65536, 0x00);
    // 0x80 0xFE is a two-byte jump with offset -2, counted from the following instruction, so 2 -
    // 2 leads back to address 0.
    image[0] = 0x80;
    image[1] = 0xFE;
    // The display keeps its text over a reset; the old main screen must not count.
    std::fill(std::begin(p->machine.board.lcdDdram), std::end(p->machine.board.lcdDdram), uint8_t(' '));
    const uint64_t before = p->machine.cpu.cycles;

    EXPECT_EQ(p->installFirmware(image), "");
    EXPECT_EQ(p->firmwareGeneration.load(), 2);
    EXPECT_EQ(p->bootCount, 2);
    EXPECT_EQ(p->getFirmwareImage().size(), Board::firmwareSize);
    // Machine::installFirmware resets the counter; the boot stops at 30,000,000
    // cycles, in whole 20,000-cycle runs.
    EXPECT_LT(p->machine.cpu.cycles, before + 30100000);
    EXPECT_GE(p->machine.cpu.cycles, 30000000u);
    EXPECT_LT(p->machine.cpu.cycles, 30000000u + 20000u + 64u);
}

// Every boot restarts the cycle counter; one with the factory reset lasts longer by
// at least the time the automation takes to answer "Initialize All?".
TEST_F(ProcessorTest, BlankMemoriesRunTheFactoryResetAndKeptOnesDoNot)
{
    auto p = makeProcessor();
    ASSERT_FALSE(blank(p->machine.board.ramA)); // the first construction initialised them
    const auto image = loadBuiltInFirmwareImage();

    EXPECT_EQ(p->installFirmware(image), "");
    // The memories still hold data from the first boot, so this boot runs without the factory
    // reset and gives the time to compare with.
    const uint64_t plainBoot = p->machine.cpu.cycles;
    EXPECT_TRUE(mainScreen(*p));

    std::fill(p->machine.board.ramA.begin(), p->machine.board.ramA.end(), uint8_t(0));
    std::fill(p->machine.board.ramB.begin(), p->machine.board.ramB.end(), uint8_t(0));
    EXPECT_EQ(p->installFirmware(image), "");
    EXPECT_GT(p->machine.cpu.cycles, plainBoot + 300000);
    EXPECT_FALSE(blank(p->machine.board.ramA));
    EXPECT_FALSE(blank(p->machine.board.ramB));
    EXPECT_EQ(p->machine.bootAutomationState, Machine::bootIdle);
    // The write key has to be up again once the automation is idle.
    EXPECT_EQ(p->machine.board.keyStates[Machine::writeKey], 0);
    EXPECT_TRUE(mainScreen(*p));
    EXPECT_EQ(p->firmwareGeneration.load(), 3);
    EXPECT_EQ(p->bootCount, 3);
}

TEST_F(ProcessorTest, TheBannerIsHeldForTheEditorAfterTheBoot)
{
    auto p = makeProcessor();
    p->resetMachine();
    // Read after the reset, so the hold can end at most 600 ms from here.
    const double now = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(mainScreen(*p));
    ASSERT_GT(p->lcdFreezeUntilMs.load(), now);
    EXPECT_LE(p->lcdFreezeUntilMs.load(), now + 600.0);

    // The machine already shows its main screen, yet a snapshot published during the hold carries
    // the banner: the published copy is held, not the board's display.
    p->publishPanelSnapshot();
    EXPECT_NE(line(p->copyPanelSnapshot().lcdDdram, 0).find("VORNAK"), std::string::npos);

    p->lcdFreezeUntilMs = now - 1.0; // the hold is over
    p->publishPanelSnapshot();
    EXPECT_NE(line(p->copyPanelSnapshot().lcdDdram, 1).find("Tempo"), std::string::npos);
}

TEST_F(ProcessorTest, ResetFitsTheChosenExpansions)
{
    auto p = makeProcessor();
    for (int mask = 0; mask < 8; ++mask)
    {
        p->setExpansions(mask);
        // The choice alone changes nothing: the boards of the previous pass are still fitted, or
        // on the first pass all three from construction.
        EXPECT_EQ(p->installedExpansions.load(), mask == 0 ? 7 : mask - 1) << "before the reset " << mask;
        p->resetMachine();
        EXPECT_EQ(p->installedExpansions.load(), mask);
        EXPECT_EQ(p->machine.board.ioBoardFitted, (mask & 4) ? 1 : 0) << mask;
        EXPECT_EQ(p->machine.expansionFitted(0), (mask & 1) != 0) << mask;
        EXPECT_EQ(p->machine.expansionFitted(1), (mask & 2) != 0) << mask;
        EXPECT_TRUE(mainScreen(*p)) << mask;

        p->publishPanelSnapshot();
        const PanelSnapshot s = p->copyPanelSnapshot();
        EXPECT_EQ(s.drumBoard, mask & 1) << mask;
        EXPECT_EQ(s.synthBoard, (mask >> 1) & 1) << mask;
        // Bit 0 doubles the sounds of parts 0 to 3 from 64 to 128; part 4 has 128 with or without
        // an expansion.
        const int drumSounds = (mask & 1) ? 128 : 64;
        for (int part = 0; part < 4; ++part)
            EXPECT_EQ(s.soundCount[part], drumSounds) << mask;
        EXPECT_EQ(s.soundCount[4], 128) << mask;
    }
    // One boot at construction and one for each of the eight masks.
    EXPECT_EQ(p->bootCount, 9);
}

TEST_F(ProcessorTest, ExpansionChoiceKeepsItsLowThreeBitsAndIsSaved)
{
    auto p = makeProcessor();
    // 13 is 1101 in binary and keeps 101, which is 5; -1 has all bits set and keeps 7.
    const int cases[][2] = { { 13, 5 }, { 7, 7 }, { 8, 0 }, { -1, 7 } };
    for (const auto& c : cases)
    {
        p->setExpansions(c[0]);
        EXPECT_EQ(p->expansions.load(), c[1]) << c[0];
        // -99 is the fallback for a missing entry and equals none of the expected values.
        EXPECT_EQ(p->settings->getIntValue("expansions", -99), c[1]) << c[0];
    }
    EXPECT_EQ(p->installedExpansions.load(), 7);
}

TEST_F(ProcessorTest, InitializeAllIsAPowerCycleWithTheFactoryReset)
{
    auto p = makeProcessor();
    // Running on first makes both resets start from a machine that is past its boot. The two boot
    // times still compare, as each boot restarts the counter.
    p->machine.run(1000000);
    p->resetMachine();
    const uint64_t plainBoot = p->machine.cpu.cycles;
    p->machine.run(1000000);
    p->factoryReset();
    EXPECT_GT(p->machine.cpu.cycles, plainBoot + 300000);
    EXPECT_EQ(p->bootCount, 3);
    EXPECT_EQ(p->machine.bootAutomationState, Machine::bootIdle);
    EXPECT_TRUE(mainScreen(*p));
    EXPECT_EQ(p->firmwareGeneration.load(), 1);
}
