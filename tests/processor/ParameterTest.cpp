/*
 * Covers the parameters that stand for the knobs, and the output layouts a host may ask for.
 * potParams leads from a knob to its parameter and paramToPot from a parameter index back to the
 * knob; Loop Fade answers to knob 35 but belongs to no pot. A changed parameter, whether moved by
 * the editor or the host, posts its knob event through the listener, so the tests count the
 * entries in pendingPanelEvents as well as checking values.
 */
#include "ProcessorFixture.h"
#include "image_map.h"

TEST_F(ProcessorTest, PotParameterNames)
{
    // A section without a name becomes ?, and a kind without one is shown as two upper-case hex
    // digits: 5 gives field 05 and 0xAB gives field AB. The section also picks the word for kinds
    // 2 and 11, and is left out for 254 and 255.
    const struct
    {
        int section;
        uint8_t kind;
        const char* name;
    } cases[] = {
        { 0, 7, "Kick Level" },       { 4, 2, "Bass Wave" },       { 3, 2, "Perc Perc Set" },
        { 1, 2, "Snare Instrument" }, { 1, 11, "Snare Tone" },     { 4, 11, "Bass Cutoff" },
        { 2, 1, "HiHat Sound" },      { 4, 27, "Bass Glide" },     { 4, 29, "Bass Accent" },
        { 4, 18, "Bass EnvMod" },     { 0, 254, "Master Volume" }, { 3, 255, "Overblast" },
        { 1, 5, "Snare field 05" },   { 0, 0, "Kick field 00" },   { 4, 0xAB, "Bass field AB" },
        { 7, 7, "? Level" },          { -1, 13, "? Attack" },      { 9, 3, "? field 03" },
        { 2, 12, "HiHat Resonance" }, { 2, 14, "HiHat Decay" },    { 2, 15, "HiHat Sustain" },
        { 3, 8, "Perc Tune" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZentoM14Processor::potParameterName(c.section, c.kind), c.name)
            << c.section << "/" << int(c.kind);
}

TEST_F(ProcessorTest, ParameterIdentifiersInDecimalAndLowerCaseHex)
{
    auto p = makeProcessor();
    // A knob table of our own in a copy of the firmware: four records that give the
    // identifiers below, a fifth repeating the second (it gets no parameter), the
    // rest fields of their own.
    auto image = p->getFirmwareImage();
    const struct
    {
        int section, kind;
        const char* id;
    } cases[] = { { 0, 7, "pot_0_7" }, { 4, 11, "pot_4_b" }, { 0, 254, "pot_0_fe" }, { 12, 0, "pot_12_0" } };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * i] = uint8_t(cases[i].section);
        image[ZM14_KNOB_TABLE_OFFSET + 1 + ZM14_KNOB_RECORD_SIZE * i] = uint8_t(cases[i].kind);
    }
    image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * 4] = 4;
    image[ZM14_KNOB_TABLE_OFFSET + 1 + ZM14_KNOB_RECORD_SIZE * 4] = 11;
    for (size_t i = 5; i < ZentoM14Processor::numPots; ++i)
    {
        image[ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * i] = 9;
        // 100 + i gives each remaining knob a kind of its own, since a repeated pair would get no
        // parameter.
        image[ZM14_KNOB_TABLE_OFFSET + 1 + ZM14_KNOB_RECORD_SIZE * i] = uint8_t(100 + i);
    }
    // Set directly, without an install, so nothing boots with the altered table. The parameters
    // made at construction have to go before createParameters() builds the new ones.
    p->machine.board.firmware = image;
    zentom14::replaceParameterTree(*p, {});
    p->createParameters();

    const auto& params = p->getParameters();
    ASSERT_EQ(params.size(), ZentoM14Processor::numPots); // one pot less, and Loop Fade
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(dynamic_cast<juce::AudioParameterInt*>(params[int(i)])->getParameterID(), cases[i].id);
    // The repeated record leaves a gap: knob 4 has no parameter, so from there on parameter
    // indices run one behind the knobs, and parameter 4 belongs to knob 5.
    EXPECT_EQ(p->potParams[4], nullptr);
    EXPECT_EQ(p->potParams[5], params[4]);
    EXPECT_EQ(p->paramToPot[4], 5);
    EXPECT_EQ(p->paramToPot[3], 3);
}

TEST_F(ProcessorTest, KnobValuesReachTheMachineThroughTheirParameters)
{
    auto p = makeProcessor();
    auto* level = p->potParams[4];
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->get(), 127);

    // An accepted pot move has to give exactly one event. 200 is cut to 127, which the parameter
    // already holds, so no change is reported and the event is posted directly; 64 does change it,
    // and the listener posts.
    const struct
    {
        int knob, value;
        int parameterAfter; // -1: the knob has none here
        bool event;
        int eventValue;
    } cases[] = {
        { 4, 200, 127, true, 127 }, // already there: posted directly
        { 4, 64, 64, true, 64 }, // through the listener
        { 4, -5, 0, true, 0 },      { 4, 0, 0, true, 0 },
        { 35, 300, -1, false, 0 }, // Loop Fade: no knob event
        { 36, 5, -1, false, 0 },    { -1, 5, -1, false, 0 },
    };
    for (const auto& c : cases)
    {
        p->pendingPanelEvents.clear();
        p->setKnobValue(c.knob, c.value);
        // With -1 the knob is not a pot and may not index potParams.
        if (c.parameterAfter >= 0)
        {
            EXPECT_EQ(p->potParams[c.knob]->get(), c.parameterAfter) << c.knob << "=" << c.value;
        }
        ASSERT_EQ(p->pendingPanelEvents.size(), c.event ? 1u : 0u) << c.knob << "=" << c.value;
        if (c.event)
        {
            EXPECT_EQ(p->pendingPanelEvents[0].kind, PanelEvent::knobValue);
            EXPECT_EQ(p->pendingPanelEvents[0].index, c.knob);
            EXPECT_EQ(p->pendingPanelEvents[0].value, c.eventValue);
        }
    }
    // 300 was cut to 127, where Loop Fade already stood; -3 is cut to 0.
    EXPECT_EQ(p->loopFadeParam->get(), 127);
    p->setKnobValue(35, -3);
    EXPECT_EQ(p->loopFadeParam->get(), 0);

    // The host's change reaches the machine with the parameter's own value.
    p->pendingPanelEvents.clear();
    // The host works in 0 to 1: 100 is sent as 100 / 127, and the event has to carry 100 again.
    level->setValueNotifyingHost(level->convertTo0to1(100.0f));
    ASSERT_EQ(p->pendingPanelEvents.size(), 1u);
    EXPECT_EQ(p->pendingPanelEvents[0].value, 100);

    // Indices that map to no pot are ignored.
    p->pendingPanelEvents.clear();
    // numPots is Loop Fade's index, a real parameter whose paramToPot entry is -1.
    p->parameterValueChanged(ZentoM14Processor::numPots, 0.5f);
    p->parameterValueChanged(64, 0.5f);
    p->parameterValueChanged(-1, 0.5f);
    EXPECT_TRUE(p->pendingPanelEvents.empty());
}

TEST_F(ProcessorTest, KnobGesturesReachTheHost)
{
    auto p = makeProcessor();
    struct Gestures : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, bool>> seen;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
        {
            seen.emplace_back(index, true);
        }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
        {
            seen.emplace_back(index, false);
        }
    } host;
    p->addListener(&host);
    p->beginKnobGesture(3);
    p->endKnobGesture(3);
    // Knob 35 is reported under Loop Fade's parameter index, numPots. Knobs 36 and -1 reach no
    // parameter and leave no entry.
    p->beginKnobGesture(35);
    p->endKnobGesture(35);
    p->beginKnobGesture(36);
    p->beginKnobGesture(-1);
    // host is destroyed before p, so the processor has to let go of it first.
    p->removeListener(&host);

    const std::vector<std::pair<int, bool>> expected = {
        { 3, true }, { 3, false }, { ZentoM14Processor::numPots, true }, { ZentoM14Processor::numPots, false }
    };
    EXPECT_EQ(host.seen, expected);
}

TEST_F(ProcessorTest, BusLayoutsAcceptedAndRefused)
{
    auto p = makeProcessor();
    using Set = juce::AudioChannelSet;
    const auto layout = [](Set main, Set parts) {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add(main);
        for (int k = 0; k < 5; ++k)
            l.outputBuses.add(parts);
        return l;
    };
    // The main bus has to be mono or stereo, and a part has to be off or stereo. A layout without
    // buses is refused as well, since it has no main bus to look at.
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { "stereo, parts off", layout(Set::stereo(), Set::disabled()), true },
        { "mono, parts off", layout(Set::mono(), Set::disabled()), true },
        { "stereo, parts stereo", layout(Set::stereo(), Set::stereo()), true },
        { "five channels", layout(Set::create5point0(), Set::disabled()), false },
        { "main off", layout(Set::disabled(), Set::disabled()), false },
        { "a part in mono", layout(Set::stereo(), Set::mono()), false },
        { "no buses", juce::AudioProcessor::BusesLayout{}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(p->isBusesLayoutSupported(c.layout), c.accepted) << c.what;

    auto oneMonoPart = layout(Set::stereo(), Set::disabled());
    // One part in mono is enough to refuse the layout. Bus 0 is the main output, so 3 is the third
    // part, HiHat.
    oneMonoPart.outputBuses.getReference(3) = Set::mono();
    EXPECT_FALSE(p->isBusesLayoutSupported(oneMonoPart));
}
