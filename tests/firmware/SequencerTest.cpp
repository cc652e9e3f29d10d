#include "FirmwareRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace
{
// Note-ons (velocity above 0) by chip channel 0-15, with their cycles.
std::map<int, std::vector<uint64_t>> noteOns(const std::vector<TimedMessage>& messages, uint64_t from = 0)
{
    std::map<int, std::vector<uint64_t>> out;
    for (const auto& m : messages)
        if (m.cycle >= from && m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
            out[m.bytes[0] & 0x0F].push_back(m.cycle);
    return out;
}

struct TempoCase
{
    int wheel;
    uint64_t sixteenth;
};

// Pattern 7 plays every part on every step: the steps come a sixteenth apart,
// exactly when the sixteenth is a whole number of the firmware's 1,000-cycle
// ticks (120 and 250 BPM) and otherwise within one tick, never drifting.
TEST(FirmwareSequencer, PlaysEveryPartInTime)
{
    const TempoCase cases[] = { { 0, 125000 }, { 130, 60000 }, { -30, 166666 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sixteenth);
        InitializedRig rig;
        rig.click(keys::pad(7));
        rig.wheel(c.wheel);
        rig.chip.clear();
        rig.click(keys::play);
        EXPECT_EQ(rig.line(1).substr(0, 12), "PLAY  Tempo:");
        EXPECT_TRUE(rig.lampLit(0x1A, 5));
        EXPECT_FALSE(rig.lampLit(0x1A, 7));
        rig.settle(12 * c.sixteenth);
        auto notes = noteOns(rig.chipMessages());
        for (int channel = 0; channel < 5; ++channel)
            EXPECT_GE(notes[channel].size(), 10u) << "channel " << channel + 1;
        const auto& kicks = notes[0];
        ASSERT_GE(kicks.size(), 10u);
        const double jitter = c.sixteenth % 1000 == 0 ? 256.0 : 1256.0;
        for (size_t i = 1; i < kicks.size(); ++i)
            EXPECT_NEAR((double)(kicks[i] - kicks[i - 1]), (double)c.sixteenth, jitter) << "step " << i;
        const double span = (double)(kicks.back() - kicks.front());
        EXPECT_NEAR(span, (double)c.sixteenth * (double)(kicks.size() - 1), 1256.0);
    }
}

// The kick's note-ons at the start of the second bar and `bars` bars later;
// the first bar is left out, as starting to play takes a path of its own.
struct KickSpan
{
    uint64_t first = 0, last = 0;
};

// Starts playing and runs for the bars; `feed`, when given, runs every 2,000 cycles.
KickSpan playBars(InitializedRig& rig, uint64_t bars, uint64_t sixteenthCycles,
                  const std::function<void()>& feed = {})
{
    const uint64_t firstKick = 16, lastKick = firstKick + 16 * bars;
    KickSpan span;
    uint64_t kicks = 0;
    uint8_t status = 0;
    int dataBytes = 0;
    rig.machine.board.soundChipMidiOut = [&](uint8_t b, uint64_t cycle) {
        if ((b & 0x80) != 0)
        {
            status = b;
            dataBytes = 0;
            return;
        }
        if (status != 0x90 || ++dataBytes != 2 || b == 0)
            return;
        if (kicks == firstKick)
            span.first = cycle;
        if (kicks == lastKick)
            span.last = cycle;
        ++kicks;
    };
    rig.click(keys::play);
    // A thousandth more, so that a late last kick still shows how late it is.
    const uint64_t cycles = (lastKick + 1) * sixteenthCycles;
    const uint64_t end = rig.now() + cycles + cycles / 1000;
    if (!feed)
        rig.settle(end - rig.now());
    while (rig.now() < end)
    {
        feed();
        rig.settle(2000);
    }
    rig.machine.board.soundChipMidiOut = nullptr;
    return span;
}

// The instruction in progress when the request comes (up to 4 cycles) and the one
// the main program runs after the tick's RETI before the next interrupt gets in.
constexpr double interruptLatency = 8.0;

struct ExactTimeCase
{
    int bpm;
    int wheel; // steps from the starting 120 BPM
    double tolerance; // cycles
};

void PrintTo(const ExactTimeCase& c, std::ostream* os)
{
    *os << c.bpm << " BPM";
}

class ExactTime : public testing::TestWithParam<ExactTimeCase>
{
};

// The tempo keeps exact time however many interrupts the sequencer takes: a
// thousand bars end where the tempo puts them when a sixteenth is a whole number
// of 1,000-cycle ticks, and within one tick otherwise. "Where" is up to the
// sequencer interrupt's own latency: it waits for the instruction the main
// program is in, which differs from note to note, while a drift of a cycle a bar
// would already be a thousand.
TEST_P(ExactTime, AThousandBarsEndWhereTheTempoPutsThem)
{
    const ExactTimeCase c = GetParam();
    const double sixteenth = 15000000.0 / c.bpm;
    InitializedRig rig;
    rig.click(keys::pad(7)); // every part on every step
    rig.wheel(c.wheel);
    const KickSpan span = playBars(rig, 1000, (uint64_t)sixteenth + 1);
    ASSERT_NE(span.last, 0u) << "fewer than 1,001 bars played";
    EXPECT_NEAR((double)(span.last - span.first), 16000.0 * sixteenth, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(FirmwareSequencer, ExactTime,
                         testing::Values(ExactTimeCase{ 120, 0, interruptLatency },
                                         ExactTimeCase{ 250, 130, interruptLatency },
                                         ExactTimeCase{ 133, 13, 1000.0 }),
                         [](const auto& info) { return std::to_string(info.param.bpm) + "Bpm"; });

// The serial port's interrupts, for MIDI OUT's clock and for bytes coming in,
// leave the tempo exact as well.
TEST(FirmwareSequencer, MidiTrafficLeavesTheTempoExact)
{
    InitializedRig rig;
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f3);
    for (int i = 0; i < 7; ++i)
        rig.click(keys::pageForward);
    rig.wheel(1);
    ASSERT_EQ(rig.line(1).substr(0, 12), ">TxClock:ON ");
    rig.click(keys::exit);
    rig.click(keys::exit);
    rig.click(keys::pad(7)); // every part on every step
    const uint8_t activeSensing = 0xFE;
    const KickSpan span =
        playBars(rig, 20, 125000, [&] { rig.machine.board.queueSerialInput(&activeSensing, 1); });
    ASSERT_NE(span.last, 0u) << "fewer than 21 bars played";
    EXPECT_EQ(span.last - span.first, 20u * 16 * 125000);
    size_t clocks = 0;
    for (const auto& b : rig.midiOut)
        clocks += b.byte == 0xF8;
    EXPECT_GE(clocks, 20u * 96) << "MIDI OUT's clock was not on";
}

TEST(FirmwareSequencer, StopEndsTheSoundingNotes)
{
    InitializedRig rig;
    rig.click(keys::pad(7));
    rig.click(keys::play);
    rig.settle(400000);
    rig.chip.clear();
    rig.click(keys::stop);
    const uint64_t stopped = rig.now();
    rig.settle(500000);
    std::vector<bool> ended(5, false);
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x80 && (m.bytes[0] & 0x0F) < 5)
            ended[m.bytes[0] & 0x0F] = true;
    for (int part = 0; part < 5; ++part)
        EXPECT_TRUE(ended[(size_t)part]) << "part " << part;
    EXPECT_TRUE(noteOns(rig.chipMessages(), stopped).empty());
    EXPECT_EQ(rig.line(1), "STOP  Tempo:120 ");
}

TEST(FirmwareSequencer, MutedPartsStaySilent)
{
    InitializedRig rig;
    rig.click(keys::pad(7));
    rig.click(keys::mute(0));
    rig.click(keys::mute(4));
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(1000000);
    auto notes = noteOns(rig.chipMessages());
    EXPECT_TRUE(notes[0].empty());
    EXPECT_TRUE(notes[4].empty());
    EXPECT_FALSE(notes[1].empty());
    rig.click(keys::mute(0));
    const uint64_t unmuted = rig.now();
    rig.settle(500000);
    EXPECT_FALSE(noteOns(rig.chipMessages(), unmuted)[0].empty());
}

// A pattern chosen while playing starts at the end of the bar.
TEST(FirmwareSequencer, PatternChangesWaitForTheBarEnd)
{
    InitializedRig rig;
    rig.chip.clear();
    rig.click(keys::play); // pattern 1: House, kick velocity 120
    const uint64_t started = rig.chip.front().cycle;
    rig.settle(300000);
    rig.click(keys::pad(2)); // pattern 2: Break, kick velocity 127
    EXPECT_EQ(rig.line(0).substr(0, 3), "02:");
    rig.settle(2500000);
    const uint64_t barEnd = started + 16 * 125000;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x90 && m.bytes[2] > 0)
        {
            if (m.cycle < barEnd - 1000)
                EXPECT_EQ(m.bytes[2], 120) << m.cycle;
            else
                EXPECT_EQ(m.bytes[2], 127) << m.cycle;
        }
}

// Pads 9-16 play loop tracks on channels 6-13 while held, on the sixteenths.
TEST(FirmwareSequencer, LoopTracksPlayWhileHeld)
{
    InitializedRig rig;
    rig.click(keys::play);
    rig.settle(100000);
    rig.chip.clear();
    rig.hold(keys::pad(12)); // loop track 4: a hi-hat on every sixteenth
    EXPECT_TRUE(rig.lampLit(0x1C, 4));
    rig.settle(1000000);
    rig.machine.releaseKey(keys::pad(12));
    rig.settle(100000);
    const uint64_t released = rig.now();
    rig.settle(500000);
    auto notes = noteOns(rig.chipMessages());
    const auto& loop = notes[8];
    ASSERT_GE(loop.size(), 7u);
    for (size_t i = 1; i < loop.size(); ++i)
        EXPECT_NEAR((double)(loop[i] - loop[i - 1]), 125000.0, 256.0);
    EXPECT_LT(loop.back(), released);
    EXPECT_TRUE(notes[5].empty());
}

// A step played in real time while recording lands in the pattern.
TEST(FirmwareSequencer, RecordsIncomingNotesWhilePlaying)
{
    InitializedRig rig;
    rig.click(keys::pad(6)); // HipHop: no Perc
    rig.click(keys::select(3));
    rig.click(keys::record);
    rig.click(keys::play);
    rig.settle(200000);
    rig.midiIn({ 0x93, 38, 100 }); // Perc pad 3
    rig.settle(2000000);
    int recorded = 0;
    for (char c : rig.line(1))
        recorded += c != '.';
    EXPECT_EQ(recorded, 1) << rig.line(1);
}

// An open hi-hat played in is kept as an open one.
TEST(FirmwareSequencer, RecordsTheOpenHiHat)
{
    InitializedRig rig;
    rig.click(keys::select(2));
    rig.click(keys::record);
    const std::string steps = rig.line(1);
    for (int i = 0; i < 16; ++i)
        if (steps[(size_t)i] != '.')
            rig.click(keys::pad(i + 1));
    ASSERT_EQ(rig.line(1), "................");
    rig.click(keys::play);
    rig.settle(200000);
    rig.midiIn({ 0x92, 46, 100 });
    rig.settle(2000000);
    const std::string recorded = rig.line(1);
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '#'), 1) << recorded;
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '.'), 15) << recorded;
    rig.chip.clear();
    rig.settle(2000000);
    int open = 0;
    for (const auto& m : rig.chipMessages())
        open += m.bytes.size() == 3 && m.bytes[0] == 0x92 && m.bytes[1] == 46 && m.bytes[2] == 100;
    EXPECT_GE(open, 1);
}
} // namespace

namespace
{
// A hi-hat step's accent plays the open hat, 46, instead of the closed one, 42.
TEST(FirmwareSequencer, AccentedHiHatsOpen)
{
    const struct
    {
        int pad;
        uint8_t note;
    } cases[] = { { 1, 46 }, { 7, 42 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pad);
        InitializedRig rig;
        rig.click(keys::pad(c.pad));
        rig.chip.clear();
        rig.click(keys::play);
        rig.settle(600000);
        int hats = 0;
        for (const auto& m : rig.chipMessages())
            if (m.bytes.size() == 3 && m.bytes[0] == 0x92 && m.bytes[2] > 0)
            {
                EXPECT_EQ(m.bytes[1], c.note);
                ++hats;
            }
        EXPECT_GT(hats, 0);
    }
}
} // namespace

namespace
{
// A Bass step with a half gate ends its note three clocks (half a sixteenth)
// after it starts; the others sound until the next step.
TEST(FirmwareSequencer, BassGateEndsTheNoteWithinTheStep)
{
    InitializedRig rig;
    rig.click(keys::pad(4)); // Acid: half gates on the offbeats
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(600000);
    std::vector<uint64_t> ons, offs;
    for (const auto& m : rig.chipMessages())
    {
        if (m.bytes.size() != 3 || (m.bytes[0] & 0x0F) != 4)
            continue;
        if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
            ons.push_back(m.cycle);
        else
            offs.push_back(m.cycle);
    }
    ASSERT_GE(ons.size(), 4u);
    const uint64_t first = ons[0];
    int half = 0;
    for (uint64_t off : offs)
    {
        const double after = (double)(off - first) - 125000.0; // after the second step's note
        if (after > 0 && after < 100000)
        {
            EXPECT_NEAR(after, 62500.0, 1256.0);
            ++half;
        }
    }
    EXPECT_EQ(half, 1);
}
} // namespace

namespace
{
// The Pattern menu's Transp moves the Bass line; the settings stay with the pattern.
TEST(FirmwareSequencer, PatternSettingsShapeThePlaying)
{
    InitializedRig rig;
    rig.click(keys::pad(4)); // Acid 1: one bar, the Bass starts on note 36
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f2); // Pattern
    rig.click(keys::pageForward); // Len
    rig.wheel(1);
    EXPECT_EQ(rig.line(1).substr(0, 6), ">Len:2");
    rig.click(keys::pageForward);
    rig.click(keys::pageForward); // Transp
    rig.wheel(2);
    EXPECT_EQ(rig.line(1).substr(0, 10), ">Transp:+2");
    rig.click(keys::exit);
    rig.click(keys::exit);
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(500000);
    std::vector<TimedMessage> bass;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && m.bytes[0] == 0x94 && m.bytes[2] > 0)
            bass.push_back(m);
    ASSERT_FALSE(bass.empty());
    EXPECT_EQ(bass[0].bytes[1], 38);
    // kept with the pattern
    rig.boot();
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f2);
    rig.click(keys::pageForward);
    EXPECT_EQ(rig.line(1).substr(0, 6), ">Len:2");
}
} // namespace

namespace
{
void openPatternMenu(FirmwareRig& rig, int item)
{
    rig.click(keys::edit);
    rig.click(keys::pageForward);
    rig.click(keys::f2);
    for (int i = 0; i < item; ++i)
        rig.click(keys::pageForward);
}

// Groove holds back the step of every second sixteenth by clocks of the 24
// a beat, a swing; the Pattern menu's Tempo is the instrument's tempo.
TEST(FirmwareSequencer, GrooveAndTempoFromThePatternMenu)
{
    InitializedRig rig;
    rig.click(keys::pad(7));
    openPatternMenu(rig, 2);
    rig.wheel(2);
    EXPECT_EQ(rig.line(1).substr(0, 9), ">Groove:2");
    rig.click(keys::pageBack);
    rig.click(keys::pageBack);
    rig.wheel(30);
    EXPECT_EQ(rig.line(1).substr(0, 10), ">Tempo:150");
    rig.click(keys::exit);
    rig.click(keys::exit);
    EXPECT_EQ(rig.line(1), "STOP  Tempo:150 ");
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(800000);
    const auto kicks = noteOns(rig.chipMessages())[0];
    ASSERT_GE(kicks.size(), 6u);
    const double sixteenth = 100000.0, clock = sixteenth / 6.0; // 150 BPM
    for (size_t i = 1; i < kicks.size(); ++i)
    {
        const double expected = i % 2 == 1 ? sixteenth + 2 * clock : sixteenth - 2 * clock;
        EXPECT_NEAR((double)(kicks[i] - kicks[i - 1]), expected, 1256.0) << "step " << i;
    }
}
} // namespace

namespace
{
// A Bass step with slide starts its note before the last one ends (legato);
// a plain step ends the last note first.
TEST(FirmwareSequencer, BassSlidesStartTheNoteBeforeEndingTheLast)
{
    InitializedRig rig;
    rig.click(keys::pad(4)); // Acid: notes 36 48 48 36 48 ..., a slide into the fourth
    rig.chip.clear();
    rig.click(keys::play);
    rig.settle(700000);
    std::vector<std::vector<uint8_t>> bass;
    for (const auto& m : rig.chipMessages())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0x0F) == 4)
            bass.push_back(m.bytes);
    std::vector<size_t> ons;
    for (size_t i = 0; i < bass.size(); ++i)
        if ((bass[i][0] & 0xF0) == 0x90 && bass[i][2] > 0)
            ons.push_back(i);
    ASSERT_GE(ons.size(), 5u);
    const auto off = [](const std::vector<uint8_t>& m, uint8_t note) {
        return m[1] == note && ((m[0] & 0xF0) == 0x80 || m[2] == 0);
    };
    const size_t slid = ons[3], plain = ons[4];
    EXPECT_EQ(bass[slid][1], 36);
    ASSERT_LT(slid + 1, bass.size());
    EXPECT_TRUE(off(bass[slid + 1], 48)); // the last note ends after the slid one starts
    EXPECT_FALSE(off(bass[slid - 1], 48));
    EXPECT_EQ(bass[plain][1], 48);
    EXPECT_TRUE(off(bass[plain - 1], 36)); // a plain step: the last note ends first
}
} // namespace
