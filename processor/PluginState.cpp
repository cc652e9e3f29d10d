/*
 * Saves the plug-in to one binary ValueTree and restores it in two stages. Saving reads the option
 * atomics directly, the Sound names under nameLock and the two RAMs under machineLock. Restoring
 * first has readState fill a RestoredState with range-checked values, then applies them in order:
 * options, names, pots, expansions, RAM and Loop Fade. The expansion and RAM steps may each reboot
 * the machine, so a single restore can boot it twice. RestoredState points into the tree for the
 * RAM, so the tree has to outlive it.
 */
#include "ZentoM14Processor.h"

#include "StateStream.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// The plug-in state: options, pots, Loop Fade, Sound names and both battery RAMs
// as one tree. A saved state comes from outside (any project file), so its bytes
// are walked before the framework parses them, and everything is read and checked
// before the first thing is applied.

namespace
{

constexpr int stateVersion = 1;
constexpr int maxSoundNameLength = 64;
constexpr int potLimit = 127;
// A pot value v is stored on the board as 1020 - 8 * v: 0 gives 1020, 64 gives 508 and 127 gives
// 4, so the reading falls as the value rises.
constexpr int potReadingAtZero = 1020;
constexpr size_t ramBytes = Board::ramSize;

const juce::Identifier stateType("ZentoM14");
const juce::Identifier namesType("names");
const juce::Identifier entryType("n");

// A decimal integer as the framework's string reader takes it (leading blanks,
// an optional minus, the digits up to the first other character, none giving 0),
// but saturating instead of wrapping.
int saturatedDecimal(juce::String::CharPointerType text, juce::String::CharPointerType end)
{
    while (text != end && juce::CharacterFunctions::isWhitespace(*text))
        ++text;
    const bool negative = text != end && *text == '-';
    if (negative)
        ++text;
    int64_t value = 0;
    // Limiting after each digit keeps value * 10 + 9 far inside int64_t however long the text is.
    // "99999999999" stays at 2147483647, and with a minus it ends at -2147483647, so the negation
    // cannot overflow.
    for (; text != end && *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), INT_MAX);
    return int(negative ? -value : value);
}

int saturatedDecimal(const juce::String& text)
{
    return saturatedDecimal(text.getCharPointer(), text.getCharPointer().findTerminatingNull());
}

// An int from a property, without the framework's conversions, which overflow on
// a huge double or a string of INT_MIN. A value of another kind reads 0.
int intProperty(const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    // The fallback covers a missing property only. One that is present but holds text such as
    // "abc" gives 0, and callers still have to check the range.
    if (!tree.hasProperty(name))
        return fallback;
    const juce::var& v = tree.getProperty(name);
    if (v.isInt() || v.isBool())
        return (int)v;
    if (v.isInt64())
        return (int)std::clamp<juce::int64>((juce::int64)v, INT_MIN, INT_MAX);
    if (v.isDouble())
    {
        const double d = (double)v;
        // NaN is handled before the clamp because its comparisons are all false: std::clamp would
        // pass it through, and converting it to int is undefined.
        return std::isnan(d) ? 0 : (int)std::clamp(d, (double)INT_MIN, (double)INT_MAX);
    }
    if (v.isString())
        return saturatedDecimal(v.toString());
    return 0;
}

// A string is true when its leading number is not zero or when it spells "true" in any case, so
// "1", "-3" and " TRUE " are true while "0" and "yes" are false. Doubles are compared before any
// conversion to int, because 0.5 would truncate to 0 and read as false.
bool boolProperty(const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    if (!tree.hasProperty(name))
        return fallback;
    const juce::var& v = tree.getProperty(name);
    if (v.isString())
        return saturatedDecimal(v.toString()) != 0 || v.toString().trim().equalsIgnoreCase("true");
    if (v.isDouble())
        return (double)v != 0.0;
    return intProperty(tree, name, 0) != 0;
}

// Everything a state changes, read from the tree before anything is applied.
struct RestoredState
{
    int output = 0;
    bool passClock = false;
    bool drumMap = false;
    bool soundOn = true;
    bool hostSync = false;
    bool fxOn = false;
    bool eqOn = true;
    bool separateOuts = false;
    // A Sound that the state does not name stays empty here, and applying the state then clears
    // the name it has at present.
    juce::String names[ZentoM14Processor::numParts][ZentoM14Processor::soundsPerPart];
    // False leaves the pot where it is, which a value of 0 could not express.
    bool potGiven[ZentoM14Processor::numPots] = {};
    int potValue[ZentoM14Processor::numPots] = {};
    // Separates a state without an expansion entry, which keeps the present boards, from one that
    // asks for mask 0.
    bool hasExpansions = false;
    int expansions = 0;
    const juce::MemoryBlock* ram = nullptr; // owned by the tree
    int loopFade = 127;
};

// Pieces of "pots" between commas; piece j sets pot j when it is not empty and
// reads 0 or more (-1 marks a pot without a parameter).
void readPots(const juce::String& pots, RestoredState& state)
{
    // With "64,,-1,200" pot 0 gets 64, pot 1 is skipped as empty, pot 2 is skipped as negative and
    // pot 3 is limited to 127. The pots after the last piece stay not given, and pieces beyond
    // numPots are ignored.
    auto piece = pots.getCharPointer();
    for (int j = 0; j < ZentoM14Processor::numPots && !piece.isEmpty(); ++j)
    {
        auto end = piece;
        while (!end.isEmpty() && *end != ',')
            ++end;
        if (end != piece)
        {
            const int value = saturatedDecimal(piece, end);
            state.potGiven[j] = value >= 0;
            state.potValue[j] = std::min(value, potLimit);
        }
        // The last piece ends at the terminator rather than at a comma, and stepping past it would
        // read beyond the string.
        if (end.isEmpty())
            break;
        piece = end + 1;
    }
}

void readNames(const juce::ValueTree& tree, RestoredState& state)
{
    // Without a names child this is an invalid tree with no children, so the loop does nothing and
    // the names stay empty.
    const auto names = tree.getChildWithName(namesType);
    for (const auto& entry : names)
    {
        // The fallback of -1 makes an entry without a part or sound number fail the range check
        // below, instead of landing on part 0, sound 0.
        const int part = intProperty(entry, "part", -1);
        const int sound = intProperty(entry, "sound", -1);
        if (part < 0 || part >= ZentoM14Processor::numParts || sound < 0 ||
            sound >= ZentoM14Processor::soundsPerPart)
            continue;
        // When two entries name the same Sound, the later one wins.
        state.names[part][sound] = entry.getProperty("name").toString().substring(0, maxSoundNameLength);
    }
}

// False when the bytes are not a whole state of this version; `state` is then
// untouched by the caller.
bool readState(const void* data, int size, RestoredState& state, juce::ValueTree& tree)
{
    // The size is tested before the cast, since a negative int would turn into a huge size_t. The
    // stream check has to come before readFromStream, which does the actual parsing.
    if (data == nullptr || size <= 0 || !zentom14::isSafeStateStream(data, (size_t)size))
        return false;

    // The stream reads the caller's bytes in place without copying them, so they have to stay
    // valid until the tree is built.
    juce::MemoryInputStream in(data, (size_t)size, false);
    tree = juce::ValueTree::readFromStream(in);
    // Bytes left over after the tree also refuse the state, so the data must be exactly one tree.
    if (!tree.hasType(stateType) || in.getPosition() != (juce::int64)size)
        return false;

    const juce::var& versionValue = tree["version"];
    // The version has to be stored as an integer. Text "1" or a double 1.0 counts as version 0 and
    // is refused.
    const int version = versionValue.isInt() || versionValue.isInt64() ? intProperty(tree, "version", 0) : 0;
    if (version != stateVersion)
    {
        if (version > stateVersion)
            juce::Logger::writeToLog("Brennamatic M14: a state of version " + juce::String(version) +
                                     " is newer than this program reads; nothing was restored");
        return false;
    }

    state.output = std::clamp(intProperty(tree, "output", 0), 0, 2);
    state.passClock = boolProperty(tree, "passClock", false);
    state.drumMap = boolProperty(tree, "drumMap", false);
    state.soundOn = boolProperty(tree, "soundOn", true);
    state.hostSync = boolProperty(tree, "hostSync", false);
    state.fxOn = boolProperty(tree, "fxOn", false);
    state.eqOn = boolProperty(tree, "eqOn", true);
    state.separateOuts = boolProperty(tree, "separateOuts", false);
    readNames(tree, state);
    readPots(tree["pots"].toString(), state);
    state.hasExpansions = tree.hasProperty("expansions");
    // The mask keeps three bits, one per expansion: 9 becomes 1 and 7 stays 7.
    state.expansions = intProperty(tree, "expansions", 0) & 7;
    // Null when the property is missing or not binary. Otherwise it points at the block inside the
    // tree, and no copy is made.
    state.ram = tree["ram"].getBinaryData();
    state.loopFade = std::clamp(intProperty(tree, "loopFade", 127), 0, 127);
    return true;
}

}

void ZentoM14Processor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree tree(stateType);
    tree.setProperty("version", stateVersion, nullptr);
    tree.setProperty("output", midiOutputMode.load(), nullptr);
    tree.setProperty("passClock", passClock.load(), nullptr);
    tree.setProperty("drumMap", drumMap.load(), nullptr);
    // Saves the mask that is really fitted, not the wished one in `expansions`, so that it belongs
    // to the RAM contents saved below.
    tree.setProperty("expansions", installedExpansions.load(), nullptr);
    tree.setProperty("soundOn", soundOn.load(), nullptr);
    tree.setProperty("hostSync", hostSync.load(), nullptr);
    tree.setProperty("fxOn", fxOn.load(), nullptr);
    tree.setProperty("eqOn", eqOn.load(), nullptr);
    tree.setProperty("separateOuts", separateOuts.load(), nullptr);

    juce::StringArray pots;
    // A pot without a parameter still writes -1 to hold its place, because readPots finds a pot by
    // its position in the list.
    for (auto* parameter : potParams)
        pots.add(juce::String(parameter != nullptr ? parameter->get() : -1));
    tree.setProperty("pots", pots.joinIntoString(","), nullptr);
    tree.setProperty("loopFade", loopFadeParam != nullptr ? loopFadeParam->get() : 127, nullptr);

    {
        juce::ValueTree names(namesType);
        const juce::ScopedLock lock(nameLock);
        // Unnamed Sounds are left out; restoring treats a missing entry as an empty name.
        for (int part = 0; part < numParts; ++part)
            for (int sound = 0; sound < soundsPerPart; ++sound)
                if (soundNames[part][sound].isNotEmpty())
                {
                    juce::ValueTree entry(entryType);
                    entry.setProperty("part", part, nullptr);
                    entry.setProperty("sound", sound, nullptr);
                    entry.setProperty("name", soundNames[part][sound], nullptr);
                    names.appendChild(entry, nullptr);
                }
        tree.appendChild(names, nullptr);
    }

    {
        const juce::ScopedLock lock(machineLock);
        if (machine.board.firmware.size() >= ramBytes)
        {
            // RAM A fills the first half and RAM B the second. setStateInformation splits the
            // block at the same offset and insists on the same total size.
            juce::MemoryBlock ram(2 * ramBytes);
            std::copy(machine.board.ramA.begin(), machine.board.ramA.end(),
                      static_cast<uint8_t*>(ram.getData()));
            std::copy(machine.board.ramB.begin(), machine.board.ramB.end(),
                      static_cast<uint8_t*>(ram.getData()) + ramBytes);
            tree.setProperty("ram", std::move(ram), nullptr);
        }
    }

    // The stream replaces what destData held instead of appending, and trims the block to the
    // written length when it is destroyed.
    juce::MemoryOutputStream out(destData, false);
    tree.writeToStream(out);
}

void ZentoM14Processor::setStateInformation(const void* data, int sizeInBytes)
{
    // Read and check everything first: a state that fails anywhere, or that the
    // memory cannot hold, changes nothing at all.
    juce::ValueTree tree;
    // Kept on the heap because of the large name table, and allocated inside the try so that
    // running out of memory here also leaves the processor unchanged.
    std::unique_ptr<RestoredState> state;
    try
    {
        state = std::make_unique<RestoredState>();
        if (!readState(data, sizeInBytes, *state, tree))
            return;
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    midiOutputMode = state->output;
    passClock = state->passClock;
    drumMap = state->drumMap;
    soundOn = state->soundOn;
    hostSync = state->hostSync;
    fxOn = state->fxOn;
    eqOn = state->eqOn;
    separateOuts = state->separateOuts;

    {
        const juce::ScopedLock lock(nameLock);
        // Swapping moves the strings without allocating while the lock is held. The old names go
        // into `state` and are freed with it after the lock is released.
        for (int part = 0; part < numParts; ++part)
            for (int sound = 0; sound < soundsPerPart; ++sound)
                soundNames[part][sound].swapWith(state->names[part][sound]);
    }

    for (int j = 0; j < numPots; ++j)
    {
        if (!state->potGiven[j] || potParams[j] == nullptr)
            continue;
        const int value = state->potValue[j];
        {
            // The inner scope drops machineLock before the parameter is set below, since that
            // assignment notifies the host and listeners, which may run code of their own.
            const juce::ScopedLock lock(machineLock);
            machine.board.pots[j] = uint16_t(potReadingAtZero - 8 * value);
        }
        if (potParams[j]->get() != value)
            *potParams[j] = value;
    }

    if (state->hasExpansions)
    {
        // Has to be stored before installExpansions, which reads its mask from here. If the wished
        // mask equals the fitted one, no reboot takes place.
        expansions = state->expansions;
        const juce::ScopedLock lock(machineLock);
        if (machine.board.firmware.size() >= SoundChip::minimumFirmwareBytes &&
            expansions.load() != installedExpansions.load())
        {
            installExpansions();
            loadSoundChipTables();
            machine.reset();
            bootMachine();
        }
    }

    // The RAM goes in before the reset, so that the firmware boots from the restored contents. A
    // block of another size is ignored, while the rest of the state stays applied.
    if (state->ram != nullptr)
    {
        const juce::ScopedLock lock(machineLock);
        const auto* bytes = static_cast<const uint8_t*>(state->ram->getData());
        if (machine.board.firmware.size() >= SoundChip::minimumFirmwareBytes &&
            state->ram->getSize() == 2 * ramBytes)
        {
            machine.board.loadRamA(bytes, ramBytes);
            machine.board.loadRamB(bytes + ramBytes, ramBytes);
            installExpansions();
            loadSoundChipTables();
            machine.reset();
            bootMachine();
        }
    }

    if (loopFadeParam != nullptr && loopFadeParam->get() != state->loopFade)
        *loopFadeParam = state->loopFade;
}
