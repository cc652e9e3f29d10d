#include "ChipTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace zm14factory
{

namespace
{

constexpr double kTick = 0.0099; // the chip's control period in seconds

uint16_t clampWord(double v, double lo, double hi)
{
    return static_cast<uint16_t>(std::lround(std::clamp(v, lo, hi)));
}

// Per-tick fall factor × 32,768: time constants from 30 s (rate 0) to 2 ms (rate 127).
void writeFallCurve(std::vector<uint16_t>& d)
{
    for (int p = 0; p < 128; ++p)
    {
        double tau = 30.0 * std::pow(0.002 / 30.0, p / 127.0);
        d[kDspFallCurve + p] = clampWord(32768.0 * std::exp(-kTick / tau), 1.0, 32768.0);
    }
}

// Per-tick rise × 32,256: rise times from 10 s (rate 0) to one tick (rate 99).
void writeRiseCurve(std::vector<uint16_t>& d)
{
    for (int p = 0; p < 100; ++p)
    {
        double seconds = 10.0 * std::pow(kTick / 10.0, p / 99.0);
        d[kDspRiseCurve + p] = clampWord(32256.0 * kTick / seconds, 1.0, 32256.0);
    }
}

void writeVelocityCurve(std::vector<uint16_t>& d)
{
    for (int v = 0; v < 144; ++v)
        d[kDspVelocityCurve + v] = clampWord(32767.0 * std::pow(std::min(v, 127) / 127.0, 1.5), 0.0, 32767.0);
}

// Attenuation in 1.5 dB steps (+2 at the near side of a hard pan, 0 each side at centre).
int panSteps(double gain)
{
    if (gain <= 1e-6)
        return -32;
    return std::clamp(static_cast<int>(std::lround(20.0 * std::log10(gain) / 1.5)) + 2, -32, 31);
}

// Word n (0 hard to one side, 63 centre): high byte the near side, low byte the far
// side, each a step count times 4.  The low bytes double as the send curve, so
// entry 0's far side is fully off.
void writePanCurve(std::vector<uint16_t>& d)
{
    for (int n = 0; n < 64; ++n)
    {
        double theta = std::numbers::pi / 4.0 * n / 63.0;
        auto near = static_cast<uint8_t>((panSteps(std::cos(theta)) * 4) & 0xFF);
        auto far = static_cast<uint8_t>((panSteps(std::sin(theta)) * 4) & 0xFF);
        d[kDspPanCurve + n] = static_cast<uint16_t>(near << 8 | far);
    }
}

// Glide speed in semitones per tick × 256, from near-instant (CC 5 = 0) to about
// ten seconds an octave (CC 5 = 127).
void writeGlideTimes(std::vector<uint16_t>& d)
{
    for (int c = 0; c < 128; ++c)
        d[kDspGlideTimes + c] = clampWord(16384.0 * std::pow(5.0 / 16384.0, c / 127.0), 1.0, 65535.0);
}

// Offsets that keep velocity 96 where it is while CC 25 scales the velocity.
void writeVelocityOffsets(std::vector<uint16_t>& d)
{
    for (int i = 0; i < 16; ++i)
    {
        double scale = (8.0 * i + 4.0) / 64.0;
        d[kDspVelocityOffsets + i] = clampWord(64.0 + 96.0 * (1.0 - scale) / 2.0, 0.0, 127.0);
    }
}

// ---- effect programs ------------------------------------------------------------

// Delay memory is addressed in units of 4 samples at the chip's rate.
int units(double ms)
{
    return static_cast<int>(std::lround(ms * 37.5 / 4.0));
}

bool isPrime(int n)
{
    if (n < 2)
        return false;
    for (int f = 2; f * f <= n; ++f)
        if (n % f == 0)
            return false;
    return true;
}

// The prime unit count nearest the length: delay lines of mutually prime lengths
// never line their echoes up, which is what makes a tail ring.
int primeUnits(double ms)
{
    const int n = units(ms);
    for (int step = 0;; ++step)
    {
        if (isPrime(n - step))
            return n - step;
        if (isPrime(n + step))
            return n + step;
    }
}

class ProgramWriter
{
public:
    explicit ProgramWriter(std::vector<uint16_t>& t, int at) : table(t), pos(at)
    {
        for (int i = 0; i < 3; ++i)
            emit(0); // unread program header
    }
    void block(int kind, int count) { emit(static_cast<uint16_t>(kind << 8 | count)); }
    void memory(int start, int read, int end, bool timed = false)
    {
        emit(static_cast<uint16_t>(0x4000 | (timed ? 0x0800 : 0)));
        emit(static_cast<uint16_t>(start));
        emit(0);
        emit(static_cast<uint16_t>(read));
        emit(static_cast<uint16_t>(end));
    }
    // Attenuations 0-31 (31 unity, 0 off); the record's level byte (word 0, low) applies.
    void gain(int k, int left, int right)
    {
        emit(static_cast<uint16_t>(0x0004 | 0x0800 | k));
        emit(static_cast<uint16_t>(left << 9 | right << 4));
    }
    void allpassFeedback(double f) { emit(static_cast<uint16_t>(0x6100 | std::lround(f * 128.0))); }
    void end() { emit(0xFFFF); }
    int next() const { return pos; }

private:
    void emit(uint16_t w)
    {
        if (pos >= kDspPanCurve)
            throw std::runtime_error("effect programs overflow their area");
        table[pos++] = w;
    }
    std::vector<uint16_t>& table;
    int pos;
};

struct ReverbDesign
{
    std::vector<double> diffuserMs;
    double diffusion;
    std::vector<double> combMs;
    std::vector<double> tapMs; // early reflections read from the first combs
    double feedback, damping;
    int level; // comb output attenuation
    int crossLevel; // the same to the other side (0 off)
};

// All-pass diffusers, then parallel combs alternating left and right, then taps.
void writeReverb(ProgramWriter& w, const ReverbDesign& r)
{
    int address = 16;
    auto take = [&](int length) {
        int start = address;
        address += length + 8;
        return start;
    };
    for (double ms : r.diffuserMs)
    {
        int start = take(primeUnits(ms));
        w.block(0, 2);
        w.memory(start, start, start + primeUnits(ms));
        w.allpassFeedback(r.diffusion);
    }
    // Each comb feeds one side only: the two sides share no echo, so the image is wide.
    std::vector<int> combStart;
    for (size_t i = 0; i < r.combMs.size(); ++i)
    {
        int length = primeUnits(r.combMs[i]);
        int start = take(length);
        combStart.push_back(start);
        w.block(1, 2);
        w.memory(start, start, start + length, true);
        bool left = i % 2 == 0;
        w.gain(3, left ? r.level : r.crossLevel, left ? r.crossLevel : r.level);
    }
    for (size_t i = 0; i < r.tapMs.size() && i < combStart.size(); ++i)
    {
        int length = primeUnits(r.combMs[i]);
        int start = combStart[i];
        w.block(2, 2);
        w.memory(start, start + length - units(r.tapMs[i]), start + length);
        bool left = i % 2 == 1;
        w.gain(2, left ? r.level - 1 : r.level - 6, left ? r.level - 6 : r.level - 1);
    }
    w.end();
}

struct ChorusDesign
{
    double delayMs;
    int depth; // modulation depth byte
    int rate; // modulation rate byte (about 28 per Hz)
    int feedback; // feedback byte: below 80h half, 80h off, up to FFh half again
    int level;
};

// A modulated delay line read by two taps in opposite phase, one to each side.
void writeChorus(ProgramWriter& w, const ChorusDesign& c)
{
    int length = units(c.delayMs) + c.depth + 16;
    int start = 16;
    w.block(0, 1);
    w.memory(start, start, start + length);
    w.block(3, 2);
    int end = start + length - 4;
    w.memory(start, end - units(c.delayMs) + 1, end);
    w.gain(2, c.level, 0);
    w.block(3, 1);
    w.gain(2, 0, c.level);
    w.end();
}

const ReverbDesign kReverbs[8] = {
    { { 3.1, 4.3, 6.7, 9.7, 13.9 },
      0.62,
      { 21.1, 23.9, 26.3, 28.7, 31.3, 33.7, 36.1, 38.9 },
      { 7.0, 11.0 },
      0.52,
      0.35,
      25,
      0 }, // Room 1
    { { 3.1, 4.7, 7.1, 10.3, 14.9 },
      0.62,
      { 24.1, 27.9, 30.8, 33.7, 36.1, 38.9, 41.3, 44.1 },
      { 9.0, 13.0 },
      0.6,
      0.25,
      25,
      0 }, // Room 2
    { { 3.3, 5.3, 7.9, 12.1, 17.3 },
      0.62,
      { 29.3, 33.1, 37.7, 41.1, 44.3, 47.9, 51.1, 54.7 },
      { 12.0, 17.0 },
      0.62,
      0.26,
      25,
      0 }, // Room 3
    { { 3.7, 5.3, 7.9, 12.1, 16.1, 21.7 },
      0.62,
      { 37.1, 41.3, 45.7, 49.9, 53.3, 57.1, 61.7, 66.1 },
      { 15.0, 23.0 },
      0.68,
      0.24,
      24,
      0 }, // Hall 1
    { { 4.1, 5.9, 8.3, 12.7, 16.9, 23.3 },
      0.62,
      { 43.7, 47.9, 53.1, 57.7, 61.3, 65.9, 70.3, 74.9 },
      { 19.0, 29.0 },
      0.7,
      0.22,
      23,
      0 }, // Hall 2
    { { 2.3, 3.7, 5.3, 8.9, 12.3, 15.7 },
      0.65,
      { 29.9, 33.7, 39.1, 43.3, 46.1, 51.7, 55.3, 59.9 },
      {},
      0.8,
      0.05,
      24,
      0 }, // Plate
    { { 0.5 }, 0.0, { 280.0, 281.0 }, {}, 0.46, 0.2, 25, 21 }, // Delay
    { { 0.5 }, 0.0, { 210.0, 315.0 }, {}, 0.44, 0.15, 26, 22 }, // Pan delay
};

const ChorusDesign kChoruses[8] = {
    { 8.0, 20, 12, 0x80, 27 }, // Chorus 1
    { 12.0, 34, 18, 0x80, 27 }, // Chorus 2
    { 15.0, 28, 11, 0x98, 27 }, // Chorus 3
    { 20.0, 60, 6, 0x80, 27 }, // Chorus 4
    { 10.0, 30, 16, 0xE0, 26 }, // Feedback chorus
    { 3.0, 30, 4, 0xF0, 26 }, // Flanger
    { 120.0, 2, 2, 0xF4, 27 }, // Short delay
    { 250.0, 2, 1, 0xFC, 27 }, // Feedback delay
};

void writeEffects(std::vector<uint16_t>& d)
{
    int at = kDspProgramArea;
    for (int m = 0; m < 8; ++m)
    {
        d[kDspReverbStarts + m] = static_cast<uint16_t>(at + kDspAddressBase);
        ProgramWriter w(d, at);
        writeReverb(w, kReverbs[m]);
        at = w.next();
        int c = kDspReverbRecords + 9 * m;
        d[c + 4] = static_cast<uint16_t>(std::lround(kReverbs[m].damping * 128.0));
        d[c + 6] = static_cast<uint16_t>(std::lround(kReverbs[m].feedback * 128.0));
    }
    for (int m = 0; m < 8; ++m)
    {
        d[kDspChorusStarts + m] = static_cast<uint16_t>(at + kDspAddressBase);
        ProgramWriter w(d, at);
        writeChorus(w, kChoruses[m]);
        at = w.next();
        int c = kDspChorusRecords + 9 * m;
        d[c + 2] = static_cast<uint16_t>(kChoruses[m].feedback << 8);
        d[c + 5] = static_cast<uint16_t>(kChoruses[m].rate << 8 | kChoruses[m].depth);
    }
}

} // namespace

const EffectMacro kReverbMacros[8] = { { "Room 1" }, { "Room 2" }, { "Room 3" }, { "Hall 1" },
                                       { "Hall 2" }, { "Plate" },  { "Delay" },  { "Pan Delay" } };
const EffectMacro kChorusMacros[8] = { { "Chorus 1" },  { "Chorus 2" }, { "Chorus 3" },    { "Chorus 4" },
                                       { "FB Chorus" }, { "Flanger" },  { "Short Delay" }, { "FB Delay" } };

std::vector<uint16_t> buildDspTable()
{
    std::vector<uint16_t> d(kDspTableWords, 0);
    writeVelocityCurve(d);
    writeFallCurve(d);
    writeRiseCurve(d);
    writePanCurve(d);
    writeGlideTimes(d);
    writeVelocityOffsets(d);
    writeEffects(d);
    return d;
}

// ---- instrument table -----------------------------------------------------------

InstrumentTableWriter::InstrumentTableWriter() : words(kTableWords, 0)
{
    // Offset 0: one zone entry, the last, naming no definition: an empty instrument.
    put(0);
    put(0x8000);
    put(0);
}

void InstrumentTableWriter::put(uint16_t w)
{
    if (used >= static_cast<size_t>(kPercussionPointers))
        throw std::runtime_error("instrument definitions overflow into the percussion pointers");
    words[used++] = w;
}

int InstrumentTableWriter::addEnvelope(const EnvelopeDefinition& e)
{
    int at = static_cast<int>(used);
    put(static_cast<uint16_t>((e.startLevel & 0x7F) << 8));
    for (const auto& s : e.stages)
        put(static_cast<uint16_t>((s.type & 7) << 13 | (s.level & 63) << 7 | (s.rate & 127)));
    return at;
}

int InstrumentTableWriter::addZone(const ZoneDefinition& z)
{
    int at = static_cast<int>(used);
    bool inRom = !z.generated && z.start >= 0x800000;
    uint32_t base = inRom ? (z.start & ~0xFFFu) : 0;
    if (z.amplitudeEnvelope == 0 || z.filterEnvelope == 0 || z.modEnvelope == 0)
        throw std::runtime_error("zone without its three envelopes");
    put(static_cast<uint16_t>(4 | 2 << 3 | 1 << 5 | (z.mode & 31) << 8)); // lead 4, gap 2, three envelopes
    put(static_cast<uint16_t>(z.amplitudeEnvelope));
    put(static_cast<uint16_t>(z.filterEnvelope));
    put(static_cast<uint16_t>(z.modEnvelope));
    put(0xB5F0); // two velocity, two pitch, two address, no skipped and three level entries
    int levelByte = std::clamp(static_cast<int>(std::lround(z.level * 128.0)), 0, 127);
    put(0x1002);
    put(static_cast<uint16_t>(levelByte << 8 | (z.velocityToLevel & 15)));
    put(0x1800);
    put(static_cast<uint16_t>(z.velocityToCutoff & 15));
    // Pitch: the tuning entry (with the high address word for the sample ROMs), then the loop.
    put(static_cast<uint16_t>((z.fixedPitch ? 0x40 : 0) | (inRom ? 0x80 : 0)));
    long pitchWord = z.fixedPitch ? 2 * std::lround(z.fixedRate * 512.0) : 2 * std::lround(z.tune * 128.0);
    put(static_cast<uint16_t>(pitchWord & 0xFFFE));
    if (inRom)
        put(static_cast<uint16_t>(base >> 12));
    if (z.generated)
    {
        put(static_cast<uint16_t>(z.noiseStep >> 12 & 0xFFFF));
        put(static_cast<uint16_t>((z.noiseStep & 0xFFF) << 4 | 1));
        put(static_cast<uint16_t>((z.noiseState & 0xFFF) << 4));
        put(static_cast<uint16_t>(z.noiseState >> 12 & 0xFFFF));
        put(static_cast<uint16_t>(z.reverbLevel << 9 | z.chorusLevel << 4 | 1));
        put(0);
    }
    else
    {
        uint32_t loop = z.loop - base, start = z.start - base, end = z.end - base;
        if ((end & 3) != 0 || end >= 0x40000)
            throw std::runtime_error("zone end not on a four-word boundary or out of reach");
        put(static_cast<uint16_t>(loop >> 2));
        put(static_cast<uint16_t>((loop & 3) << 14 | 1));
        put(static_cast<uint16_t>((start & 3) << 14));
        put(static_cast<uint16_t>(start >> 2));
        put(static_cast<uint16_t>(z.reverbLevel << 9 | z.chorusLevel << 4 | 1));
        put(static_cast<uint16_t>(end >> 2));
    }
    put(static_cast<uint16_t>(z.levelLeft << 9 | z.levelRight << 4 | 1));
    put(static_cast<uint16_t>(z.filterDamping << 8 | 0x0E));
    put(static_cast<uint16_t>(z.filterInput << 8 | 0x06));
    return at;
}

int InstrumentTableWriter::addInstrument(const std::vector<ZoneDefinition>& zones, bool overlapSameNote,
                                         bool legatoGlide)
{
    std::vector<int> defs;
    for (const auto& z : zones)
        defs.push_back(addZone(z));
    int at = static_cast<int>(used);
    for (size_t i = 0; i < zones.size(); ++i)
    {
        const ZoneDefinition& z = zones[i];
        uint16_t w0 = static_cast<uint16_t>(z.keyLow << 8 | z.velocityLow);
        if (i == 0)
        {
            w0 |= overlapSameNote ? 0x80 : 0;
            w0 |= legatoGlide ? 0 : 0x8000;
        }
        put(w0);
        put(static_cast<uint16_t>(z.keyHigh << 8 | z.velocityHigh | (i + 1 == zones.size() ? 0x8000 : 0)));
        put(static_cast<uint16_t>(defs[i]));
    }
    return at;
}

std::vector<uint16_t> InstrumentTableWriter::finish() const
{
    return words;
}

void writeWordTable(std::vector<uint8_t>& image, size_t offset, const std::vector<uint16_t>& words)
{
    if (offset + 2 + 2 * words.size() > image.size())
        throw std::runtime_error("word table does not fit the image");
    image[offset] = static_cast<uint8_t>(words.size() >> 8);
    image[offset + 1] = static_cast<uint8_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i)
    {
        image[offset + 2 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
        image[offset + 3 + 2 * i] = static_cast<uint8_t>(words[i]);
    }
}

} // namespace zm14factory
