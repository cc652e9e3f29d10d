// Boot times of the built firmware and the share of machine time it is busy
// (outside its idle loop) while playing the densest factory pattern at 250 BPM
// with every knob moving.

#include "FirmwareRig.h"
#include "firmware_symbols.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
uint64_t warmBoot()
{
    InitializedRig rig;
    return rig.boot();
}

uint64_t initBoot()
{
    FirmwareRig rig;
    return rig.initializeAll();
}

double busyShare()
{
    InitializedRig rig;
    rig.click(keys::pad(7)); // every part on every step
    rig.wheel(130); // 250 BPM
    rig.click(keys::play);

    Machine& m = rig.machine;
    const uint64_t span = 4000000;
    const uint64_t end = m.cpu.cycles + span;
    // Every pot moves one step each 10 ms: faster than a hand turns all of them.
    constexpr uint64_t potStepCycles = 10000;
    uint64_t idle = 0, total = 0, nextMove = 0;
    int sweep = 0;
    while (m.cpu.cycles < end)
    {
        if (m.cpu.cycles >= nextMove)
        {
            // every pot one step further, up and down its travel
            ++sweep;
            for (int pot = 0; pot < 35; ++pot)
            {
                const int v = (sweep + pot * 7) % 254;
                const int value = v < 127 ? v : 253 - v;
                m.board.pots[pot] = (uint16_t)(1020 - 8 * value);
            }
            nextMove = m.cpu.cycles + potStepCycles;
        }
        const uint16_t pc = m.cpu.pc;
        const bool inIdle = pc >= M14_IDLE_BEGIN && pc < M14_IDLE_END && m.cpu.interruptDepth == 0;
        const uint64_t before = m.cpu.cycles;
        m.run(1);
        const uint64_t elapsed = m.cpu.cycles - before;
        total += elapsed;
        if (inIdle && m.cpu.interruptDepth == 0)
            idle += elapsed;
    }
    return 1.0 - (double)idle / (double)total;
}
} // namespace

int main()
{
    // Without a firmware that boots, the figures below would measure nothing.
    const std::vector<uint8_t> image = firmwareImage();
    Machine machine;
    const std::string error = image.empty() ? "cannot read it" : machine.installFirmware(image);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s: %s\n", ZM14_FIRMWARE_IMAGE, error.c_str());
        return 1;
    }
    const uint64_t warm = warmBoot();
    const uint64_t init = initBoot();
    if (warm == 0 || init == 0)
    {
        std::fprintf(stderr, "the firmware %s did not reach its main screen\n", ZM14_FIRMWARE_IMAGE);
        return 1;
    }
    std::printf("RESULT boot_cycles_warm=%llu\n", (unsigned long long)warm);
    std::printf("RESULT boot_cycles_init=%llu\n", (unsigned long long)init);
    std::printf("RESULT busy_share=%.3f\n", busyShare());
    return 0;
}
