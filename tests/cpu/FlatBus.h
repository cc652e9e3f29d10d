#pragma once

#include "Bus.h"

#include <cstdint>
#include <vector>

// A bus with 64 KB of program memory and 64 KB of external data memory and no
// SFR side effects: the plain 8051 that the core tests, the comparison with the
// reference simulator and the speed benchmark run on.
struct FlatBus : Bus
{
    std::vector<uint8_t> code = std::vector<uint8_t>(65536, 0);
    std::vector<uint8_t> xdata = std::vector<uint8_t>(65536, 0);

    uint8_t readCode(uint16_t address) override { return code[address]; }
    uint8_t readData(uint16_t address) override { return xdata[address]; }
    void writeData(uint16_t address, uint8_t value) override { xdata[address] = value; }
    bool readSfr(uint8_t, uint8_t&) override { return false; }
    bool writeSfr(uint8_t, uint8_t) override { return false; }
    void tick(uint64_t) override {}
};
