#pragma once

// The built firmware image running on a headless Machine, with the two byte
// streams recorded and helpers that work the panel the way the processor does.

#include "Machine.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

struct TimedByte
{
    uint8_t byte;
    uint64_t cycle;
};

struct TimedMessage
{
    std::vector<uint8_t> bytes;
    uint64_t cycle;
};

inline std::vector<uint8_t> firmwareImage()
{
    std::ifstream in(ZM14_FIRMWARE_IMAGE, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// An expansion image carrying the tag the firmware looks for.
inline std::vector<uint8_t> expansionImage(char kind)
{
    std::vector<uint8_t> image(ZM14_EXPANSION_SIZE, 0);
    const char tag[5] = { 'K', 'D', 'S', 'B', kind };
    for (int i = 0; i < 5; ++i)
        image[ZM14_EXPANSION_TAG_OFFSET + (size_t)i] = (uint8_t)tag[i];
    return image;
}

// Splits a byte stream into messages (status bytes start one; no running status
// is used by the firmware).
inline std::vector<TimedMessage> messagesOf(const std::vector<TimedByte>& stream)
{
    std::vector<TimedMessage> out;
    for (const auto& b : stream)
    {
        if ((b.byte & 0x80) != 0 || out.empty())
            out.push_back({ {}, b.cycle });
        out.back().bytes.push_back(b.byte);
        out.back().cycle = b.cycle;
    }
    return out;
}

struct FirmwareRig
{
    static constexpr uint64_t bootLimit = 1500000;

    Machine machine;
    std::vector<TimedByte> chip; // bytes written to the sound chip's MIDI port
    std::vector<TimedByte> midiOut; // bytes sent on MIDI OUT

    explicit FirmwareRig(unsigned expansions = 4)
    {
        machine.board.soundChipMidiOut = [this](uint8_t b, uint64_t c) { chip.push_back({ b, c }); };
        machine.board.serialOut = [this](uint8_t b, uint64_t c) { midiOut.push_back({ b, c }); };
        setExpansions(expansions);
        machine.installFirmware(firmwareImage());
    }

    void setExpansions(unsigned mask)
    {
        machine.installExpansion(0, (mask & 1) ? expansionImage('1') : std::vector<uint8_t>());
        machine.installExpansion(1, (mask & 2) ? expansionImage('2') : std::vector<uint8_t>());
        machine.board.ioBoardFitted = (mask & 4) ? 1 : 0;
    }

    Board& board() { return machine.board; }
    uint64_t now() const { return machine.cpu.cycles; }
    std::string line(int n) const { return lcdLineText(machine.board.lcdDdram, n); }
    uint8_t ramA(size_t at) const { return machine.board.ramA[at]; }
    uint8_t lamp(int latch) const { return machine.cpu.internalRam[latch]; }
    bool lampLit(int latch, int bit) const { return ((lamp(latch) >> bit) & 1) == 0; }

    // Runs until the condition holds or the limit passes; the cycles it took, or 0.
    uint64_t runUntil(const std::function<bool()>& done, uint64_t limit)
    {
        const uint64_t start = now();
        while (now() - start < limit)
        {
            machine.run(1000);
            if (done())
                return now() - start;
        }
        return 0;
    }

    // Both lines hold only plain ASCII 32-126 and the user characters 0-7.
    bool plainDisplay() const
    {
        for (int line = 0; line < 2; ++line)
            for (int i = 0; i < 16; ++i)
            {
                const uint8_t c = machine.board.lcdDdram[line * 0x40 + i];
                if (c > 126 || (c > 7 && c < 32))
                    return false;
            }
        return true;
    }

    bool mainScreen() const { return line(1).find("Tempo:") != std::string::npos; }
    bool banner() const { return line(0).find("VORNAK") != std::string::npos; }

    // Power cycle with the battery RAM kept; returns the cycles from reset to the
    // main screen (the display keeps its text over a reset, so the banner that
    // comes first tells this boot's main screen from the last one's).
    uint64_t boot()
    {
        machine.reset();
        chip.clear();
        midiOut.clear();
        if (runUntil([this] { return banner(); }, bootLimit) == 0)
            return 0;
        if (runUntil([this] { return mainScreen(); }, bootLimit) == 0)
            return 0;
        const uint64_t cycles = now();
        settle(20000); // the rest of the screen
        return cycles;
    }

    // Power cycle with WRITE held and the machine's automation confirming.
    uint64_t initializeAll()
    {
        machine.reset();
        chip.clear();
        midiOut.clear();
        machine.startInitializeAll();
        const uint64_t cycles =
            runUntil([this] { return machine.bootAutomationState == 0 && mainScreen(); }, 4 * bootLimit);
        settle(20000);
        return cycles;
    }

    void settle(uint64_t cycles = 20000) { machine.run(cycles); }

    // A click: held the shortest time the panel allows, then time for the
    // firmware to see it and redraw.
    void click(int key)
    {
        machine.pressKey(key);
        machine.releaseKey(key);
        settle(150000);
    }

    void hold(int key)
    {
        machine.pressKey(key);
        settle(60000);
    }
    void release(int key)
    {
        machine.releaseKey(key);
        settle(150000);
    }

    void wheel(int steps)
    {
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        {
            machine.board.keyStates[43] = steps < 0 ? 1 : 0;
            machine.board.keyStates[35] = 1;
            machine.wheelKeyReleaseCycle = now() + 6000;
            settle(40000);
        }
    }

    void knob(int pot, int value)
    {
        machine.board.pots[pot] = (uint16_t)(1020 - 8 * value);
        settle(350000); // a sweep of the pots, a Sound load and a redraw
    }

    void midiIn(std::vector<uint8_t> bytes) { machine.board.queueSerialInput(bytes.data(), bytes.size()); }

    std::vector<TimedMessage> chipMessages() const { return messagesOf(chip); }
    std::vector<TimedMessage> midiOutMessages() const { return messagesOf(midiOut); }

    bool chipReceived(const std::vector<uint8_t>& bytes) const
    {
        for (const auto& m : chipMessages())
            if (m.bytes == bytes)
                return true;
        return false;
    }
};

// A booted instrument with freshly initialised memory.
struct InitializedRig : FirmwareRig
{
    explicit InitializedRig(unsigned expansions = 4) : FirmwareRig(expansions)
    {
        initializeAll();
        settle(100000);
        chip.clear();
        midiOut.clear();
    }
};

namespace keys
{
constexpr int vcaGate = 0, write = 8, play = 16, record = 17, exit = 20, edit = 21, stop = 23, f1 = 24,
              songForward = 25, tap = 26, songBack = 27, pageForward = 28, pageBack = 29, f3 = 30, f2 = 31;
constexpr int mute(int part)
{
    return 7 - part;
}
constexpr int select(int part)
{
    return 15 - part;
}
constexpr int pad(int n)
{
    return n <= 8 ? 56 - n : 72 - n;
}
} // namespace keys

namespace ram
{
constexpr size_t knobs = 405, example = 2289, synthFlag = 181, hostSync = 6531;
constexpr size_t sound(int part, int s)
{
    return 7981 + 4096 * (size_t)part + 32 * (size_t)s;
}
constexpr size_t current(int part)
{
    return 37431 + 32 * (size_t)part;
}
} // namespace ram
