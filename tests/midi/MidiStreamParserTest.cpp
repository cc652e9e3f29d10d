/*
 * Pushes byte streams through MidiStreamParser and checks which messages come out, with which
 * bytes and which time stamp. The table in cases() drives one parameterised test: parse() feeds a
 * fresh parser byte by byte and collects a message whenever push() returns true, so the number and
 * order of messages count as well as their content. The other tests call the parser directly to
 * check the data length of each status byte, an output left alone by unfinished messages, and the
 * number of allocations.
 */
#include "AllocationCounter.h"
#include "MidiStreamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

struct Expected
{
    Bytes bytes;
    size_t lastByteIndex; // index in the input of the byte that completes the message
};

struct Case
{
    const char* name;
    Bytes input;
    // In order of completion, not of first byte: a real-time byte inside a message comes before
    // that message.
    std::vector<Expected> messages;
};

// Byte i of a stream arrives at cycle 1000 + 7i, so a wrong stamp shows.
uint64_t cycleOf(size_t index)
{
    return 1000 + 7 * index;
}

// One out object serves the whole stream, so a finished message has to be copied before a later
// push() overwrites it.
std::vector<TimedMidiMessage> parse(MidiStreamParser& parser, const Bytes& input)
{
    std::vector<TimedMidiMessage> messages;
    TimedMidiMessage out;
    for (size_t i = 0; i < input.size(); ++i)
        if (parser.push(input[i], cycleOf(i), out))
            messages.push_back(out);
    return messages;
}

Bytes bytesOf(const TimedMidiMessage& m)
{
    return Bytes(m.bytes.begin(), m.bytes.end());
}

// Gives dataBytes + 2 bytes. The modulo keeps the data below 0x80, because a byte with its top bit
// set would be a status and end the message early.
Bytes longSysExInput(size_t dataBytes)
{
    Bytes input{ 0xF0 };
    for (size_t i = 0; i < dataBytes; ++i)
        input.push_back(static_cast<uint8_t>(i % 0x80));
    input.push_back(0xF7);
    return input;
}

// The limit counts the leading 0xF0 but not the closing 0xF7: sysExLimit - 1 data bytes are kept,
// and the whole message is sysExLimit + 1 bytes long. Data beyond that is dropped, yet the 0xF7
// still completes the message.
Bytes longSysExKept()
{
    Bytes kept{ 0xF0 };
    for (size_t i = 0; i < MidiStreamParser::sysExLimit - 1; ++i)
        kept.push_back(static_cast<uint8_t>(i % 0x80));
    kept.push_back(0xF7);
    return kept;
}

// Indices count the whole input from 0, real-time bytes included. The two long cases expect the
// same kept bytes: 70000 data bytes put 0xF7 at index 70001, and sysExLimit - 1 data bytes put it
// at index sysExLimit.
std::vector<Case> cases()
{
    return {
        { "RunningStatus",
          { 0x90, 0x3C, 0x64, 0x3E, 0x64 },
          { { { 0x90, 0x3C, 0x64 }, 2 }, { { 0x90, 0x3E, 0x64 }, 4 } } },
        { "RealTimeInsideChannelMessage",
          { 0x90, 0x3C, 0xF8, 0x64 },
          { { { 0xF8 }, 2 }, { { 0x90, 0x3C, 0x64 }, 3 } } },
        { "SystemCommonClearsRunningStatus",
          { 0xF2, 0x10, 0x20, 0x30, 0x40 },
          { { { 0xF2, 0x10, 0x20 }, 2 } } },
        { "SystemCommonAfterChannelMessage",
          { 0x90, 0x3C, 0x64, 0xF1, 0x05, 0x3E, 0x64 },
          { { { 0x90, 0x3C, 0x64 }, 2 }, { { 0xF1, 0x05 }, 4 } } },
        { "SongSelectThenStrayData", { 0xF3, 0x07, 0x01 }, { { { 0xF3, 0x07 }, 1 } } },
        { "DataBeforeAnyStatus", { 0x3C, 0x64 }, {} },
        { "StatusInsideSysExDropsIt",
          { 0xF0, 0x41, 0x10, 0x90, 0x3C, 0x64 },
          { { { 0x90, 0x3C, 0x64 }, 5 } } },
        { "SysExCutOffThenF7Alone", { 0xF0, 0x41, 0xF6, 0x42, 0xF7 }, { { { 0xF6 }, 2 }, { { 0xF7 }, 4 } } },
        { "RealTimeInsideSysEx",
          { 0xF0, 0x41, 0xFE, 0x42, 0xF7 },
          { { { 0xFE }, 2 }, { { 0xF0, 0x41, 0x42, 0xF7 }, 4 } } },
        { "NewSysExRestartsTheOld", { 0xF0, 0x41, 0xF0, 0x42, 0xF7 }, { { { 0xF0, 0x42, 0xF7 }, 4 } } },
        { "RunningStatusSurvivesRealTime",
          { 0xB0, 0x07, 0x40, 0xFA, 0x0A, 0x20 },
          { { { 0xB0, 0x07, 0x40 }, 2 }, { { 0xFA }, 3 }, { { 0xB0, 0x0A, 0x20 }, 5 } } },
        { "SysExClearsRunningStatus",
          { 0xB0, 0x07, 0x40, 0xF0, 0x01, 0xF7, 0x0A, 0x20 },
          { { { 0xB0, 0x07, 0x40 }, 2 }, { { 0xF0, 0x01, 0xF7 }, 5 } } },
        { "SysExEmptiesAHalfBuiltMessage",
          { 0x90, 0x3C, 0xF0, 0x7D, 0xF7, 0x40 },
          { { { 0xF0, 0x7D, 0xF7 }, 4 } } },
        { "LoneF7", { 0xF7 }, { { { 0xF7 }, 0 } } },
        { "TuneRequest", { 0xF6 }, { { { 0xF6 }, 0 } } },
        { "UndefinedSystemCommon", { 0x90, 0xF4, 0x3C }, { { { 0xF4 }, 1 } } },
        { "ProgramChangeRunningStatus",
          { 0xC5, 0x10, 0x11 },
          { { { 0xC5, 0x10 }, 1 }, { { 0xC5, 0x11 }, 2 } } },
        { "ChannelPressureAndPitchBend",
          { 0xD2, 0x30, 0xE2, 0x00, 0x40 },
          { { { 0xD2, 0x30 }, 1 }, { { 0xE2, 0x00, 0x40 }, 4 } } },
        { "StatusCutsOffMessage", { 0x90, 0x3C, 0x80, 0x3C, 0x00 }, { { { 0x80, 0x3C, 0x00 }, 4 } } },
        { "LongSysExKeepsItsLimit", longSysExInput(70000), { { longSysExKept(), 70001 } } },
        { "SysExExactlyAtTheLimit",
          longSysExInput(MidiStreamParser::sysExLimit - 1),
          { { longSysExKept(), MidiStreamParser::sysExLimit } } },
    };
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ParseStream : public testing::TestWithParam<Case>
{
};

TEST_P(ParseStream, GivesTheExpectedMessagesStampedWithTheirLastByte)
{
    const auto& c = GetParam();
    MidiStreamParser parser;
    const auto messages = parse(parser, c.input);

    ASSERT_EQ(messages.size(), c.messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(bytesOf(messages[i]), c.messages[i].bytes) << "message " << i;
        EXPECT_EQ(messages[i].cycle, cycleOf(c.messages[i].lastByteIndex)) << "message " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(MidiStreamParser, ParseStream, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(MidiStreamParser, DataLengthOfEveryStatus)
{
    for (int s = 0x80; s <= 0xFF; ++s)
    {
        // 0 is left for 0xF0 and for 0xF4 to 0xFF, which have no fixed number of data bytes or
        // none at all.
        int expected = 0;
        if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF) || s == 0xF2)
            expected = 2;
        else if ((s >= 0xC0 && s <= 0xDF) || s == 0xF1 || s == 0xF3)
            expected = 1;
        EXPECT_EQ(MidiStreamParser::dataLength(static_cast<uint8_t>(s)), expected) << std::hex << s;
    }
}

// 0xF0 cuts off the note begun by 0x90 0x3C and is not closed itself, so none of the four bytes
// completes a message.
TEST(MidiStreamParser, IncompleteMessageLeavesOutUntouched)
{
    MidiStreamParser parser;
    TimedMidiMessage out;
    const uint8_t previous[] = { 0xA0, 0x01, 0x02 };
    out.cycle = 55;
    out.bytes.assign(previous, previous + 3);

    for (uint8_t b : { 0x90, 0x3C, 0xF0, 0x01 })
        EXPECT_FALSE(parser.push(b, 99, out));

    EXPECT_EQ(out.cycle, 55u);
    EXPECT_EQ(bytesOf(out), Bytes(previous, previous + 3));
}

TEST(MidiStreamParser, RunningMachineDoesNotAllocate)
{
    MidiStreamParser parser;
    TimedMidiMessage out;
    Bytes stream;
    for (int i = 0; i < 100; ++i)
        stream.insert(stream.end(), { 0x90, 0x3C, 0x64, 0x3E, 0x00, 0xF8, 0xC1, 0x05, 0xF2, 0x01, 0x02 });
    const Bytes sysEx = longSysExInput(5000);

    // Counted from here because building the two input vectors allocates as well.
    const size_t before = allocation::count();
    for (uint8_t b : stream)
        parser.push(b, 0, out);
    for (uint8_t b : sysEx)
        parser.push(b, 0, out);
    EXPECT_EQ(allocation::count() - before, 1u) << "only the first system-exclusive output may allocate";

    // The output now owns storage large enough for this message, so the second pass has to reuse
    // it, and the short messages that follow need none of their own.
    const size_t afterFirstSysEx = allocation::count();
    for (uint8_t b : sysEx)
        parser.push(b, 0, out);
    for (uint8_t b : stream)
        parser.push(b, 0, out);
    EXPECT_EQ(allocation::count(), afterFirstSysEx);
}
}
