/*
 * Builds the processor and takes the emulated machine through installation, boot and reset.
 * Installing firmware, resetting and factory reset share one sequence: fit the expansions, load
 * the sound chip's tables, reset where needed, then let bootMachine run the CPU until the main
 * screen has settled. The helpers in that sequence take no lock themselves, so their callers hold
 * machineLock throughout. The constructor opens the settings before the first boot, since the
 * expansion mask comes from them, and starts the timer last.
 */
#include "ZentoM14Processor.h"

#include "RomImages.h"
#include "ThisBuild.h"
#include "UpdateCheck.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t minimumFirmwareBytes = SoundChip::minimumFirmwareBytes;
constexpr uint64_t bootChunkCycles = 20000;
// Bounds a boot that does not reach the main screen: at 20000 cycles a chunk this is about 1500
// passes.
constexpr uint64_t bootLimitCycles = 30000000;
constexpr uint64_t mainScreenSettleCycles = 400000;
constexpr double bannerHoldMs = 600.0;

// True when the display line (0 or 1) holds the text starting at a column of 0 to
// lastColumn, compared byte for byte.
bool lineHolds(const uint8_t* lcdDdram, int line, const char* text, int lastColumn)
{
    // The second display line starts at address 64 of the display RAM, not directly after the
    // first line's visible characters.
    const uint8_t* row = lcdDdram + (line == 0 ? 0 : 64);
    const size_t length = std::strlen(text);
    // The compare has no bounds check of its own, so the caller picks lastColumn to fit the text.
    // "Tempo" with 11 and "VORNAK" with 10 both end at column 15, the last of a 16-character row.
    for (int column = 0; column <= lastColumn; ++column)
        if (std::memcmp(row + column, text, length) == 0)
            return true;
    return false;
}

bool ramIsBlank(const std::vector<uint8_t>& ram)
{
    return std::all_of(ram.begin(), ram.end(), [](uint8_t b) { return b == 0; });
}
}

ZentoM14Processor::ZentoM14Processor()
    : juce::AudioProcessor(BusesProperties()
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Kick", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Snare", juce::AudioChannelSet::stereo(), false)
                               .withOutput("HiHat", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Perc", juce::AudioChannelSet::stereo(), false)
                               .withOutput("Bass", juce::AudioChannelSet::stereo(), false))
{
    juce::Logger::outputDebugString(juce::String("ZENTOM14_BUILD=") + thisBuildStamp);

    // The settings have to be open before UpdateCheck receives their pointer, and read before
    // reloadBuiltInFirmware, whose installExpansions uses the mask from them.
    openSettings();
    updateCheck = std::make_unique<zentom14::UpdateCheck>(settings.get(), thisVersion, juce::String());
    readSettings();

    // Reserved up front, so that these queues can fill to the given sizes without allocating
    // later.
    pendingPanelEvents.reserve(panelEventLimit);
    appliedPanelEvents.reserve(panelEventLimit);
    keyboardNotes.reserve(keyboardNoteLimit);
    hostMidiOut.reserve(midiQueueReserve);
    soundChipMidi.reserve(midiQueueReserve);
    deferredHostMidi.reserve(deferredHostMidiCapacity);

    soundChip.setSampleRate(chipRate);
    resampler.prepare(chipRate, hostSampleRate);
    resamplerHostRate = hostSampleRate;

    connectMachineCallbacks();
    // The sample ROMs need nothing from the boot, so they are deciphered beside it.
    const RomImageSourceByName sampleRoms = prefetchBuiltInSampleRoms();
    reloadBuiltInFirmware();
    createParameters();

    // The loader runs its steps through this callback, so machineLock is held for one step at a
    // time and other threads can take it in between.
    sampleRomStatus = soundChip.loadSampleRoms(sampleRoms, [this](const std::function<void()>& step) {
        const juce::ScopedLock lock(machineLock);
        step();
    });

    lastProcessBlockMs = juce::Time::getMillisecondCounterHiRes();
    startTimer(10);
}

ZentoM14Processor::~ZentoM14Processor()
{
    // Stopped first, so that the timer does not call into an object whose members are being
    // destroyed.
    stopTimer();
    // Where the wrapper's settings are this same file (on Windows), its save at quit
    // would revert our keys.
    if (wrapperType == wrapperType_Standalone && settings != nullptr)
        settings->saveAgainAtShutdown();
}

const juce::String ZentoM14Processor::getName() const
{
    return "Brennamatic M14";
}

void ZentoM14Processor::releaseResources() {}

double ZentoM14Processor::getTailLengthSeconds() const
{
    // Asks the host to keep processing for five seconds after its input ends, so that sounding
    // notes can fade out.
    return 5.0;
}

bool ZentoM14Processor::acceptsMidi() const
{
    return true;
}

bool ZentoM14Processor::producesMidi() const
{
    return true;
}

bool ZentoM14Processor::hasEditor() const
{
    return true;
}

int ZentoM14Processor::getNumPrograms()
{
    return 1;
}

int ZentoM14Processor::getCurrentProgram()
{
    return 0;
}

void ZentoM14Processor::setCurrentProgram(int) {}

const juce::String ZentoM14Processor::getProgramName(int)
{
    return {};
}

void ZentoM14Processor::changeProgramName(int, const juce::String&) {}

void ZentoM14Processor::parameterGestureChanged(int, bool) {}

juce::String ZentoM14Processor::getSoundName(int part, int sound) const
{
    if (part < 0 || part >= numParts || sound < 0 || sound >= soundsPerPart)
        return {};
    // The returned String is constructed before the lock is released, so a concurrent restore
    // cannot swap it midway.
    const juce::ScopedLock lock(nameLock);
    return soundNames[part][sound];
}

// ---------------------------------------------------------------------------------
// Installation, boot and reset

std::string ZentoM14Processor::installFirmware(const std::vector<uint8_t>& image)
{
    std::string message;
    {
        const juce::ScopedLock lock(machineLock);
        // A refused image changes nothing, so the expansions follow the machine's
        // acceptance rather than coming first.
        message = machine.installFirmware(image);
        if (message.empty())
        {
            installExpansions();
            loadSoundChipTables();
            // With both RAMs blank there is nothing to preserve, so the machine is initialised as
            // in factoryReset. A single non-zero byte in either RAM skips this and keeps the
            // contents.
            if (ramIsBlank(machine.board.ramA) && ramIsBlank(machine.board.ramB))
            {
                machine.reset();
                machine.startInitializeAll();
            }
            bootMachine();
            publishPanelSnapshot();
        }
    }
    // Counts accepted images only, and is raised after the machine has booted with the new one.
    if (message.empty())
        ++firmwareGeneration;
    return message;
}

void ZentoM14Processor::reloadBuiltInFirmware()
{
    installFirmware(loadBuiltInFirmwareImage());
}

// `expansions` is the wished mask and `installedExpansions` the fitted one. They may differ after
// setExpansions until this runs again. It has to come before loadSoundChipTables, which reads the
// image fitted in socket 0.
void ZentoM14Processor::installExpansions()
{
    const int mask = expansions.load();
    machine.fitExpansions(mask, loadExpansionImage);
    installedExpansions = mask;
}

void ZentoM14Processor::loadSoundChipTables()
{
    // The drum board's samples are those of the image its socket really holds.
    soundChip.loadFirmwareDspTables(machine.board.firmware, machine.board.expansionImages[0]);
    if (machine.board.firmware.size() >= minimumFirmwareBytes)
        soundChipMidi.clear();
}

// Runs the machine in chunks until "Tempo" has been on the second line for the settling time or
// the cycle limit is reached. Without usable firmware it returns at once and bootCount stays as it
// was.
void ZentoM14Processor::bootMachine()
{
    if (machine.board.firmware.size() < minimumFirmwareBytes)
        return;

    const uint64_t start = machine.cpu.cycles;
    bool tempoSeen = false;
    uint64_t tempoCycle = 0;
    bool bannerCopied = false;
    const uint8_t* ddram = machine.board.lcdDdram;

    do
    {
        machine.run(bootChunkCycles);

        // Handed over after each chunk, so the sound chip gets the boot's messages in order and
        // the queue does not grow over the whole boot.
        for (const auto& queued : soundChipMidi)
            soundChip.handleMidi(queued.message.bytes.data(), static_cast<int>(queued.message.bytes.size));
        soundChipMidi.clear();

        const bool tempoShown = lineHolds(ddram, 1, "Tempo", 11);
        if (lineHolds(ddram, 0, "VORNAK", 10) && !tempoShown)
        {
            // Repeated while the banner shows, so the last copy wins. The custom characters are
            // stored behind the text, as the banner may be drawn with them.
            std::memcpy(frozenLcd, machine.board.lcdDdram, sizeof machine.board.lcdDdram);
            std::memcpy(frozenLcd + sizeof machine.board.lcdDdram, machine.board.lcdCgram,
                        sizeof machine.board.lcdCgram);
            bannerCopied = true;
        }

        // The screen counts only once the boot automation is idle, so a requested initialisation
        // finishes first. If "Tempo" is first seen at cycle 5000000, the loop ends with the first
        // chunk that reaches 5400000 and still shows it.
        if (machine.bootAutomationState == Machine::bootIdle && tempoShown)
        {
            if (!tempoSeen)
            {
                tempoSeen = true;
                tempoCycle = machine.cpu.cycles;
            }
            if (machine.cpu.cycles >= tempoCycle + mainScreenSettleCycles)
                break;
        }
    } while (machine.cpu.cycles < start + bootLimitCycles);

    // Discards the MIDI that the machine sent during the boot, so that it does not reach the host.
    hostMidiOut.clear();
    if (bannerCopied)
        lcdFreezeUntilMs = juce::Time::getMillisecondCounterHiRes() + bannerHoldMs;
    ++bootCount;
}

void ZentoM14Processor::resetMachine()
{
    const juce::ScopedLock lock(machineLock);
    installExpansions();
    loadSoundChipTables();
    machine.reset();
    bootMachine();
}

void ZentoM14Processor::factoryReset()
{
    const juce::ScopedLock lock(machineLock);
    if (machine.board.firmware.size() < minimumFirmwareBytes)
        return;
    installExpansions();
    loadSoundChipTables();
    machine.reset();
    // Requested after the reset and before the boot, because bootMachine is what runs the machine
    // through the initialisation.
    machine.startInitializeAll();
    bootMachine();
}

// Returns a copy made under the lock, so the caller can use it while the machine runs on.
std::vector<uint8_t> ZentoM14Processor::getFirmwareImage() const
{
    const juce::ScopedLock lock(machineLock);
    return machine.board.firmware;
}

juce::String ZentoM14Processor::getSoundStatusText() const
{
    if (!soundOn)
        return "Sound off";
    switch (sampleRomStatus.load())
    {
        case 2: return {};
        case 1: return "Sound: one sample ROM missing";
        default: return "Sound: firmware samples only";
    }
}

// The plug-in wrapper calls this to create an instance and takes ownership of it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZentoM14Processor();
}
