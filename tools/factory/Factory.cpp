#include "Factory.h"

#include "Catalogue.h"
#include "ChipTables.h"
#include "sound_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <stdexcept>

namespace zm14factory
{

namespace
{

// A stretch of chip sample memory that this generator fills.
struct Arena
{
    uint32_t base; // chip word address of the first word
    std::vector<int16_t> words;
    size_t used = 0;
    Arena(uint32_t b, size_t capacity) : base(b), words(capacity, 0) {}
};

struct Placement
{
    uint32_t start, loop, end;
};

int16_t toWord(float x)
{
    return static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

// Stores a sample on a four-word boundary (zone ends are kept in four-word units)
// followed by its guard word: a copy of the loop's first word, or silence.  A looped
// sample's loop begins loopFrom words in.
// A one-shot's last stretch below -80 dB of its peak is left out: it rounds to a
// few steps of the word and only takes room.
size_t heardLength(const Wave& w)
{
    float top = 0.0f;
    for (float x : w)
        top = std::max(top, std::fabs(x));
    size_t n = w.size();
    while (n > 1 && std::fabs(w[n - 1]) < top * 1e-4f)
        --n;
    return n;
}

bool tryPlace(Arena& a, const Wave& w, bool looped, Placement& p, size_t loopFrom = 0)
{
    const size_t words = looped ? w.size() : heardLength(w);
    size_t start = (a.used + 3) & ~size_t{ 3 };
    size_t length = (words + 3) & ~size_t{ 3 };
    if (looped && length != w.size())
        throw std::runtime_error("loop length must be a multiple of four words");
    if (start + length + 1 > a.words.size())
        return false;
    for (size_t i = 0; i < words; ++i)
        a.words[start + i] = toWord(w[i]);
    a.words[start + length] = looped ? a.words[start + loopFrom] : 0;
    a.used = start + length + 1;
    p.start = a.base + static_cast<uint32_t>(start);
    p.end = p.start + static_cast<uint32_t>(length);
    p.loop = looped ? p.start + static_cast<uint32_t>(loopFrom) : p.end;
    return true;
}

struct Memory
{
    // firmware bytes 40000h-4FFFFh
    Arena firmwareLow{ ZM14_FIRMWARE_SAMPLES_WORD, ZM14_FIRMWARE_SAMPLES_BYTES / 2 };
    // firmware bytes 50000h-7FFFFh, mapped with the drum board
    Arena boardFirmware{ ZM14_FIRMWARE_SAMPLES_WORD + ZM14_FIRMWARE_SAMPLES_BYTES / 2,
                         (ZM14_FIRMWARE_SAMPLES_BYTES_DRUM_BOARD - ZM14_FIRMWARE_SAMPLES_BYTES) / 2 };
    // the drum board image's first 64 KB
    Arena boardImage{ ZM14_DRUM_BOARD_SAMPLES_WORD, ZM14_DRUM_BOARD_SAMPLES_BYTES / 2 };
    Arena rom[2] = { Arena{ ZM14_SAMPLE_ROM_BASE_0, ZM14_SAMPLE_ROM_SIZE / 2 },
                     Arena{ ZM14_SAMPLE_ROM_BASE_1, ZM14_SAMPLE_ROM_SIZE / 2 } };

    Placement place(const Wave& w, std::initializer_list<Arena*> order, bool looped = false,
                    size_t loopFrom = 0)
    {
        Placement p{};
        for (Arena* a : order)
            if (tryPlace(*a, w, looped, p, loopFrom))
                return p;
        std::string report = "sample memory full placing " + std::to_string(w.size()) + " words:";
        for (Arena* a : order)
            report += " " + std::to_string(a->used) + "/" + std::to_string(a->words.size());
        throw std::runtime_error(report);
    }
};

constexpr double kPeak = 0.97; // -0.3 dBFS
// Kicks and snares, played by two voices: a hit at velocity 127 peaks near -6 dBFS.
constexpr double kDrumPeak = 0.82;

// The loudest 50 ms of a sample, as a mean square.
double loudestPower(const Wave& w, double rate)
{
    const size_t window = std::max<size_t>(1, static_cast<size_t>(0.05 * rate));
    double sum = 0.0, best = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        sum += double(w[i]) * w[i];
        if (i >= window)
            sum -= double(w[i - window]) * w[i - window];
        best = std::max(best, sum);
    }
    return best / static_cast<double>(window);
}

// A quiet sample made louder at the same peak: a soft limiter, driven just hard enough.
void raiseLoudness(Wave& w, double rate, double targetPower)
{
    float top = 0.0f;
    for (float x : w)
        top = std::max(top, std::fabs(x));
    if (top <= 0.0f)
        return;
    const Wave original = w;
    for (double drive = 1.25; drive <= 16.0 && loudestPower(w, rate) < targetPower; drive *= 1.25)
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = static_cast<float>(top * std::tanh(drive * original[i] / top) / std::tanh(drive));
}

// The loudest 50 ms as the chip plays it through its filter, wide open: a low-pass
// (mode 0) or a high-pass (mode 18) at 6.25 kHz; any other mode measures the sample.
double heardPower(const Wave& w, double rate, int mode)
{
    if (mode != 0 && mode != 18)
        return loudestPower(w, rate);
    const double w0 = 2.0 * std::numbers::pi * 6250.0 / rate, c = std::cos(w0), alpha = std::sin(w0) / 2.0;
    Biquad f;
    const double g = mode == 0 ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
    f.b0 = g / (1.0 + alpha);
    f.b1 = (mode == 0 ? 2.0 : -2.0) * g / (1.0 + alpha);
    f.b2 = f.b0;
    f.a1 = -2.0 * c / (1.0 + alpha);
    f.a2 = (1.0 - alpha) / (1.0 + alpha);
    Wave heard(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        heard[i] = static_cast<float>(f.process(w[i]));
    return loudestPower(heard, rate);
}

// Brings every sample of a list near its median loudness as the chip's filter lets it
// through (modes, when given), so that stepping through the list does not jump in
// level: the louder ones down, the quieter ones driven up at the peak they have.
void matchLoudness(std::vector<Wave>& waves, const std::vector<double>& rates, double peak,
                   const std::vector<int>& modes = {})
{
    if (waves.empty())
        return;
    std::vector<double> power;
    for (size_t k = 0; k < waves.size(); ++k)
    {
        finishOneShot(waves[k], peak);
        power.push_back(heardPower(waves[k], rates[k], modes.empty() ? -1 : modes[k]));
    }
    std::vector<double> sorted = power;
    std::sort(sorted.begin(), sorted.end());
    // 1.5 dB above the median: the loudest keep more of their peak.
    const double target = sorted[sorted.size() / 2] * 1.41;
    for (size_t k = 0; k < waves.size(); ++k)
    {
        if (power[k] > target)
        {
            const auto g = static_cast<float>(std::sqrt(target / power[k]));
            for (float& x : waves[k])
                x *= g;
        }
        else
            raiseLoudness(waves[k], rates[k], target * 0.45 * loudestPower(waves[k], rates[k]) / power[k]);
    }
}

// Envelope decay rate whose time constant is closest to the given seconds.
int fallRateFor(double seconds)
{
    double p = 127.0 * std::log(seconds / 30.0) / std::log(0.002 / 30.0);
    return std::clamp(static_cast<int>(std::lround(p)), 0, 127);
}

// FNV-1a: a seed from a sound's name that is the same on every platform.
uint64_t seedOf(const char* text)
{
    uint64_t h = 14695981039346656037ull;
    for (; *text; ++text)
        h = (h ^ static_cast<uint8_t>(*text)) * 1099511628211ull;
    return h;
}

double noteHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Tuning that makes a key-following zone play its sample's own pitch at the note.
double rootTune(int note)
{
    return 61.955 - note;
}

class Builder
{
public:
    FactoryImages build();

private:
    Memory memory;
    InstrumentTableWriter table;
    std::vector<int> recordInstrument = std::vector<int>(ZM14_NAME_RECORD_COUNT, -1);
    std::vector<std::string> names = std::vector<std::string>(ZM14_NAME_RECORD_COUNT);
    std::vector<uint8_t> kits = std::vector<uint8_t>(ZM14_KIT_COUNT * ZM14_KIT_SIZE, 0);
    std::map<std::vector<int>, int> envelopes;

    int envelope(const EnvelopeDefinition& e);
    int modEnvelope();
    int drumEnvelope(double sampleSeconds, double scale);
    int openFilter(int level);
    ZoneDefinition oneShotZone(const Wave& w, std::initializer_list<Arena*> order, int mode, int note,
                               bool halved);
    void addKicks();
    void addSnares();
    void addHats();
    void addPercussion();
    void addWaves();
    void name(int record, const std::string& text) { names[record] = text; }
};

int Builder::envelope(const EnvelopeDefinition& e)
{
    std::vector<int> key{ e.startLevel };
    for (const auto& s : e.stages)
        key.insert(key.end(), { s.type, s.level, s.rate });
    auto found = envelopes.find(key);
    if (found != envelopes.end())
        return found->second;
    int at = table.addEnvelope(e);
    envelopes.emplace(key, at);
    return at;
}

// Drums ignore note-off: an instant attack, then one falling end stage whose time
// constant is twice the sample's length times `scale`, so the sample's own decay
// leads while the Decay controller can still shorten or stretch it.
int Builder::drumEnvelope(double sampleSeconds, double scale)
{
    EnvelopeDefinition e;
    e.stages = { { 0, 63, 127 }, { 3, 0, fallRateFor(2.0 * sampleSeconds * scale) } };
    return envelope(e);
}

// The third envelope, a modulation source no factory zone routes anywhere: an
// instant rise and a slow fall, ready for pitch or other depths.
int Builder::modEnvelope()
{
    EnvelopeDefinition e;
    e.stages = { { 0, 63, 127 }, { 3, 0, 60 } };
    return envelope(e);
}

// Filter envelope that opens at once to `level` (0-63) and stays there.
int Builder::openFilter(int level)
{
    EnvelopeDefinition e;
    e.startLevel = 127;
    e.stages = { { 3, level, 127 } };
    return envelope(e);
}

// A key-following one-shot that plays the sample's own pitch at the note; a
// half-rate sample is tuned an octave down to play at its stored speed.
ZoneDefinition Builder::oneShotZone(const Wave& w, std::initializer_list<Arena*> order, int mode, int note,
                                    bool halved)
{
    double tune = rootTune(note) - (halved ? 12.0 : 0.0);
    Placement p = memory.place(w, order);
    ZoneDefinition z;
    z.mode = mode;
    z.start = p.start;
    z.loop = p.loop;
    z.end = p.end;
    z.tune = tune;
    z.amplitudeEnvelope = drumEnvelope(w.size() / kChipRate * (halved ? 2.0 : 1.0), 1.0);
    z.filterEnvelope = openFilter(63);
    z.modEnvelope = modEnvelope();
    return z;
}

// A kick or snare at full level: the zone twice over.  One
// voice peaks 9.6 dB below full scale at the chip's highest master volume; the second,
// identical voice brings a hit to about -6 dBFS.
std::vector<ZoneDefinition> fullLevelDrum(const ZoneDefinition& z)
{
    return { z, z };
}

void Builder::addKicks()
{
    const auto& list = kickList();
    std::vector<Wave> waves;
    for (const auto& recipe : list)
        waves.push_back(halfRate(makeKick(recipe)));
    matchLoudness(waves, std::vector<double>(waves.size(), kChipRate / 2.0), kDrumPeak);
    for (size_t k = 0; k < list.size(); ++k)
    {
        bool board = k >= ZM14_KICK_COUNT;
        Arena* own = board ? &memory.boardFirmware : &memory.rom[0];
        ZoneDefinition z = oneShotZone(waves[k], { own, &memory.rom[1] }, 17, ZM14_KICK_NOTE, true);
        int record = ZM14_NAME_RECORD(ZM14_PART_KICK, static_cast<int>(k));
        recordInstrument[record] = table.addInstrument(fullLevelDrum(z), false, true);
        name(record, list[k].name);
    }
}

void Builder::addSnares()
{
    const auto& list = snareList();
    std::vector<Wave> waves;
    for (const auto& recipe : list)
        waves.push_back(makeSnare(recipe));
    matchLoudness(waves, std::vector<double>(waves.size(), kChipRate), kDrumPeak);
    for (size_t k = 0; k < list.size(); ++k)
    {
        bool board = k >= ZM14_SNARE_COUNT;
        Arena* own = board ? &memory.boardFirmware : &memory.rom[0];
        ZoneDefinition z = oneShotZone(waves[k], { own, &memory.rom[1] }, 0, ZM14_SNARE_NOTE, false);
        int record = ZM14_NAME_RECORD(ZM14_PART_SNARE, static_cast<int>(k));
        recordInstrument[record] = table.addInstrument(fullLevelDrum(z), false, true);
        name(record, list[k].name);
    }
}

// One instrument per hat: the closed hat up to key 44, the open one above.
void Builder::addHats()
{
    const auto& list = hatList();
    for (size_t k = 0; k < list.size(); ++k)
    {
        bool board = k >= ZM14_HIHAT_COUNT;
        Wave closed = makeHat(list[k], false);
        Wave open = makeHat(list[k], true);
        finishOneShot(closed, kPeak);
        finishOneShot(open, kPeak);
        Arena* own = board ? &memory.boardImage : &memory.firmwareLow;
        ZoneDefinition c =
            oneShotZone(closed, { own, &memory.rom[0], &memory.rom[1] }, 18, ZM14_HIHAT_CLOSED_NOTE, false);
        ZoneDefinition o =
            oneShotZone(open, { &memory.rom[0], &memory.rom[1] }, 18, ZM14_HIHAT_OPEN_NOTE, false);
        c.filterEnvelope = o.filterEnvelope = openFilter(44);
        c.keyHigh = 44;
        o.keyLow = 44;
        int record = ZM14_NAME_RECORD(ZM14_PART_HIHAT, static_cast<int>(k));
        recordInstrument[record] = table.addInstrument({ c, o }, false, true);
        name(record, list[k].name);
    }
}

int percMode(PercKind kind)
{
    switch (kind)
    {
        case PercKind::Shaker:
        case PercKind::Tambourine:
        case PercKind::Crash:
        case PercKind::Ride: return 18;
        default: return 0;
    }
}

// Skins whose sound the chip's filter would cut above 6 kHz anyway: stored at half rate.
bool lowPitched(PercKind kind)
{
    return kind == PercKind::Tom || kind == PercKind::Conga || kind == PercKind::Bongo ||
        kind == PercKind::Timbale;
}

bool washy(PercKind kind)
{
    return kind == PercKind::Crash || kind == PercKind::Ride || kind == PercKind::Clap ||
        kind == PercKind::Triangle;
}

// Kit k pad i plays percussion instrument 12k + i, a fixed-pitch zone on a palette
// sample; the kit entry holds the pad's tuning, level, pan and sends.
void Builder::addPercussion()
{
    struct Stored
    {
        const PaletteSound* sound;
        Placement where;
        double seconds; // playing time at the full rate
        bool halved;
    };
    std::map<std::string, Stored> samples;
    std::vector<Wave> waves;
    std::vector<double> rates;
    std::vector<int> modes;
    for (const auto& s : percussionPalette())
    {
        bool halved = lowPitched(s.recipe.kind);
        waves.push_back(halved ? halfRate(makePerc(s.recipe, seedOf(s.name)))
                               : makePerc(s.recipe, seedOf(s.name)));
        rates.push_back(halved ? kChipRate / 2.0 : kChipRate);
        modes.push_back(percMode(s.recipe.kind));
    }
    matchLoudness(waves, rates, kPeak, modes);
    for (size_t k = 0; k < waves.size(); ++k)
    {
        const PaletteSound& s = percussionPalette()[k];
        const Wave& w = waves[k];
        bool halved = rates[k] < kChipRate;
        bool shortSound = w.size() < 6000;
        Placement p = s.drumBoard
            ? memory.place(w, { &memory.boardFirmware, &memory.boardImage, &memory.rom[1] })
            : shortSound ? memory.place(w, { &memory.firmwareLow, &memory.rom[0], &memory.rom[1] })
                         : memory.place(w, { &memory.rom[0], &memory.rom[1] });
        samples.emplace(s.name, Stored{ &s, p, w.size() / kChipRate, halved });
    }
    static const int pans[12] = { 40, 64, 88, 52, 76, 64, 58, 70, 46, 82, 34, 94 };
    const auto& list = kitList();
    for (size_t k = 0; k < list.size(); ++k)
    {
        for (int i = 0; i < ZM14_KIT_PADS; ++i)
        {
            const KitPad& pad = list[k].pads[i];
            auto found = samples.find(pad.sound);
            if (found == samples.end())
                throw std::runtime_error(std::string("kit names an unknown sound: ") + pad.sound);
            const Stored& s = found->second;
            ZoneDefinition z;
            z.mode = percMode(s.sound->recipe.kind);
            z.start = s.where.start;
            z.loop = s.where.loop;
            z.end = s.where.end;
            z.fixedPitch = true;
            z.fixedRate = s.halved ? 0.5 : 1.0;
            z.amplitudeEnvelope =
                drumEnvelope(s.seconds / z.fixedRate / std::pow(2.0, pad.semitones / 12.0), pad.decay);
            z.filterEnvelope = openFilter(z.mode == 18 ? 40 : 63);
            z.modEnvelope = modEnvelope();
            int n = static_cast<int>(k) * ZM14_KIT_PADS + i;
            table.setPercussion(n, table.addInstrument({ z }, false, true));
            char text[9];
            std::snprintf(text, sizeof text, "%-5.5s%02d%c", s.sound->name, static_cast<int>(k), 'a' + i);
            name(ZM14_PERC_INSTRUMENT_NAME_BASE + n, text);
            uint8_t* e = &kits[ZM14_KIT_PAD_SIZE * n];
            e[0] = static_cast<uint8_t>(n);
            e[1] = static_cast<uint8_t>(pad.level);
            e[2] = static_cast<uint8_t>(pans[i]);
            // Four steps more reverb for the washy sounds: the most that keeps a send of 0 silent.
            e[3] = static_cast<uint8_t>(washy(s.sound->recipe.kind) ? 72 : 64);
            e[4] = 64;
            e[ZM14_KIT_PAD_TUNING] =
                static_cast<uint8_t>(64 + pad.semitones); // the pad's tuning, which kit edits start from
        }
    }
}

// A loop with a stretch of its own end, faded in, ahead of it: a note then starts
// from silence instead of jumping onto the wave.
Wave withFadeIn(const Wave& loop, size_t fade)
{
    Wave w(loop.end() - static_cast<long>(fade), loop.end());
    for (size_t i = 0; i < fade; ++i)
        w[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fade));
    w.insert(w.end(), loop.begin(), loop.end());
    return w;
}

// Words of fade-in ahead of a loop: a quarter of a long cycle, at least this many.
constexpr size_t kFadeWords = 128;

// Four key zones per wave, the chip's most.  Each is band-limited so that its highest
// partial stays just below the output's Nyquist frequency at the zone's top note, so
// the partials reach as high as they can at its bottom note.  The low zones, with the
// most partials, hold the longest cycles: the linear interpolation's images of a
// partial fall with the square of the words per cycle against the partial's number.
struct WaveZone
{
    int keyHigh, topNote, cycleWords; // the least words per cycle
};
constexpr WaveZone kWaveZones[4] = { { 57, 57, 512 }, { 70, 70, 256 }, { 83, 83, 256 }, { 127, 96, 128 } };
constexpr double kWaveHighestPartialHz = 21000.0;

// The filter's states stop at full scale, so the wave enters it with headroom: a
// band-limited wave near full scale rings past it at the filter's corner and clips,
// and the clipped partials fold back as inharmonic tones.  The Drive knob still
// pushes it into the limit.
constexpr int kWaveFilterInput = 88;

// Noise waves play a loop of noise that follows the key like any wave: darker below
// the note it was made for, brighter above.
constexpr size_t kNoiseLoopWords = 16384;
constexpr int kNoiseRootNote = 60;
// Band-limited well below the stored rate's Nyquist frequency, so that played slower
// the noise darkens instead of filling the top with the interpolation's images.
constexpr double kNoiseTopHz = 10000.0;

// A loop of low-passed noise that joins itself: the filter runs over the loop until
// it has settled, and the last pass is kept.
Wave noiseLoop(size_t words, double topHz, uint64_t seed)
{
    Rng rng(seed);
    Wave white(words);
    for (float& x : white)
        x = static_cast<float>(rng.bipolar());
    Biquad a = Biquad::lowpass(topHz, 0.54), b = Biquad::lowpass(topHz, 1.31);
    Wave w(words);
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < words; ++i)
            w[i] = static_cast<float>(b.process(a.process(white[i])));
    float top = 0.0f;
    for (float x : w)
        top = std::max(top, std::fabs(x));
    for (float& x : w)
        x = static_cast<float>(x * kPeak / top);
    return w;
}

void Builder::addWaves()
{
    EnvelopeDefinition amp;
    amp.stages = { { 0, 63, 127 }, { 2, 48, 70 }, { 3, 0, 85 } };
    EnvelopeDefinition filter;
    filter.startLevel = 127;
    filter.stages = { { 0, 63, 127 }, { 2, 30, 72 }, { 3, 0, 80 } };
    int ampAt = envelope(amp), filterAt = envelope(filter);
    const auto& list = waveList();
    Placement noise{};
    for (size_t k = 0; k < list.size(); ++k)
    {
        const WaveRecipe& r = list[k];
        std::vector<ZoneDefinition> zones;
        if (r.shape == WaveShape::Noise)
        {
            if (noise.end == 0)
            {
                Wave w = noiseLoop(kNoiseLoopWords, kNoiseTopHz, seedOf("noise loop"));
                noise = memory.place(withFadeIn(w, kFadeWords), { &memory.rom[1], &memory.rom[0] }, true,
                                     kFadeWords);
            }
            ZoneDefinition z;
            z.mode = static_cast<int>(r.a);
            z.start = noise.start;
            z.loop = noise.loop;
            z.end = noise.end;
            z.tune = rootTune(kNoiseRootNote) + r.b;
            z.level = z.mode == 18 ? 0.7 : 1.0;
            zones.push_back(z);
        }
        else
        {
            std::vector<ZoneLoop> zoneLoops;
            for (const WaveZone& wz : kWaveZones)
                zoneLoops.push_back({ wz.cycleWords, noteHz(wz.topNote), kWaveHighestPartialHz });
            std::vector<Wave> loops = makeWaveLoops(r, zoneLoops, kPeak);
            for (int zi = 0; zi < 4; ++zi)
            {
                const WaveZone& wz = kWaveZones[zi];
                const int cycleWords = static_cast<int>(loops[zi].size()) / std::max(1, r.detune);
                const size_t fade = std::min(static_cast<size_t>(cycleWords),
                                             std::max(kFadeWords, static_cast<size_t>(cycleWords) / 4));
                Placement p =
                    memory.place(withFadeIn(loops[zi], fade), { &memory.rom[1], &memory.rom[0] }, true, fade);
                ZoneDefinition z;
                z.mode = 17;
                z.start = p.start;
                z.loop = p.loop;
                z.end = p.end;
                // A cycle of n words plays at 37,500 / n Hz at the stored rate.  Two layers
                // sit symmetrically about the note, not one on it and one sharp.
                z.tune = 12.0 * std::log2(noteHz(61.955) * cycleWords / kChipRate) -
                    (r.detune > 0 ? 6.0 * std::log2((r.detune + 1.0) / r.detune) : 0.0);
                z.keyLow = zi == 0 ? 0 : kWaveZones[zi - 1].keyHigh;
                z.keyHigh = wz.keyHigh;
                zones.push_back(z);
            }
        }
        for (ZoneDefinition& z : zones)
        {
            z.filterInput = kWaveFilterInput;
            z.amplitudeEnvelope = ampAt;
            z.filterEnvelope = filterAt;
            z.modEnvelope = modEnvelope();
        }
        int record = ZM14_NAME_RECORD(ZM14_PART_BASS, static_cast<int>(k));
        recordInstrument[record] = table.addInstrument(zones, false, true);
        name(record, r.name);
    }
}

void writeNames(std::vector<uint8_t>& image, const std::vector<std::string>& names)
{
    for (size_t r = 0; r < names.size(); ++r)
    {
        uint8_t* rec = &image[kNameTableOffset + ZM14_NAME_RECORD_SIZE * r];
        std::memset(rec, ' ', 8);
        std::memcpy(rec, names[r].data(), std::min<size_t>(names[r].size(), 8));
        rec[8] = 0;
    }
}

// Big-endian sample words into an image, as the chip reads the firmware and the board.
void writeBigEndian(std::vector<uint8_t>& image, size_t offset, const Arena& a)
{
    for (size_t i = 0; i < a.words.size(); ++i)
    {
        auto w = static_cast<uint16_t>(a.words[i]);
        image[offset + 2 * i] = static_cast<uint8_t>(w >> 8);
        image[offset + 2 * i + 1] = static_cast<uint8_t>(w);
    }
}

std::vector<uint8_t> littleEndian(const Arena& a)
{
    std::vector<uint8_t> bytes(kSampleRomSize);
    for (size_t i = 0; i < a.words.size(); ++i)
    {
        auto w = static_cast<uint16_t>(a.words[i]);
        bytes[2 * i] = static_cast<uint8_t>(w);
        bytes[2 * i + 1] = static_cast<uint8_t>(w >> 8);
    }
    return bytes;
}

std::vector<uint8_t> expansionImage(char kind)
{
    std::vector<uint8_t> image(kExpansionSize, 0xFF);
    std::memcpy(&image[ZM14_EXPANSION_TAG_OFFSET], "KDSB", 4);
    image[ZM14_EXPANSION_TAG_OFFSET + 4] = static_cast<uint8_t>(kind);
    return image;
}

FactoryImages Builder::build()
{
    addKicks();
    addSnares();
    addHats();
    addPercussion();
    addWaves();

    FactoryImages out;
    out.firmware.assign(kFirmwareSize, 0xFF);
    writeNames(out.firmware, names);
    std::vector<uint16_t> dsp = buildDspTable();
    writeWordTable(out.firmware, kDspTableOffset, dsp);
    std::vector<uint16_t> programs(kProgramTableWords, InstrumentTableWriter::kEmptyInstrument);
    for (int r = 0; r < ZM14_NAME_RECORD_COUNT; ++r)
        if (recordInstrument[r] >= 0 && ZM14_SELECT_VALUE(r) < kProgramTableWords)
            programs[ZM14_SELECT_VALUE(r)] = static_cast<uint16_t>(recordInstrument[r]);
    writeWordTable(out.firmware, kProgramTableOffset, programs);
    std::vector<uint16_t> instruments = table.finish();
    writeWordTable(out.firmware, kInstrumentTableOffset, instruments);
    std::copy(kits.begin(), kits.end(), out.firmware.begin() + kDrumKitOffset);
    writeBigEndian(out.firmware, ZM14_FIRMWARE_SAMPLES_OFFSET, memory.firmwareLow);
    writeBigEndian(out.firmware, ZM14_FIRMWARE_SAMPLES_OFFSET + ZM14_FIRMWARE_SAMPLES_BYTES,
                   memory.boardFirmware);

    out.ranges = {
        { kNameTableOffset, kNameTableOffset + ZM14_NAME_RECORD_SIZE * ZM14_NAME_RECORD_COUNT },
        { kDspTableOffset, kDspTableOffset + 2 + 2 * dsp.size() },
        { kProgramTableOffset, kProgramTableOffset + 2 + 2 * programs.size() },
        { kInstrumentTableOffset, kInstrumentTableOffset + 2 + 2 * instruments.size() },
        { kDrumKitOffset, kDrumKitOffset + kits.size() },
        { ZM14_FIRMWARE_SAMPLES_OFFSET, kFirmwareSize },
    };

    out.sampleRom[0] = littleEndian(memory.rom[0]);
    out.sampleRom[1] = littleEndian(memory.rom[1]);
    out.drumBoard = expansionImage('1');
    writeBigEndian(out.drumBoard, 0, memory.boardImage);
    out.synthBoard = expansionImage('2');
    out.sampleUsage = {
        { "firmware 40000h-4FFFFh", memory.firmwareLow.used, memory.firmwareLow.words.size() },
        { "firmware 50000h-7FFFFh (drum board)", memory.boardFirmware.used,
          memory.boardFirmware.words.size() },
        { "drum board image", memory.boardImage.used, memory.boardImage.words.size() },
        { "sample ROM 1", memory.rom[0].used, memory.rom[0].words.size() },
        { "sample ROM 2", memory.rom[1].used, memory.rom[1].words.size() },
    };
    return out;
}

} // namespace

FactoryImages buildFactoryImages()
{
    return Builder().build();
}

} // namespace zm14factory
