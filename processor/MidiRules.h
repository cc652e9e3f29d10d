#pragma once

#include "MidiStreamParser.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The rules of the processor's MIDI routing that need no processor: what reaches the
// host and the chip, the drum map, the panel's note choices, the held-message packing
// and the time sort of the queues.
namespace zentom14
{
enum class MidiStream
{
    soundChipPort, // what the firmware writes to the sound chip's MIDI port
    serialOut, // the instrument's MIDI OUT
    panelNotes // on-screen keyboard and part auditions
};

struct MidiRoute
{
    bool toChip = false;
    bool toHost = false;
};

inline uint8_t statusOf(const uint8_t* bytes, size_t size)
{
    return size == 0 ? 0 : bytes[0];
}

// The host-output filter: clock, Start, Continue and Stop only with passClock, and
// Active Sensing never.
inline bool shouldForwardRealtime(const uint8_t* bytes, size_t size, bool passClock)
{
    if (size == 0)
        return true;
    switch (bytes[0])
    {
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC: return passClock;
        case 0xFE: return false;
        default: return true;
    }
}

// Where a complete message of one stream goes, for an output mode (0 the voices,
// 1 the instrument's MIDI OUT, 2 both; any other value acts as 0 for the chip port
// and the panel and as 1 or 2 for MIDI OUT).
inline MidiRoute routeMessage(MidiStream stream, int32_t outputMode, bool passClock, const uint8_t* bytes,
                              size_t size)
{
    const uint8_t status = statusOf(bytes, size);
    MidiRoute route;
    switch (stream)
    {
        case MidiStream::soundChipPort:
            route.toChip = status <= 0xF0;
            route.toHost = outputMode != 1 && shouldForwardRealtime(bytes, size, passClock) &&
                !(outputMode == 2 && status >= 0xF8);
            break;
        case MidiStream::serialOut:
            route.toHost = outputMode != 0 && shouldForwardRealtime(bytes, size, passClock);
            break;
        case MidiStream::panelNotes:
            route.toChip = true;
            route.toHost = outputMode != 1;
            break;
    }
    return route;
}

// MIDI OUT messages that the activity counter counts: everything but real-time.
inline bool countsAsMidiOut(const uint8_t* bytes, size_t size)
{
    return size == 0 || bytes[0] < 0xF8;
}

// Host notes on channel 1 spread over the five parts' channels. Only a 3-byte note-on
// or note-off on channel 1 is mapped; for anything else it returns false and the
// message passes unchanged.
inline bool mapDrumNote(const uint8_t* in, uint8_t* out)
{
    if (in[0] != 0x80 && in[0] != 0x90)
        return false;
    const int n = in[1] & 0x7F;
    int note = n;
    int channel = 5;
    if (n == 35 || n == 36)
    {
        note = 36;
        channel = 1;
    }
    else if (n >= 37 && n <= 40)
    {
        note = 38;
        channel = 2;
    }
    else if (n == 42 || n == 44 || n == 46)
    {
        note = n == 46 ? 46 : 42;
        channel = 3;
    }
    else if (n < 60)
    {
        note = 36 + ((n - 36) % 12 + 12) % 12;
        channel = 4;
    }
    out[0] = uint8_t(in[0] | (channel - 1));
    out[1] = uint8_t(note);
    out[2] = in[2];
    return true;
}

// The note an on-screen keyboard key plays on a part: Kick, Snare and HiHat their
// fixed note, Perc the pad of the key's place in the octave, Bass the key itself.
inline int keyboardNoteFor(int part, int note)
{
    static constexpr int fixedNotes[3] = { 36, 38, 42 };
    if (part >= 0 && part < 3)
        return fixedNotes[part];
    if (part == 3)
        return ((note - 36) % 12 + 12) % 12 + 1;
    return note;
}

// The fixed audition note of every part but Perc, which plays its pads in turn.
inline int fixedAuditionNote(int part)
{
    static constexpr int notes[5] = { 36, 38, 42, 0, 48 };
    return part >= 0 && part < 5 ? notes[part] : 0;
}

// A held host message of 1 to 3 bytes as one entry: status, data 1, data 2 and the
// length, in memory order.
inline uint32_t packHeldMessage(const uint8_t* bytes, int size)
{
    const uint8_t packed[4] = { bytes[0], uint8_t(size > 1 ? bytes[1] : 0), uint8_t(size > 2 ? bytes[2] : 0),
                                uint8_t(size) };
    uint32_t entry = 0;
    std::memcpy(&entry, packed, sizeof entry);
    return entry;
}

// Unpacks an entry into bytes[0..2]; returns its length.
inline int unpackHeldMessage(uint32_t entry, uint8_t* bytes)
{
    uint8_t packed[4];
    std::memcpy(packed, &entry, sizeof packed);
    bytes[0] = packed[0];
    bytes[1] = packed[1];
    bytes[2] = packed[2];
    return packed[3];
}

// Stable insertion sort by cycle: a note-off and the note-on after it at the same
// cycle keep their order. The queues come nearly sorted, and moving a message
// never allocates.
inline void sortQueuedMidi(std::vector<QueuedMidiMessage>& queue)
{
    for (size_t i = 1; i < queue.size(); ++i)
    {
        if (queue[i - 1].cycle <= queue[i].cycle)
            continue;
        QueuedMidiMessage moving = std::move(queue[i]);
        size_t j = i;
        for (; j > 0 && queue[j - 1].cycle > moving.cycle; --j)
            queue[j] = std::move(queue[j - 1]);
        queue[j] = std::move(moving);
    }
}
}
