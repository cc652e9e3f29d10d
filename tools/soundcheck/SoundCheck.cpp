// Listens to the factory sounds as a sound designer would: renders every list
// entry through the sound chip from the built images and prints one RESULT line
// per figure, with the worst entry beside it, plus spectrograms to look at.
//
//   zm14_soundcheck [--images <folder>] [--pictures <folder>] [--grid-step <semitones>]
//                   [--zone-edges] [--assert <key><=|>=<value>]...
//
// With --assert only the figures named are computed, and the program fails when
// one of them misses its bound.  The Bass waves are measured at every note from
// 24 to 96, or every grid-step notes (the top-partial margin needs every note), or
// with --zone-edges only at the two notes beside each key-zone boundary, which is
// all the level step across a boundary needs.

#include "Analysis.h"
#include "Catalogue.h"
#include "ChipMessages.h"
#include "ChipTables.h"
#include "Machine.h"
#include "MidiStreamParser.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace soundcheck;

namespace
{

// One render, both channels at kRate samples a second. Every render fills the two sides block by
// block in step, so they have equal length and index i is the same moment in both.
struct Stereo
{
    std::vector<float> left, right;
};

// A MIDI message and the moment it is due. Renderer::render walks a list of these with one forward
// index, so a list must be in time order; events with the same time are sent in list order.
struct Event
{
    // Counted from the start of the render, not from the event before.
    double seconds;
    std::vector<uint8_t> message;
};

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty vector and no
// error; for the Renderer's images the size check in loaded() then catches it.
std::vector<uint8_t> readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

using zm14factory::noteOff;
using zm14factory::noteOn;

std::vector<uint8_t> cc(int channel, int controller, int value)
{
    return zm14factory::controlChange(channel, controller, value);
}

// Full level on the channel and at the master, name record r's instrument selected.
std::vector<Event> fullLevelSelect(int channel, int record)
{
    // All five are due at time 0, so their order in the list is the order the chip gets them: the
    // bank goes out before the program change that uses it. Callers append their own settings and
    // notes behind these.
    return {
        { 0.0, cc(15, 7, 127) },
        { 0.0, cc(channel, 7, 127) },
        { 0.0, cc(channel, 11, 127) },
        { 0.0, cc(channel, 0, ZM14_SELECT_BANK(record)) },
        { 0.0, { static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(ZM14_SELECT_PROGRAM(record)) } }
    };
}

// Holds the images and the one chip in use. Both render() and loadedChip() replace that chip, so a
// reference from loadedChip() is good only until the next call of either. Check loaded() before
// anything else: name() and the chip's tables index into the images by fixed offsets.
class Renderer
{
public:
    explicit Renderer(const std::filesystem::path& dir)
    {
        firmware = readFile(dir / "M14 3-00b.BIN");
        rom[0] = readFile(dir / "kd-zv-1.bin");
        rom[1] = readFile(dir / "kd-zv-2.bin");
        drumBoard = readFile(dir / "Ordovane Zentrola M14 Kettlor Exp v1.1.bin");
    }
    // Compares sizes only. A missing file has size 0 and so fails here as well.
    bool loaded() const
    {
        return firmware.size() == ZM14_FIRMWARE_SIZE && rom[0].size() == ZM14_SAMPLE_ROM_SIZE &&
            rom[1].size() == ZM14_SAMPLE_ROM_SIZE && drumBoard.size() == ZM14_EXPANSION_SIZE;
    }

    // Plays the events on a freshly loaded chip; with untilQuiet the render stops once
    // a 50 ms stretch after the last event lies 60 dB below the loudest one so far.
    Stereo render(const std::vector<Event>& events, double seconds, bool effects, bool untilQuiet = false)
    {
        // A new chip for each render means that no voice, controller or effect tail carries over
        // from the last one. checkReverbs depends on this when it subtracts one render from
        // another.
        SoundChip& c = fresh();
        c.fxOn = effects ? 1 : 0;
        Stereo out;
        // The loop below works in whole blocks, so the output is this length rounded up to a
        // multiple of 64: a total of 100 samples gives 128.
        const size_t total = static_cast<size_t>(seconds * kRate);
        constexpr int block = 64;
        // The chip is also handed five pairs of separate buffers. Only the main pair l and r is
        // kept as output.
        float l[block], r[block], sl[5][block], sr[5][block];
        float* sepL[5] = { sl[0], sl[1], sl[2], sl[3], sl[4] };
        float* sepR[5] = { sr[0], sr[1], sr[2], sr[3], sr[4] };
        size_t next = 0;
        double loudest = 0.0, stretch = 0.0;
        size_t stretchCount = 0;
        const size_t stretchLength = static_cast<size_t>(0.05 * kRate);
        for (size_t at = 0; at < total; at += block)
        {
            // Events are sent between blocks: each goes out before the first block that starts at
            // or after its time, so it can sound up to 63 samples late. Events at time 0 go out
            // before the first sample.
            while (next < events.size() && events[next].seconds * kRate <= static_cast<double>(at))
            {
                c.handleMidi(events[next].message.data(), static_cast<int>(events[next].message.size()));
                ++next;
            }
            // Cleared for each block, so nothing of the block before can reach the output through
            // these buffers.
            std::fill(l, l + block, 0.0f);
            std::fill(r, r + block, 0.0f);
            c.render(l, r, sepL, sepR, 0, block);
            out.left.insert(out.left.end(), l, l + block);
            out.right.insert(out.right.end(), r, r + block);
            if (!untilQuiet)
                continue;
            // Sums the mean power of both sides. The sum is not divided by the length, because
            // every stretch spans the same number of blocks and only their ratio is used.
            for (int i = 0; i < block; ++i)
                stretch += 0.5 * (double(l[i]) * l[i] + double(r[i]) * r[i]);
            stretchCount += block;
            if (stretchCount >= stretchLength)
            {
                // The loudest stretch is updated before the comparison, so a stretch that sets a
                // new maximum cannot count as quiet. As long as all is silent the test reads 0 < 0
                // and fails, so silence before the first sound does not end the render. A factor
                // of 1e-6 in power is 60 dB.
                loudest = std::max(loudest, stretch);
                const bool quiet = stretch < loudest * 1e-6;
                stretch = 0.0;
                stretchCount = 0;
                // A pause between two events may be quiet too, so the render ends only once every
                // event has been sent.
                if (quiet && next == events.size())
                    break;
            }
        }
        return out;
    }

    // A chip loaded like the one the firmware plays, for a caller to drive itself.
    SoundChip& loadedChip() { return fresh(); }
    const std::vector<uint8_t>& firmwareImage() const { return firmware; }
    const std::vector<uint8_t>& drumBoardImage() const { return drumBoard; }

    // Names are fixed fields of eight characters padded with spaces. The padding is cut off at the
    // end; a field of spaces alone gives an empty string, since npos + 1 wraps to 0.
    std::string name(int record) const
    {
        const size_t at = ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * static_cast<size_t>(record);
        std::string text(firmware.begin() + static_cast<long>(at),
                         firmware.begin() + static_cast<long>(at) + 8);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

private:
    // Destroys the chip before it, then gives the new one both sample ROMs and the tables from the
    // firmware and the drum board. The images stay in the Renderer, so no file is read again.
    SoundChip& fresh()
    {
        chip = std::make_unique<SoundChip>();
        chip->setSampleRom(0, rom[0]);
        chip->setSampleRom(1, rom[1]);
        chip->loadFirmwareDspTables(firmware, drumBoard);
        return *chip;
    }
    std::vector<uint8_t> firmware, rom[2], drumBoard;
    std::unique_ptr<SoundChip> chip;
};

// A figure and where it is worst.
struct Figure
{
    double value;
    std::string worst;
};

// Collects the figures of all checks under their names. The map keeps them sorted, so the RESULT
// lines come out in alphabetical order whichever check ran first; setting a key again replaces its
// figure.
class Results
{
public:
    void set(const std::string& key, double value, const std::string& worst)
    {
        figures[key] = { value, worst };
    }
    const std::map<std::string, Figure>& all() const { return figures; }

private:
    std::map<std::string, Figure> figures;
};

// Tracks the largest (or smallest) value seen and the entry it came from.
struct Worst
{
    // The direction is fixed at construction: true keeps the maximum, for figures where high is
    // bad, false the minimum. The starting value lies far beyond any real figure, so the first
    // number seen replaces it. The comparison is strict, so on a tie the entry seen first stays,
    // and a NaN compares false and is passed over.
    bool largest;
    double value;
    std::string where;
    explicit Worst(bool wantLargest) : largest(wantLargest), value(wantLargest ? -1e300 : 1e300) {}
    void see(double v, const std::string& w)
    {
        if (largest ? v > value : v < value)
        {
            value = v;
            where = w;
        }
    }
};

// Equal temperament with note 69 at 440 Hz: note 57 gives 220 Hz and note 81 gives 880 Hz.
double noteHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Makes an entry name fit for a picture's file name: "Saw/Sq 2" becomes "Saw_Sq_2". Two names may
// become the same, which is why most pictures carry an index as well.
std::string cleanName(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// Waves with one of these words in their name are meant to begin with a burst, so checkWaves
// leaves them out of the onset click figure. The search is case-sensitive and finds the word
// anywhere in the name.
bool promisesAttack(const std::string& name)
{
    for (const char* word : { "Clav", "Pluck", "Perc", "Click" })
        if (name.find(word) != std::string::npos)
            return true;
    return false;
}

// ---- Bass waves ---------------------------------------------------------------------

struct WaveNote
{
    double pitchCents = 0.0; // heard pitch against the note
    double fundamentalDb = 0.0; // the fundamental's band against the strongest harmonic's
    double aliasDb = -200.0; // energy off the harmonic combs against the energy on them
    double topPartialHz = 0.0; // highest harmonic within 50 dB of the strongest
    // Mean power of the steady part. The step figure compares it between neighbouring notes.
    double levelDb = -200.0;
    double clickDb = -200.0; // energy above 5 kHz in the first 5 ms against the 10-30 ms after
};

// The steady window starts 0.1 s in and is 16384 samples long, and measureWave reads it without a
// length check, so it must end before the note does. With a hold of 0.6 s that needs a kRate of at
// least 32768. Change these three constants together.
constexpr double kHold = 0.6;
constexpr size_t kSteadyFrom = static_cast<size_t>(0.1 * kRate);
constexpr size_t kSteadyLength = 16384;

// Plays one wave at one note and returns just the held part: the note-off is due at the very end
// of the render, so no release gets into the measurements.
Stereo renderWave(Renderer& r, int record, int note)
{
    const int channel = ZM14_PART_CHANNEL(ZM14_PART_BASS);
    std::vector<Event> e = fullLevelSelect(channel, record);
    e.push_back({ 0.0, cc(channel, 23, 0) }); // the filter open, so that the wave itself is heard
    e.push_back({ 0.0, noteOn(channel, note, 112) });
    e.push_back({ kHold, noteOff(channel, note) });
    return r.render(e, kHold, false);
}

// Takes all figures of one note from the left channel. The order matters: the harmonic bands give
// the strongest harmonic and the heard pitch, the heard pitch places the combs, and the combs
// decide what counts as alias energy. A detune of 0 means a single layer.
WaveNote measureWave(const Stereo& s, int note, int detune)
{
    WaveNote m;
    const std::vector<float>& x = s.left;
    const size_t size = 32768;
    // The window holds half as many samples as the transform size, so the bins lie closer together
    // than the window alone would give.
    const std::vector<double> p = powerSpectrum(x, kSteadyFrom, kSteadyLength, size);
    const double binHz = kRate / size;
    const double f0 = noteHz(note);
    // Rounds down to a bin and clamps to the ends of the spectrum, so bands that reach past the
    // top frequency stay in range.
    auto bin = [&](double hz) {
        return static_cast<size_t>(std::clamp(hz / binHz, 0.0, double(p.size() - 1)));
    };

    // Heard pitch: the power-weighted mean frequency around each of the lowest harmonics.
    double strongest = 0.0, fundamental = 0.0, centsSum = 0.0, weightSum = 0.0;
    // Each harmonic owns a band of 0.45 f0 to either side, which leaves a gap of a tenth of f0
    // between neighbours and counts no energy twice. For note 69 the first band runs from 242 to
    // 638 Hz, and the last harmonic below 20 kHz is the 45th.
    for (int n = 1; n * f0 < 20000.0; ++n)
    {
        double e = 0.0, moment = 0.0;
        for (size_t k = bin((n - 0.45) * f0); k <= bin((n + 0.45) * f0); ++k)
        {
            e += p[k];
            moment += p[k] * static_cast<double>(k) * binHz;
        }
        strongest = std::max(strongest, e);
        if (n == 1)
            fundamental = e;
        // Only low harmonics vote on the pitch. At note 96, with f0 near 2093 Hz, just the first
        // two lie below 5 kHz. An empty band is left out, as it has no mean frequency.
        if (n <= 6 && n * f0 < 5000.0 && e > 0.0)
        {
            // Moment over energy is the band's mean frequency, and its distance from n * f0 is
            // turned into cents and weighted by the energy. A second harmonic expected at 880 Hz
            // but centred on 885 Hz adds a vote of about 9.8 cents.
            centsSum += e * 1200.0 * std::log2(moment / e / (n * f0));
            weightSum += e;
        }
    }
    // 0 dB when the fundamental is itself the strongest harmonic, negative otherwise.
    m.fundamentalDb = toDb(fundamental) - toDb(strongest);
    m.pitchCents = weightSum > 0.0 ? centsSum / weightSum : 0.0;

    // The combs the wave's layers lie on: one, or two at the ratio n + 1 : n whose mean
    // is the heard pitch (the power-weighted mean frequency of two equal layers).
    const double heard = f0 * std::exp2(m.pitchCents / 1200.0);
    std::vector<double> combs{ heard };
    if (detune > 0)
    {
        const double ratio = static_cast<double>(detune + 1) / detune;
        // The two frequencies average to the heard pitch and keep the ratio. With a detune of 100
        // and 440 Hz heard, the ratio is 1.01 and the combs start at 437.81 and 442.19 Hz.
        combs = { 2.0 * heard / (1.0 + ratio), 2.0 * ratio * heard / (1.0 + ratio) };
    }
    const double tolerance = 8.0 * binHz;
    double top = 0.0;
    // The strongest value is the energy of a whole band while p[k] is a single bin, so the limit
    // is lowered by the 16 bins that twice the tolerance covers: 12 dB, which puts it about 62 dB
    // below the band's energy. Bins are visited upwards, so the last one to pass is the highest.
    for (size_t k = bin(30.0); k <= bin(20000.0); ++k)
        if (toDb(p[k]) > toDb(strongest) - 50.0 - 10.0 * std::log10(2 * tolerance / binHz))
            top = static_cast<double>(k) * binHz;
    m.aliasDb = offCombDb(p, binHz, combs, tolerance);
    m.topPartialHz = top;

    // The sum of squares over the steady window serves twice: as the level, and as the base of the
    // click floor below.
    double power = 0.0;
    for (size_t i = kSteadyFrom; i < kSteadyFrom + kSteadyLength; ++i)
        power += double(x[i]) * x[i];
    m.levelDb = toDb(power / kSteadyLength);

    const size_t ms = static_cast<size_t>(kRate / 1000.0);
    const double onset = highPassedPower(x, 5000.0, 0, 5 * ms);
    const double steady = highPassedPower(x, 5000.0, 10 * ms, 30 * ms);
    // A dull wave has hardly any energy above 5 kHz, and dividing by it would turn the faintest
    // onset into a huge click. The steady part therefore counts as at least 60 dB below the wave's
    // full power.
    const double floor = power / kSteadyLength * 1e-6;
    m.clickDb = toDb(onset) - toDb(std::max(steady, floor));
    return m;
}

// The key zones' upper keys of name record r's instrument: a zone ends there and the
// next begins one key up.
std::vector<int> zoneTops(SoundChip& chip, int record)
{
    // Select values start at 1 and run through two tables: 1 to 156 are instrument[0] to
    // instrument[155], and 157 is drumInstrument[0].
    const int value = ZM14_SELECT_VALUE(record);
    const SoundChip::Instrument& inst =
        value <= 156 ? chip.instrument[value - 1] : chip.drumInstrument[value - 157];
    std::vector<int> tops;
    // The last zone's upper key is returned as well although no zone may follow it; the caller
    // picks the boundaries that lie within its range. The result is a copy, so it outlives the
    // chip it was read from.
    for (int z = 0; z < inst.zoneCount; ++z)
        tops.push_back(inst.zone[z].keyHigh);
    return tops;
}

// Measures each Bass wave on two sets of notes: the grid or zone edges for pitch, fundamental, top
// partials and level steps, and nine audition notes for clicks, aliasing and likeness. Each note
// is rendered once even if both sets hold it. An empty want asks for everything; otherwise asking
// for one figure of a group computes the whole group.
void checkWaves(Renderer& r, Results& out, const std::set<std::string>& want, const std::string& pictures,
                int gridStep, bool zoneEdges)
{
    auto wanted = [&](const char* key) { return want.empty() || want.count(key) > 0; };
    const bool gridNeeded = wanted("bass_worst_pitch_cents") || wanted("bass_min_fundamental_db") ||
        wanted("bass_min_top_partial_margin_hz") || wanted("bass_max_adjacent_step_db");
    const bool auditionNeeded = wanted("bass_worst_onset_click_db") || wanted("bass_worst_alias_db") ||
        wanted("bass_min_distance_db") || wanted("noise_min_key_change_db");
    if (!gridNeeded && !auditionNeeded)
        return;
    const auto& recipes = zm14factory::waveList();
    // These notes give each wave's spectrogram for the distance figure. Notes 36 and 72 must stay
    // in the list, because the noise figure reads them from the map.
    const std::vector<int> audition{ 36, 43, 48, 55, 60, 67, 72, 84, 96 };
    Worst pitch(true), fundamental(false), alias(true), click(true), topMargin(false), step(true),
        distance(false), noiseChange(false);
    // One entry per wave: the spectrograms of all audition notes joined end to end in rising note
    // order, so the same stretch of two entries is the same note.
    std::vector<std::vector<std::vector<double>>> grams(recipes.size());
    std::vector<std::string> names(recipes.size());
    for (size_t k = 0; k < recipes.size(); ++k)
    {
        const int record = ZM14_NAME_RECORD(ZM14_PART_BASS, static_cast<int>(k));
        const std::string name = r.name(record);
        names[k] = name;
        const bool noise = recipes[k].shape == zm14factory::WaveShape::Noise;
        const int detune = recipes[k].detune;
        std::vector<int> notes;
        if (gridNeeded && !noise && zoneEdges)
        {
            // A boundary counts only if the keys on both sides lie within 24 to 96: an upper key
            // of 95 gives 95 and 96, an upper key of 96 is dropped. Noise waves get no grid notes
            // at all, as they have no pitch to check.
            for (int top : zoneTops(r.loadedChip(), record))
                if (top >= 24 && top < 96)
                    notes.insert(notes.end(), { top, top + 1 });
        }
        else if (gridNeeded && !noise)
            for (int n = 24; n <= 96; n += gridStep)
                notes.push_back(n);
        if (auditionNeeded)
            for (int n : audition)
                if (std::find(notes.begin(), notes.end(), n) == notes.end())
                    notes.push_back(n);
        std::sort(notes.begin(), notes.end());
        // Neighbouring boundaries can name the same key twice, and unique removes only adjacent
        // repeats, so the sort must come first.
        notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
        std::map<int, WaveNote> at;
        bool bright = false;
        for (int note : notes)
        {
            Stereo s = renderWave(r, record, note);
            WaveNote m = measureWave(s, note, detune);
            at[note] = m;
            if (std::getenv("ZM14_SOUNDCHECK_TRACE"))
                std::printf(
                    "%s @ %d: pitch %.2f fundamental %.1f alias %.1f top %.0f level %.2f click %.1f\n",
                    name.c_str(), note, m.pitchCents, m.fundamentalDb, m.aliasDb, m.topPartialHz, m.levelDb,
                    m.clickDb);
            const std::string where = name + " @ " + std::to_string(note);
            const bool onAudition = std::find(audition.begin(), audition.end(), note) != audition.end();
            if (onAudition)
            {
                // The first 0.3 s, so the comparison between waves hears the onset as well as the
                // sustained tone. The note is held for longer than that, so the samples are there.
                std::vector<float> head(s.left.begin(), s.left.begin() + static_cast<long>(0.3 * kRate));
                auto g = bandSpectrogram(head, head.size());
                grams[k].insert(grams[k].end(), g.begin(), g.end());
                if (!promisesAttack(name))
                    click.see(m.clickDb, where);
                // Noise has no harmonics, so all its energy would count as lying off the comb.
                if (!noise)
                    alias.see(m.aliasDb, where);
            }
            if (!noise && note >= 24 && note <= 96 && gridNeeded)
            {
                pitch.see(std::fabs(m.pitchCents), where);
                fundamental.see(m.fundamentalDb, where);
            }
            // Pictures show the first four waves at note 48, provided that note is measured at
            // all: it is an audition note, but a coarse grid on its own may step over it.
            if (pictures.size() && k < 4 && note == 48)
                writeSpectrogramPng(pictures + "/bass_" + std::to_string(k) + "_" + cleanName(name) + ".png",
                                    s.left);
        }
        // Adds the level change in dB to the change of the highest partial in kHz, so 2 dB and 3
        // kHz between keys 36 and 72 score 5. The smallest score belongs to the noise that
        // responds least to the keyboard.
        if (noise && auditionNeeded)
            noiseChange.see(std::fabs(at[72].levelDb - at[36].levelDb) +
                                std::fabs(at[72].topPartialHz - at[36].topPartialHz) / 1000.0,
                            name);
        if (!noise && gridNeeded)
        {
            // Bright waves keep partials up to 12 kHz, or as high as a 256-word cycle can hold.
            bright = at.count(52) && at[52].topPartialHz >= 10000.0;
            for (const auto& [note, m] : at)
            {
                if (bright && gridStep == 1 && !zoneEdges)
                {
                    // A cycle of 256 words holds 128 harmonics, and 85 % of them are asked for. At
                    // note 24 (32.7 Hz) that is about 3558 Hz and at note 45 (110 Hz) 11968 Hz;
                    // from note 46 up the 12 kHz limit applies.
                    const double need = std::min(12000.0, 0.85 * 128.0 * noteHz(note));
                    topMargin.see(m.topPartialHz - need, name + " @ " + std::to_string(note));
                }
                // Only pairs of adjacent notes that were both measured are compared. Asking count
                // first also keeps at[note + 1] from inserting an empty entry during the loop.
                if (at.count(note + 1))
                    step.see(std::fabs(at[note + 1].levelDb - m.levelDb),
                             name + " @ " + std::to_string(note) + "-" + std::to_string(note + 1));
            }
        }
    }
    // Compares every wave with every later one, so each pair is seen once and none is compared
    // with itself. The noise waves take part too.
    if (auditionNeeded)
        for (size_t a = 0; a < recipes.size(); ++a)
            for (size_t b = a + 1; b < recipes.size(); ++b)
            {
                const double d = spectrogramDistance(grams[a], grams[b]);
                distance.see(d, names[a] + " / " + names[b]);
                if (d < 3.0 && std::getenv("ZM14_SOUNDCHECK_TRACE"))
                    std::printf("near twins: %s / %s %.2f dB\n", names[a].c_str(), names[b].c_str(), d);
            }
    if (gridNeeded)
    {
        out.set("bass_worst_pitch_cents", pitch.value, pitch.where);
        out.set("bass_min_fundamental_db", fundamental.value, fundamental.where);
        // The margin is recorded only when the full grid ran. With a coarser grid or zone edges
        // the figure stays absent, and an --assert on it then fails in main as an unknown name.
        if (gridStep == 1 && !zoneEdges)
            out.set("bass_min_top_partial_margin_hz", topMargin.value, topMargin.where);
        // The step needs adjacent notes, which a coarser grid does not provide, so it too is left
        // out in that case.
        if (gridStep == 1 || zoneEdges)
            out.set("bass_max_adjacent_step_db", step.value, step.where);
    }
    if (auditionNeeded)
    {
        out.set("bass_worst_onset_click_db", click.value, click.where);
        out.set("bass_worst_alias_db", alias.value, alias.where);
        out.set("bass_min_distance_db", distance.value, distance.where);
        out.set("noise_min_key_change_db", noiseChange.value, noiseChange.where);
    }
}

// ---- Drums ----------------------------------------------------------------------------

struct DrumList
{
    const char* key;
    int part, count;
    std::vector<int> notes;
};

void checkDrums(Renderer& r, Results& out, const std::set<std::string>& want, const std::string& pictures)
{
    const DrumList lists[] = {
        { "kick", ZM14_PART_KICK, ZM14_KICK_COUNT_DRUM_BOARD, { ZM14_KICK_NOTE } },
        { "snare", ZM14_PART_SNARE, ZM14_SNARE_COUNT_DRUM_BOARD, { ZM14_SNARE_NOTE } },
        { "hat",
          ZM14_PART_HIHAT,
          ZM14_HIHAT_COUNT_DRUM_BOARD,
          { ZM14_HIHAT_CLOSED_NOTE, ZM14_HIHAT_OPEN_NOTE } },
    };
    // Each part is checked on its own and skipped when none of its four figures is wanted, so
    // asserting a kick figure renders no snares.
    for (const auto& l : lists)
    {
        const std::string key = l.key;
        bool any = want.empty();
        for (const char* f :
             { "_min_distance_db", "_peak_dbfs_min", "_peak_dbfs_max", "_loudness_spread_db" })
            any = any || want.count(key + f);
        if (!any)
            continue;
        const int channel = ZM14_PART_CHANNEL(l.part);
        std::vector<std::vector<std::vector<double>>> grams;
        std::vector<std::string> names;
        std::vector<double> loudness;
        Worst peakHigh(true), peakLow(false), distance(false);
        for (int k = 0; k < l.count; ++k)
        {
            const int record = ZM14_NAME_RECORD(l.part, k);
            const std::string name = r.name(record);
            names.push_back(name);
            std::vector<std::vector<double>> gram;
            // The loudest 50 ms over all notes of the entry, so a hat is judged by the louder of
            // closed and open.
            double loud = -200.0;
            for (int note : l.notes)
            {
                std::vector<Event> e = fullLevelSelect(channel, record);
                e.push_back({ 0.0, noteOn(channel, note, 127) });
                e.push_back({ 0.1, noteOff(channel, note) });
                // Up to 8 s, but cut off once the sound has died away, so short drums do not cost
                // the full length.
                Stereo s = r.render(e, 8.0, false, true);
                // A very short drum can end before 0.3 s. Silence fills it up, so the spectrogram
                // has all its samples and the entries can be compared frame by frame.
                if (s.left.size() < static_cast<size_t>(0.3 * kRate))
                    s.left.resize(static_cast<size_t>(0.3 * kRate)), s.right.resize(s.left.size());
                auto g = bandSpectrogram(s.left, static_cast<size_t>(0.3 * kRate));
                gram.insert(gram.end(), g.begin(), g.end());
                const double peak = peakDbfs(s.left, s.right);
                // Every note enters both peak figures on its own, so the closed hat can set the
                // minimum while the open one sets the maximum.
                peakHigh.see(peak, name);
                peakLow.see(peak, name);
                loud = std::max(loud, loudestRmsDb(s.left, s.right, 0.05));
                if (pictures.size() && k < 3)
                    writeSpectrogramPng(pictures + "/" + key + "_" + std::to_string(k) + "_" +
                                            std::to_string(note) + "_" + cleanName(name) + ".png",
                                        s.left);
            }
            grams.push_back(gram);
            loudness.push_back(loud);
        }
        for (size_t a = 0; a < grams.size(); ++a)
            for (size_t b = a + 1; b < grams.size(); ++b)
            {
                const double d = spectrogramDistance(grams[a], grams[b]);
                distance.see(d, names[a] + " / " + names[b]);
                if (d < 3.0 && std::getenv("ZM14_SOUNDCHECK_TRACE"))
                    std::printf("near twins: %s / %s %.2f dB\n", names[a].c_str(), names[b].c_str(), d);
            }
        // The middle of the sorted list is the reference; with an even count it is the upper of
        // the two middle values. For -12, -10, -9 and -3 dB the median is -9 and the spread 6, set
        // by the -3 dB entry.
        std::vector<double> sorted = loudness;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        Worst spread(true);
        for (size_t k = 0; k < loudness.size(); ++k)
            spread.see(std::fabs(loudness[k] - median), names[k]);
        out.set(key + "_min_distance_db", distance.value, distance.where);
        out.set(key + "_peak_dbfs_max", peakHigh.value, peakHigh.where);
        out.set(key + "_peak_dbfs_min", peakLow.value, peakLow.where);
        out.set(key + "_loudness_spread_db", spread.value, spread.where);
    }
}

// The percussion palette, each sound from the first kit pad that plays it untransposed.
void checkPercussion(Renderer& r, Results& out, const std::set<std::string>& want,
                     const std::string& pictures)
{
    // The two kinds of figure are wanted separately: the list figures need every sound, the alias
    // figure just the pitched ones.
    const bool listWanted =
        want.empty() || want.count("perc_min_distance_db") || want.count("perc_loudness_spread_db");
    const bool aliasWanted = want.empty() || want.count("perc_worst_alias_db");
    if (!listWanted && !aliasWanted)
        return;
    Worst alias(true);
    const auto& kits = zm14factory::kitList();
    std::vector<std::vector<std::vector<double>>> grams;
    std::vector<std::string> names;
    std::vector<double> loudness;
    for (const auto& sound : zm14factory::percussionPalette())
    {
        // Empty for a sound without a steady pitch. Such a sound has nothing to measure aliasing
        // against and is rendered only for the list figures.
        const std::vector<double> pitches = zm14factory::steadyPitches(sound.recipe);
        if (!listWanted && pitches.empty())
            continue;
        // Takes the first pad over all kits that plays the sound at 0 semitones; the break ends
        // the pad loop and kit >= 0 ends the kit loop. A sound found on no pad untransposed stays
        // at -1 and is left out of every figure.
        int kit = -1, pad = -1;
        for (size_t k = 0; k < kits.size() && kit < 0; ++k)
            for (int i = 0; i < ZM14_KIT_PADS; ++i)
                if (std::string(kits[k].pads[i].sound) == sound.name && kits[k].pads[i].semitones == 0)
                {
                    kit = static_cast<int>(k);
                    pad = i;
                    break;
                }
        if (kit < 0)
            continue;
        // Unlike the melodic and drum parts, the kit is chosen by the bank controller alone, with
        // no program change, and the pad by the note.
        std::vector<Event> e = { { 0.0, cc(15, 7, 127) },
                                 { 0.0, cc(ZM14_PERC_CHANNEL, 7, 127) },
                                 { 0.0, cc(ZM14_PERC_CHANNEL, 11, 127) },
                                 { 0.0, cc(ZM14_PERC_CHANNEL, 0, ZM14_PERC_KIT_BANK(kit)) },
                                 { 0.0, noteOn(ZM14_PERC_CHANNEL, ZM14_PERC_PAD_NOTE(pad), 127) },
                                 { 0.1, noteOff(ZM14_PERC_CHANNEL, ZM14_PERC_PAD_NOTE(pad)) } };
        Stereo s = r.render(e, 8.0, false, true);
        // Measured before the padding below, so that only rendered sound is judged and not the
        // silence added for the spectrogram.
        if (aliasWanted && !pitches.empty())
        {
            const double a = percussionAliasDb(s.left, pitches);
            alias.see(a, sound.name);
            if (std::getenv("ZM14_SOUNDCHECK_TRACE"))
                std::printf("%s: alias %.2f dB\n", sound.name, a);
            if (pictures.size())
                writeSpectrogramPng(pictures + "/perc_pitched_" + cleanName(sound.name) + ".png", s.left);
        }
        if (!listWanted)
            continue;
        // Lengthens a short sound to 0.3 s and leaves a longer one as it is, so all spectrograms
        // cover the same time.
        s.left.resize(std::max(s.left.size(), static_cast<size_t>(0.3 * kRate)));
        s.right.resize(s.left.size());
        grams.push_back(bandSpectrogram(s.left, static_cast<size_t>(0.3 * kRate)));
        names.push_back(sound.name);
        loudness.push_back(loudestRmsDb(s.left, s.right, 0.05));
        if (std::getenv("ZM14_SOUNDCHECK_TRACE"))
            std::printf("%s (kit %d pad %d): loudness %.2f dB\n", sound.name, kit, pad, loudness.back());
        if (pictures.size() && names.size() <= 3)
            writeSpectrogramPng(pictures + "/perc_" + cleanName(sound.name) + ".png", s.left);
    }
    Worst distance(false), spread(true);
    for (size_t a = 0; a < grams.size(); ++a)
        for (size_t b = a + 1; b < grams.size(); ++b)
        {
            const double d = spectrogramDistance(grams[a], grams[b]);
            distance.see(d, names[a] + " / " + names[b]);
            if (d < 3.0 && std::getenv("ZM14_SOUNDCHECK_TRACE"))
                std::printf("near twins: %s / %s %.2f dB\n", names[a].c_str(), names[b].c_str(), d);
        }
    if (aliasWanted)
        out.set("perc_worst_alias_db", alias.value, alias.where);
    if (!listWanted)
        return;
    std::vector<double> sorted = loudness;
    std::sort(sorted.begin(), sorted.end());
    // The median is looked up inside the loop, so with no sounds collected the empty list is not
    // indexed.
    for (size_t k = 0; k < loudness.size(); ++k)
        spread.see(std::fabs(loudness[k] - sorted[sorted.size() / 2]), names[k]);
    out.set("perc_min_distance_db", distance.value, distance.where);
    out.set("perc_loudness_spread_db", spread.value, spread.where);
}

// ---- Reverbs ------------------------------------------------------------------------

// h such that h * dry = wet, regularised where the dry signal has little energy.
std::vector<float> deconvolve(const std::vector<float>& wet, const std::vector<float>& dry)
{
    // The transform needs a power of two: 100000 samples become 131072. The size follows the wet
    // signal alone, so the dry one must not be longer; checkReverbs passes renders of equal
    // length.
    size_t size = 1;
    while (size < wet.size())
        size <<= 1;
    std::vector<std::complex<double>> w(size, 0.0), d(size, 0.0);
    for (size_t i = 0; i < wet.size(); ++i)
        w[i] = wet[i];
    for (size_t i = 0; i < dry.size(); ++i)
        d[i] = dry[i];
    fft(w);
    fft(d);
    // The power of the dry signal's strongest bin sets the scale for the regularisation.
    double top = 0.0;
    for (const auto& x : d)
        top = std::max(top, std::norm(x));
    // Plain division would blow up bins where the dry signal is almost empty. With the added term
    // a bin at full strength is divided nearly exactly, one 30 dB below the strongest comes out at
    // half, and weaker ones fade towards zero. The outer conj prepares the inverse transform that
    // follows.
    for (size_t k = 0; k < size; ++k)
        w[k] = std::conj(w[k] * std::conj(d[k]) / (std::norm(d[k]) + 1e-3 * top));
    fft(w); // the inverse, through the conjugates
    std::vector<float> h(wet.size());
    // The forward transform of the conjugates yields the inverse times size, conjugated. The
    // division removes the factor, and the real part is the same with or without the conjugation.
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<float>(w[i].real() / static_cast<double>(size));
    return h;
}

void checkReverbs(Renderer& r, Results& out, const std::set<std::string>& want, const std::string& pictures)
{
    if (!want.empty() && !want.count("reverb_min_echo_density") && !want.count("reverb_max_peak_db") &&
        !want.count("reverb_max_lr_correlation"))
        return;
    Worst density(false), peak(true), correlation(true);
    // A rim shot, short and broad, as the impulse; the dry render taken away leaves the reverb.
    const int channel = ZM14_PART_CHANNEL(ZM14_PART_SNARE);
    const int record = ZM14_NAME_RECORD(ZM14_PART_SNARE, 11);
    // Each macro gets the same snare hit, with its number sent as controller 80. The reverb send
    // (91) is fully up and the chorus send (93) at zero, so the chorus adds nothing to the
    // difference.
    for (int m = 0; m < 8; ++m)
    {
        const std::string name = zm14factory::kReverbMacros[m].name;
        std::vector<Event> e = fullLevelSelect(channel, record);
        e.push_back({ 0.0, cc(0, 80, m) });
        e.push_back({ 0.0, cc(channel, 91, 127) });
        e.push_back({ 0.0, cc(channel, 93, 0) });
        e.push_back({ 0.05, noteOn(channel, ZM14_SNARE_NOTE, 127) });
        e.push_back({ 0.15, noteOff(channel, ZM14_SNARE_NOTE) });
        // The same events on two fresh chips, with and without effects. Neither render stops
        // early, so they are equally long and line up sample by sample for the subtraction.
        Stereo wet = r.render(e, 2.5, true), dry = r.render(e, 2.5, false);
        for (size_t i = 0; i < wet.left.size(); ++i)
        {
            wet.left[i] -= dry.left[i];
            wet.right[i] -= dry.right[i];
        }
        // The impulse response: the reverb's output divided by its dry input.
        wet.left = deconvolve(wet.left, dry.left);
        // Both sides are divided by the same dry signal, which keeps their relation to each other
        // intact for the correlation below. Dividing each by its own input would not.
        wet.right = deconvolve(wet.right, dry.left);
        // The hit comes 50 ms into both renders, and the division cancels that shared delay, so
        // the impulse response begins at sample 0.
        const size_t onset = 0;
        if (m < 6) // the two delays are meant to echo
            density.see(echoDensity(wet.left, onset + static_cast<size_t>(0.150 * kRate)), name);
        // Spectrum and correlation look at the reverb from 50 ms to 1 s. The 2.5 s render covers
        // this without a length check.
        const size_t from = onset + static_cast<size_t>(0.05 * kRate),
                     to = onset + static_cast<size_t>(1.0 * kRate);
        std::vector<double> p = welchSpectrum(wet.left, from, to, 4096);
        const double binHz = kRate / 4096;
        double excess = -200.0;
        // Sets each bin from 200 to 8000 Hz against the mean of the third of an octave around it,
        // so a ringing tone stands out while a gentle slope does not. Bin 100 is compared with
        // bins 89 to 112. The bin is part of its own mean, so a lone spike among those 24 bins
        // reads 13.8 dB at most.
        for (size_t k = static_cast<size_t>(200 / binHz); k < static_cast<size_t>(8000 / binHz); ++k)
        {
            const size_t lo = static_cast<size_t>(k / std::cbrt(std::sqrt(2.0))),
                         hi = static_cast<size_t>(k * std::cbrt(std::sqrt(2.0)));
            double s = 0.0;
            for (size_t j = lo; j <= hi; ++j)
                s += p[j];
            excess = std::max(excess, toDb(p[k]) - toDb(s / static_cast<double>(hi - lo + 1)));
        }
        if (m < 6)
            peak.see(excess, name);
        if (std::getenv("ZM14_SOUNDCHECK_TRACE"))
            std::printf("%s: density %.2f peak %.1f\n", name.c_str(),
                        echoDensity(wet.left, onset + static_cast<size_t>(0.150 * kRate)), excess);
        // Sums for the correlation of left and right: 1 when both sides are alike, 0 when they are
        // unrelated. The small floor in the division makes a silent reverb read 0.
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            lr += double(wet.left[i]) * wet.right[i];
            ll += double(wet.left[i]) * wet.left[i];
            rr += double(wet.right[i]) * wet.right[i];
        }
        // Only macros whose name begins with "Hall", and the one named "Plate", are held to the
        // width figure; the others are still measured for the rest.
        const bool wide = name.rfind("Hall", 0) == 0 || name == "Plate";
        if (wide)
            correlation.see(lr / std::sqrt(std::max(ll * rr, 1e-30)), name);
        if (pictures.size())
            writeSpectrogramPng(pictures + "/reverb_" + std::to_string(m) + "_" + cleanName(name) + ".png",
                                wet.left);
    }
    out.set("reverb_min_echo_density", density.value, density.where);
    out.set("reverb_max_peak_db", peak.value, peak.where);
    out.set("reverb_max_lr_correlation", correlation.value, correlation.where);
}

// ---- Factory patterns ------------------------------------------------------------------

// The firmware plays each factory pattern for two bars at full master volume, on the
// machine with both boards fitted; the chip hears every byte the firmware sends it.
void checkPatterns(Renderer& r, Results& out, const std::set<std::string>& want,
                   const std::filesystem::path& images)
{
    if (!want.empty() && !want.count("pattern_peak_dbfs_max") && !want.count("pattern_peak_dbfs_min"))
        return;
    // One machine cycle is a microsecond, so the run lengths below read as time: 150000 is 150 ms
    // and 4000000 is 4 s.
    constexpr double cyclesPerSecond = 1000000.0;
    constexpr int playKey = 16, stopKey = 23, nextPatternKey = 25, masterVolumePot = 33, patterns = 16;
    Machine machine;
    // Each byte with the cycle it was sent at. The machine runs to the end first and the chip
    // plays the record afterwards. Recording starts before the reset, so the setup sent during
    // boot is in it too.
    std::vector<std::pair<uint8_t, uint64_t>> bytes;
    machine.board.soundChipMidiOut = [&](uint8_t b, uint64_t c) { bytes.push_back({ b, c }); };
    // The firmware, both boards and the I/O board are in place before the reset, so the boot that
    // follows runs with all of them.
    machine.installFirmware(r.firmwareImage());
    machine.installExpansion(0, r.drumBoardImage());
    machine.installExpansion(1, readFile(images / "Ordovane Zentrola M14 Orvalis Exp v1.0.bin"));
    machine.board.ioBoardFitted = 1;
    machine.reset();
    machine.startInitializeAll();
    auto mainScreen = [&] {
        return lcdLineText(machine.board.lcdDdram, 1).find("Tempo:") != std::string::npos;
    };
    // Runs in steps of 1 ms until the automated start has finished and the display shows the tempo
    // line. The wait is limited to 20 s of machine time.
    for (uint64_t spent = 0; spent < 20000000 && !(machine.bootAutomationState == 0 && mainScreen());
         spent += 1000)
        machine.run(1000);
    machine.run(100000);
    // The pot reads backwards: volume v sits at 1020 - 8 * v, so 127 gives 4. The run after it
    // gives the firmware 350 ms to take in the new position before the first pattern.
    machine.board.pots[masterVolumePot] = 1020 - 8 * 127;
    machine.run(350000);
    // Presses and releases a key, then lets 150 ms pass so that the firmware has dealt with it
    // before the next one.
    auto click = [&](int key) {
        machine.pressKey(key);
        machine.releaseKey(key);
        machine.run(150000);
    };

    // Which stretch of time belongs to which pattern.
    struct Span
    {
        uint64_t from, to;
    };
    std::vector<Span> spans;
    // The first pattern is the one selected after the start, so the next-pattern key is pressed
    // only from the second on. Each span begins 150 ms after the play key, once click has
    // returned, and ends before the stop key; the half second after stopping lets notes die away
    // before the next pattern.
    for (int p = 0; p < patterns; ++p)
    {
        if (p > 0)
            click(nextPatternKey);
        click(playKey);
        const uint64_t from = machine.cpu.cycles;
        machine.run(4000000); // two bars at 120 BPM, more at faster tempos
        spans.push_back({ from, machine.cpu.cycles });
        click(stopKey);
        machine.run(500000);
    }

    // Taken only now, since the reference must stay good to the end of the function; no other
    // render may come in between.
    SoundChip& chip = r.loadedChip();
    chip.fxOn = 1;
    MidiStreamParser parser;
    TimedMidiMessage message;
    std::vector<float> left, right;
    constexpr int block = 64;
    float l[block], rr[block], sl[5][block], sr[5][block];
    float* sepL[5] = { sl[0], sl[1], sl[2], sl[3], sl[4] };
    float* sepR[5] = { sr[0], sr[1], sr[2], sr[3], sr[4] };
    const uint64_t start = spans.front().from;
    size_t next = 0;
    // Everything sent before the first span goes to the chip at once, without rendering, so the
    // volumes and instruments set up during boot are in force at the first sample. push returns
    // true when a byte completes a message.
    for (; next < bytes.size() && bytes[next].second < start; ++next)
        if (parser.push(bytes[next].first, bytes[next].second, message))
            chip.handleMidi(message.bytes.data(), static_cast<int>(message.bytes.size));
    const size_t total = static_cast<size_t>(double(machine.cpu.cycles - start) / cyclesPerSecond * kRate);
    for (size_t at = 0; at < total; at += block)
    {
        // Turns the sample position back into machine cycles, so that each block is preceded by
        // the bytes sent up to its start. At one second of output, now is start + 1000000.
        const uint64_t now = start + static_cast<uint64_t>(double(at) / kRate * cyclesPerSecond);
        for (; next < bytes.size() && bytes[next].second <= now; ++next)
            if (parser.push(bytes[next].first, bytes[next].second, message))
                chip.handleMidi(message.bytes.data(), static_cast<int>(message.bytes.size));
        std::fill(l, l + block, 0.0f);
        std::fill(rr, rr + block, 0.0f);
        chip.render(l, rr, sepL, sepR, 0, block);
        left.insert(left.end(), l, l + block);
        right.insert(right.end(), rr, rr + block);
    }
    Worst high(true), low(false);
    for (int p = 0; p < patterns; ++p)
    {
        // Spans are in machine cycles and the output in samples counted from the first span. The
        // second pattern starts about 4.95 s in: 4 s of playing, three key presses of 150 ms and
        // the half second of rest.
        const auto from = static_cast<size_t>(double(spans[p].from - start) / cyclesPerSecond * kRate);
        const auto to =
            std::min(left.size(), static_cast<size_t>(double(spans[p].to - start) / cyclesPerSecond * kRate));
        std::vector<float> a(left.begin() + static_cast<long>(from), left.begin() + static_cast<long>(to));
        std::vector<float> b(right.begin() + static_cast<long>(from), right.begin() + static_cast<long>(to));
        const double peak = peakDbfs(a, b);
        const std::string name = "pattern " + std::to_string(p + 1);
        high.see(peak, name);
        low.see(peak, name);
        if (std::getenv("ZM14_SOUNDCHECK_TRACE"))
            std::printf("%s: peak %.2f dBFS\n", name.c_str(), peak);
    }
    out.set("pattern_peak_dbfs_max", high.value, high.where);
    out.set("pattern_peak_dbfs_min", low.value, low.where);
}

// One --assert: the figure's name, the direction, and the limit, which itself still passes.
struct Bound
{
    std::string key;
    bool atMost;
    double value;
};

} // namespace

int main(int argc, char** argv)
{
    std::string images = ZM14_IMAGE_DIR, pictures;
    // A step given on the command line is clamped to 1 to 72. Text that is no number reads as 0
    // and becomes 1; 72 leaves just the notes 24 and 96.
    int gridStep = 1;
    bool zoneEdges = false;
    std::vector<Bound> bounds;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--images" && i + 1 < argc)
            images = argv[++i];
        else if (a == "--pictures" && i + 1 < argc)
            pictures = argv[++i];
        else if (a == "--grid-step" && i + 1 < argc)
            gridStep = std::clamp(std::atoi(argv[++i]), 1, 72);
        else if (a == "--zone-edges")
            zoneEdges = true;
        else if (a == "--assert" && i + 1 < argc)
        {
            const std::string b = argv[++i];
            const size_t op = b.find_first_of("<>");
            // The first < or > must be followed by =. In "kick_peak_dbfs_max<=-1" everything
            // before the sign is the key and everything after the = the value; the length is
            // tested before b[op + 1] is read.
            if (op == std::string::npos || op + 1 >= b.size() || b[op + 1] != '=')
            {
                std::fprintf(stderr, "zm14_soundcheck: a bound reads key<=value or key>=value: %s\n",
                             b.c_str());
                return 2;
            }
            bounds.push_back({ b.substr(0, op), b[op] == '<', std::stod(b.substr(op + 2)) });
        }
        else
        {
            std::fprintf(
                stderr,
                "usage: %s [--images <folder>] [--pictures <folder>] [--grid-step <n>] [--zone-edges] "
                "[--assert key<=value]...\n",
                argv[0]);
            return 2;
        }
    }
    Renderer renderer(images);
    // Stops before any check runs, because they all take names and sounds from these images.
    if (!renderer.loaded())
    {
        std::fprintf(stderr, "zm14_soundcheck: the images in %s are missing or the wrong size\n",
                     images.c_str());
        return 1;
    }
    if (!pictures.empty())
        std::filesystem::create_directories(pictures);
    // Stays empty without --assert, which every check reads as a request for all its figures.
    std::set<std::string> want;
    for (const auto& b : bounds)
        want.insert(b.key);

    Results results;
    // Each check returns at once if none of its figures is wanted, and each starts its renders on
    // fresh chips, so their order does not affect the figures.
    checkDrums(renderer, results, want, pictures);
    checkPercussion(renderer, results, want, pictures);
    checkWaves(renderer, results, want, pictures, gridStep, zoneEdges);
    checkReverbs(renderer, results, want, pictures);
    checkPatterns(renderer, results, want, images);

    // Prints every figure that was computed, which can be more than those asserted, since a check
    // may fill in its whole group.
    for (const auto& [key, f] : results.all())
        std::printf("RESULT %s=%.2f worst=\"%s\"\n", key.c_str(), f.value, f.worst.c_str());
    int failed = 0;
    for (const auto& b : bounds)
    {
        // A bound on a figure that no check produced counts as a failure, so a misspelt key cannot
        // pass unnoticed.
        auto found = results.all().find(b.key);
        if (found == results.all().end())
        {
            std::fprintf(stderr, "zm14_soundcheck: no figure named %s\n", b.key.c_str());
            ++failed;
        }
        else if (b.atMost ? found->second.value > b.value : found->second.value < b.value)
        {
            std::fprintf(stderr, "zm14_soundcheck: %s=%.2f (%s) misses %s %.2f\n", b.key.c_str(),
                         found->second.value, found->second.worst.c_str(), b.atMost ? "<=" : ">=", b.value);
            ++failed;
        }
    }
    // All bounds are tested and reported before the exit: 0 when all hold, 1 when one misses or
    // the images did not load, 2 for a faulty command line.
    return failed ? 1 : 0;
}
