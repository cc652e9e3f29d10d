#pragma once

#include "JuceCompat.h"

#include "Machine.h"
#include "MidiStreamParser.h"
#include "OutputResampler.h"
#include "SettingsFile.h"
#include "SoundChip.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zentom14
{
class UpdateCheck;
}

// A front-panel gesture on its way to the machine. Kind 2 is not used.
struct PanelEvent
{
    enum Kind : int32_t
    {
        keyDown = 0,
        keyUp = 1,
        wheelSteps = 3, // one step: forward when index > 0, else back
        knobValue = 4, // index knob 0-34, value 0-127
        auditionPart = 5, // index part 0-4
        keyboardNote = 6 // index part 0-4, value note + 256 * velocity
    };

    int32_t kind = 0;
    int32_t index = 0;
    int32_t value = 0;
};

// An on-screen keyboard note waiting for the audio path; velocity 0 ends it.
struct KeyboardNote
{
    int32_t part = 0;
    int32_t note = 0;
    int32_t velocity = 0;
};

// The front panel's state as the editor paints it, copied whole.
struct PanelSnapshot
{
    uint8_t lcdDdram[80];
    uint8_t lcdCgram[64];
    uint8_t ledBytes[4]; // a lamp is lit when its bit is 0
    int32_t knobValues[35];
    int32_t loopFade;
    uint8_t partSound[5];
    uint8_t partInstrument[5];
    uint8_t soundInstrument[5][128];
    int32_t soundCount[5];
    uint8_t drumBoard;
    uint8_t synthBoard;
    uint8_t keyStates[65];
    int32_t midiInCount;
    int32_t midiOutCount;
    float level[5];
    float peak[5];
    uint8_t firmwareLoaded;
    uint8_t initializing;
    double machineSeconds;
};

// The plug-in processor: owns the emulated instrument and its sound chip, runs them
// from the audio callback (or the idle timer), and is the one place where the
// machine, the host port and the sound chip are wired together.
class ZentoM14Processor : public juce::AudioProcessor,
                          public juce::HighResolutionTimer,
                          public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numParts = 5;
    static constexpr int numPots = Board::potCount;
    static constexpr int loopFadeKnob = numPots;
    static constexpr int soundsPerPart = 160;
    static constexpr int panelEventLimit = 1024;
    static constexpr int keyboardNoteLimit = 256;
    static constexpr int midiQueueReserve = 4096;
    static constexpr int deferredHostMidiCapacity = 512;
    static constexpr double chipRate = 44100.0;

    ZentoM14Processor();
    ~ZentoM14Processor() override;

    // juce::AudioProcessor, in the order of its virtual table.
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // juce::HighResolutionTimer: the idle timer.
    void hiResTimerCallback() override;

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // The user's name of a Sound, empty when none or out of range.
    juce::String getSoundName(int part, int sound) const;

    // Firmware and expansion installation, boot and reset.
    std::string installFirmware(const std::vector<uint8_t>& image);
    void reloadBuiltInFirmware();
    void installExpansions(); // machineLock held
    void setExpansions(int mask);
    void bootMachine(); // machineLock held
    void resetMachine();
    void factoryReset();
    std::vector<uint8_t> getFirmwareImage() const;
    juce::String getSoundStatusText() const;

    // Audio callback.
    void runMachineUntil(uint64_t cycle);
    void renderUpTo(int frames);
    void skipBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void queueHostMessage(const uint8_t* bytes, int size); // into MIDI IN, through the drum map

    // MIDI routing.
    void connectMachineCallbacks();
    void soundChipPortCallback(uint8_t byte, uint64_t cycle);
    void serialOutCallback(uint8_t byte, uint64_t cycle);
    bool shouldForwardRealtime(const TimedMidiMessage& message) const;
    static bool mapDrumNote(const uint8_t* in, uint8_t* out);
    void auditionNote(int part, int note, int velocity, uint64_t cycle);
    static void sortQueuedMidi(std::vector<QueuedMidiMessage>& queue);
    void playPanelNotes(uint64_t cycle); // keyboard notes, then auditions
    void endAuditions(int numSamples, uint64_t cycle); // after a block's samples
    void releasePanelNotes(uint64_t cycle); // idle: note-offs only

    // Host transport.
    void syncToHostTransport(juce::MidiBuffer& midi, int numSamples);

    // Panel events, snapshot and meters.
    void postPanelEvent(int kind, int index, int value);
    void applyPanelEvents(); // machineLock held
    void stepDataWheel(); // machineLock held
    void publishPanelSnapshot(); // machineLock held
    PanelSnapshot copyPanelSnapshot() const;
    void updateLevelMeters(int numSamples);

    // Host parameters.
    static juce::String potParameterName(int section, uint8_t kind);
    void createParameters();
    void setKnobValue(int knob, int value);
    void beginKnobGesture(int knob);
    void endKnobGesture(int knob);

    // Settings file and panel options.
    static juce::PropertiesFile::Options settingsOptions();
    static juce::File legacySettingsFile(const juce::File& settingsFile);
    void openSettings();
    void readSettings();
    void setKnobMode(int mode);
    void setWheelMode(int mode);
    void setLayout(int newLayout);
    void setButtonStyle(int style);
    void setFaceplate(int plate);
    void setHelpMode(bool on);

    // Members, in this order (see the constructor for their first values).
    std::atomic<bool> hostSync{ false };
    std::atomic<bool> fxOn{ false };
    std::atomic<bool> eqOn{ true };
    std::atomic<bool> separateOuts{ false };
    std::atomic<int32_t> firmwareGeneration{ 0 };
    std::atomic<int32_t> midiOutputMode{ 0 };
    std::atomic<bool> passClock{ false };
    std::atomic<bool> drumMap{ false };
    std::atomic<bool> soundOn{ true };
    Machine machine;
    juce::CriticalSection machineLock;
    double hostSampleRate = 44100.0;
    double cycleFraction = 0.0;
    juce::SpinLock panelEventLock;
    std::vector<PanelEvent> pendingPanelEvents;
    std::vector<PanelEvent> appliedPanelEvents;
    std::vector<QueuedMidiMessage> hostMidiOut;
    MidiStreamParser soundChipPortParser;
    MidiStreamParser serialOutParser;
    std::vector<QueuedMidiMessage> soundChipMidi;
    std::vector<KeyboardNote> keyboardNotes;
    bool auditionRequest[numParts] = {};
    int32_t auditionNoteNumber[numParts] = {};
    int32_t auditionSamplesLeft[numParts] = {};
    int32_t percAuditionCounter = 0;
    std::vector<float> renderScratch;
    int32_t chunkFill = 0; // the render chunk's first FIFO frame
    int32_t chunkRendered = 0; // frames of the chunk rendered so far
    uint32_t activePartMask = 0; // parts with a bus of their own in this block
    OutputResampler resampler;
    double resamplerHostRate = 0.0;
    SoundChip soundChip;
    std::atomic<int32_t> sampleRomStatus{ 0 };
    juce::SpinLock snapshotLock;
    PanelSnapshot snapshot{};
    std::atomic<int32_t> expansions{ 0 };
    std::atomic<int32_t> installedExpansions{ 0 };
    std::unique_ptr<zentom14::SettingsFile> settings;
    std::unique_ptr<zentom14::UpdateCheck> updateCheck;
    float level[numParts] = {};
    float peak[numParts] = {};
    double peakAge[numParts] = {};
    uint8_t frozenLcd[144] = {};
    std::atomic<double> lcdFreezeUntilMs{ 0.0 };
    double lcdThawedAt = 0.0; // a hold's deadline the snapshot has seen pass
    int32_t bootCount = 0;
    int32_t transportBootCount = 0;
    std::vector<uint32_t> deferredHostMidi;
    float lastOutput[2] = {};
    int32_t pendingWheelSteps = 0;
    uint64_t lastWheelPulseCycle = 0;
    uint64_t blockStartCycle = 0;
    int32_t blockBootCount = -1;
    std::atomic<int32_t> knobMode{ 0 };
    std::atomic<int32_t> wheelMode{ 0 };
    std::atomic<int32_t> layout{ 0 };
    std::atomic<bool> helpMode{ false };
    std::atomic<int32_t> buttonStyle{ 0 };
    std::atomic<int32_t> faceplate{ 0 };
    std::atomic<double> lastProcessBlockMs{ 0.0 };
    juce::AudioParameterInt* potParams[numPots] = {};
    juce::AudioParameterInt* loopFadeParam = nullptr;
    int32_t paramToPot[64] = {};
    bool hostSyncActive = false;
    bool transportPlaying = false;
    bool startPending = false;
    bool blockSkipped = false;
    uint64_t lastSyncCycle = 0;
    bool transportReady = false;
    double expectedPpq = 0.0;
    int64_t startClock = 0;
    int64_t nextClock = 0;
    int32_t exampleSound = -1;
    uint64_t lastSnapshotCycle = 0;
    // RAM A's write count when the snapshot last gathered the Sounds' instruments; none at first.
    uint64_t instrumentsRamAWrites = ~uint64_t(0);
    juce::CriticalSection nameLock;
    juce::String soundNames[numParts][soundsPerPart];
    std::atomic<int32_t> midiInCount{ 0 };
    std::atomic<int32_t> midiOutCount{ 0 };

private:
    // Loads the sound chip's instruments, drum kits and samples from the installed
    // firmware and the fitted drum board; machineLock held.
    void loadSoundChipTables();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZentoM14Processor)
};
