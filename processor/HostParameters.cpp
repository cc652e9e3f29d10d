/*
 * Turns the firmware's knob table into host parameters and carries knob values between host and
 * machine. createParameters reads a section and a field kind for each pot and fills two maps,
 * potParams from pot to parameter and paramToPot back again. A change of a pot's parameter reaches
 * parameterValueChanged, which only posts a panel event; the pot itself moves later, in
 * applyPanelEvents. Loop Fade stands outside this path: it has no table record, no listener and no
 * event.
 */
#include "ZentoM14Processor.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Indexed by section number, so the order must match the sections 0 to 4 that the firmware's
// records use.
constexpr const char* partNames[] = { "Kick", "Snare", "HiHat", "Perc", "Bass" };
constexpr int knobRecordSize = 7;
constexpr int parameterVersionHint = 1;

const char* partName(int section)
{
    return section >= 0 && section < ZentoM14Processor::numParts ? partNames[section] : "?";
}

// The name of a named field kind in the given section, or null for another kind.
const char* fieldName(int section, uint8_t kind)
{
    switch (kind)
    {
        case 1: return "Sound";
        case 2: return section == 4 ? "Wave" : section == 3 ? "Perc Set" : "Instrument";
        case 7: return "Level";
        case 8: return "Tune";
        case 11: return section == 4 ? "Cutoff" : "Tone";
        case 12: return "Resonance";
        case 13: return "Attack";
        case 14: return "Decay";
        case 15: return "Sustain";
        case 18: return "EnvMod";
        case 27: return "Glide";
        case 29: return "Accent";
        default: return nullptr;
    }
}

// The parameter of a knob for the gesture calls: 0-34 a pot, 35 Loop Fade.
juce::AudioParameterInt* knobParameter(ZentoM14Processor& processor, int knob)
{
    // The result is null for a knob that got no parameter, so both gesture calls test it before
    // use.
    if (knob == ZentoM14Processor::loopFadeKnob)
        return processor.loopFadeParam;
    if (knob >= 0 && knob < ZentoM14Processor::numPots)
        return processor.potParams[knob];
    return nullptr;
}
}

juce::String ZentoM14Processor::potParameterName(int section, uint8_t kind)
{
    // These two kinds are named without a part, so the section byte plays no role in their name.
    if (kind == 254)
        return "Master Volume";
    if (kind == 255)
        return "Overblast";

    // Unnamed kinds stay distinguishable by their hex code: section 1 with kind 28 gives "Snare
    // field 1C".
    char text[40];
    if (const char* field = fieldName(section, kind))
        std::snprintf(text, sizeof text, "%s %s", partName(section), field);
    else
        std::snprintf(text, sizeof text, "%s field %02X", partName(section), static_cast<unsigned>(kind));
    return text;
}

void ZentoM14Processor::createParameters()
{
    // A pot may be skipped below, so both maps start with markers for "none" (-1 and null), which
    // the listener and setKnobValue rely on.
    std::fill(std::begin(paramToPot), std::end(paramToPot), -1);
    std::fill(std::begin(potParams), std::end(potParams), nullptr);

    const std::vector<uint8_t>& firmware = machine.board.firmware;
    juce::StringArray identifiers;
    for (int i = 0; i < numPots; ++i)
    {
        const size_t record = static_cast<size_t>(Board::knobTableOffset + knobRecordSize * i);
        // Both bytes read below must exist. With no firmware loaded every pot is skipped and Loop
        // Fade is the one parameter created.
        if (record + 1 >= firmware.size())
            continue;

        const int section = firmware[record];
        const uint8_t kind = firmware[record + 1];
        // Hosts store automation under this identifier, so changing its form would detach saved
        // sessions. Section 4 with kind 11 gives "pot_4_b".
        const juce::String identifier =
            "pot_" + juce::String(section) + "_" + juce::String::toHexString(kind);
        // Two records for one field would give the host one identifier twice.
        if (identifiers.contains(identifier))
        {
            juce::Logger::writeToLog("Knob " + juce::String(i) + " repeats " + identifier +
                                     "; it has no parameter");
            continue;
        }
        identifiers.add(identifier);

        const int reading = machine.board.pots[i];
        // Inverse of potReading in PanelState.cpp, as a pot reads lower the higher its value:
        // reading 220 gives 127 - 27 = 100. The cap keeps the result at 0 or above.
        const int defaultValue = 127 - std::min(reading / 8, 127);
        auto parameter =
            std::make_unique<juce::AudioParameterInt>(juce::ParameterID{ identifier, parameterVersionHint },
                                                      potParameterName(section, kind), 0, 127, defaultValue);
        potParams[i] = parameter.get();
        parameter->addListener(this);
        addParameter(parameter.release());

        // The index is assigned by addParameter, so it can't be looked up before that call.
        const int index = potParams[i]->getParameterIndex();
        if (index >= 0 && index < static_cast<int>(std::size(paramToPot)))
            paramToPot[index] = i;
    }

    auto loopFade = std::make_unique<juce::AudioParameterInt>(
        juce::ParameterID{ "loop_fade", parameterVersionHint }, "Loop Fade", 0, 127, 127);
    loopFadeParam = loopFade.get();
    addParameter(loopFade.release());
}

void ZentoM14Processor::parameterValueChanged(int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(std::size(paramToPot)))
        return;
    const int pot = paramToPot[parameterIndex];
    if (pot < 0 || potParams[pot] == nullptr)
        return;
    // The normalised value the listener receives is ignored; get() returns the parameter's value
    // as the 0 to 127 integer the event needs.
    postPanelEvent(PanelEvent::knobValue, pot, potParams[pot]->get());
}

void ZentoM14Processor::setKnobValue(int knob, int value)
{
    value = std::clamp(value, 0, 127);
    if (knob == loopFadeKnob)
    {
        if (loopFadeParam != nullptr)
            *loopFadeParam = value;
        return;
    }
    if (knob < 0 || knob >= numPots)
        return;

    juce::AudioParameterInt* parameter = potParams[knob];
    // Assigning an equal value notifies no listener, so that case posts the event itself, as does
    // a pot without a parameter. Either way one event goes out.
    if (parameter != nullptr && parameter->get() != value)
        *parameter = value; // the listener posts the knob event
    else
        postPanelEvent(PanelEvent::knobValue, knob, value);
}

void ZentoM14Processor::beginKnobGesture(int knob)
{
    if (auto* parameter = knobParameter(*this, knob))
        parameter->beginChangeGesture();
}

void ZentoM14Processor::endKnobGesture(int knob)
{
    if (auto* parameter = knobParameter(*this, knob))
        parameter->endChangeGesture();
}

bool ZentoM14Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto main =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses[0];
    if (main != juce::AudioChannelSet::stereo() && main != juce::AudioChannelSet::mono())
        return false;
    // Further outputs may be switched off, but when on they must be stereo; a mono one rejects the
    // whole layout.
    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference(bus);
        if (!set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}
