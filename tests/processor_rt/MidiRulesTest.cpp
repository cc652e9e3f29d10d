/*
 * Checks the MIDI rule functions on their own, without a processor or host, by running tables of
 * inputs against written-out results. The functions are given raw bytes and a length, and the drum
 * map and unpacking write into a buffer of the caller, so several tests fill that buffer
 * beforehand to see what was written. Small helpers build messages from a status byte and turn
 * queues into text, which lets one comparison cover order and content together.
 */
#include "MidiRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentom14;

namespace
{
// The order of the tests matters: -1 has to be caught before the check for values below 0xF0,
// which it would also pass. Any channel status gets the same two data bytes, so 0xB3 becomes a
// three-byte message too. What is left above 0xF0, such as 0xF7 or 0xF8, becomes a single byte.
std::vector<uint8_t> messageWithStatus(int status)
{
    if (status < 0)
        return {};
    if (status == 0xF0)
        return { 0xF0, 0x41, 0x10, 0x42, 0xF7 };
    if (status < 0xF0)
        return { uint8_t(status), 0x3C, 0x64 };
    if (status == 0xF2)
        return { 0xF2, 0x11, 0x00 };
    return { uint8_t(status) };
}
}

// In the table, mode 0 lets the port through, mode 1 MIDI OUT, and modes 2 and 3 both. Real-time
// messages from the port are the exception: mode 2 holds them back, since MIDI OUT already brings
// the same clock and the host would get it twice. So a port clock with passClock reads "y..y" and
// the MIDI OUT one ".yyy".
TEST(MidiRules, RoutingByModeStreamStatusAndPassClock)
{
    // host: whether the message reaches the host in output modes 0, 1, 2 and 3 (an
    // out-of-range mode from a restored state), '.' for no.
    struct Case
    {
        MidiStream stream;
        int status; // -1: an empty message
        bool passClock;
        bool chip;
        const char* host;
    };
    using S = MidiStream;
    const Case cases[] = {
        // The sound chip's port: channel messages and SysEx play the chip; system messages never do.
        { S::soundChipPort, 0x90, false, true, "y.yy" },
        { S::soundChipPort, 0x90, true, true, "y.yy" },
        { S::soundChipPort, 0xB3, false, true, "y.yy" },
        { S::soundChipPort, 0xF0, false, true, "y.yy" },
        { S::soundChipPort, -1, false, true, "y.yy" },
        { S::soundChipPort, 0xF2, false, false, "y.yy" },
        { S::soundChipPort, 0xF8, false, false, "...." },
        { S::soundChipPort, 0xF8, true, false, "y..y" },
        { S::soundChipPort, 0xFA, true, false, "y..y" },
        { S::soundChipPort, 0xFB, true, false, "y..y" },
        { S::soundChipPort, 0xFC, true, false, "y..y" },
        { S::soundChipPort, 0xFC, false, false, "...." },
        { S::soundChipPort, 0xFE, true, false, "...." },
        { S::soundChipPort, 0xF9, false, false, "y..y" },
        { S::soundChipPort, 0xFD, false, false, "y..y" },
        { S::soundChipPort, 0xFF, false, false, "y..y" },
        // The instrument's MIDI OUT.
        { S::serialOut, 0x90, false, false, ".yyy" },
        { S::serialOut, 0xF0, false, false, ".yyy" },
        { S::serialOut, -1, false, false, ".yyy" },
        { S::serialOut, 0xF2, true, false, ".yyy" },
        { S::serialOut, 0xF8, false, false, "...." },
        { S::serialOut, 0xF8, true, false, ".yyy" },
        { S::serialOut, 0xFA, true, false, ".yyy" },
        { S::serialOut, 0xFC, false, false, "...." },
        { S::serialOut, 0xFE, true, false, "...." },
        { S::serialOut, 0xFF, false, false, ".yyy" },
        // The panel's notes always sound on the chip.
        { S::panelNotes, 0x90, false, true, "y.yy" },
        { S::panelNotes, 0x94, true, true, "y.yy" },
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = messageWithStatus(c.status);
        std::string host;
        for (int mode = 0; mode < 4; ++mode)
        {
            // For an empty message data() may be null and the size is 0, so the route has to be
            // decided without reading a status byte.
            const MidiRoute route = routeMessage(c.stream, mode, c.passClock, bytes.data(), bytes.size());
            host += route.toHost ? 'y' : '.';
            // The expected value is the same for all four modes: the output mode decides what the
            // host hears and must not change what the chip plays.
            EXPECT_EQ(route.toChip, c.chip)
                << "stream " << int(c.stream) << " status " << c.status << " mode " << mode;
        }
        EXPECT_EQ(host, c.host) << "stream " << int(c.stream) << " status " << c.status << " passClock "
                                << c.passClock;
    }
}

TEST(MidiRules, ActivityCountSkipsRealTimeMessages)
{
    // An empty message and a lone 0xF7 count as activity; the limit lies at 0xF8, from where on
    // nothing in the second list counts.
    for (int status : { -1, 0x80, 0xF0, 0xF2, 0xF7 })
        EXPECT_TRUE(countsAsMidiOut(messageWithStatus(status).data(), messageWithStatus(status).size()))
            << status;
    for (int status : { 0xF8, 0xFA, 0xFE, 0xFF })
        EXPECT_FALSE(countsAsMidiOut(messageWithStatus(status).data(), 1)) << status;
}

// Notes 0-34 and 48-59 fold into 36-47 on channel 4, as 36 + note % 12: note 34 gives 46. Notes
// 35-47 are chosen one by one, with some moved to a neighbour, so 44 becomes 42 on channel 3.
TEST(MidiRules, DrumMapOverEveryNoteOnAndOff)
{
    // Notes 0-59 on channel 1: {output note, output channel 1-5}; 60-127 keep their
    // note on channel 5.
    static const int low[60][2] = {
        { 36, 4 }, { 37, 4 }, { 38, 4 }, { 39, 4 }, { 40, 4 }, { 41, 4 }, // 0-5
        { 42, 4 }, { 43, 4 }, { 44, 4 }, { 45, 4 }, { 46, 4 }, { 47, 4 }, // 6-11
        { 36, 4 }, { 37, 4 }, { 38, 4 }, { 39, 4 }, { 40, 4 }, { 41, 4 }, // 12-17
        { 42, 4 }, { 43, 4 }, { 44, 4 }, { 45, 4 }, { 46, 4 }, { 47, 4 }, // 18-23
        { 36, 4 }, { 37, 4 }, { 38, 4 }, { 39, 4 }, { 40, 4 }, { 41, 4 }, // 24-29
        { 42, 4 }, { 43, 4 }, { 44, 4 }, { 45, 4 }, { 46, 4 }, { 36, 1 }, // 30-35
        { 36, 1 }, { 38, 2 }, { 38, 2 }, { 38, 2 }, { 38, 2 }, { 41, 4 }, // 36-41
        { 42, 3 }, { 43, 4 }, { 42, 3 }, { 45, 4 }, { 46, 3 }, { 47, 4 }, // 42-47
        { 36, 4 }, { 37, 4 }, { 38, 4 }, { 39, 4 }, { 40, 4 }, { 41, 4 }, // 48-53
        { 42, 4 }, { 43, 4 }, { 44, 4 }, { 45, 4 }, { 46, 4 }, { 47, 4 }, // 54-59
    };
    for (int kind : { 0x80, 0x90 })
        for (int n = 0; n < 128; ++n)
        {
            const uint8_t in[3] = { uint8_t(kind), uint8_t(n), 77 };
            uint8_t out[3] = {};
            ASSERT_TRUE(mapDrumNote(in, out)) << n;
            const int note = n < 60 ? low[n][0] : n;
            const int channel = n < 60 ? low[n][1] : 5;
            // Channels in the table count from 1 and the status nibble from 0. Note 44 as a
            // note-on gives 0x90 + 3 - 1 = 0x92, and its note-off 0x82, so both halves of a note
            // land on the same channel and no note hangs.
            EXPECT_EQ(out[0], kind + channel - 1) << "note " << n << " kind " << kind;
            EXPECT_EQ(out[1], note) << "note " << n << " kind " << kind;
            EXPECT_EQ(out[2], 77) << "note " << n << " kind " << kind;
        }
}

TEST(MidiRules, DrumMapLeavesOtherMessagesAlone)
{
    const uint8_t others[][3] = { { 0x91, 38, 100 }, { 0x81, 38, 0 }, { 0xB0, 7, 100 },
                                  { 0xE0, 0, 64 },   { 0xA0, 36, 5 }, { 0xF2, 0x11, 0 } };
    for (const auto& in : others)
    {
        // Filled with values no case would produce as a status, so that a write to the first byte
        // shows even though the function returned false.
        uint8_t out[3] = { 1, 2, 3 };
        EXPECT_FALSE(mapDrumNote(in, out)) << int(in[0]);
        EXPECT_EQ(out[0], 1);
    }
    // A data byte with its top bit set is read as its low seven bits.
    const uint8_t high[3] = { 0x90, uint8_t(0x80 | 38), 90 };
    uint8_t out[3] = {};
    // The note byte is 0xA6, or 166, which would lie outside a 128-note table; masked to seven
    // bits it is 38 and goes to channel 2.
    ASSERT_TRUE(mapDrumNote(high, out));
    EXPECT_EQ(out[0], 0x91);
    EXPECT_EQ(out[1], 38);
}

TEST(MidiRules, PanelNoteChoices)
{
    struct Case
    {
        int part, key, note;
    };
    // Part 3 turns the key into a pad from 1 to 12 as key % 12 + 1, whatever the octave: key 50
    // gives 2 + 1 = 3, and key 35 gives 12.
    const Case keyboard[] = {
        { 0, 60, 36 }, { 0, 12, 36 },   { 1, 61, 38 }, { 2, 0, 42 }, // fixed notes whatever the key
        { 3, 36, 1 },  { 3, 47, 12 },   { 3, 48, 1 },  { 3, 50, 3 },
        { 3, 35, 12 }, { 3, 0, 1 }, // pads by octave
        { 4, 40, 40 }, { 4, 127, 127 }, // Bass plays the key
    };
    for (const Case& c : keyboard)
        EXPECT_EQ(keyboardNoteFor(c.part, c.key), c.note) << c.part << " " << c.key;

    // Part 3 has no fixed note and answers 0, which is outside its pads 1-12. Its auditions step
    // through the pads instead, as the routing tests check.
    const int audition[5] = { 36, 38, 42, 0, 48 };
    for (int part = 0; part < 5; ++part)
        EXPECT_EQ(fixedAuditionNote(part), audition[part]);
}

TEST(MidiRules, HeldMessagesPackInMemoryOrder)
{
    const uint8_t note[3] = { 0x90, 0x3C, 0x64 };
    const uint32_t entry = packHeldMessage(note, 3);
    // Looks at the entry byte by byte in memory, not at its integer value, because the rule is
    // about layout: message bytes first, length in the fourth byte. Reading any object through an
    // unsigned byte pointer is allowed in C++.
    const auto* raw = reinterpret_cast<const uint8_t*>(&entry);
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[1], 0x3C);
    EXPECT_EQ(raw[2], 0x64);
    EXPECT_EQ(raw[3], 3);

    struct Case
    {
        std::vector<uint8_t> bytes;
        uint8_t expected[3];
    };
    const Case cases[] = { { { 0xF8 }, { 0xF8, 0, 0 } },
                           { { 0xC1, 0x05 }, { 0xC1, 0x05, 0 } },
                           { { 0x80, 0x24, 0x00 }, { 0x80, 0x24, 0x00 } } };
    for (const Case& c : cases)
    {
        // The nines show that unpacking also clears the bytes beyond the message's length: a lone
        // 0xF8 must come back as F8, 0, 0 with length 1.
        uint8_t out[3] = { 9, 9, 9 };
        EXPECT_EQ(unpackHeldMessage(packHeldMessage(c.bytes.data(), int(c.bytes.size())), out),
                  int(c.bytes.size()));
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(out[2], c.expected[2]);
    }
}

namespace
{
// Sets the cycle on both the queue entry and the message inside it, so the two agree.
QueuedMidiMessage queued(uint64_t cycle, std::vector<uint8_t> bytes)
{
    QueuedMidiMessage m;
    m.cycle = cycle;
    m.message.cycle = cycle;
    m.message.bytes.assign(bytes.data(), bytes.data() + bytes.size());
    return m;
}

// Writes each entry as its cycle and its bytes in decimal, for example "10:145,38,110, ". Two
// queues give the same text only if entries, order and data all match.
std::string describe(const std::vector<QueuedMidiMessage>& queue)
{
    std::string text;
    for (const QueuedMidiMessage& m : queue)
    {
        text += std::to_string(m.cycle) + ":";
        for (uint8_t b : m.message.bytes)
            text += std::to_string(b) + ",";
        text += " ";
    }
    return text;
}
}

// Equal cycles must keep their order because a note can end and start again at the same cycle. If
// the velocity 0 entry at cycle 50 moved behind the velocity 110 one, it would cut off the new
// note.
TEST(MidiRules, SortByCycleKeepsTheOrderOfEqualCycles)
{
    // At 40 bytes, far longer than the other messages, this checks that a long payload moves along
    // with its cycle and stays ahead of the note queued later at cycle 20.
    std::vector<uint8_t> sysEx(40, 0x11);
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;

    std::vector<QueuedMidiMessage> queue;
    queue.push_back(queued(50, { 0x90, 36, 0 }));
    queue.push_back(queued(50, { 0x90, 36, 110 }));
    queue.push_back(queued(20, sysEx));
    queue.push_back(queued(50, { 0xB0, 7, 1 }));
    queue.push_back(queued(10, { 0x91, 38, 110 }));
    queue.push_back(queued(20, { 0x92, 42, 110 }));

    std::vector<QueuedMidiMessage> expected;
    expected.push_back(queued(10, { 0x91, 38, 110 }));
    expected.push_back(queued(20, sysEx));
    expected.push_back(queued(20, { 0x92, 42, 110 }));
    expected.push_back(queued(50, { 0x90, 36, 0 }));
    expected.push_back(queued(50, { 0x90, 36, 110 }));
    expected.push_back(queued(50, { 0xB0, 7, 1 }));

    sortQueuedMidi(queue);
    EXPECT_EQ(describe(queue), describe(expected));

    std::vector<QueuedMidiMessage> empty;
    sortQueuedMidi(empty);
    EXPECT_TRUE(empty.empty());
}
