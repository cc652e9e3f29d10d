#pragma once

#include "HostTime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The MIDI clock master that follows the host's transport: where Start, Song Position
// Pointer with Continue, Stop and the clocks (24 per quarter note) fall in a block.
// Pure arithmetic on the follower's state, so the processor only reads the play head
// and forwards what is emitted.
namespace zentom14
{
// The follower's state as the processor holds it.
struct TransportCursor
{
    bool& playing;
    bool& startPending;
    int64_t& startClock; // clock index of the Start or Continue
    int64_t& nextClock; // lowest clock index not yet sent
    double& expectedPpq; // host position expected at the next block's start
};

// The firmware takes clock once it shows its main screen ("Tempo" on line 2) after
// its first two million cycles, or in any case after fifteen million; never while
// the boot automation runs.
inline bool firmwareTakesClock(int32_t bootAutomationState, uint64_t cycles, const uint8_t* lcdDdram)
{
    if (bootAutomationState != 0 || cycles <= 2000000)
        return false;
    const uint8_t* line = lcdDdram + 64;
    for (int column = 0; column <= 11; ++column)
        if (std::memcmp(line + column, "Tempo", 5) == 0)
            return true;
    return cycles > 15000000;
}

// Whether a play head's reading counts as playing: a position, the playing flag and a
// finite position and tempo. A position whose clock index a double cannot count in
// whole steps counts as stopped too, or the clock loop would never end.
inline bool hostCountsAsPlaying(bool hasPosition, bool isPlaying, bool hasPpq, double ppq, bool hasTempo,
                                double bpm)
{
    return hasPosition && isPlaying && hasPpq && hasTempo && std::isfinite(ppq) && std::isfinite(bpm) &&
        std::fabs(ppq) < 1.0e14;
}

// One block of the transport, once the firmware takes clock. emit(sample, bytes, size)
// receives the messages in order; samples lie in 0 ... max(numSamples - 1, 0).
template <typename Emit>
void followHostTransport(TransportCursor cursor, bool hostPlaying, double ppq, double bpm, double hostRate,
                         int numSamples, bool skipped, Emit&& emit)
{
    static constexpr uint8_t stop = 0xFC;
    static constexpr uint8_t start = 0xFA;
    static constexpr uint8_t resume = 0xFB;
    static constexpr uint8_t clock = 0xF8;

    if (!hostPlaying)
    {
        if (cursor.playing)
            emit(0, &stop, 1);
        cursor.playing = false;
        return;
    }

    // A position a hair past the song's start is the start: the clock loop would
    // otherwise begin past clock 0 and never send Start.
    if (ppq > 0.0 && ppq <= 0.000001)
        ppq = 0.0;
    const double qps = std::clamp(bpm, 1.0, 999.0) / (60.0 * hostRate);
    const double ppqEnd = ppq + double(numSamples) * qps;
    const int lastSample = std::max(numSamples - 1, 0);

    bool restart = !cursor.playing;
    if (cursor.playing)
    {
        if (skipped && ppq > cursor.expectedPpq && ppq - cursor.expectedPpq < 0.5)
            ppq = cursor.expectedPpq;
        if (std::fabs(ppq - cursor.expectedPpq) > 0.02)
        {
            emit(0, &stop, 1);
            restart = true;
        }
    }
    if (restart)
    {
        cursor.startPending = true;
        cursor.startClock = ppq <= 0.000001 ? 0 : 6 * int64_t(std::ceil(4.0 * ppq - 0.000000001));
        cursor.nextClock = cursor.startClock;
    }
    cursor.playing = true;
    cursor.expectedPpq = ppqEnd;

    for (int64_t i = std::max(cursor.nextClock, int64_t(std::ceil(24.0 * ppq - 0.000000001)));
         double(i) / 24.0 < ppqEnd; ++i)
    {
        if (i < cursor.startClock)
            continue;
        cursor.nextClock = i + 1;
        const double offset = (double(i) / 24.0 - ppq) / qps;
        const int s = offset >= double(lastSample) ? lastSample : int(wholePart(offset));
        if (cursor.startPending && i == cursor.startClock)
        {
            cursor.startPending = false;
            if (i == 0)
                emit(s, &start, 1);
            else
            {
                const int64_t sixteenth = i / 6;
                const uint8_t position[3] = { 0xF2, uint8_t(sixteenth & 0x7F),
                                              uint8_t((sixteenth >> 7) & 0x7F) };
                emit(s, position, 3);
                emit(s, &resume, 1);
            }
        }
        if (cursor.startPending)
            continue;
        emit(s, &clock, 1);
    }
}
}
