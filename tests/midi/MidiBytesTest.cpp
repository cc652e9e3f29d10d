/*
 * Checks how MIDI messages store their bytes: up to eight inline, longer ones in a heap vector.
 * The allocation tests read allocation::count(), run the operation and compare the count again.
 * The helpers sequence and contents allocate vectors themselves, so they are called outside the
 * measured stretch.
 */
#include "AllocationCounter.h"
#include "MidiStreamParser.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes sequence(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    // Values wrap after 255, so in a sequence of 300 the element at index 255 is 0.
    std::iota(b.begin(), b.end(), first);
    return b;
}

Bytes contents(const MidiBytes& m)
{
    return Bytes(m.begin(), m.end());
}

MidiBytes holding(const Bytes& b)
{
    MidiBytes m;
    m.assign(b.data(), b.data() + b.size());
    return m;
}

TEST(MidiBytes, AssignKeepsUpToEightBytesInline)
{
    for (size_t n : { 0u, 1u, 3u, 8u })
    {
        const Bytes b = sequence(n);
        const size_t before = allocation::count();
        MidiBytes m;
        m.assign(b.data(), b.data() + n);
        EXPECT_EQ(allocation::count(), before) << n;
        EXPECT_EQ(m.size, n);
        EXPECT_TRUE(m.heapBytes.empty());
        EXPECT_EQ(contents(m), b);
    }
}

TEST(MidiBytes, AssignSwitchesBetweenInlineAndHeap)
{
    // Nine bytes is the shortest length that no longer fits inline.
    const Bytes longer = sequence(9);
    const Bytes shorter = sequence(3, 0x70);
    MidiBytes m;

    m.assign(longer.data(), longer.data() + longer.size());
    EXPECT_EQ(m.size, 9u);
    EXPECT_EQ(contents(m), longer);
    const size_t capacity = m.heapBytes.capacity();

    m.assign(shorter.data(), shorter.data() + shorter.size());
    EXPECT_EQ(contents(m), shorter);
    EXPECT_TRUE(m.heapBytes.empty());
    // The heap vector is emptied but keeps its buffer.
    EXPECT_EQ(m.heapBytes.capacity(), capacity);

    // The kept capacity is reused for the next long message.
    const size_t before = allocation::count();
    m.assign(longer.data(), longer.data() + longer.size());
    EXPECT_EQ(allocation::count(), before);
    EXPECT_EQ(contents(m), longer);
}

TEST(TimedMidiMessage, MoveTakesOverBytesAndEmptiesTheSource)
{
    // 8 and 9 lie on either side of the inline limit, so both ways of moving are covered.
    for (size_t n : { 2u, 8u, 9u, 300u })
    {
        const Bytes b = sequence(n);
        TimedMidiMessage source{ 1234, holding(b) };

        const size_t before = allocation::count();
        TimedMidiMessage moved(std::move(source));
        EXPECT_EQ(allocation::count(), before) << n;
        EXPECT_EQ(moved.cycle, 1234u);
        EXPECT_EQ(contents(moved.bytes), b);
        // The moved-from object is read on purpose: a size of 0 is part of what a move promises
        // here.
        EXPECT_EQ(source.bytes.size, 0u);

        TimedMidiMessage assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.cycle, 1234u);
        EXPECT_EQ(contents(assigned.bytes), b);
        EXPECT_EQ(moved.bytes.size, 0u);
    }
}

TEST(TimedMidiMessage, MoveAssignOverLongMessageWithShortOne)
{
    // The target starts with 20 bytes on the heap, which must not show through once it holds three
    // inline.
    TimedMidiMessage target{ 1, holding(sequence(20)) };
    TimedMidiMessage source{ 2, holding({ 0x90, 0x3C, 0x64 }) };
    target = std::move(source);
    EXPECT_EQ(target.cycle, 2u);
    EXPECT_EQ(contents(target.bytes), Bytes({ 0x90, 0x3C, 0x64 }));
}

TEST(QueuedMidiMessage, ShortMessagesMoveThroughAReservedQueueWithoutAllocating)
{
    std::vector<QueuedMidiMessage> queue;
    // Room for all 16 entries is reserved before counting, so the queue never grows inside the
    // measured stretch.
    queue.reserve(16);
    const Bytes note{ 0x90, 0x3C, 0x64 };

    const size_t before = allocation::count();
    for (uint64_t i = 0; i < 16; ++i)
        queue.push_back({ 100 + i, { i, holding(note) } });
    QueuedMidiMessage first = std::move(queue.front());
    EXPECT_EQ(allocation::count(), before);

    EXPECT_EQ(first.cycle, 100u);
    EXPECT_EQ(contents(first.message.bytes), note);
    EXPECT_EQ(queue.front().message.bytes.size, 0u);
}

TEST(QueuedMidiMessage, CopyDuplicatesLongMessage)
{
    const QueuedMidiMessage original{ 5, { 4, holding(sequence(12)) } };
    QueuedMidiMessage copy = original;
    EXPECT_EQ(contents(copy.message.bytes), contents(original.message.bytes));
    // Twelve bytes are on the heap, so different addresses show that the copy has its own buffer.
    EXPECT_NE(copy.message.bytes.data(), original.message.bytes.data());
}
}
