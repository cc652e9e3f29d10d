// The sound chip's word tables: the DSP table (curves, pan curve, glide times,
// velocity offsets, reverb and chorus programs) and the instrument table with its
// instrument entries, zone definitions and envelopes.
#pragma once

#include "image_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zm14factory
{

// Word offsets inside the DSP table (entry = DSP address - 512).
constexpr int kDspVelocityCurve = 2;
constexpr int kDspFallCurve = 146;
constexpr int kDspRiseCurve = 274;
constexpr int kDspPanCurve = 3901;
constexpr int kDspGlideTimes = 3965;
constexpr int kDspVelocityOffsets = 4101;
constexpr int kDspProgramArea = 400; // effect programs live in the free words 400-3900
constexpr int kDspAddressBase = 512;
constexpr int kDspReverbStarts = 8788 - kDspAddressBase;
constexpr int kDspChorusStarts = 8796 - kDspAddressBase;
constexpr int kDspReverbRecords = 8805 - kDspAddressBase;
constexpr int kDspChorusRecords = 8877 - kDspAddressBase;
constexpr int kDspTableWords = 8877 + 72 - kDspAddressBase; // 8,437

struct EffectMacro
{
    const char* name;
};
extern const EffectMacro kReverbMacros[8];
extern const EffectMacro kChorusMacros[8];

std::vector<uint16_t> buildDspTable();

// One envelope: a start level (0-127) and up to eight {type, level, rate} stages.
struct EnvelopeDefinition
{
    int startLevel = 0;
    struct Stage
    {
        int type, level, rate;
    };
    std::vector<Stage> stages;
};

// Everything a zone definition carries.  Addresses are chip word addresses.
struct ZoneDefinition
{
    int keyLow = 0, keyHigh = 127, velocityLow = 0, velocityHigh = 127;
    int mode = 0;
    bool generated = false;
    uint32_t start = 0, loop = 0, end = 0; // sample zones: loop == end means one-shot
    uint32_t noiseState = 0, noiseStep = 0; // generated zones
    double tune = 0.0; // semitones (key-following zones)
    bool fixedPitch = false;
    double fixedRate = 1.0; // playback factor of a fixed-pitch zone
    double level = 1.0; // 0-1
    int velocityToLevel = 4, velocityToCutoff = 4;
    // Full base level: the centre of the pan curve is unity, so every part can reach
    // full scale; a hard-panned zone then stays at unity on its near side.
    int levelLeft = 31, levelRight = 31, reverbLevel = 28, chorusLevel = 28;
    int filterDamping = 127, filterInput = 127;
    int amplitudeEnvelope = 0, filterEnvelope = 0, modEnvelope = 0; // offsets from addEnvelope
};

class InstrumentTableWriter
{
public:
    static constexpr int kPercussionPointers = ZM14_PERCUSSION_POINTERS;
    static constexpr int kTableWords = ZM14_INSTRUMENT_TABLE_WORDS;

    InstrumentTableWriter();
    int addEnvelope(const EnvelopeDefinition& e);
    // Writes the zone definitions and the instrument entry; returns the entry's offset.
    int addInstrument(const std::vector<ZoneDefinition>& zones, bool overlapSameNote, bool legatoGlide);
    void setPercussion(int n, int offset) { words[kPercussionPointers + n] = static_cast<uint16_t>(offset); }
    // The empty entry at offset 0: no zones.
    static constexpr int kEmptyInstrument = 0;
    // The finished table; throws when the definitions ran into the percussion pointers.
    std::vector<uint16_t> finish() const;

private:
    int addZone(const ZoneDefinition& z);
    std::vector<uint16_t> words;
    size_t used = 0;
    void put(uint16_t w);
};

// Appends a word table (big-endian count, then big-endian words) at a byte offset.
void writeWordTable(std::vector<uint8_t>& image, size_t offset, const std::vector<uint16_t>& words);

} // namespace zm14factory
