#include "ProcessorFixture.h"

namespace
{
std::string line(const PanelSnapshot& s, int n)
{
    return lcdLineText(s.lcdDdram, n);
}
}

TEST_F(ProcessorTest, BuiltInImagesBootToTheMainScreen)
{
    ZentoM14Processor processor;
    EXPECT_EQ(processor.firmwareGeneration.load(), 1);
    EXPECT_EQ(processor.bootCount, 1);
    EXPECT_NE(lcdLineText(processor.machine.board.lcdDdram, 1).find("Tempo"), std::string::npos);
    const PanelSnapshot snapshot = processor.copyPanelSnapshot();
    EXPECT_EQ(snapshot.firmwareLoaded, 1);
    EXPECT_EQ(processor.sampleRomStatus.load(), 2);
    (void)line;
}
