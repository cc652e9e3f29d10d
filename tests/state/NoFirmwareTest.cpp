/*
 * Checks saving and restoring on a processor whose board holds no firmware. One test reads the
 * saved tree back; the other restores a sample state that carries RAM and compares observations
 * taken before and after it.
 */
#include "StateRig.h"

using namespace staterig;

namespace
{

class PluginStateWithoutFirmware : public ProcessorTest
{
};

TEST_F(PluginStateWithoutFirmware, SavesNoPotsAndNoRam)
{
    auto p = makeProcessor();
    ASSERT_TRUE(p->machine.board.firmware.empty());
    const auto tree = saveTree(*p);
    // 34 repeats plus the last piece make 35, one per pot; -1 is the value a restore leaves alone.
    EXPECT_EQ(tree["pots"].toString(), juce::String::repeatedString("-1,", 34) + "-1");
    EXPECT_FALSE(tree.hasProperty("ram"));
    EXPECT_EQ((int)tree["loopFade"], p->loopFadeParam != nullptr ? p->loopFadeParam->get() : 127);
}

// Options, names, the chosen expansions and Loop Fade are restored; the RAM is
// not, and nothing boots.
TEST_F(PluginStateWithoutFirmware, RestoresAllButTheRam)
{
    auto p = makeProcessor();
    const auto before = observe(*p);
    const int installed = p->installedExpansions.load();
    restore(*p, hostile::sampleStateTree(true));
    const auto after = observe(*p);

    EXPECT_EQ(after.ramA, before.ramA);
    EXPECT_EQ(after.ramB, before.ramB);
    EXPECT_EQ(after.bootCount, before.bootCount);
    EXPECT_EQ(after.output, 1);
    EXPECT_TRUE(after.passClock && after.drumMap && after.hostSync && after.fxOn && after.separateOuts);
    EXPECT_FALSE(after.soundOn || after.eqOn);
    EXPECT_EQ(after.expansions, 3);
    // The restored mask 3 lands in expansions, while installedExpansions keeps its value because
    // no boot takes it up.
    EXPECT_EQ(p->installedExpansions.load(), installed);
    EXPECT_EQ(p->getSoundName(4, 159), juce::String("Sound 4/159"));
    ASSERT_NE(p->loopFadeParam, nullptr);
    EXPECT_EQ(after.loopFade, 90);
}

}
