// Renders the factory sounds through the sound chip into WAV files, for listening:
// every list instrument, every kit (its twelve pads in turn) and every reverb and
// chorus macro (a short phrase sent into it).
//
//   zm14_audition <folder>

#include "Catalogue.h"
#include "ChipMessages.h"
#include "ChipTables.h"
#include "Factory.h"
#include "SoundChip.h"
#include "sound_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Each render function turns catalogue entries into a timed list of MIDI messages, has the one
// shared Session play it through the chip, and writes the returned samples as one WAV file. The
// chip works in blocks of 32 frames, with due messages sent between blocks, and a render stops
// once the sound has died away or a time cap is reached. Only the macro phrases run with the
// effects on; the lists and kits are heard dry. Errors travel as exceptions to main, which ends
// the run.
constexpr int kRate = 44100;

struct Event
{
    // Time from the start of the render. A list must be in ascending order, because render looks
    // only at the next unsent event; events with equal times go out in list order.
    double seconds;
    std::vector<uint8_t> message;
};

// Keeps a reference to the images, so they must outlive the session. The same chip object serves
// every render, which is why render loads the ROMs, tables and effect switch again each time.
class Session
{
public:
    explicit Session(const zm14factory::FactoryImages& images) : f(images) {}

    // Plays the events on a freshly loaded chip and returns interleaved stereo: at least
    // the given seconds, then on until the tail lies 60 dB below the loudest 50 ms, or 8 s.
    std::vector<float> render(std::vector<Event> events, double seconds, bool effects)
    {
        chip.setSampleRom(0, f.sampleRom[0]);
        chip.setSampleRom(1, f.sampleRom[1]);
        chip.loadFirmwareDspTables(f.firmware, f.drumBoard);
        chip.fxOn = effects ? 1 : 0;
        std::vector<float> out;
        size_t next = 0;
        // The 8 s cap counts from the start, not from the last note: a request for 6 s may run on
        // to 8 s, while one above 8 s gets just its own length.
        int total = static_cast<int>(std::max(seconds, 8.0) * kRate);
        const int least = static_cast<int>(seconds * kRate), stretch = kRate / 20;
        double loudest = 0.0, recent = 0.0;
        constexpr int block = 32;
        float left[block], right[block], sepL[5][block], sepR[5][block];
        float* sl[5] = { sepL[0], sepL[1], sepL[2], sepL[3], sepL[4] };
        float* sr[5] = { sepR[0], sepR[1], sepR[2], sepR[3], sepR[4] };
        for (int at = 0; at < total; at += block)
        {
            // A message goes out at the first block boundary at or after its time, so up to 31
            // frames late: 0.05 s is frame 2205 and is sent at frame 2208.
            while (next < events.size() && events[next].seconds * kRate <= at)
            {
                chip.handleMidi(events[next].message.data(), static_cast<int>(events[next].message.size()));
                ++next;
            }
            std::fill(left, left + block, 0.0f);
            std::fill(right, right + block, 0.0f);
            chip.render(left, right, sl, sr, 0, block);
            for (int i = 0; i < block; ++i)
            {
                out.push_back(left[i]);
                out.push_back(right[i]);
                recent += double(left[i]) * left[i] + double(right[i]) * right[i];
            }
            // True once per 50 ms: a stretch is 2205 frames, and the first block to end past it
            // ends at 2208, remainder 3, which is below 32.
            if ((at + block) % stretch < block)
            {
                loudest = std::max(loudest, recent);
                // The sums are squared amplitudes, so a factor of 1e-6 is 60 dB. In an entirely
                // silent render 0 <= 0 holds, and it ends at the least length.
                const bool quiet = recent <= loudest * 1e-6;
                recent = 0.0;
                // Waiting for the last event keeps a gap between notes from ending the render
                // early.
                if (quiet && next == events.size() && at + block >= least)
                    break;
            }
        }
        return out;
    }

    // The instrument name in name record r, without its padding.
    std::string name(int record) const
    {
        size_t at = ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * static_cast<size_t>(record);
        std::string text(f.firmware.begin() + static_cast<long>(at),
                         f.firmware.begin() + static_cast<long>(at) + 8);
        // For an all-blank name find_last_not_of returns npos, and npos + 1 wraps to 0, giving an
        // empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

private:
    const zm14factory::FactoryImages& f;
    SoundChip chip;
};

void writeWav(const std::filesystem::path& path, const std::vector<float>& stereo)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = static_cast<uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    u32(kRate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Clamping comes before the conversion, so a sample of 1.5 becomes 32767 instead of wrapping
    // to a negative value.
    for (float x : stereo)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))));
    out.close(); // the last of the samples reach the file here
    // Stream errors stick, so this one test after close covers a failed open, write or final
    // flush.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string fileName(const std::string& prefix, int index, const std::string& name)
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d", index);
    std::string clean;
    // The cast matters because isalnum is undefined for negative char values. Index 3 named "Low
    // 1" under "kick" gives kick_03_Low_1.wav.
    for (char c : name)
        clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return prefix + "_" + number + "_" + clean + ".wav";
}

using zm14factory::noteOff;
using zm14factory::noteOn;

std::vector<uint8_t> cc(int channel, int controller, int value)
{
    return zm14factory::controlChange(channel, controller, value);
}

// Selects name record r's instrument on a channel.
std::vector<Event> select(int channel, int record)
{
    // The bank must come first: a program change picks from the bank already set on its channel.
    return {
        { 0.0, cc(channel, 0, ZM14_SELECT_BANK(record)) },
        { 0.0, { static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(ZM14_SELECT_PROGRAM(record)) } }
    };
}

void renderLists(Session& s, const std::filesystem::path& dir)
{
    // The hi-hat pattern puts a closed hit after the open one, so that the cut can be heard.
    struct List
    {
        const char* prefix;
        int part, count;
        std::vector<int> notes;
    } lists[] = {
        { "kick", ZM14_PART_KICK, ZM14_KICK_COUNT_DRUM_BOARD, { ZM14_KICK_NOTE } },
        { "snare", ZM14_PART_SNARE, ZM14_SNARE_COUNT_DRUM_BOARD, { ZM14_SNARE_NOTE } },
        { "hihat",
          ZM14_PART_HIHAT,
          ZM14_HIHAT_COUNT_DRUM_BOARD,
          { ZM14_HIHAT_CLOSED_NOTE, ZM14_HIHAT_CLOSED_NOTE, ZM14_HIHAT_OPEN_NOTE, ZM14_HIHAT_CLOSED_NOTE } },
        { "bass", ZM14_PART_BASS, ZM14_BASS_COUNT_SYNTH_BOARD, { 36, 43, 48, 55, 60, 67, 72 } },
    };
    for (const auto& l : lists)
    {
        for (int k = 0; k < l.count; ++k)
        {
            int channel = ZM14_PART_CHANNEL(l.part);
            int record = ZM14_NAME_RECORD(l.part, k);
            std::vector<Event> events = select(channel, record);
            if (l.part == ZM14_PART_HIHAT)
                events.push_back({ 0.0, cc(channel, 126, 0) }); // one hat cuts the other
            double t = 0.05;
            for (int note : l.notes)
            {
                events.push_back({ t, noteOn(channel, note, 112) });
                events.push_back({ t + 0.3, noteOff(channel, note) });
                t += l.part == ZM14_PART_BASS ? 0.4 : 0.5;
            }
            writeWav(dir / fileName(l.prefix, k, s.name(record)), s.render(events, t + 1.5, false));
        }
    }
}

void renderKits(Session& s, const std::filesystem::path& dir)
{
    const auto& kits = zm14factory::kitList();
    for (int kit = 0; kit < ZM14_KIT_COUNT; ++kit)
    {
        std::vector<Event> events = { { 0.0, cc(ZM14_PERC_CHANNEL, 0, ZM14_PERC_KIT_BANK(kit)) } };
        for (int pad = 0; pad < ZM14_KIT_PADS; ++pad)
        {
            events.push_back({ 0.05 + 0.35 * pad, noteOn(ZM14_PERC_CHANNEL, ZM14_PERC_PAD_NOTE(pad), 112) });
            events.push_back({ 0.10 + 0.35 * pad, noteOff(ZM14_PERC_CHANNEL, ZM14_PERC_PAD_NOTE(pad)) });
        }
        // The last pad is struck at 0.05 + 0.35 * 11 = 3.9 s, and 6.2 s leaves it at least 2.3 s
        // to ring.
        writeWav(dir / fileName("kit", kit, kits[kit].name), s.render(events, 0.35 * 12 + 2.0, false));
    }
}

// A snare phrase into each reverb, a bass phrase into each chorus.
void renderMacros(Session& s, const std::filesystem::path& dir)
{
    for (int unit = 0; unit < 2; ++unit)
    {
        for (int m = 0; m < 8; ++m)
        {
            bool chorus = unit == 1;
            int part = chorus ? ZM14_PART_BASS : ZM14_PART_SNARE;
            int channel = ZM14_PART_CHANNEL(part);
            std::vector<Event> events = select(channel, ZM14_NAME_RECORD(part, 0));
            // The macro goes out on channel 0 whichever part plays, while the send level that
            // feeds the effect goes to the part's own channel.
            events.push_back({ 0.0, cc(0, chorus ? 81 : 80, m) });
            events.push_back({ 0.0, cc(channel, chorus ? 93 : 91, 110) });
            int note = chorus ? 48 : ZM14_SNARE_NOTE;
            for (int i = 0; i < 4; ++i)
            {
                // The chorus phrase climbs in fourths, 48, 53, 58, 63; the snare repeats one note,
                // since its zone follows the key. The note-off must repeat the same sum to release
                // the right note.
                events.push_back({ 0.1 + 0.5 * i, noteOn(channel, note + (chorus ? 5 * i : 0), 112) });
                events.push_back({ 0.4 + 0.5 * i, noteOff(channel, note + (chorus ? 5 * i : 0)) });
            }
            const char* name =
                chorus ? zm14factory::kChorusMacros[m].name : zm14factory::kReverbMacros[m].name;
            writeWav(dir / fileName(chorus ? "chorus" : "reverb", m, name), s.render(events, 6.0, true));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try
    {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        zm14factory::FactoryImages images = zm14factory::buildFactoryImages();
        Session session(images);
        renderLists(session, dir);
        renderKits(session, dir);
        renderMacros(session, dir);
    }
    catch (const std::exception& e)
    {
        // The first failure ends the run, and WAV files finished before it stay in the folder.
        std::fprintf(stderr, "zm14_audition: %s\n", e.what());
        return 1;
    }
    return 0;
}
