/*
 * Checks what a newly constructed processor offers before a host has done anything with it: a
 * booted machine, its parameters, its buses and its fixed answers. Each test makes its own
 * processor, and construction itself boots the built-in firmware. The expected parameter names and
 * start values come from expectedName() and expectedDefault(), fed with the section and kind bytes
 * of the knob table in that same firmware.
 */
#include "ProcessorFixture.h"

#include "RomImages.h"
#include "image_map.h"

#include <cstdio>

namespace
{
// The host's name of a field kind, as a musician reads it on the panel.
std::string expectedName(int section, int kind)
{
    static const char* parts[] = { "Kick", "Snare", "HiHat", "Perc", "Bass" };
    const std::string part = parts[section];
    // Kind 2 takes its word from the section: section 3 gives Perc Perc Set, part name first. 254
    // and 255 carry no part name, whatever the section.
    switch (kind)
    {
        case 1: return part + " Sound";
        case 2: return part + (section == 4 ? " Wave" : section == 3 ? " Perc Set" : " Instrument");
        case 7: return part + " Level";
        case 8: return part + " Tune";
        case 11: return part + (section == 4 ? " Cutoff" : " Tone");
        case 12: return part + " Resonance";
        case 13: return part + " Attack";
        case 14: return part + " Decay";
        case 15: return part + " Sustain";
        case 18: return part + " EnvMod";
        case 27: return part + " Glide";
        case 29: return part + " Accent";
        case 254: return "Master Volume";
        case 255: return "Overblast";
        // The processor names an unlisted kind with its hex digits, so this text makes the
        // comparison fail for a kind that has no name above.
        default: return part + " field ?";
    }
}

// Levels and the master volume start at the top, Overblast at the bottom, the rest
// in the middle.
int expectedDefault(int section, int kind)
{
    // Kinds 254 and 255 get their special start values in section 0 alone; in another section they
    // start at 63.
    if (kind == 7 || (kind == 254 && section == 0))
        return 127;
    if (kind == 255 && section == 0)
        return 0;
    return 63;
}
}

TEST_F(ProcessorTest, BuiltInImagesBootToTheMainScreenOnce)
{
    auto p = makeProcessor();
    EXPECT_TRUE(mainScreen(*p)) << line(p->machine.board.lcdDdram, 1);
    EXPECT_EQ(p->machine.bootAutomationState, Machine::bootIdle);
    EXPECT_EQ(p->firmwareGeneration.load(), 1);
    EXPECT_EQ(p->bootCount, 1);
    EXPECT_EQ(p->sampleRomStatus.load(), 2);
    EXPECT_EQ(p->getSoundStatusText(), "");
    // All three bits set: 1 and 2 for the two sound expansions, 4 for the I/O board.
    EXPECT_EQ(p->installedExpansions.load(), 7);
    EXPECT_EQ(p->getFirmwareImage().size(), Board::firmwareSize);

    // The test publishes nothing itself, so this is the snapshot left by construction.
    const PanelSnapshot s = p->copyPanelSnapshot();
    EXPECT_EQ(s.firmwareLoaded, 1);
    EXPECT_EQ(s.initializing, 0);
    EXPECT_GT(s.machineSeconds, 0.0);
}

TEST_F(ProcessorTest, PotParametersFollowTheFirmwaresKnobTable)
{
    auto p = makeProcessor();
    const std::vector<uint8_t> firmware = loadBuiltInFirmwareImage();
    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), ZentoM14Processor::numPots + 1);

    for (int i = 0; i < ZentoM14Processor::numPots; ++i)
    {
        const int section = firmware[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * i];
        const int kind = firmware[ZM14_KNOB_TABLE_OFFSET + 1 + ZM14_KNOB_RECORD_SIZE * i];
        char id[24];
        // Section in decimal, kind in lower-case hex: section 4 with kind 11 gives pot_4_b.
        std::snprintf(id, sizeof id, "pot_%d_%x", section, kind);

        auto* param = dynamic_cast<juce::AudioParameterInt*>(params[i]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(p->potParams[i], param);
        EXPECT_EQ(p->paramToPot[i], i);
        EXPECT_EQ(param->getParameterID(), id);
        EXPECT_EQ(param->getVersionHint(), 1);
        EXPECT_EQ(param->getName(64).toStdString(), expectedName(section, kind)) << id;
        EXPECT_EQ(param->getRange().getStart(), 0);
        EXPECT_EQ(param->getRange().getEnd(), 127);
        EXPECT_EQ(param->get(), expectedDefault(section, kind)) << id;
    }

    auto* loopFade = dynamic_cast<juce::AudioParameterInt*>(params.getLast());
    ASSERT_NE(loopFade, nullptr);
    EXPECT_EQ(loopFade, p->loopFadeParam);
    EXPECT_EQ(loopFade->getParameterID(), "loop_fade");
    EXPECT_EQ(loopFade->getName(64), "Loop Fade");
    EXPECT_EQ(loopFade->get(), 127);
    // Entries after the pots, Loop Fade's included, hold -1, which keeps a change there from being
    // taken for a knob.
    for (int i = ZentoM14Processor::numPots; i < 64; ++i)
        EXPECT_EQ(p->paramToPot[i], -1) << i;
}

TEST_F(ProcessorTest, BusesAndTheFixedAnswersToTheHost)
{
    auto p = makeProcessor();
    const char* names[] = { "Output", "Kick", "Snare", "HiHat", "Perc", "Bass" };
    ASSERT_EQ(p->getBusCount(false), 6);
    EXPECT_EQ(p->getBusCount(true), 0);
    for (int b = 0; b < 6; ++b)
    {
        const auto* bus = p->getBus(false, b);
        EXPECT_EQ(bus->getName(), names[b]);
        EXPECT_EQ(bus->getDefaultLayout(), juce::AudioChannelSet::stereo()) << names[b];
        // Only the main output starts enabled; the host has to switch on the five part outputs.
        EXPECT_EQ(bus->isEnabled(), b == 0) << names[b];
    }

    EXPECT_EQ(p->getName(), "Brennamatic M14");
    EXPECT_EQ(p->getTailLengthSeconds(), 5.0);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_TRUE(p->producesMidi());
    EXPECT_TRUE(p->hasEditor());
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    p->setCurrentProgram(3);
    p->changeProgramName(0, "Renamed");
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->getProgramName(0), "");
}

TEST_F(ProcessorTest, SoundNamesOutsideTheTableAreEmpty)
{
    auto p = makeProcessor();
    p->soundNames[4][159] = "Last";
    p->soundNames[0][0] = "First";
    EXPECT_EQ(p->getSoundName(4, 159), "Last");
    EXPECT_EQ(p->getSoundName(0, 0), "First");
    // The table holds 5 parts of 160 sounds, so each pair is one step past a different edge.
    const int outside[][2] = { { 5, 0 }, { 0, 160 }, { -1, 0 }, { 0, -1 } };
    for (const auto& at : outside)
        EXPECT_EQ(p->getSoundName(at[0], at[1]), "") << at[0] << "/" << at[1];
}

TEST_F(ProcessorTest, TheEditorCanBeOpenedAndClosedAgain)
{
    auto p = makeProcessor();
    // The first editor is destroyed at the end of its pass, so the second one opens on a processor
    // that has already lost an editor.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
        ASSERT_NE(editor, nullptr);
    }
    EXPECT_TRUE(mainScreen(*p));
}
