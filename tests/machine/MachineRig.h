#pragma once

#include "Machine.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// A 64 KB image of NOPs (one cycle each) with hand-assembled code placed in it.
struct Code
{
    uint16_t address;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> nopImage(std::initializer_list<Code> code)
{
    std::vector<uint8_t> image(65536, 0x00);
    for (const auto& c : code)
        for (size_t i = 0; i < c.bytes.size(); ++i)
            image[c.address + i] = c.bytes[i];
    return image;
}

// A loop that writes A to the sound chip's port for ever (MOVX 2 cycles, SJMP 2), so
// that the port callback sees the machine after every fourth cycle.
inline std::vector<uint8_t> portLoopImage()
{
    return nopImage({ { 0,
                        { 0x75, 0x90, 0x0A, // MOV P1,#0Ah
                          0x90, 0x00, 0x00, // MOV DPTR,#0
                          0xF0, // loop: MOVX @DPTR,A
                          0x80, 0xFD } } }); // SJMP loop
}

inline std::vector<uint8_t> readImage(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

struct PortByte
{
    uint8_t byte;
    uint64_t cycle;
};

// A machine with an image installed and the sound chip's port bytes collected.
struct MachineRig
{
    Machine machine;
    std::vector<PortByte> portBytes;

    explicit MachineRig(const std::vector<uint8_t>& image)
    {
        machine.installFirmware(image);
        machine.board.soundChipMidiOut = [this](uint8_t b, uint64_t cycle) {
            portBytes.push_back({ b, cycle });
        };
    }

    uint8_t& sfr(uint8_t address) { return machine.cpu.sfrByte(address); }

    std::vector<uint64_t> cyclesOf(uint8_t byte) const
    {
        std::vector<uint64_t> cycles;
        for (const auto& p : portBytes)
            if (p.byte == byte)
                cycles.push_back(p.cycle);
        return cycles;
    }
};
