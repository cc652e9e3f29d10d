#pragma once

// The sound chip's two effect processors. Neither has a fixed design: a unit's
// delay lines, all-pass stages, combs, taps or modulated delay are built from the
// firmware's DSP program of the selected macro (a table of 16-bit words) and then
// run once per sample on the voices' summed send.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct DelayLine
{
    std::span<float> samples; // a stretch of its unit's delay memory
    uint64_t writeIndex = 0;

    // The sample `delay` samples back; delay 1 is the newest one written.
    float read(uint64_t delay) const
    {
        const uint64_t n = samples.size();
        const uint64_t d = delay < n ? delay : delay % n;
        return samples[d <= writeIndex ? writeIndex - d : writeIndex + n - d];
    }

    // Fractional read, linear between the two neighbouring samples.
    float readInterpolated(float delay) const;

    void write(float x)
    {
        samples[writeIndex] = x;
        if (++writeIndex == samples.size())
            writeIndex = 0;
    }
};

struct AllpassStage
{
    DelayLine line;
    uint64_t delay = 1;
    float inputGain = 1.0f;
    float feedback = 0.0f;
    float outputGain = 1.0f;
};

struct EffectTap
{
    int comb = 0;
    uint64_t delay = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
};

struct StereoGain
{
    float left = 0.0f;
    float right = 0.0f;
};

// The DSP memory a comb was declared over; a tap finds its comb by the start address.
struct CombMemory
{
    int64_t start = 0;
    int64_t end = 0;
};

struct EffectUnit
{
    std::vector<AllpassStage> allpassStages; // in a modulated unit, stage 0's line is the modulated delay
    std::vector<DelayLine> combs;
    std::vector<float> combHistory;
    std::vector<EffectTap> taps;
    std::vector<uint64_t> combDelays;
    std::vector<StereoGain> combGains;
    float chorusGains[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // tap 1 L, tap 1 R, tap 2 L, tap 2 R
    float combFeedback = 0.0f;
    float combDamping = 0.0f;
    int program = -1; // -1 forces a rebuild
    uint8_t modulated = 0;
    float baseDelay = 1.0f;
    float modDepth = 0.0f;
    float modRate = 0.0f;
    float modPhase = 0.0f;
    float modFeedback = 0.0f;
    float lastTap = 0.0f;
    std::vector<CombMemory> combMemories; // one per comb
    // Every line's samples, one stretch after another. Sized (with the vectors above)
    // by reserveEffectMemory, so that loading a program only reuses it.
    std::vector<float> memory;

    EffectUnit() = default;
    // The lines point into the unit's own memory: a move keeps them valid, a copy would not.
    EffectUnit(EffectUnit&&) = default;
    EffectUnit& operator=(EffectUnit&&) = default;
    EffectUnit(const EffectUnit&) = delete;
    EffectUnit& operator=(const EffectUnit&) = delete;

    // Runs one sample on `send` and adds the scaled stereo output to left and right.
    void process(float send, float outputScale, float& left, float& right);

    // The same for n samples in a row, sample i on send[i] into left[i] and right[i].
    void processBlock(const float* send, float outputScale, float* left, float* right, int n);

    // Back to the constructed state: no program, no lines; the memory and the vectors'
    // room are kept for the next program.
    void clear();

private:
    void processModulated(float send, float outputScale, float& left, float& right);
    void processNetwork(float send, float outputScale, float& left, float& right);
    int networkStretch(int limit) const;
    void processNetworkStretch(const float* send, float outputScale, float* left, float* right, int n);
    int modulatedStretch(int limit) const;
    void processModulatedStretch(const float* send, float outputScale, float* left, float* right, int n);
};

// DSP word addresses of the two units' start-address tables and parameter records.
constexpr int kReverbStartTable = 8788;
constexpr int kReverbRecordTable = 8805;
constexpr int kChorusStartTable = 8796;
constexpr int kChorusRecordTable = 8877;

// Everything a build reads besides the program itself: the firmware's DSP word table
// (DSP address A is entry A - 512), the render rate, which unit is built and the
// GS-style overrides of the unit's parameters (-1: the macro's own value applies).
struct EffectProgramSource
{
    std::span<const uint16_t> dspTable;
    double sampleRate = 44100.0;
    bool chorus = false; // picks the time byte and enables the rate and depth overrides
    int32_t level = -1;
    int32_t time = -1; // reverb time or chorus delay
    int32_t feedback = -1;
    int32_t rate = -1; // chorus only
    int32_t depth = -1; // chorus only
};

// Beyond this many delay samples per unit a program is built silent.
constexpr uint64_t kEffectMemoryBudget = 4u * 1024u * 1024u;

// Fills `unit` from the program of `macro`; the unit is expected to be freshly cleared.
void buildEffectProgram(EffectUnit& unit, const EffectProgramSource& source, int startTable, int recordTable,
                        int macro);

// Clears `unit`, sets its program to `macro` and builds it: every line starts silent.
// Allocates nothing when reserveEffectMemory prepared the unit for these tables and rate.
void loadEffectProgram(EffectUnit& unit, const EffectProgramSource& source, int startTable, int recordTable,
                       int macro);

// Gives `unit` the memory and the room of the largest of the eight programs that the
// tables build at the source's rate, and clears it. The sizes do not depend on the
// GS-style overrides, so later overrides never need more.
void reserveEffectMemory(EffectUnit& unit, const EffectProgramSource& source, int startTable,
                         int recordTable);
