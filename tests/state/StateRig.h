/*
 * Gives the state tests a processor they drive by hand, ways to save and restore it, and a
 * snapshot to compare. Trees and byte vectors both go through the processor's real stream
 * interface, so a test that edits a tree still exercises writing and parsing. A test usually makes
 * a processor, observes it, restores a state and observes it again.
 */
#pragma once

#include "ProcessorFixture.h"
#include "HostileStreams.h"
#include "StateStream.h"

#include <array>
#include <string>
#include <vector>

// A processor under test with its idle timer stopped, so that the machine runs
// only when a test runs it, and what a restore may change, read in one piece.
namespace staterig
{

inline std::vector<uint8_t> saveState(ZentoM14Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(bytes, bytes + block.getSize());
}

// Parses the saved bytes afresh, so the tree shares nothing with the processor and may be edited
// freely.
inline juce::ValueTree saveTree(ZentoM14Processor& processor)
{
    const auto bytes = saveState(processor);
    return juce::ValueTree::readFromData(bytes.data(), bytes.size());
}

inline void restore(ZentoM14Processor& processor, const std::vector<uint8_t>& bytes)
{
    processor.setStateInformation(bytes.data(), (int)bytes.size());
}

// Serialises the tree first, then takes the same path as raw bytes.
inline void restore(ZentoM14Processor& processor, const juce::ValueTree& tree)
{
    restore(processor, hostile::writeTree(tree));
}

// Everything a state carries, and the boots it causes.
struct Observed
{
    int output;
    bool passClock, drumMap, soundOn, hostSync, fxOn, eqOn, separateOuts;
    int expansions;
    std::array<int, ZentoM14Processor::numPots> parameters;
    std::array<int, ZentoM14Processor::numPots> boardPots;
    int loopFade;
    std::vector<juce::String> names;
    std::vector<uint8_t> ramA, ramB;
    int bootCount;

    // Compares every member, both RAMs and the boot count included, so equality also means that
    // nothing rebooted.
    bool operator==(const Observed&) const = default;
};

inline Observed observe(ZentoM14Processor& p)
{
    Observed o;
    o.output = p.midiOutputMode.load();
    o.passClock = p.passClock.load();
    o.drumMap = p.drumMap.load();
    o.soundOn = p.soundOn.load();
    o.hostSync = p.hostSync.load();
    o.fxOn = p.fxOn.load();
    o.eqOn = p.eqOn.load();
    o.separateOuts = p.separateOuts.load();
    o.expansions = p.expansions.load();
    // -1 marks a pot that has no parameter; it cannot be mistaken for a real value of 0 to 127.
    for (int i = 0; i < ZentoM14Processor::numPots; ++i)
        o.parameters[(size_t)i] = p.potParams[i] != nullptr ? p.potParams[i]->get() : -1;
    o.loopFade = p.loopFadeParam != nullptr ? p.loopFadeParam->get() : -1;
    // Names are flattened part by part, so a Sound sits at part * soundsPerPart + sound.
    for (int part = 0; part < ZentoM14Processor::numParts; ++part)
        for (int sound = 0; sound < ZentoM14Processor::soundsPerPart; ++sound)
            o.names.push_back(p.getSoundName(part, sound));
    // Held from here on so that pots, both RAMs and the boot count come from one moment of the
    // machine.
    const juce::ScopedLock lock(p.machineLock);
    for (int i = 0; i < ZentoM14Processor::numPots; ++i)
        o.boardPots[(size_t)i] = p.machine.board.pots[i];
    o.ramA = p.machine.board.ramA;
    o.ramB = p.machine.board.ramB;
    o.bootCount = p.bootCount;
    return o;
}

inline std::string displayLine(ZentoM14Processor& p, int line)
{
    const juce::ScopedLock lock(p.machineLock);
    return lcdLineText(p.machine.board.lcdDdram, line);
}

// Recognises the screen by the word "Tempo" on the second display line; line numbers start at 0.
inline bool onMainScreen(ZentoM14Processor& p)
{
    return displayLine(p, 1).find("Tempo") != std::string::npos;
}

inline std::unique_ptr<ZentoM14Processor> makeProcessor()
{
    auto p = std::make_unique<ZentoM14Processor>();
    p->stopTimer();
    return p;
}

}
