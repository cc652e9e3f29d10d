// Machine speed on the test firmwares, in millions of machine cycles per second of
// host time: the instrument's real time is 1,000,000 cycles per second, so the
// figure is also how many times faster than real time the machine runs.
#include "Machine.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> readImage(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Runs the machine in audio-block-sized chunks and reports the rate; false,
// with a message, when the image cannot be installed.
bool measure(const char* key, const char* image, bool feedMidi)
{
    constexpr uint64_t chunk = 11610; // about one 512-sample block at 44.1 kHz
    constexpr uint64_t total = 200000000;

    const std::vector<uint8_t> bytes = readImage(image);
    Machine machine;
    const std::string error = bytes.empty() ? "cannot read it" : machine.installFirmware(bytes);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s: %s\n", image, error.c_str());
        return false;
    }
    // Bound as the processor binds them, so that each byte costs a callback.
    machine.board.serialOut = [](uint8_t, uint64_t) {};
    machine.board.soundChipMidiOut = [](uint8_t, uint64_t) {};
    const uint8_t note[] = { 0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00 };

    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < total; done += chunk)
    {
        if (feedMidi)
            machine.board.queueSerialInput(note, sizeof note);
        machine.run(chunk);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double rate = double(machine.cpu.cycles) / seconds;
    std::printf("RESULT %s_mcycles_per_second=%.1f\n", key, rate / 1e6);
    return true;
}
}

int main()
{
    const bool measured = measure("panel_reader", ZM14_FIXTURE_PANEL_READER, false) &&
        measure("timer_interrupts", ZM14_FIXTURE_TIMER_TICKS, false) &&
        measure("serial_echo", ZM14_FIXTURE_SERIAL_ECHO, true);
    return measured ? 0 : 1;
}
