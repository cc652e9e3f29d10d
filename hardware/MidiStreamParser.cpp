/*
 * Assembles MIDI messages one byte at a time and hands each finished one out with the cycle of the
 * byte that completed it. push sorts every byte: real-time bytes go straight out, bytes inside a
 * system-exclusive message collect in sysEx, and the rest build up in message under the current or
 * running status. That state lives in the parser between calls, so bytes must be fed in stream
 * order.
 */
#include "MidiStreamParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

MidiBytes::MidiBytes(MidiBytes&& other) noexcept
{
    *this = std::move(other);
}

MidiBytes& MidiBytes::operator=(MidiBytes&& other) noexcept
{
    // Moving onto itself would otherwise end with size set to 0 and lose the message.
    if (this == &other)
        return *this;

    size = other.size;
    if (size <= inlineCapacity)
    {
        // Copies all eight bytes whatever the size; size alone decides which of them count.
        std::memcpy(inlineBytes, other.inlineBytes, inlineCapacity);
        heapBytes.clear();
    }
    else
    {
        heapBytes = std::move(other.heapBytes);
        other.heapBytes.clear();
    }
    // With size 0 the source reads as an empty inline message, so data() no longer looks at the
    // vector that was moved out.
    other.size = 0;
    return *this;
}

void MidiBytes::assign(const uint8_t* first, const uint8_t* last)
{
    size = static_cast<uint64_t>(last - first);
    if (size <= inlineCapacity)
    {
        std::copy(first, last, inlineBytes);
        heapBytes.clear();
    }
    else
    {
        heapBytes.assign(first, last);
    }
}

namespace
{
bool emit(TimedMidiMessage& out, uint64_t cycle, const uint8_t* first, const uint8_t* last)
{
    out.cycle = cycle;
    // The bytes are copied, so callers may clear their own buffer straight afterwards.
    out.bytes.assign(first, last);
    return true;
}

bool emit(TimedMidiMessage& out, uint64_t cycle, const std::vector<uint8_t>& bytes)
{
    return emit(out, cycle, bytes.data(), bytes.data() + bytes.size());
}

// Channel messages take at most two data bytes.
constexpr size_t longestShortMessage = 3;
}

MidiStreamParser::MidiStreamParser()
{
    message.reserve(longestShortMessage);
    sysEx.reserve(sysExLimit + 1);
}

int MidiStreamParser::dataLength(uint8_t status)
{
    if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF))
        return 2;
    if (status >= 0xC0 && status <= 0xDF)
        return 1;
    if (status == 0xF1 || status == 0xF3)
        return 1;
    if (status == 0xF2)
        return 2;
    // F4 to F7 take no data, so pushStatus emits them at once; an F7 outside a system-exclusive
    // message takes that path too.
    return 0;
}

bool MidiStreamParser::push(uint8_t byte, uint64_t cycle, TimedMidiMessage& out)
{
    // Real-time bytes may arrive anywhere, even inside another message.
    if (byte >= 0xF8)
        return emit(out, cycle, &byte, &byte + 1);

    if (byte == 0xF0)
    {
        // A system-exclusive message ends any channel message and its running
        // status, as every other system-common status does.
        message.clear();
        runningStatus = 0;
        // An F0 inside an unfinished system-exclusive message lands here as well and starts the
        // collection over.
        sysEx.assign(1, 0xF0);
        inSysEx = 1;
        return false;
    }

    if (inSysEx != 0)
    {
        if (byte < 0x80 || byte == 0xF7)
            return pushSysEx(byte, cycle, out);

        // Any other status byte ends the system-exclusive message without trace.
        inSysEx = 0;
        sysEx.clear();
    }

    return byte >= 0x80 ? pushStatus(byte, cycle, out) : pushData(byte, cycle, out);
}

bool MidiStreamParser::pushSysEx(uint8_t byte, uint64_t cycle, TimedMidiMessage& out)
{
    if (byte == 0xF7)
    {
        sysEx.push_back(0xF7);
        inSysEx = 0;
        emit(out, cycle, sysEx);
        sysEx.clear();
        return true;
    }

    // F0 counts towards the limit, so at most 65536 bytes are held and the closing F7 makes 65537,
    // the amount reserved in the constructor.
    if (sysEx.size() < sysExLimit)
        sysEx.push_back(byte);
    return false;
}

bool MidiStreamParser::pushStatus(uint8_t status, uint64_t cycle, TimedMidiMessage& out)
{
    // System-common status clears running status.
    runningStatus = status < 0xF0 ? status : 0;
    // Replaces any half-built message, whose data bytes are lost.
    message.assign(1, status);
    dataBytesNeeded = dataLength(status);
    if (dataBytesNeeded > 0)
        return false;

    emit(out, cycle, message);
    message.clear();
    return true;
}

bool MidiStreamParser::pushData(uint8_t byte, uint64_t cycle, TimedMidiMessage& out)
{
    if (message.empty())
    {
        if (runningStatus == 0)
            return false;
        // Running status: after 90 3C 64 has gone out, 3E 64 alone yields 90 3E 64.
        message.assign(1, runningStatus);
        dataBytesNeeded = dataLength(runningStatus);
    }

    message.push_back(byte);
    // message also holds the status byte, hence the minus one.
    if (message.size() - 1 < static_cast<size_t>(dataBytesNeeded))
        return false;

    emit(out, cycle, message);
    message.clear();
    return true;
}
