#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A MIDI message's bytes. Channel, system-common and real-time messages (at most
// eight bytes) live in inlineBytes so that building and moving them never touches
// the heap; only longer messages (system exclusive) use heapBytes.
struct MidiBytes
{
    static constexpr size_t inlineCapacity = 8;

    uint8_t inlineBytes[inlineCapacity]{};
    uint64_t size = 0;
    std::vector<uint8_t> heapBytes;

    MidiBytes() = default;
    MidiBytes(const MidiBytes&) = default;
    MidiBytes& operator=(const MidiBytes&) = default;
    MidiBytes(MidiBytes&& other) noexcept;
    MidiBytes& operator=(MidiBytes&& other) noexcept;

    // Copies [first, last); the heap buffer keeps its capacity for reuse.
    void assign(const uint8_t* first, const uint8_t* last);

    const uint8_t* data() const noexcept { return size <= inlineCapacity ? inlineBytes : heapBytes.data(); }
    const uint8_t* begin() const noexcept { return data(); }
    const uint8_t* end() const noexcept { return data() + size; }
};

struct TimedMidiMessage
{
    uint64_t cycle = 0; // machine cycle of the message's last byte
    MidiBytes bytes;
};

struct QueuedMidiMessage
{
    uint64_t cycle = 0; // machine cycle at which the message is due
    TimedMidiMessage message;
};

// Turns a MIDI byte stream into complete messages. Malformed input is never an
// error: stray data bytes are ignored, a system-exclusive message cut off by a
// status byte is dropped, and bytes beyond the system-exclusive limit are dropped.
struct MidiStreamParser
{
    // Longest system-exclusive message kept, counted from its F0; the F7 comes on top.
    static constexpr size_t sysExLimit = 65536;

    uint8_t runningStatus = 0;
    int32_t dataBytesNeeded = 0;
    std::vector<uint8_t> message;
    std::vector<uint8_t> sysEx;
    uint8_t inSysEx = 0;

    // Reserves both buffers so that a running machine never allocates for them.
    MidiStreamParser();

    // Feeds one byte; true when out now holds a complete message stamped with cycle.
    bool push(uint8_t byte, uint64_t cycle, TimedMidiMessage& out);

    // Data bytes that follow the given status byte.
    static int dataLength(uint8_t status);

private:
    bool pushSysEx(uint8_t byte, uint64_t cycle, TimedMidiMessage& out);
    bool pushStatus(uint8_t status, uint64_t cycle, TimedMidiMessage& out);
    bool pushData(uint8_t byte, uint64_t cycle, TimedMidiMessage& out);
};
