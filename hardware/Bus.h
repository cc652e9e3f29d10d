#pragma once

#include <cstdint>

// The CPU core reaches program memory, external data memory and the peripheral
// side of its special function registers only through this interface.
// The slot order is fixed: destructor, readCode, readData, writeData, readSfr,
// writeSfr, tick.
struct Bus
{
    virtual ~Bus() = default;
    virtual uint8_t readCode(uint16_t address) = 0;
    virtual uint8_t readData(uint16_t address) = 0;
    virtual void writeData(uint16_t address, uint8_t value) = 0;
    // On entry value holds the stored SFR; returns true when the bus supplied it.
    virtual bool readSfr(uint8_t address, uint8_t& value) = 0;
    // Called after the core has stored the written value; true when the bus acted on it.
    virtual bool writeSfr(uint8_t address, uint8_t value) = 0;
    virtual void tick(uint64_t cycle) = 0;
};
