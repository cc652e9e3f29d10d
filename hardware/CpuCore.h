#pragma once

#include "Bus.h"

#include <array>
#include <cstdint>

// The 8051-family CPU (80C552 register map) as a plain record. It executes one
// instruction per step() and counts machine cycles (one cycle = 1 us of machine time).
struct CpuCore
{
    uint8_t internalRam[256];
    uint8_t sfr[128]; // SFR a (0x80-0xFF) is sfr[a - 0x80]
    uint16_t pc;
    uint64_t cycles;
    Bus* bus; // not owned
    int32_t interruptDepth;
    int32_t interruptLevels[3]; // -1 marks an empty slot
    uint64_t txDoneCycle; // 0 = nothing pending
    // When set, the 64 KB of program memory the bus's readCode would return, read here
    // directly: a bus call per code byte is most of a short instruction's cost.
    const uint8_t* programMemory = nullptr;

    // SFR addresses the core and its peripherals use.
    enum : uint8_t
    {
        P0 = 0x80,
        SP = 0x81,
        DPL = 0x82,
        DPH = 0x83,
        TCON = 0x88,
        TMOD = 0x89,
        TL0 = 0x8A,
        TL1 = 0x8B,
        TH0 = 0x8C,
        TH1 = 0x8D,
        P1 = 0x90,
        SCON = 0x98,
        SBUF = 0x99,
        P2 = 0xA0,
        IE = 0xA8,
        P3 = 0xB0,
        IP = 0xB8,
        P4 = 0xC0,
        P5 = 0xC4,
        ADCON = 0xC5,
        ADCH = 0xC6,
        TM2IR = 0xC8,
        CMH1 = 0xCA,
        PSW = 0xD0,
        ACC = 0xE0,
        IEN1 = 0xE8,
        TML2 = 0xEC,
        TMH2 = 0xED,
        B = 0xF0
    };

    uint8_t& sfrByte(uint8_t address) { return sfr[address - 0x80]; }
    uint8_t readCode(uint16_t address) const
    {
        return programMemory ? programMemory[address] : readCodeFromBus(address);
    }
    // Out of line and cold: the machine always runs with programMemory set.
    [[gnu::cold]] uint8_t readCodeFromBus(uint16_t address) const;
    uint8_t sfrByte(uint8_t address) const { return sfr[address - 0x80]; }

    void reset();
    void step();
    // One instruction whose opcode has been read at pc; inlined into the machine's loop,
    // which has read it already: a call of its own per instruction was a twelfth of an
    // idle tick.
    void execute(uint8_t op)
    {
        ++pc;
        cycles += opcodeCycles[op];
        opcodeHandlers[op](*this);
    }

    using OpcodeHandler = void (*)(CpuCore&);
    static const uint8_t opcodeCycles[256];
    static const std::array<OpcodeHandler, 256> opcodeHandlers;

    uint8_t readDirect(uint8_t address);
    void writeDirect(uint8_t address, uint8_t value);
    bool readBit(uint8_t bitAddress);
    bool readBitLatch(uint8_t bitAddress);
    void writeBit(uint8_t bitAddress, bool value);
    void setAccumulator(uint8_t value);
    void addToAccumulator(uint8_t operand, uint8_t carryIn);
};
