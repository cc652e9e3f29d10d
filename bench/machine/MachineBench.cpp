// Machine speed on the test firmwares, in millions of machine cycles per second of
// host time: the instrument's real time is 1,000,000 cycles per second, so the
// figure is also how many times faster than real time the machine runs.
// Then the built firmware, initialised and waiting on its main screen, in ticks of
// 10,000 cycles as the idle timer runs it: the host time of one tick with warm caches,
// and with the caches flushed before each tick, as they are after the timer's sleep.
#include "Machine.h"

#include <algorithm>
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

// Installs the image with the callbacks bound as the processor binds them, so that each
// byte costs a callback; false, with a message, when the image cannot be installed.
bool install(Machine& machine, const char* image)
{
    const std::vector<uint8_t> bytes = readImage(image);
    const std::string error = bytes.empty() ? "cannot read it" : machine.installFirmware(bytes);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s: %s\n", image, error.c_str());
        return false;
    }
    machine.board.serialOut = [](uint8_t, uint64_t) {};
    machine.board.soundChipMidiOut = [](uint8_t, uint64_t) {};
    return true;
}

// Runs the machine in audio-block-sized chunks and reports the rate.
bool measure(const char* key, const char* image, bool feedMidi)
{
    constexpr uint64_t chunk = 11610; // about one 512-sample block at 44.1 kHz
    constexpr uint64_t total = 200000000;

    Machine machine;
    if (!install(machine, image))
        return false;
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

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median host time of one idle tick, in microseconds.
double idleTickMicroseconds(Machine& machine, bool coldCaches)
{
    constexpr uint64_t tickCycles = 10000;
    const int ticks = coldCaches ? 300 : 3000;
    // Larger than the last-level cache, so that writing it evicts the machine.
    std::vector<uint8_t> evictor(coldCaches ? 48u << 20 : 0u, 1);
    std::vector<double> times;
    times.reserve(size_t(ticks));
    for (int t = 0; t < ticks; ++t)
    {
        for (size_t i = 0; i < evictor.size(); i += 64)
            ++evictor[i];
        const auto start = std::chrono::steady_clock::now();
        machine.run(tickCycles);
        times.push_back(secondsSince(start));
    }
    [[maybe_unused]] static volatile uint8_t sink = 0;
    sink = evictor.empty() ? 0 : evictor[64];
    std::nth_element(times.begin(), times.begin() + ticks / 2, times.end());
    return times[size_t(ticks / 2)] * 1e6;
}

bool measureIdleFirmware()
{
    Machine machine;
    if (!install(machine, ZM14_FIRMWARE_IMAGE))
        return false;
    machine.startInitializeAll();
    for (int i = 0; i < 200 && machine.bootAutomationState != Machine::bootIdle; ++i)
        machine.run(1000000);
    machine.run(2000000);
    if (machine.bootAutomationState != Machine::bootIdle)
    {
        std::fprintf(stderr, "the firmware did not reach its main screen\n");
        return false;
    }

    std::printf("RESULT firmware_idle_tick_us=%.2f\n", idleTickMicroseconds(machine, false));
    std::printf("RESULT firmware_idle_tick_cold_us=%.2f\n", idleTickMicroseconds(machine, true));
    return true;
}
}

int main()
{
    const bool measured = measure("panel_reader", ZM14_FIXTURE_PANEL_READER, false) &&
        measure("timer_interrupts", ZM14_FIXTURE_TIMER_TICKS, false) &&
        measure("serial_echo", ZM14_FIXTURE_SERIAL_ECHO, true) && measureIdleFirmware();
    return measured ? 0 : 1;
}
