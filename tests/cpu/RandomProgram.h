#pragma once

#include <cstdint>
#include <vector>

// Seeded random 8051 programs for comparing two simulators. They use only the
// ALU, internal RAM, external RAM, code memory and the core's own SFRs (ACC,
// B, PSW, DPTR, and SP through the stack): no ports, timers, serial port or
// interrupt registers, and never the undefined opcode A5. Control flow is
// structured so that no operand byte is ever executed: forward branches to
// instruction boundaries, calls into subroutines that leave the stack alone,
// and counted inner loops.
struct RandomProgramOptions
{
    bool looping = false; // inner loops, and the whole body repeats forever
    int units = 120; // building blocks in the body
};

// A 64 KB program image; a straight program ends in a halt loop (SJMP to itself).
std::vector<uint8_t> makeRandomProgram(uint32_t seed, const RandomProgramOptions& options);
