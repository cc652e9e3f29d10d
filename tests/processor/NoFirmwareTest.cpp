/*
 * Checks a processor that found no firmware image: it keeps one parameter, publishes nothing and
 * leaves the CPU at cycle 0, and its reset calls return without booting.
 */
#include "ProcessorFixture.h"

// Built with a resource table that holds no image at all.

TEST_F(ProcessorTest, WithoutImagesOnlyLoopFadeExistsAndNothingBoots)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->firmwareGeneration.load(), 0);
    EXPECT_EQ(p->bootCount, 0);
    EXPECT_TRUE(p->getFirmwareImage().empty());
    EXPECT_EQ(p->machine.cpu.cycles, 0u);

    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), 1);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterInt*>(params[0])->getParameterID(), "loop_fade");
    for (auto* pot : p->potParams)
        EXPECT_EQ(pot, nullptr);
    for (int index : p->paramToPot)
        EXPECT_EQ(index, -1);

    // What the editor shows as "No ROM loaded": nothing has been published.
    const PanelSnapshot s = p->copyPanelSnapshot();
    EXPECT_EQ(s.firmwareLoaded, 0);
    EXPECT_EQ(s.machineSeconds, 0.0);

    EXPECT_EQ(p->sampleRomStatus.load(), 0);
    EXPECT_EQ(p->getSoundStatusText(), "Sound: firmware samples only");
    // The switch takes precedence over the sample ROM's status, which is still 0 here.
    p->soundOn = false;
    EXPECT_EQ(p->getSoundStatusText(), "Sound off");
}

TEST_F(ProcessorTest, WithoutFirmwareResetsDoNothing)
{
    auto p = makeProcessor();
    const double started = juce::Time::getMillisecondCounterHiRes();
    p->factoryReset();
    EXPECT_EQ(p->bootCount, 0);
    EXPECT_EQ(p->machine.bootAutomationState, Machine::bootIdle);
    EXPECT_EQ(p->machine.board.keyStates[Machine::writeKey], 0);
    // A refused firmware fits no boards either.
    EXPECT_EQ(p->installedExpansions.load(), 0);

    p->setExpansions(3);
    // The reset takes over the chosen expansions even though there is nothing to boot.
    p->resetMachine();
    EXPECT_EQ(p->bootCount, 0);
    EXPECT_EQ(p->installedExpansions.load(), 3);
    EXPECT_EQ(p->machine.cpu.cycles, 0u);
    // Both resets together have to be over quickly: neither may sit out a boot that can't reach a
    // main screen.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
}
