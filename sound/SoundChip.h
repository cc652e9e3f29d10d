#pragma once

// The sound chip: a sample-playback synthesiser driven by complete MIDI messages.
// 16 MIDI channels, 21 voices, two effect units, an equaliser and twelve output
// channels (0 main left, 1 main right, then 2 + 2k and 3 + 2k for part k).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EffectUnit.h"
#include "Equaliser.h"
#include "image_map.h"

// Moves a 0-127 value toward 0 (negative depth) or 127 (positive depth).
int scaleValue(int value, int depth);

// Gain of an attenuation plus a base level in 1.5 dB steps; 31 is full level.
float levelGain(int attenuation, int baseLevel);

// A big-endian 16-bit count at the offset, then that many big-endian words.
std::vector<uint16_t> readWordTable(const std::vector<uint8_t>& image, size_t offset);

class SoundChip
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numVoices = 21;
    static constexpr int numInstruments = ZM14_INSTRUMENT_COUNT;
    static constexpr int numDrumInstruments = 131;
    static constexpr int percussionBase = ZM14_PERC_INSTRUMENT_NAME_BASE;
    static constexpr int numKits = ZM14_KIT_COUNT;
    static constexpr int kitEntries = ZM14_KIT_PADS;
    static constexpr int kitEntryBytes = ZM14_KIT_PAD_SIZE;
    static constexpr int numOutputs = 12;
    static constexpr size_t sampleMemoryWords = 262144;
    static constexpr size_t sampleRomBytes = ZM14_SAMPLE_ROM_SIZE;
    static constexpr size_t firmwareBytes = ZM14_FIRMWARE_SIZE;
    static constexpr size_t minimumFirmwareBytes = ZM14_CODE_SPACE;
    static constexpr double minimumSampleRate = 8000.0;
    static constexpr double maximumSampleRate = 768000.0;

    struct Envelope
    {
        double level = 0.0;
        double target = 0.0;
        double rate = 1.0;
        double fallCoefficient = 0.0;
        int32_t stage = 0;
        int32_t pendingStage = -1;
        float tickCounter = 0.0f;
        float elapsed = 0.0f;
        uint8_t sustaining = 0;
        uint8_t finished = 0;
        uint8_t tickWait = 0;
        uint8_t snapAtTick = 0;
        uint8_t nearTarget = 0;
    };

    // One stage of a zone's envelope: {type, level 0-63, rate 0-127}.
    struct Stage
    {
        uint8_t type = 3;
        uint8_t level = 0;
        uint8_t rate = 64;
    };

    static constexpr int maxStages = 8;

    struct Zone
    {
        uint32_t start = 0;
        uint32_t loopStart = 0;
        uint32_t end = 0;
        float tune = 0.0f;
        float fixedRate = 1.0f;
        uint8_t alternating = 0;
        int32_t mode = 17;
        uint8_t generated = 0;
        uint32_t generatorState = 0;
        uint32_t generatorStep = 0;
        int32_t levelLeft = 28;
        int32_t levelRight = 28;
        int32_t reverbLevel = 28;
        int32_t chorusLevel = 28;
        int32_t filterDamping = 127;
        int32_t filterInput = 100;
        int32_t velocityToCutoff = 4;
        int32_t velocityToLevel = 4;
        uint8_t velocityCutoffOn = 1;
        uint8_t velocityLevelOn = 1;
        float level = 1.0f;
        Stage stages[3][maxStages] = {
            { { 0, 63, 64 }, {}, {}, {}, {}, {}, {}, {} },
            { { 0, 63, 64 }, { 2, 32, 64 }, {}, {}, {}, {}, {}, {} },
            { {}, {}, {}, {}, {}, {}, {}, {} },
        };
        int32_t stageCount[3] = { 2, 3, 0 };
        int32_t startLevel[3] = { 0, 0, 0 };
        int32_t pitchEnvDepth = 0;
        int32_t pitchEnvSource = 2;
        int32_t keyLow = 0;
        int32_t keyHigh = 127;
        int32_t velocityLow = 0;
        int32_t velocityHigh = 127;
        uint8_t fixedPitch = 0;
    };

    struct Instrument
    {
        Zone zone[4];
        int32_t zoneCount = 0;
        uint8_t overlapSameNote = 0;
        uint8_t legatoGlide = 1;
    };

    struct Voice
    {
        uint8_t active = 0;
        uint8_t keyHeld = 0;
        uint8_t fading = 0;
        uint8_t sustained = 0;
        int32_t channel = 0;
        int32_t note = 0;
        uint64_t startStamp = 0;
        const int16_t* sampleData = nullptr;
        uint64_t sampleBase = 0;
        uint64_t sampleLength = 0;
        uint8_t generated = 0;
        uint32_t generatorState = 0;
        uint32_t generatorStep = 0;
        double position = 0.0;
        double increment = 0.0;
        double zonePitch = 1.0;
        uint32_t loopStart = 0;
        uint32_t zoneEnd = 0;
        uint8_t alternating = 0;
        uint8_t backwards = 0;
        uint8_t looping = 0;
        float velocityGain = 1.0f;
        float gainLeft = 0.7f;
        float gainRight = 0.7f;
        float amplitude = 0.0f;
        int32_t reverbLevel = 28;
        int32_t chorusLevel = 28;
        int32_t reverbOffset = 0;
        int32_t chorusOffset = 0;
        Envelope envelope[3];
        const Zone* zone = nullptr;
        uint8_t releasing = 0;
        uint8_t accent = 0;
        int32_t attackDepth = -1;
        int32_t decayDepth = -1;
        int32_t levelDepth = -1;
        int32_t releaseDepth = -1;
        float fadeLevel = 1.0f;
        float fadeStep = 0.0f;
        float velocityCutoffFactor = 1.0f;
        float filterDrive = 1.0f;
        float stateLimit = 1.0f;
        float damping = 1.0f;
        float cutoffControl = 1.0f;
        float filterEnvAmount = 0.0f;
        float filterState[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        int32_t mode = 17;
        double glideOffset = 0.0;
        double glideRate = 0.0;
    };

    struct Channel
    {
        Channel();

        int32_t program = 0;
        int32_t bank = 0;
        uint8_t mono = 0;
        uint8_t cc[128];
        int32_t paramMsb = 127;
        int32_t paramLsb = 127;
        uint8_t rpnSelected = 0;
        float pitchBend = 0.0f;
        int32_t bendRange = 2;
        double glidePitch = -1.0;
        uint8_t noteStack[16] = {};
        int32_t noteStackSize = 0;
        int32_t monoNote = -1;
        int32_t monoVelocity = 100;
        double lfoPhase = 0.0;
        float lfoValue = 0.0f;
        float lfoHeld = 0.0f;
        float smoothedGain = -1.0f;
    };

    // The amplitude envelope state a legato note takes over from a held voice.
    struct Takeover
    {
        double level = 0.0;
        int32_t stage = 0;
    };

    // Supplies a deciphered ROM image by its file name; empty when there is none.
    using RomImageSource = std::function<std::vector<uint8_t>(const std::string& fileName)>;
    // Runs the given step under the caller's lock.
    using LockedStep = std::function<void(const std::function<void()>& step)>;

    SoundChip();
    ~SoundChip();
    SoundChip(const SoundChip&) = delete;
    SoundChip& operator=(const SoundChip&) = delete;

    void setSampleRate(double rate);
    void handleMidi(const uint8_t* data, int size);
    void updateVoiceFilter(Voice& v, const Channel& ch);

    // Loading (firmware tables, sample ROMs, instrument definitions).
    int loadSampleRoms(const RomImageSource& source, const LockedStep& underLock = {});
    bool setSampleRom(int slot, const std::vector<uint8_t>& image);
    void loadFirmwareDspTables(const std::vector<uint8_t>& firmware, const std::vector<uint8_t>& drumBoard);
    static void loadInstrument(const std::vector<uint16_t>& table, size_t offset, Instrument& inst);
    static bool parseZone(const std::vector<uint16_t>& table, size_t offset, Zone& zone);

    // Notes.
    void noteOn(int c, int note, int velocity);
    void noteOff(int c, int note);
    uint16_t panCurve(int n) const;
    float sendGain(const Voice& v, int index, int sendValue) const;
    static float channelGainTarget(const Channel& ch);

    // Envelopes.
    void startEnvelopes(Voice& v, const Takeover* takeover = nullptr);
    void stepEnvelope(Voice& v, int j);
    void enterStage(Voice& v, int j, int b);
    void releaseEnvelope(Voice& v, int j);

    // The channels' values of each sample of a block and the sums its voices add to.
    static constexpr int voiceBlockSamples = 64;
    static constexpr int voiceBlockSlots = numChannels;
    struct VoiceBlock
    {
        float lfoValue[numChannels][voiceBlockSamples];
        float smoothedGain[numChannels][voiceBlockSamples];
        int32_t slot[numChannels]; // the accumulator pair of each MIDI channel
        float left[voiceBlockSlots][voiceBlockSamples];
        float right[voiceBlockSlots][voiceBlockSamples];
        float reverbSend[voiceBlockSamples];
        float chorusSend[voiceBlockSamples];
    };

    // The block render's working state: the voices side by side in vector lanes, voice k
    // in lane k (the lanes past the last voice stay idle), sample i of every lane in row i.
    static constexpr int voiceLaneCount = 24;
    using Floats = float __attribute__((vector_size(16))); // four lanes
    struct VoiceLanes
    {
        // The envelopes: each envelope's level after each sample, the amplitude and the
        // filter envelope's level in single precision, the fade, the samples each
        // voice's envelopes run and the samples it outputs before it ends.
        alignas(32) double envelopeLevel[3][voiceBlockSamples][voiceLaneCount];
        alignas(32) float amplitude[voiceBlockSamples][voiceLaneCount];
        alignas(32) float filterLevel[voiceBlockSamples][voiceLaneCount];
        alignas(32) float fade[voiceBlockSamples][voiceLaneCount]; // of the voices that fade
        alignas(32) int32_t fading[voiceLaneCount];
        alignas(32) float heldFade[voiceLaneCount];
        alignas(32) int32_t steps[voiceLaneCount];
        alignas(32) int32_t ends[voiceLaneCount];
        // The sample playback: the samples it runs and where it ended the voice (-1: it
        // goes on).
        alignas(32) int32_t played[voiceLaneCount];
        alignas(32) int32_t playEnd[voiceLaneCount];
        // The filters with their cutoffs and the output levels: the source samples in x
        // become the voices' output samples.
        alignas(32) float x[voiceBlockSamples][voiceLaneCount];
        alignas(32) float state[4][voiceLaneCount];
        alignas(32) float q[voiceLaneCount];
        alignas(32) float limit[voiceLaneCount];
        alignas(32) float drive[voiceLaneCount];
        alignas(32) int32_t output[voiceLaneCount];
        alignas(32) int32_t count[voiceLaneCount]; // samples the lane's filter runs
        alignas(32) int32_t channel[voiceLaneCount];
        alignas(32) float filterEnvAmount[voiceLaneCount];
        alignas(32) float cutoffBase[voiceLaneCount];
        alignas(32) float cutoffDepth[voiceLaneCount]; // the LFO's
        alignas(32) float velocityCutoff[voiceLaneCount];
        alignas(32) float levelDepth[voiceLaneCount]; // the LFO's
        alignas(32) float velocityGain[voiceLaneCount];
        // Each lane's channel LFO value and smoothed gain, in rows like x.
        alignas(32) float lfo[voiceBlockSamples][voiceLaneCount];
        alignas(32) float gain[voiceBlockSamples][voiceLaneCount];
        // The state at the block's start, for a voice whose playback ends it early.
        Envelope startEnvelope[numVoices][3];
        float startFade[numVoices];
        double startGlide[numVoices];
        // The output samples of a voice rendered sample by sample, in a row of its own.
        float out[numVoices][voiceBlockSamples];
        int32_t outputs[numVoices]; // samples of output
        uint8_t sampleBySample[numVoices];
    };

    // Rendering. renderVoice takes one of this chip's own voices. renderVoiceBlock
    // renders up to voiceBlockSamples samples of every active voice and adds them to
    // the block's sums: sample for sample the same sums as renderVoice in voice order.
    void renderVoice(Voice& v, float& left, float& right);
    void renderVoiceBlock(VoiceBlock& block, int numSamples);
    void render(float* mainLeft, float* mainRight, float* const* separateLeft, float* const* separateRight,
                uint32_t activeSeparateMask, int numSamples);

    // Effects and equaliser.
    void loadEffectProgram(EffectUnit& unit, int startTable, int recordTable, int macro);
    void buildEffectProgram(EffectUnit& unit, int startTable, int recordTable, int macro);
    EffectProgramSource effectProgramSource(const EffectUnit& unit) const;
    // Sizes both units' memory for the loaded tables at the render rate; run where
    // allocation is allowed, so that the render's rebuilds only reuse it.
    void reserveEffectMemory();
    void updateEqCoefficients();
    void processEq(float& sample, int ch);

    uint8_t fxOn = 1;
    uint8_t eqOn = 1;
    float gain = 1.0f;
    float meter[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    uint8_t running = 0;
    double sampleRate = 44100.0;
    std::vector<int16_t> sampleMemory;
    std::vector<int16_t> sampleRom[2];
    Instrument instrument[numInstruments];
    Instrument drumInstrument[numDrumInstruments];
    uint16_t curveTable[516] = {};
    std::vector<uint16_t> dspTable;
    EffectUnit reverb;
    EffectUnit chorus;
    int32_t eqParam[8] = { 64, 64, 64, 64, 12, 27, 114, 64 };
    EqualiserState eqState;
    float dcInput[numOutputs] = {};
    float dcState[numOutputs] = {};
    float reverbSend = 0.0f;
    float chorusSend = 0.0f;
    int32_t gsReverbLevel = -1;
    int32_t gsChorusLevel = -1;
    int32_t gsChorusRate = -1;
    int32_t gsChorusDepth = -1;
    int32_t gsReverbTime = -1;
    int32_t gsChorusDelay = -1;
    int32_t gsReverbFeedback = -1;
    int32_t gsChorusFeedback = -1;
    uint8_t fxWasOn = 1;
    uint8_t drumKit[numKits][kitEntries][kitEntryBytes] = {};
    Channel channel[numChannels];
    Voice voice[numVoices];
    uint64_t voiceCounter = 0;
    float masterGain = 0.31f;
    uint32_t lfoRandomState = 22222;

private:
    // Values the voice render keeps while their inputs stay the same.
    struct VoiceCache
    {
        int sendValue[2] = { -1, -1 };
        float sendGain[2] = { 0.0f, 0.0f };
        double pitchOffset = 0.0;
        double pitchFactor = 1.0;
    };

    static constexpr int cutoffTableSize = 4096;

    void controlChange(int c, int controller, int value);
    void dataEntry(int c, int value);
    void drumKitEdit(int msb, int lsb, int value);
    void gsSysEx(const uint8_t* data, int size);
    void releaseSustained(int c);
    void switchOffChannel(int c);
    void switchOffAllVoices();
    void monoNoteOff(int c, int note);

    int chooseVoice() const;
    double tickSamples() const;
    void setStageMotion(Envelope& e, int rate) const;
    float countdown(const Envelope& e) const;
    void stageDone(Voice& v, int j);
    void advanceEnvelope(Voice& v, int j);
    void advancePendingStage(Voice& v, int j);
    void enterStageScaled(Voice& v, int j, int b, int depth);

    float filterCoefficient(float m) const;
    template <typename F, typename I>
    void runFilterLanes(int count, const VoiceBlock& block);
    void filterLanesBase(int count, const VoiceBlock& block);
    void filterLanesAvx2(int count, const VoiceBlock& block);
    bool startVoiceSample(Voice& v);
    void refreshSendGains(const Voice& v, int index, const Channel& ch);
    bool voiceSample(Voice& v, float lfoValue, float smoothedGain, float& s);
    void beginVoiceSpan(Voice& v, const VoiceBlock& block, int n, int k);
    void renderVoiceAlone(Voice& v, const VoiceBlock& block, int n, int k);
    void finishVoiceStarts(Voice& v, int n, int k);
    void prepareVoiceSpan(Voice& v, int k);
    void endVoiceSpan(Voice& v, int k);
    void refreshRateConstants();

    VoiceCache voiceCache[numVoices];
    VoiceBlock voiceBlock; // the render loop's
    VoiceLanes voiceLanes{};
    // Constants of the render rate constantsRate: the filter coefficient by cutoff
    // control and the envelopes' per-sample fall pull. Kept in place, so that a new
    // rate never allocates on the audio thread.
    double constantsRate = 0.0;
    struct CutoffEntry
    {
        float value = 0.0f;
        float slope = 0.0f;
    };
    CutoffEntry cutoffTable[cutoffTableSize + 1];
    double fallPullPerSample = 0.0;
};
