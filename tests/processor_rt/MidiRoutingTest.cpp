/*
 * Drives the whole processor block by block and checks which MIDI messages come back to the host,
 * on which channel and at which sample. A test first sets fields such as midiOutputMode on the
 * processor, then hands in a message, an audition request or a keyboard note, and reads the events
 * that host->block returns. Requests and notes are picked up when a block runs, so they have to be
 * in place before the call. The full-queue test runs no block of its own and calls the port
 * callback directly, so the queues it fills stay as it left them.
 */
#include "HostRig.h"

#include <string>

namespace
{
// One host message reaches the processor on both of the machine's streams.
class RoutingTest : public EchoProcessorTest
{
protected:
    // The base SetUp has to come first, since the Host is built on the processor and this class
    // does not create one. The extra block's output is dropped, so a test's first block is not the
    // processor's first.
    void SetUp() override
    {
        EchoProcessorTest::SetUp();
        host = std::make_unique<Host>(*processor);
        host->block(512);
    }

    // What the host gets back, as "status,status,...", for one message sent in.
    std::string roundTrip(const std::vector<uint8_t>& message)
    {
        std::string text;
        // The message goes in at sample 0 of the first block and the next two get no input, so an
        // answer that arrives a block or two late is still collected.
        for (int b = 0; b < 3; ++b)
            for (const HostEvent& e : host->block(
                     512, b == 0 ? std::vector<HostEvent>{ { 0, message } } : std::vector<HostEvent>{}))
            {
                char item[8];
                // At most a comma, two hex digits and the terminator are written, 4 of the 8
                // bytes. A note returned on both streams reads "90,90".
                std::snprintf(item, sizeof item, "%s%02X", text.empty() ? "" : ",", e.bytes[0]);
                text += item;
            }
        return text;
    }

    std::unique_ptr<Host> host;
};

// Keeps note-ons of any channel, including those with velocity 0, which serve as note-offs in
// these tests. A message with status 0x80 would be dropped.
std::vector<HostEvent> notesOf(const std::vector<HostEvent>& events)
{
    std::vector<HostEvent> notes;
    for (const HostEvent& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90)
            notes.push_back(e);
    return notes;
}
}

// Mode 0 returns the sound chip port's stream, mode 1 the MIDI OUT stream and mode 2 both, which
// is why only the note doubles there. Clock, start and stop depend on passClock; 0xFE stays away
// even with it set, and 0xF9 comes through without it.
TEST_F(RoutingTest, WhatReachesTheHostByModeAndPassClock)
{
    struct Case
    {
        std::vector<uint8_t> message;
        bool passClock;
        const char* byMode[3]; // what comes back in output modes 0, 1 and 2
    };
    const Case cases[] = {
        { { 0x90, 60, 100 }, false, { "90", "90", "90,90" } },
        { { 0xF8 }, false, { "", "", "" } },
        { { 0xF8 }, true, { "F8", "F8", "F8" } }, // in mode 2 from MIDI OUT only
        { { 0xFA }, true, { "FA", "FA", "FA" } },
        { { 0xFC }, false, { "", "", "" } },
        { { 0xFE }, true, { "", "", "" } },
        { { 0xF9 }, false, { "F9", "F9", "F9" } },
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 3; ++mode)
        {
            processor->midiOutputMode = mode;
            processor->passClock = c.passClock;
            EXPECT_EQ(roundTrip(c.message), c.byMode[mode])
                << "status " << int(c.message[0]) << " mode " << mode << " passClock " << c.passClock;
        }
}

TEST_F(RoutingTest, CountersSeeHostMessagesAndMidiOut)
{
    processor->midiOutputMode = 0;
    // Counts are compared with a baseline because the block in SetUp has already run. Of the three
    // messages, the clock raises neither counter, so both grow by 2.
    const int in = processor->midiInCount.load();
    const int out = processor->midiOutCount.load();
    roundTrip({ 0x90, 60, 100 });
    roundTrip({ 0xF8 });
    roundTrip({ 0xB0, 7, 100 });
    EXPECT_EQ(processor->midiInCount.load(), in + 2);
    EXPECT_EQ(processor->midiOutCount.load(), out + 2); // in every mode, real-time left out
}

TEST_F(RoutingTest, NothingFromThePortOutsideUartMode)
{
    // Mode 0 leaves the port as the only source for the host, so silence here can only mean that
    // the port gave nothing.
    processor->midiOutputMode = 0;
    processor->machine.board.soundChipUartMode = 0;
    EXPECT_EQ(roundTrip({ 0x90, 60, 100 }), "");
}

TEST_F(RoutingTest, DrumMapOnChannelOneOnly)
{
    // Mode 1 gives one copy of each message; mode 2 would give two and fail the size check below.
    // With the map on, note 48 on channel 1 becomes note 36 on channel 4, while channel 2 and the
    // program change stay as they are.
    processor->midiOutputMode = 1;
    struct Case
    {
        bool drumMap;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        { true, { 0x80, 38, 0 }, { 0x81, 38, 0 } },    { true, { 0x90, 48, 99 }, { 0x93, 36, 99 } },
        { true, { 0x91, 38, 99 }, { 0x91, 38, 99 } },  { true, { 0xC0, 5 }, { 0xC0, 5 } },
        { false, { 0x90, 48, 99 }, { 0x90, 48, 99 } },
    };
    for (const Case& c : cases)
    {
        processor->drumMap = c.drumMap;
        std::vector<HostEvent> out;
        for (int b = 0; b < 3; ++b)
            for (HostEvent& e :
                 host->block(512, b == 0 ? std::vector<HostEvent>{ { 0, c.in } } : std::vector<HostEvent>{}))
                out.push_back(e);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].bytes, c.out) << int(c.in[0]) << " " << int(c.in[1]);
    }
}

TEST_F(RoutingTest, PercAuditionsStepThroughThePads)
{
    processor->midiOutputMode = 0;
    std::vector<int> pads;
    for (int i = 0; i < 13; ++i)
    {
        // A request outlasts one block, so each new one also ends the pad before it with a
        // velocity 0 note. The test on velocity 110 keeps only the starts. Thirteen requests show
        // pad 12 being followed by pad 1.
        processor->auditionRequest[3] = true;
        for (const HostEvent& e : notesOf(host->block(512)))
            if (e.bytes[0] == 0x93 && e.bytes[2] == 110)
                pads.push_back(e.bytes[1]);
    }
    EXPECT_EQ(pads, (std::vector<int>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1 }));
}

TEST_F(RoutingTest, AnAuditionEndsAfterItsLengthInWholeBlocks)
{
    // 0.4 s at 48 kHz is 19,200 samples: the note-off comes at the end of the 38th
    // block of 512.
    processor->midiOutputMode = 0;
    processor->auditionRequest[1] = true;
    std::vector<HostEvent> first = notesOf(host->block(512));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].sample, 0);
    EXPECT_EQ(first[0].bytes, (std::vector<uint8_t>{ 0x91, 38, 110 }));
    // 37 blocks are 18,944 samples, still short of 19,200, so blocks 2 to 37 must stay silent.
    // Block 38 reaches 19,456. The silence also shows that one request starts one note only.
    for (int b = 2; b <= 37; ++b)
        ASSERT_TRUE(notesOf(host->block(512)).empty()) << b;
    const std::vector<HostEvent> last = notesOf(host->block(512));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].sample, 511);
    EXPECT_EQ(last[0].bytes, (std::vector<uint8_t>{ 0x91, 38, 0 }));

    // Again while it sounds: the old note ends, then the new one starts, both at the
    // block's start.
    processor->auditionRequest[1] = true;
    // Only starts the note that the next request interrupts; its output is not needed.
    host->block(512);
    processor->auditionRequest[1] = true;
    const std::vector<HostEvent> again = notesOf(host->block(512));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].bytes, (std::vector<uint8_t>{ 0x91, 38, 0 }));
    EXPECT_EQ(again[1].bytes, (std::vector<uint8_t>{ 0x91, 38, 110 }));
    EXPECT_EQ(again[0].sample, 0);
    EXPECT_EQ(again[1].sample, 0);
}

TEST_F(RoutingTest, KeyboardNotesAndTheOutputMode)
{
    struct Case
    {
        int mode;
        KeyboardNote note;
        std::vector<uint8_t> sent; // empty: nothing reaches the host
    };
    const Case cases[] = {
        { 0, { 3, 50, 90 }, { 0x93, 3, 90 } }, // Perc pad 3
        { 0, { 3, 50, 0 }, { 0x93, 3, 0 } }, // and its end
        { 0, { 0, 61, 80 }, { 0x90, 36, 80 } },
        { 2, { 4, 40, 70 }, { 0x94, 40, 70 } },
        { 1, { 4, 40, 70 }, {} },
    };
    for (const Case& c : cases)
    {
        processor->midiOutputMode = c.mode;
        // The block must empty this list in every mode, even in mode 1 where the host gets
        // nothing. Mode 2 returns a single copy, unlike a host note, because panel notes do not
        // come back through MIDI OUT as well.
        processor->keyboardNotes.push_back(c.note);
        const std::vector<HostEvent> out = notesOf(host->block(512));
        EXPECT_TRUE(processor->keyboardNotes.empty());
        if (c.sent.empty())
            EXPECT_TRUE(out.empty()) << c.mode;
        else
        {
            ASSERT_EQ(out.size(), 1u) << c.mode;
            EXPECT_EQ(out[0].bytes, c.sent);
            EXPECT_EQ(out[0].sample, 0);
        }
    }
}

TEST_F(RoutingTest, AFullChipQueueStillFeedsTheHost)
{
    processor->midiOutputMode = 0;
    QueuedMidiMessage filler;
    const uint8_t bytes[3] = { 0xB0, 1, 0 };
    filler.message.bytes.assign(bytes, bytes + 3);
    // Fills the chip queue to the size at which the port stops adding to it. The parser is then
    // replaced, so that no half-read message from SetUp can mix with the three bytes below.
    processor->soundChipMidi.assign(65536, filler);
    processor->soundChipPortParser = MidiStreamParser();
    const uint8_t note[3] = { 0x95, 60, 100 };
    for (uint8_t b : note)
        processor->soundChipPortCallback(b, 1000);
    EXPECT_EQ(processor->soundChipMidi.size(), 65536u);
    ASSERT_EQ(processor->hostMidiOut.size(), 1u);
    EXPECT_EQ(processor->hostMidiOut[0].cycle, 1000u);
    // An audition is still queued past the size that held the port's note back, giving 65,537
    // entries.
    processor->auditionNote(2, 42, 110, 1000);
    EXPECT_EQ(processor->soundChipMidi.size(), 65537u);
    processor->soundChipMidi.clear();
    processor->hostMidiOut.clear();
}
