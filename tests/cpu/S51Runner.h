#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Drives SDCC's 8051 simulator s51 (package sdcc-ucsim) without a console: it
// loads a program image into an 8052 whose internal and external RAM are
// cleared, executes a number of instructions from reset and reads back the state.
struct S51State
{
    std::array<uint8_t, 256> internalRam{};
    std::array<uint8_t, 128> sfr{}; // SFR a is sfr[a - 0x80]
    std::vector<uint8_t> xdata; // 65,536 bytes
    uint16_t pc = 0;
    uint64_t instructions = 0;
    uint64_t cycles = 0; // machine cycles (12 clocks each)
    double hostSeconds = 0; // the simulator's own time for the run

    uint8_t sfrByte(uint8_t address) const { return sfr[address - 0x80]; }
};

class S51Runner
{
public:
    // True when the simulator can be started.
    static bool available();

    // Runs `instructions` instructions of `code` (program memory from address 0).
    // Returns false and describes the failure in `error` when s51 could not be
    // run or its output not understood.
    static bool run(const std::vector<uint8_t>& code, uint64_t instructions, S51State& state,
                    std::string& error);
};

// Intel HEX, as SDCC writes it and s51 reads it.
std::string toIntelHex(const std::vector<uint8_t>& image);
// Fills `image` (grown as needed) from an Intel HEX text; false on a malformed record.
bool fromIntelHex(const std::string& text, std::vector<uint8_t>& image);
