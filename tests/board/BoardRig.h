#pragma once

#include "Board.h"
#include "CpuCore.h"

#include <cstdint>
#include <vector>

// A board bound to a bare CPU record: the tests set the core's SFRs and cycle
// count by hand and call the bus operations the way the core would.
struct BoardRig
{
    Board board;
    CpuCore cpu{};

    BoardRig()
    {
        cpu.bus = &board;
        board.cpu = &cpu;
    }

    uint8_t& sfr(uint8_t address) { return cpu.sfrByte(address); }

    uint8_t readData(uint8_t p1, uint16_t address)
    {
        sfr(CpuCore::P1) = p1;
        return board.readData(address);
    }

    void writeData(uint8_t p1, uint16_t address, uint8_t value)
    {
        sfr(CpuCore::P1) = p1;
        board.writeData(address, value);
    }

    // The core stores the SFR first and then tells the bus.
    bool writeSfr(uint8_t address, uint8_t value)
    {
        sfr(address) = value;
        return board.writeSfr(address, value);
    }

    uint8_t readSfr(uint8_t address)
    {
        uint8_t value = sfr(address);
        board.readSfr(address, value);
        return value;
    }
};

// A full-size image whose every byte depends on its offset, banks included.
inline std::vector<uint8_t> patternImage(size_t size, uint8_t seed)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = uint8_t(i * 7 + (i >> 16) * 31 + seed);
    return image;
}
