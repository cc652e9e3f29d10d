// Speed of the CPU core on the main board: an SDCC-built checksum and sort
// loop installed as the firmware image, run for 200,000,000 machine cycles.
// With --vs-s51 the same program runs for the same number of instructions on
// SDCC's simulator s51, and the ratio of the two speeds is reported too.
#include "Board.h"
#include "CpuCore.h"
#include "S51Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
constexpr uint64_t cycleTarget = 200'000'000;

std::vector<uint8_t> readImage(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}
} // namespace

int main(int argc, char** argv)
{
    const bool versusS51 = argc > 1 && std::strcmp(argv[1], "--vs-s51") == 0;
    const std::vector<uint8_t> program = readImage(ZM14_FIXTURE_CPU_BENCH_WORK);
    if (program.size() < 65536)
    {
        std::fprintf(stderr, "cannot read %s\n", ZM14_FIXTURE_CPU_BENCH_WORK);
        return 1;
    }

    Board board;
    CpuCore cpu{};
    cpu.bus = &board;
    board.cpu = &cpu;
    for (auto& level : cpu.interruptLevels)
        level = -1;
    cpu.reset();
    board.firmware = program;
    board.firmware.resize(Board::firmwareSize, 0xFF);
    // Code read straight from the image, as the machine runs it.
    cpu.programMemory = board.firmware.data();

    uint64_t instructions = 0;
    const auto start = std::chrono::steady_clock::now();
    while (cpu.cycles < cycleTarget)
    {
        cpu.step();
        ++instructions;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(cpu.cycles) / seconds;
    std::printf("RESULT cycles_per_second=%.0f\n", rate);
    std::printf("RESULT instructions_per_second=%.0f\n", double(instructions) / seconds);

    if (!versusS51)
        return 0;
    S51State s51;
    std::string error;
    if (!S51Runner::run(std::vector<uint8_t>(program.begin(), program.begin() + 65536), instructions, s51,
                        error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A ratio is only worth reporting when both ran the same program to the same end.
    const uint8_t registers[] = { CpuCore::ACC, CpuCore::B,   CpuCore::PSW,
                                  CpuCore::SP,  CpuCore::DPL, CpuCore::DPH };
    bool same = s51.cycles == cpu.cycles && s51.pc == cpu.pc &&
        std::equal(s51.internalRam.begin(), s51.internalRam.end(), cpu.internalRam);
    for (uint8_t r : registers)
        same = same && s51.sfrByte(r) == cpu.sfrByte(r);
    if (!same)
    {
        std::fprintf(stderr, "s51 did not end in the same state as the core: no ratio\n");
        return 1;
    }
    const double s51Rate = double(s51.cycles) / s51.hostSeconds;
    std::printf("RESULT s51_cycles_per_second=%.0f\n", s51Rate);
    std::printf("RESULT ratio_vs_s51=%.1f\n", rate / s51Rate);
    return 0;
}
