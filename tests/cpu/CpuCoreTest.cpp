/*
 * Runs single instructions or short programs on the CPU core and compares registers, memory,
 * program counter and cycle count with the expected state. The core sits on a flat bus that can
 * answer SFR reads with separate pin values and that logs reads and writes, so the tests can tell
 * whether an instruction used a port's latch or its pins. Cases prepare a fresh core through raw
 * accessors, place the machine code in program memory, step, and then inspect the result. The raw
 * accessors bypass the core's own write path, so they update no parity and reach no bus hook.
 */
#include "CpuCore.h"
#include "FlatBus.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// PSW bits: carry, auxiliary carry out of bit 3, signed overflow, and parity of the accumulator.
constexpr uint8_t CY = 0x80, AC = 0x40, OV = 0x04, P = 0x01;

// A flat bus whose SFR hook can report pin values different from the stored
// latches and which records every SFR write with the cycle count it saw.
struct ProbeBus : FlatBus
{
    struct SfrWrite
    {
        uint8_t address;
        uint8_t value;
        uint64_t cycle;
    };

    // Not owned. It must be set before the first SFR write, because writeSfr reads the cycle count
    // through it; the Core constructor does so.
    CpuCore* cpu = nullptr;
    // Kept apart from the pin values because 0x00 is a valid pin state and cannot stand for "not
    // set".
    bool hasPins[256]{};
    uint8_t pins[256]{};
    std::vector<uint8_t> sfrReads;
    std::vector<SfrWrite> sfrWrites;

    void setPins(uint8_t address, uint8_t value)
    {
        hasPins[address] = true;
        pins[address] = value;
    }

    // Logs the address before deciding, so reads that fall through to the stored register are
    // recorded as well. Returning false leaves value as the core passed it.
    bool readSfr(uint8_t address, uint8_t& value) override
    {
        sfrReads.push_back(address);
        if (!hasPins[address])
            return false;
        value = pins[address];
        return true;
    }

    // Takes the cycle count during the call, which lets a test check whether the core added the
    // instruction's cycles before or after the write. Returning false leaves the stored value to
    // the core.
    bool writeSfr(uint8_t address, uint8_t value) override
    {
        sfrWrites.push_back({ address, value, cpu->cycles });
        return false;
    }
};

// Ties a core and a bus together by pointers to each other. A copy would still point into the
// original, so the tests construct one in place for each case.
struct Core
{
    ProbeBus bus;
    CpuCore cpu{};

    Core()
    {
        cpu.bus = &bus;
        bus.cpu = &cpu;
        // reset does not touch the interrupt levels, so they are set to -1, the value for "no
        // interrupt", here.
        for (auto& level : cpu.interruptLevels)
            level = -1;
        cpu.reset();
    }

    // Stores the bytes in program memory and points the program counter at the first one. The
    // 16-bit address wraps from 0xFFFF to 0. A second call would move the program counter again,
    // so extra code elsewhere is written to bus.code directly.
    void load(const std::vector<uint8_t>& bytes, uint16_t at = 0)
    {
        uint16_t address = at;
        for (uint8_t b : bytes)
            bus.code[address++] = b;
        cpu.pc = at;
    }

    void run(int instructions = 1)
    {
        for (int i = 0; i < instructions; ++i)
            cpu.step();
    }

    uint8_t& sfr(uint8_t address) { return cpu.sfrByte(address); }
    uint8_t& a() { return sfr(CpuCore::ACC); }
    uint8_t& b() { return sfr(CpuCore::B); }
    uint8_t& psw() { return sfr(CpuCore::PSW); }
    uint8_t& sp() { return sfr(CpuCore::SP); }
    uint8_t& ram(int address) { return cpu.internalRam[address]; }
    // PSW bits 3 and 4 are the bank number times eight, so with PSW = 0x08 register 1 is RAM byte
    // 9. The bank is looked up at each call; choose it before filling registers.
    uint8_t& reg(int n) { return ram((psw() & 0x18) + n); }
    uint16_t dptr() { return (uint16_t)(sfr(CpuCore::DPH) << 8 | sfr(CpuCore::DPL)); }
    void setDptr(uint16_t v)
    {
        sfr(CpuCore::DPH) = (uint8_t)(v >> 8);
        sfr(CpuCore::DPL) = (uint8_t)v;
    }
    // Leaves out parity and the bank bits, so results can be compared with the arithmetic flags
    // alone.
    uint8_t arithmeticFlags() { return psw() & (CY | AC | OV); }
};

// Runs one instruction and looks at one place of the state.
struct OutcomeCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    // Called after the instruction has run, so it reads the final state, including a register bank
    // that the instruction may have changed.
    std::function<uint8_t(Core&)> where;
    uint8_t expected;
};

// Computes the expected P flag independently of the core: 0x07 has three set bits and gives true,
// 0x03 has two and gives false.
bool oddParity(uint8_t v)
{
    return (std::popcount(v) & 1) != 0;
}

std::string hex(unsigned v)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02X", v);
    return text;
}

// ---------------------------------------------------------------------------

TEST(CpuCoreReset, LeavesThePowerOnState)
{
    Core core;
    // Fills memory, registers and counters with values other than the reset ones. Otherwise the
    // checks would pass on what the constructor had already set up.
    core.ram(0x40) = 0x12;
    core.sfr(CpuCore::P4) = 0x55;
    core.b() = 0x66;
    core.cpu.pc = 0x1234;
    core.cpu.cycles = 999;
    core.cpu.interruptDepth = 2;
    core.cpu.interruptLevels[0] = 1;
    core.cpu.txDoneCycle = 77;

    core.cpu.reset();

    EXPECT_EQ(core.cpu.pc, 0);
    EXPECT_EQ(core.cpu.cycles, 0u);
    EXPECT_EQ(core.sp(), 0x07);
    for (uint8_t port : { CpuCore::P0, CpuCore::P1, CpuCore::P2, CpuCore::P3 })
        EXPECT_EQ(core.sfr(port), 0xFF) << hex(port);
    // P4 comes up as 0x00 here, unlike the four ports above.
    EXPECT_EQ(core.sfr(CpuCore::P4), 0x00);
    EXPECT_EQ(core.b(), 0x00);
    EXPECT_EQ(core.ram(0x40), 0x00);
    EXPECT_EQ(core.cpu.interruptDepth, 0);
    EXPECT_EQ(core.cpu.txDoneCycle, 0u);
    EXPECT_EQ(core.cpu.interruptLevels[0], 1) << "reset leaves the interrupt levels alone";
    EXPECT_EQ(core.cpu.bus, &core.bus);
}

// The published machine-cycle counts, listed by mnemonic as the data sheet does.
TEST(CpuCoreCycles, EveryOpcodeCountsItsPublishedCycles)
{
    // Starts with one cycle for each of the 256 opcodes and then overwrites the exceptions, so an
    // opcode absent from the lists below is expected to take one.
    std::vector<int> published(256, 1);
    auto set = [&](std::initializer_list<int> opcodes, int cycles) {
        for (int op : opcodes)
            published[op] = cycles;
    };
    auto setRange = [&](int first, int last, int cycles) {
        for (int op = first; op <= last; ++op)
            published[op] = cycles;
    };
    // The two opcodes repeat in eight pages, 0x01 and 0x11 up to 0xE1 and 0xF1, since the top
    // three bits belong to the jump address.
    for (int page = 0; page < 8; ++page)
        set({ page * 0x20 + 0x01, page * 0x20 + 0x11 }, 2); // AJMP, ACALL
    set({ 0x02, 0x12, 0x22, 0x32 }, 2); // LJMP LCALL RET RETI
    set({ 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80 }, 2); // JBC JB JNB JC JNC JZ JNZ SJMP
    set({ 0x73 }, 2); // JMP @A+DPTR
    set({ 0x43, 0x53, 0x63, 0x75 }, 2); // ORL/ANL/XRL direct,#; MOV direct,#
    set({ 0x72, 0x82, 0xA0, 0xB0, 0x92 }, 2); // ORL/ANL C,(/)bit; MOV bit,C
    set({ 0x83, 0x93, 0x90, 0xA3 }, 2); // MOVC; MOV DPTR,#; INC DPTR
    setRange(0x85, 0x8F, 2); // MOV direct,direct/@Ri/Rn
    setRange(0xA6, 0xAF, 2); // MOV @Ri/Rn,direct
    setRange(0xB4, 0xBF, 2); // CJNE
    set({ 0xC0, 0xD0 }, 2); // PUSH POP
    set({ 0xD5 }, 2); // DJNZ direct
    setRange(0xD8, 0xDF, 2); // DJNZ Rn
    set({ 0xE0, 0xE2, 0xE3, 0xF0, 0xF2, 0xF3 }, 2); // MOVX
    set({ 0x84, 0xA4 }, 4); // DIV MUL

    for (int op = 0; op < 256; ++op)
    {
        Core core;
        // Two zero bytes follow so that instructions of up to three bytes find defined operands.
        core.load({ (uint8_t)op, 0x00, 0x00 });
        // The difference from a non-zero start is compared, which shows that the cycles are added
        // to the running count.
        core.cpu.cycles = 1000;
        core.run();
        EXPECT_EQ(core.cpu.cycles - 1000, (uint64_t)published[op]) << "opcode " << hex(op);
    }
}

TEST(CpuCoreCycles, ConditionalJumpsCostTheSameTakenOrNot)
{
    // With A = 0 the JZ is taken and with A = 1 it is not; both must cost two cycles.
    for (uint8_t a : { 0x00, 0x01 })
    {
        Core core;
        core.a() = a;
        core.load({ 0x60, 0x10 }); // JZ +16
        core.run();
        EXPECT_EQ(core.cpu.cycles, 2u);
    }
}

// ---------------------------------------------------------------------------
// Arithmetic flags

struct AddCase
{
    uint8_t opcode; // 0x24 ADD A,#  0x34 ADDC A,#  0x94 SUBB A,#
    uint8_t a;
    uint8_t operand;
    // Also given for ADD, to show that the result does not depend on it.
    bool carryIn;
    uint8_t result;
    uint8_t flags;
};

TEST(CpuCoreArithmetic, AddAddcSubbSetCarryAuxCarryOverflowAndParity)
{
    // Take ADDC with 0x80, 0x7F and carry: the sum 0x100 leaves 0x00 with CY, the low nibbles 0 +
    // 15 + 1 set AC, and the signed sum -128 + 127 + 1 = 0 fits, so OV stays clear. For SUBB, 0x80
    // - 0x01 borrows from bit 4, setting AC, and -129 does not fit, setting OV.
    const AddCase cases[] = {
        { 0x24, 0x00, 0x00, false, 0x00, 0 },
        { 0x24, 0x0F, 0x01, false, 0x10, AC },
        { 0x24, 0x7F, 0x01, false, 0x80, AC | OV },
        { 0x24, 0x40, 0x40, false, 0x80, OV },
        { 0x24, 0x80, 0x80, false, 0x00, CY | OV },
        { 0x24, 0xFF, 0x01, false, 0x00, CY | AC },
        { 0x24, 0xFF, 0xFF, false, 0xFE, CY | AC },
        { 0x24, 0x01, 0x01, true, 0x02, 0 }, // ADD ignores the carry
        { 0x34, 0xFF, 0x00, true, 0x00, CY | AC },
        { 0x34, 0x7F, 0x00, true, 0x80, AC | OV },
        { 0x34, 0x0E, 0x01, true, 0x10, AC },
        { 0x34, 0x80, 0x7F, true, 0x00, CY | AC },
        { 0x34, 0x80, 0xFF, false, 0x7F, CY | OV },
        { 0x94, 0x00, 0x01, false, 0xFF, CY | AC },
        { 0x94, 0x80, 0x01, false, 0x7F, AC | OV },
        { 0x94, 0x7F, 0xFF, false, 0x80, CY | OV },
        { 0x94, 0x10, 0x0F, true, 0x00, AC },
        { 0x94, 0x00, 0x00, true, 0xFF, CY | AC },
        { 0x94, 0x55, 0x55, false, 0x00, 0 },
        { 0x94, 0x55, 0x54, true, 0x00, 0 },
        { 0x94, 0xFF, 0xFF, true, 0xFF, CY | AC },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.a() = c.a;
        // A carry-in case starts with all three flags set, so a flag that the instruction fails to
        // clear is noticed; the others start from zero and catch a flag that is not set.
        core.psw() = c.carryIn ? (CY | AC | OV) : 0;
        core.load({ c.opcode, c.operand });
        core.run();
        const std::string what =
            hex(c.opcode) + " A=" + hex(c.a) + " op=" + hex(c.operand) + " cy=" + std::to_string(c.carryIn);
        EXPECT_EQ(core.a(), c.result) << what;
        EXPECT_EQ(core.arithmeticFlags(), c.flags) << what;
        EXPECT_EQ((core.psw() & P) != 0, oddParity(c.result)) << what;
    }
}

struct DecimalCase
{
    uint8_t a;
    uint8_t flagsIn;
    uint8_t result;
    bool carryOut;
};

TEST(CpuCoreArithmetic, DecimalAdjustFollowsThePublishedRule)
{
    // First 6 is added if AC is set or the low nibble exceeds 9, then 0x60 if CY is set or the
    // high nibble exceeds 9. 0x9A becomes 0xA0 and then 0x00 with carry. For 0xFA the first step
    // already overflows to 0x00 and sets the carry, which is what triggers the second step and
    // gives 0x60.
    const DecimalCase cases[] = {
        { 0x11, AC, 0x17, false }, // 09 + 08
        { 0x9A, 0, 0x00, true }, // 99 + 01
        { 0xA0, 0, 0x00, true }, // 50 + 50
        { 0x32, CY | AC, 0x98, true }, // 99 + 99
        { 0xFA, 0, 0x60, true }, // the low adjustment carries out
        { 0x12, CY, 0x72, true }, // carry is never cleared
        { 0x00, AC, 0x06, false },     { 0x45, 0, 0x45, false },
        { 0x9F, 0, 0x05, true },       { 0x3C, OV, 0x42, false }, // OV is left alone
    };
    for (const auto& c : cases)
    {
        Core core;
        core.a() = c.a;
        // The flags are put in directly, so the adjustment is tested without a preceding addition.
        // It may change only CY among them, which is why AC and OV are compared with the input.
        core.psw() = c.flagsIn;
        core.load({ 0xD4 });
        core.run();
        EXPECT_EQ(core.a(), c.result) << hex(c.a);
        EXPECT_EQ((core.psw() & CY) != 0, c.carryOut) << hex(c.a);
        EXPECT_EQ(core.psw() & (AC | OV), c.flagsIn & (AC | OV)) << hex(c.a);
    }
}

struct MulDivCase
{
    uint8_t opcode;
    uint8_t a, b;
    uint8_t resultA, resultB;
    bool overflow;
};

TEST(CpuCoreArithmetic, MultiplyAndDivide)
{
    // MUL leaves the low byte in A and the high byte in B, with OV set when the product exceeds
    // 0xFF: 0x50 * 0xA0 is 0x3200, so A is 0x00 and B 0x32. DIV leaves the quotient in A and the
    // remainder in B: 251 / 18 is 13, remainder 17.
    const MulDivCase cases[] = {
        { 0xA4, 0x50, 0xA0, 0x00, 0x32, true },  { 0xA4, 0x0F, 0x11, 0xFF, 0x00, false },
        { 0xA4, 0xFF, 0xFF, 0x01, 0xFE, true },  { 0xA4, 0x10, 0x10, 0x00, 0x01, true },
        { 0xA4, 0x00, 0xFF, 0x00, 0x00, false }, { 0x84, 0xFB, 0x12, 0x0D, 0x11, false },
        { 0x84, 0x05, 0x07, 0x00, 0x05, false }, { 0x84, 0xFF, 0x01, 0xFF, 0x00, false },
        { 0x84, 0x9C, 0x00, 0x9C, 0x00, true }, // divide by zero keeps A and B
    };
    for (const auto& c : cases)
    {
        Core core;
        core.a() = c.a;
        core.b() = c.b;
        // CY starts set and OV starts as the opposite of what is expected, so the instruction has
        // to write both flags to pass.
        core.psw() = CY | (c.overflow ? 0 : OV);
        core.load({ c.opcode });
        core.run();
        const std::string what = hex(c.opcode) + " " + hex(c.a) + "," + hex(c.b);
        EXPECT_EQ(core.a(), c.resultA) << what;
        EXPECT_EQ(core.b(), c.resultB) << what;
        EXPECT_EQ((core.psw() & OV) != 0, c.overflow) << what;
        EXPECT_EQ(core.psw() & CY, 0) << what;
        EXPECT_EQ((core.psw() & P) != 0, oddParity(c.resultA)) << what;
    }
}

// ---------------------------------------------------------------------------
// Addressing modes

// Register bank 1 selected; R0 points into the upper 128 bytes (which share
// addresses with the SFRs but are only reachable indirectly), R1 into the lower.
void setUpOperands(Core& core)
{
    // Comes first because reg() takes the bank from PSW; the registers filled below are then those
    // of bank 1. It also leaves the carry clear.
    core.psw() = 0x08;
    core.reg(0) = 0x90;
    core.reg(1) = 0x41;
    // R2 to R7 receive 0x12 to 0x17, so a wrongly decoded register number yields a wrong value.
    for (int n = 2; n < 8; ++n)
        core.reg(n) = (uint8_t)(0x10 + n);
    core.ram(0x90) = 0xA6;
    core.sfr(CpuCore::P1) = 0x3C; // what a wrong @R0 would see
    core.ram(0x41) = 0xB7;
    core.ram(0x55) = 0xC3;
    core.b() = 0x5B;
}

struct OperandForm
{
    // The first element is joined with a family's opcode row; the rest follow the opcode as they
    // are. Row 0x20 with { 0x5, 0x55 } becomes the bytes 0x25, 0x55.
    std::vector<uint8_t> tail; // low nibble and operand bytes
    // What the operand evaluates to in the state that setUpOperands prepares.
    uint8_t value;
};

// The table is built at the first call and shared afterwards. Its values hold only for the state
// made by setUpOperands, so the two have to be changed together.
const std::vector<OperandForm>& operandForms()
{
    static const std::vector<OperandForm> forms = {
        { { 0x4, 0x12 }, 0x12 }, // #data
        { { 0x5, 0x55 }, 0xC3 }, // direct RAM
        { { 0x5, 0xF0 }, 0x5B }, // direct SFR
        { { 0x6 }, 0xA6 }, // @R0 into the upper RAM
        { { 0x7 }, 0xB7 }, // @R1
        { { 0x8 }, 0x90 }, // R0
        { { 0x9 }, 0x41 },       { { 0xA }, 0x12 }, { { 0xB }, 0x13 }, { { 0xC }, 0x14 },
        { { 0xD }, 0x15 },       { { 0xE }, 0x16 }, { { 0xF }, 0x17 }, // R7
    };
    return forms;
}

TEST(CpuCoreAddressing, AccumulatorFamiliesDecodeEveryOperandForm)
{
    struct Family
    {
        uint8_t row;
        const char* name;
        // Computes the expected accumulator from its old value and the operand. ADDC and SUBB need
        // no carry term because setUpOperands leaves the carry clear.
        std::function<uint8_t(uint8_t, uint8_t)> apply;
    };
    const Family families[] = {
        { 0x20, "ADD", [](uint8_t a, uint8_t v) { return (uint8_t)(a + v); } },
        { 0x30, "ADDC", [](uint8_t a, uint8_t v) { return (uint8_t)(a + v); } },
        { 0x40, "ORL", [](uint8_t a, uint8_t v) { return (uint8_t)(a | v); } },
        { 0x50, "ANL", [](uint8_t a, uint8_t v) { return (uint8_t)(a & v); } },
        { 0x60, "XRL", [](uint8_t a, uint8_t v) { return (uint8_t)(a ^ v); } },
        { 0x90, "SUBB", [](uint8_t a, uint8_t v) { return (uint8_t)(a - v); } },
        { 0xE0, "MOV", [](uint8_t, uint8_t v) { return v; } },
    };
    for (const auto& family : families)
    {
        // Runs the families against the same operand forms, for example ADD with direct address
        // 0x55: 0x5A + 0xC3 is 0x11D, so A ends as 0x1D.
        for (const auto& form : operandForms())
        {
            if (family.row == 0xE0 && form.tail[0] == 0x4)
                continue; // MOV A,#data is 74, not E4
            Core core;
            setUpOperands(core);
            core.a() = 0x5A;
            std::vector<uint8_t> bytes{ (uint8_t)(family.row | form.tail[0]) };
            // Skips the low nibble, which is already part of the opcode.
            bytes.insert(bytes.end(), form.tail.begin() + 1, form.tail.end());
            core.load(bytes);
            core.run();
            EXPECT_EQ(core.a(), family.apply(0x5A, form.value)) << family.name << " " << hex(bytes[0]);
            // The code was loaded at 0, so the program counter equals the instruction length
            // exactly when the right number of operand bytes was fetched.
            EXPECT_EQ(core.cpu.pc, bytes.size()) << family.name << " " << hex(bytes[0]);
        }
    }
}

TEST(CpuCoreAddressing, DestinationsOfMovesIncrementsAndExchanges)
{
    // These helpers return a reader that captured its address by value, so the reader stays valid
    // inside the table after the helper has returned.
    auto ram = [](int address) { return [address](Core& c) { return c.ram(address); }; };
    auto reg = [](int n) { return [n](Core& c) { return c.reg(n); }; };
    auto sfr = [](uint8_t address) { return [address](Core& c) { return c.sfr(address); }; };
    auto acc = [](Core& c) { return c.a(); };
    // The expected bytes follow from A = 0x5A and setUpOperands. XCHD swaps only the low nibbles
    // of 0x5A and 0xB7, giving 0x57 and 0xBA. MOV direct,direct is encoded with the source address
    // first, so 0x85, 0x55, 0x32 writes to 0x32.
    const OutcomeCase cases[] = {
        { "MOV R5,A", { 0xFD }, reg(5), 0x5A },
        { "MOV @R0,A", { 0xF6 }, ram(0x90), 0x5A },
        { "MOV @R1,A", { 0xF7 }, ram(0x41), 0x5A },
        { "MOV direct,A", { 0xF5, 0x30 }, ram(0x30), 0x5A },
        { "MOV SFR,A", { 0xF5, 0xF0 }, sfr(CpuCore::B), 0x5A },
        { "MOV R3,#", { 0x7B, 0x99 }, reg(3), 0x99 },
        { "MOV @R0,#", { 0x76, 0x98 }, ram(0x90), 0x98 },
        { "MOV direct,#", { 0x75, 0x31, 0x97 }, ram(0x31), 0x97 },
        { "MOV direct,direct", { 0x85, 0x55, 0x32 }, ram(0x32), 0xC3 },
        { "MOV SFR,direct", { 0x85, 0x55, 0xF0 }, sfr(CpuCore::B), 0xC3 },
        { "MOV direct,@R1", { 0x87, 0x33 }, ram(0x33), 0xB7 },
        { "MOV direct,R7", { 0x8F, 0x34 }, ram(0x34), 0x17 },
        { "MOV @R1,direct", { 0xA7, 0x55 }, ram(0x41), 0xC3 },
        { "MOV R2,direct", { 0xAA, 0xF0 }, reg(2), 0x5B },
        { "INC @R0", { 0x06 }, ram(0x90), 0xA7 },
        { "INC R7", { 0x0F }, reg(7), 0x18 },
        { "INC direct", { 0x05, 0x55 }, ram(0x55), 0xC4 },
        { "DEC @R1", { 0x17 }, ram(0x41), 0xB6 },
        { "DEC R2", { 0x1A }, reg(2), 0x11 },
        { "DEC direct", { 0x15, 0xF0 }, sfr(CpuCore::B), 0x5A },
        { "INC A", { 0x04 }, acc, 0x5B },
        { "DEC A", { 0x14 }, acc, 0x59 },
        { "XCH A,R4", { 0xCC }, reg(4), 0x5A },
        { "XCH A,R4 (A)", { 0xCC }, acc, 0x14 },
        { "XCH A,@R0", { 0xC6 }, ram(0x90), 0x5A },
        { "XCH A,direct (A)", { 0xC5, 0x55 }, acc, 0xC3 },
        { "XCH A,direct", { 0xC5, 0x55 }, ram(0x55), 0x5A },
        { "XCHD A,@R1", { 0xD7 }, ram(0x41), 0xBA },
        { "XCHD A,@R1 (A)", { 0xD7 }, acc, 0x57 },
        { "SWAP A", { 0xC4 }, acc, 0xA5 },
        { "CPL A", { 0xF4 }, acc, 0xA5 },
        { "CLR A", { 0xE4 }, acc, 0x00 },
        { "RL A", { 0x23 }, acc, 0xB4 },
        { "RR A", { 0x03 }, acc, 0x2D },
        { "RLC A", { 0x33 }, acc, 0xB5 }, // carry set below
        { "RRC A", { 0x13 }, acc, 0xAD },
        { "ORL direct,A", { 0x42, 0x55 }, ram(0x55), 0xDB },
        { "ANL direct,#", { 0x53, 0x55, 0x0F }, ram(0x55), 0x03 },
        { "XRL direct,#", { 0x63, 0x55, 0xFF }, ram(0x55), 0x3C },
        { "ANL direct,A", { 0x52, 0x55 }, ram(0x55), 0x42 },
        { "ORL direct,#", { 0x43, 0x55, 0x30 }, ram(0x55), 0xF3 },
        { "XRL direct,A", { 0x62, 0x55 }, ram(0x55), 0x99 },
    };
    for (const auto& c : cases)
    {
        Core core;
        setUpOperands(core);
        // Needed by the rotates through carry: RLC turns 0x5A into 0xB4 plus the carry, 0xB5. It
        // has to follow setUpOperands, which assigns the whole of PSW.
        core.psw() |= CY;
        core.a() = 0x5A;
        core.load(c.bytes);
        core.run();
        EXPECT_EQ(c.where(core), c.expected) << c.name;
        EXPECT_EQ(core.cpu.pc, c.bytes.size()) << c.name;
    }
}

TEST(CpuCoreAddressing, RegisterBanksFollowPswBits)
{
    for (uint8_t bank = 0; bank < 4; ++bank)
    {
        Core core;
        core.psw() = (uint8_t)(bank << 3);
        core.load({ 0x7B, 0x42 }); // MOV R3,#42h
        core.run();
        // Looks at R3 in all four banks, so a write to a wrong bank fails as well. Bank 2 means
        // PSW = 0x10 and RAM byte 2 * 8 + 3 = 19.
        for (uint8_t other = 0; other < 4; ++other)
            EXPECT_EQ(core.ram(other * 8 + 3), other == bank ? 0x42 : 0x00) << (int)bank;
    }
}

TEST(CpuCoreAddressing, BitAddressesReachRamAndSfrBits)
{
    // Bit addresses below 0x80 count through RAM from byte 0x20: 0x13 is 19, or bit 3 of 0x22.
    // From 0x80 on, the upper five bits are the SFR address and the lower three the bit, so 0xF6
    // is bit 6 of 0xF0. Setting ACC.0 makes the accumulator odd, which is why P appears in that
    // PSW.
    const OutcomeCase cases[] = {
        { "SETB 20h.0", { 0xD2, 0x00 }, [](Core& c) { return c.ram(0x20); }, 0x01 },
        { "SETB 2Fh.7", { 0xD2, 0x7F }, [](Core& c) { return c.ram(0x2F); }, 0x80 },
        { "CLR 22h.3", { 0xC2, 0x13 }, [](Core& c) { return c.ram(0x22); }, 0xF7 },
        { "CPL 22h.3", { 0xB2, 0x13 }, [](Core& c) { return c.ram(0x22); }, 0xF7 },
        { "SETB B.6", { 0xD2, 0xF6 }, [](Core& c) { return c.b(); }, 0x40 },
        { "MOV 21h.1,C", { 0x92, 0x09 }, [](Core& c) { return c.ram(0x21); }, 0x02 },
        { "SETB ACC.0", { 0xD2, 0xE0 }, [](Core& c) { return c.psw(); }, CY | P },
        { "MOV C,22h.0", { 0xA2, 0x10 }, [](Core& c) { return c.psw(); }, CY },
        { "ANL C,/22h.0", { 0xB0, 0x10 }, [](Core& c) { return c.psw(); }, 0 },
        { "ORL C,/21h.0", { 0xA0, 0x08 }, [](Core& c) { return c.psw(); }, CY },
        { "CLR C", { 0xC3 }, [](Core& c) { return c.psw(); }, 0 },
        { "CPL C", { 0xB3 }, [](Core& c) { return c.psw(); }, 0 },
    };
    for (const auto& c : cases)
    {
        Core core;
        // Byte 0x22 is all ones while 0x21 stays zero, giving the carry instructions one set and
        // one clear source bit.
        core.ram(0x22) = 0xFF;
        core.psw() = CY;
        core.load(c.bytes);
        core.run();
        EXPECT_EQ(c.where(core), c.expected) << c.name;
    }
}

TEST(CpuCoreAddressing, CarryLogicWithBits)
{
    struct Case
    {
        uint8_t opcode;
        bool carry, bit, result;
    };
    // 0x82 and 0x72 combine the carry with the bit by AND and OR; 0xB0 and 0xA0 do so with the bit
    // inverted.
    const Case cases[] = {
        { 0x82, true, true, true },    { 0x82, true, false, false }, { 0x82, false, true, false },
        { 0x72, false, false, false }, { 0x72, false, true, true },  { 0x72, true, false, true },
        { 0xB0, true, false, true },   { 0xB0, true, true, false },  { 0xB0, false, false, false },
        { 0xA0, false, true, false },  { 0xA0, false, false, true }, { 0xA0, true, true, true },
    };
    for (const auto& c : cases)
    {
        Core core;
        // Bit address 0x02 is bit 2 of byte 0x20, hence the mask 0x04.
        core.ram(0x20) = c.bit ? 0x04 : 0x00;
        core.psw() = c.carry ? CY : 0;
        core.load({ c.opcode, 0x02 });
        core.run();
        EXPECT_EQ((core.psw() & CY) != 0, c.result) << hex(c.opcode) << " " << c.carry << c.bit;
        EXPECT_EQ(core.cpu.pc, 2) << hex(c.opcode) << " " << c.carry << c.bit;
    }
}

// ---------------------------------------------------------------------------
// Port latches against pins

// P1's latch holds 0xF0 while the bus reports 0x0F on its pins.
struct PortCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t expectedLatch;
};

// Instructions that read, change and write back a port must start from the stored latch, or a line
// pulled low from outside would be written back as low. INC P1 must turn 0xF0 into 0xF1; starting
// from the pins it would give 0x10.
TEST(CpuCorePorts, ReadModifyWriteUsesTheLatch)
{
    const PortCase cases[] = {
        { "INC P1", { 0x05, 0x90 }, 0xF1 },        { "DEC P1", { 0x15, 0x90 }, 0xEF },
        { "ORL P1,A", { 0x42, 0x90 }, 0xF3 },      { "ORL P1,#", { 0x43, 0x90, 0x01 }, 0xF1 },
        { "ANL P1,A", { 0x52, 0x90 }, 0x00 },      { "ANL P1,#", { 0x53, 0x90, 0x30 }, 0x30 },
        { "XRL P1,A", { 0x62, 0x90 }, 0xF3 },      { "XRL P1,#", { 0x63, 0x90, 0xFF }, 0x0F },
        { "DJNZ P1", { 0xD5, 0x90, 0x00 }, 0xEF }, { "CPL P1.0", { 0xB2, 0x90 }, 0xF1 },
        { "SETB P1.1", { 0xD2, 0x91 }, 0xF2 },     { "CLR P1.4", { 0xC2, 0x94 }, 0xE0 },
        { "MOV P1.2,C", { 0x92, 0x92 }, 0xF4 },    { "JBC P1.4", { 0x10, 0x94, 0x00 }, 0xE0 },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.sfr(CpuCore::P1) = 0xF0;
        core.bus.setPins(CpuCore::P1, 0x0F);
        core.a() = 0x03;
        core.psw() = CY;
        core.load(c.bytes);
        core.run();
        EXPECT_EQ(core.sfr(CpuCore::P1), c.expectedLatch) << c.name;
        // Stops the test here when nothing was written, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(core.bus.sfrWrites.empty()) << c.name;
        EXPECT_EQ(core.bus.sfrWrites.back().address, CpuCore::P1) << c.name;
        // The latch value alone could be right by coincidence, so the log must also show that P1
        // was not requested from the bus.
        for (uint8_t read : core.bus.sfrReads)
            EXPECT_NE(read, CpuCore::P1) << c.name << " asked the bus for P1";
    }
}

TEST(CpuCorePorts, EveryPortLatchIsProtectedFromPinReads)
{
    for (uint8_t port : { CpuCore::P0, CpuCore::P1, CpuCore::P2, CpuCore::P3, CpuCore::P4 })
    {
        Core core;
        core.sfr(port) = 0x40;
        core.bus.setPins(port, 0x00);
        // A port's address is also the bit address of its bit 0, so port + 7 names bit 7. From the
        // latch 0x40 the pair gives 0x41 and then 0xC1; reading the zero pins before the SETB
        // would give 0x80.
        core.load({ 0x05, port, 0xD2, (uint8_t)(port + 7) }); // INC port; SETB port.7
        core.run(2);
        EXPECT_EQ(core.sfr(port), 0xC1) << hex(port);
    }
}

TEST(CpuCorePorts, PlainReadsSeeThePins)
{
    // Sources are read from the pins: ADD gives 0x03 + 0x0F = 0x12, and CJNE sets the carry
    // because 0x03 is below 0x0F. Protection of the latch is limited to ports, so INC on 0xC6
    // starts from the 0x21 that the bus reports and stores 0x22, and setting bit 7 of TM2IR gives
    // 0xA1.
    const OutcomeCase cases[] = {
        { "MOV A,P3", { 0xE5, 0xB0 }, [](Core& c) { return c.a(); }, 0x0F },
        { "ADD A,P3", { 0x25, 0xB0 }, [](Core& c) { return c.a(); }, 0x12 },
        { "MOV R0,P3", { 0xA8, 0xB0 }, [](Core& c) { return c.reg(0); }, 0x0F },
        { "MOV 30h,P3", { 0x85, 0xB0, 0x30 }, [](Core& c) { return c.ram(0x30); }, 0x0F },
        { "PUSH P3", { 0xC0, 0xB0 }, [](Core& c) { return c.ram(0x08); }, 0x0F },
        { "XCH A,P3", { 0xC5, 0xB0 }, [](Core& c) { return c.a(); }, 0x0F },
        { "MOV C,P3.0", { 0xA2, 0xB0 }, [](Core& c) { return c.psw(); }, CY },
        { "MOV C,P3.7", { 0xA2, 0xB7 }, [](Core& c) { return c.psw(); }, 0 },
        { "JB P3.0", { 0x20, 0xB0, 0x10 }, [](Core& c) { return (uint8_t)c.cpu.pc; }, 0x13 },
        { "JNB P3.7", { 0x30, 0xB7, 0x10 }, [](Core& c) { return (uint8_t)c.cpu.pc; }, 0x13 },
        { "CJNE A,P3", { 0xB5, 0xB0, 0x10 }, [](Core& c) { return c.psw(); }, CY },
        { "INC on a non-port SFR asks the bus", { 0x05, 0xC6 }, [](Core& c) { return c.sfr(0xC6); }, 0x22 },
        { "SETB on a non-port SFR asks the bus",
          { 0xD2, 0xCF },
          [](Core& c) { return c.sfr(CpuCore::TM2IR); },
          0xA1 },
    };
    for (const auto& c : cases)
    {
        Core core;
        // Latch and pins are complements of each other, so each bit tells which one was read.
        core.sfr(CpuCore::P3) = 0xF0;
        core.bus.setPins(CpuCore::P3, 0x0F);
        core.bus.setPins(0xC6, 0x21);
        core.bus.setPins(CpuCore::TM2IR, 0x21);
        core.a() = 0x03;
        core.load(c.bytes);
        core.run();
        EXPECT_EQ(c.where(core), c.expected) << c.name;
    }
}

TEST(CpuCorePorts, MovxThroughRiUsesP2AsOfferedToTheBus)
{
    Core core;
    // P2 supplies the high address byte and the register the low one: 0x12 and 0x34 make 0x1234.
    core.sfr(CpuCore::P2) = 0x12;
    core.reg(0) = 0x34;
    core.reg(1) = 0x56;
    core.bus.xdata[0x1234] = 0xAB;
    core.a() = 0x77;
    core.load({ 0xE2, 0xF3 }); // MOVX A,@R0; MOVX @R1,A
    core.run(2);
    EXPECT_EQ(core.a(), 0xAB);
    EXPECT_EQ(core.bus.xdata[0x1256], 0xAB);

    // A second core whose P2 pins differ from the latch. The data sits at 0x2234 only, so building
    // the address from the latch would read 0x1234 instead.
    Core pins;
    pins.sfr(CpuCore::P2) = 0x12;
    pins.bus.setPins(CpuCore::P2, 0x22);
    pins.bus.xdata[0x2234] = 0xCD;
    pins.reg(0) = 0x34;
    pins.load({ 0xE2 });
    pins.run();
    EXPECT_EQ(pins.a(), 0xCD) << "the high address byte is what the bus reports for P2";
}

TEST(CpuCorePorts, MovxThroughDptr)
{
    Core core;
    core.setDptr(0xBEEF);
    core.bus.xdata[0xBEEF] = 0x42;
    // The increment between read and write shows that the byte passed through A, and that both
    // accesses used the same unchanged DPTR.
    core.load({ 0xE0, 0x04, 0xF0 }); // MOVX A,@DPTR; INC A; MOVX @DPTR,A
    core.run(3);
    EXPECT_EQ(core.bus.xdata[0xBEEF], 0x43);
}

// ---------------------------------------------------------------------------
// Parity

TEST(CpuCoreParity, WritingPswNeverLeavesPAgainstTheParityOfAcc)
{
    // P is derived from the accumulator, so a value written to PSW must not stick in that bit.
    // With A = 0x02, one set bit, writing 0x00 still has to leave P set.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // How many instructions to run; the check looks only at the state after the last one.
        int instructions;
        uint8_t expectedPsw;
    };
    const Case cases[] = {
        // DIV AB by zero changes only CY and OV.
        { "MOV A,#02h; MOV B,#00h; MOV PSW,#00h; DIV AB",
          { 0x74, 0x02, 0x75, 0xF0, 0x00, 0x75, 0xD0, 0x00, 0x84 },
          4,
          OV | P },
        { "MOV A,#02h; MOV PSW,#00h; NOP", { 0x74, 0x02, 0x75, 0xD0, 0x00, 0x00 }, 3, P },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.load(c.bytes);
        core.run(c.instructions);
        EXPECT_EQ(core.psw(), c.expectedPsw) << c.name;
    }
}

TEST(CpuCoreParity, EveryWayOfWritingPsw)
{
    struct Case
    {
        const char* name;
        uint8_t a; // its parity disagrees with the bit 0 written
        std::vector<uint8_t> bytes;
        // The other bits keep the value the instruction produced; only bit 0 is replaced by the
        // parity of A. XCH is the case where both change: PSW receives 0x02, A receives the old
        // PSW 0x01, and that A is odd again.
        uint8_t expectedPsw;
    };
    // Memory, R0 and the stack top (30h) hold 00h; the carry is clear.
    const Case cases[] = {
        { "MOV PSW,#00h", 0x02, { 0x75, 0xD0, 0x00 }, P },
        { "MOV PSW,#C4h keeps the other bits", 0x02, { 0x75, 0xD0, 0xC4 }, CY | AC | OV | P },
        { "MOV PSW,#01h over an even A", 0x03, { 0x75, 0xD0, 0x01 }, 0 },
        { "MOV PSW,30h", 0x02, { 0x85, 0x30, 0xD0 }, P },
        { "MOV PSW,R0", 0x02, { 0x88, 0xD0 }, P },
        { "MOV PSW,@R0", 0x02, { 0x86, 0xD0 }, P },
        { "MOV PSW,A", 0x02, { 0xF5, 0xD0 }, 0x02 | P },
        { "POP PSW", 0x02, { 0xD0, 0xD0 }, P },
        { "XCH A,PSW (A becomes 01h)", 0x02, { 0xC5, 0xD0 }, 0x02 | P },
        { "INC PSW", 0x02, { 0x05, 0xD0 }, 0x02 | P },
        { "DEC PSW", 0x02, { 0x15, 0xD0 }, P },
        { "DJNZ PSW,+0", 0x02, { 0xD5, 0xD0, 0x00 }, P },
        { "ANL PSW,#FEh", 0x02, { 0x53, 0xD0, 0xFE }, P },
        { "ANL PSW,A", 0x02, { 0x52, 0xD0 }, P },
        { "XRL PSW,#01h", 0x02, { 0x63, 0xD0, 0x01 }, P },
        { "ORL PSW,#01h over an even A", 0x03, { 0x43, 0xD0, 0x01 }, 0 },
        { "CLR PSW.0", 0x02, { 0xC2, 0xD0 }, P },
        { "CPL PSW.0", 0x02, { 0xB2, 0xD0 }, P },
        { "MOV PSW.0,C", 0x02, { 0x92, 0xD0 }, P },
        { "JBC PSW.0,+0", 0x02, { 0x10, 0xD0, 0x00 }, P },
        { "SETB PSW.0 over an even A", 0x03, { 0xD2, 0xD0 }, 0 },
    };
    for (const auto& c : cases)
    {
        Core core;
        // POP reads the byte at the stack pointer, so PSW is offered the 0x00 held at 0x30.
        core.sp() = 0x30;
        // Unlike the raw accessor, setAccumulator also brings P in line. INC and DEC depend on
        // that: from PSW = 0x01 they produce 0x02 and 0x00 before the parity is put back.
        core.cpu.setAccumulator(c.a);
        core.load(c.bytes);
        core.run();
        // Compared as text so that a failure shows hexadecimal values.
        EXPECT_EQ(hex(core.psw()), hex(c.expectedPsw)) << c.name;
    }
}

TEST(CpuCoreParity, EveryWayOfWritingAccRecomputesP)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t expectedP;
    };
    const Case cases[] = {
        { "MOV ACC,#07 by direct address", { 0x75, 0xE0, 0x07 }, P },
        { "POP ACC", { 0xD0, 0xE0 }, P },
        { "MOV A,#03", { 0x74, 0x03 }, 0 },
        { "CLR ACC.0 recomputes", { 0xC2, 0xE0 }, 0 },
        { "MOV 30h,#01 leaves P", { 0x75, 0x30, 0x01 }, P },
        { "ADD A,#00 recomputes", { 0x24, 0x00 }, 0 },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.sp() = 0x30;
        // The byte that POP ACC fetches. It is odd, so P stays set there, while the cases that
        // leave A at zero must clear it.
        core.ram(0x30) = 0x01;
        core.a() = 0x00;
        core.psw() = P; // stale on purpose: only an ACC write recomputes it
        core.load(c.bytes);
        core.run();
        EXPECT_EQ(core.psw() & P, c.expectedP) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Stack, calls and returns

TEST(CpuCoreStack, PushAndIndirectReachAll256Bytes)
{
    Core core;
    // The push goes to 0x80, an address that RAM shares with P0. The stack has to use the RAM byte
    // and leave P0 at 0x11.
    core.sp() = 0x7F;
    core.a() = 0x99;
    core.sfr(CpuCore::P0) = 0x11;
    core.load({ 0xC0, 0xE0 }); // PUSH ACC
    core.run();
    EXPECT_EQ(core.sp(), 0x80);
    EXPECT_EQ(core.ram(0x80), 0x99);
    EXPECT_EQ(core.sfr(CpuCore::P0), 0x11);

    Core wrap;
    // The pointer is a byte and wraps, so the return address 0x0003 goes to 0x00 as the low byte
    // and to 0x01 as the high byte.
    wrap.sp() = 0xFF;
    wrap.load({ 0x12, 0x12, 0x34 }); // LCALL 1234h pushes at 0x00, 0x01
    wrap.run();
    EXPECT_EQ(wrap.ram(0x00), 0x03);
    EXPECT_EQ(wrap.ram(0x01), 0x00);
    EXPECT_EQ(wrap.sp(), 0x01);
}

TEST(CpuCoreStack, PushAndPopOfSpItself)
{
    Core core;
    core.sp() = 0x30;
    // The pointer is incremented before the operand is read, so 0x31 lands at 0x31, not the old
    // 0x30.
    core.load({ 0xC0, 0x81 }); // PUSH SP stores the incremented pointer
    core.run();
    EXPECT_EQ(core.ram(0x31), 0x31);

    Core pop;
    pop.sp() = 0x30;
    pop.ram(0x30) = 0x55;
    pop.load({ 0xD0, 0x81 }); // POP SP: the popped byte wins over the decrement
    pop.run();
    EXPECT_EQ(pop.sp(), 0x55);
}

TEST(CpuCoreStack, CallsPushLowByteFirstAndReturnsPopHighFirst)
{
    Core core;
    core.load({ 0x12, 0x23, 0x45 }, 0x1000); // LCALL 2345h
    // Written straight to code memory, since load would move the program counter away from the
    // call.
    core.bus.code[0x2345] = 0x22; // RET
    core.run();
    EXPECT_EQ(core.cpu.pc, 0x2345);
    EXPECT_EQ(core.sp(), 0x09);
    // The call is three bytes long, so the return address is 0x1003: 0x03 goes to the lower stack
    // byte and 0x10 to the upper one.
    EXPECT_EQ(core.ram(0x08), 0x03);
    EXPECT_EQ(core.ram(0x09), 0x10);
    core.run();
    EXPECT_EQ(core.cpu.pc, 0x1003);
    EXPECT_EQ(core.sp(), 0x07);
}

TEST(CpuCoreStack, PushPopMoveThroughDirectAddresses)
{
    Core core;
    core.b() = 0x5E;
    core.load({ 0xC0, 0xF0, // PUSH B
                0xD0, 0x40 }); // POP 40h
    // PUSH B followed by POP into another address moves the byte and brings the stack pointer back
    // to where it started.
    core.run(2);
    EXPECT_EQ(core.ram(0x40), 0x5E);
    EXPECT_EQ(core.sp(), 0x07);
}

struct RetiCase
{
    int depth;
    // Slots from index 0 up to depth - 1 hold the levels of the nested interrupts, the innermost
    // last; unused slots hold -1.
    int levels[3];
    int expectedDepth;
    int expectedLevels[3];
};

TEST(CpuCoreStack, RetiEndsTheInnermostInterrupt)
{
    // Returning from depth 2 empties slot 1 and keeps slot 0. At depth 0 the instruction still
    // pops the return address but must not push the depth below zero.
    const RetiCase cases[] = {
        { 0, { -1, -1, -1 }, 0, { -1, -1, -1 } },
        { 1, { 0, -1, -1 }, 0, { -1, -1, -1 } },
        { 2, { 0, 1, -1 }, 1, { 0, -1, -1 } },
        { 3, { 0, 1, 1 }, 2, { 0, 1, -1 } },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.cpu.interruptDepth = c.depth;
        for (int i = 0; i < 3; ++i)
            core.cpu.interruptLevels[i] = c.levels[i];
        // The stack is laid out as a call would leave it, with the high byte on top at 0x31, so
        // the return goes to 0x5678.
        core.sp() = 0x31;
        core.ram(0x30) = 0x78; // low byte
        core.ram(0x31) = 0x56; // high byte
        core.load({ 0x32 });
        core.run();
        EXPECT_EQ(core.cpu.pc, 0x5678);
        EXPECT_EQ(core.sp(), 0x2F);
        EXPECT_EQ(core.cpu.interruptDepth, c.expectedDepth);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(core.cpu.interruptLevels[i], c.expectedLevels[i]) << c.depth << " " << i;
    }
}

// ---------------------------------------------------------------------------
// Jumps, pages and wrap-around

struct JumpCase
{
    const char* name;
    uint16_t at;
    std::vector<uint8_t> bytes;
    uint16_t target;
};

TEST(CpuCoreJumps, TargetsPagesAndWrapAround)
{
    // Relative jumps count from the next instruction: -4 from 0x0002 wraps to 0xFFFE. AJMP and
    // ACALL keep the upper five bits of that next address and take bits 8 to 10 from the opcode:
    // at 0x07FE the next address is 0x0800, 0xE1 supplies 7, and the target is 0x0F10.
    const JumpCase cases[] = {
        { "SJMP back from 0x0000 wraps to the top", 0x0000, { 0x80, 0xFC }, 0xFFFE },
        { "SJMP from 0xFFFE wraps forward", 0xFFFE, { 0x80, 0x05 }, 0x0005 },
        { "SJMP to itself", 0x1234, { 0x80, 0xFE }, 0x1234 },
        { "LJMP", 0x0000, { 0x02, 0xAB, 0xCD }, 0xABCD },
        { "AJMP in page", 0x1200, { 0x21, 0x34 }, 0x1134 },
        { "AJMP uses the next instruction's page", 0x07FE, { 0xE1, 0x10 }, 0x0F10 },
        { "ACALL uses the next instruction's page", 0x0FFE, { 0x11, 0x22 }, 0x1022 },
        { "AJMP at the top wraps into page 0", 0xFFFE, { 0x61, 0x05 }, 0x0305 },
        { "JMP @A+DPTR wraps", 0x0000, { 0x73 }, 0x0010 }, // DPTR FFF0 + A 20
        { "JNZ taken", 0x0100, { 0x70, 0x10 }, 0x0112 },
        { "JZ not taken", 0x0100, { 0x60, 0x10 }, 0x0102 },
        { "JC taken backwards", 0x0100, { 0x40, 0x80 }, 0x0082 },
        { "JNC not taken", 0x0100, { 0x50, 0x80 }, 0x0102 },
        { "CJNE A,#  differs", 0x0100, { 0xB4, 0x21, 0x05 }, 0x0108 },
        { "CJNE A,#  equal", 0x0100, { 0xB4, 0x20, 0x05 }, 0x0103 },
        { "CJNE R7,# differs", 0x0100, { 0xBF, 0x01, 0x05 }, 0x0108 },
        { "CJNE @R1,# equal", 0x0100, { 0xB7, 0x33, 0x05 }, 0x0103 },
        { "DJNZ R7 not zero", 0x0100, { 0xDF, 0xFE }, 0x0100 },
        { "DJNZ R6 reaches zero", 0x0100, { 0xDE, 0xFE }, 0x0102 },
        { "DJNZ direct", 0x0100, { 0xD5, 0x40, 0x10 }, 0x0113 },
        { "JB 20h.0 set", 0x0100, { 0x20, 0x00, 0x10 }, 0x0113 },
        { "JNB 20h.0 set", 0x0100, { 0x30, 0x00, 0x10 }, 0x0103 },
        { "JBC 20h.0 set", 0x0100, { 0x10, 0x00, 0x10 }, 0x0113 },
        { "JBC 20h.1 clear", 0x0100, { 0x10, 0x01, 0x10 }, 0x0103 },
        { "operand fetch wraps past 0xFFFF", 0xFFFF, { 0x02, 0x12, 0x34 }, 0x1234 },
    };
    for (const auto& c : cases)
    {
        Core core;
        core.a() = 0x20;
        core.setDptr(0xFFF0);
        // Sets the carry for JC and JNC and selects bank 0, so it has to come before the registers
        // are filled.
        core.psw() = CY;
        // One state serves all cases: R7 = 2 survives a decrement and R6 = 1 reaches zero, while
        // R1 points at a byte equal to its CJNE operand.
        core.reg(7) = 0x02;
        core.reg(6) = 0x01;
        core.reg(1) = 0x50;
        core.ram(0x50) = 0x33;
        core.ram(0x40) = 0x05;
        core.ram(0x20) = 0x01;
        // Sixteen bits wide, so code placed at 0xFFFF continues at 0x0000, where the fetch has to
        // look for the operands.
        uint16_t address = c.at;
        for (uint8_t b : c.bytes)
            core.bus.code[address++] = b;
        core.cpu.pc = c.at;
        core.run();
        EXPECT_EQ(core.cpu.pc, c.target) << c.name;
    }
}

TEST(CpuCoreJumps, CompareSetsCarryWhenBelow)
{
    struct Case
    {
        uint8_t a, operand;
        bool carry;
    };
    // The comparison is unsigned: 0x7F is below 0x80 and sets the carry, which a signed comparison
    // would get the other way round. Equal values clear it.
    const Case cases[] = { { 0x10, 0x20, true },
                           { 0x20, 0x10, false },
                           { 0x20, 0x20, false },
                           { 0x7F, 0x80, true },
                           { 0xFF, 0x00, false } };
    for (const auto& c : cases)
    {
        Core core;
        core.a() = c.a;
        // Starts from the opposite carry, so the instruction has to write the flag in either
        // direction.
        core.psw() = c.carry ? 0 : CY;
        core.load({ 0xB4, c.operand, 0x00 });
        core.run();
        EXPECT_EQ((core.psw() & CY) != 0, c.carry) << hex(c.a) << " " << hex(c.operand);
    }
}

TEST(CpuCoreJumps, JbcClearsTheBitOnlyWhenTaken)
{
    Core core;
    core.ram(0x2F) = 0x81;
    // Bit address 0x78 is bit 0 of byte 0x2F. The jump offset is zero, so the program counter ends
    // at 6 either way and the RAM byte alone shows what happened: 0x81 becomes 0x80 once and then
    // stays.
    core.load({ 0x10, 0x78, 0x00, // JBC 2Fh.0
                0x10, 0x78, 0x00 }); // again: now clear
    core.run(2);
    EXPECT_EQ(core.ram(0x2F), 0x80);
    EXPECT_EQ(core.cpu.pc, 6);
}

TEST(CpuCoreJumps, DjnzDirectWritesTheDecrementBackBeforeTesting)
{
    Core core;
    core.b() = 0x01;
    core.load({ 0xD5, 0xF0, 0x10 }); // DJNZ B,+16
    core.run();
    EXPECT_EQ(core.b(), 0x00);
    EXPECT_EQ(core.cpu.pc, 3);
    // Exactly one write is expected, and with the value 0x00: the decremented byte is stored even
    // though the jump is not taken.
    ASSERT_EQ(core.bus.sfrWrites.size(), 1u);
    EXPECT_EQ(core.bus.sfrWrites[0].address, CpuCore::B);
    EXPECT_EQ(core.bus.sfrWrites[0].value, 0x00);
}

// ---------------------------------------------------------------------------
// Program memory

TEST(CpuCoreCode, MovcReadsProgramMemoryWithWrapAround)
{
    struct Case
    {
        const char* name;
        uint16_t at;
        uint8_t opcode;
        uint16_t dptr;
        uint8_t a;
        uint16_t expectedAddress;
    };
    // The base for @A+PC is the address after the one-byte opcode: 0x2001 + 0x10 is 0x2011. Both
    // sums wrap at 16 bits, so 0xFFF1 + 0x20 gives 0x0011.
    const Case cases[] = {
        { "@A+DPTR", 0x0000, 0x93, 0x1200, 0x34, 0x1234 },
        { "@A+DPTR wraps", 0x0000, 0x93, 0xFFF0, 0x20, 0x0010 },
        { "@A+PC from past the opcode", 0x2000, 0x83, 0x0000, 0x10, 0x2011 },
        { "@A+PC wraps", 0xFFF0, 0x83, 0x0000, 0x20, 0x0011 },
    };
    for (const auto& c : cases)
    {
        Core core;
        // The marker is placed only where the sum should point, so a wrong base or a missing wrap
        // fetches some other byte.
        core.bus.code[c.expectedAddress] = 0xC7;
        core.bus.code[c.at] = c.opcode;
        core.cpu.pc = c.at;
        core.setDptr(c.dptr);
        core.a() = c.a;
        core.run();
        EXPECT_EQ(core.a(), 0xC7) << c.name;
        EXPECT_EQ(core.bus.xdata[c.expectedAddress], 0) << c.name << ": not external memory";
    }
}

TEST(CpuCoreCode, DptrLoadsAndIncrementsWithWrapAround)
{
    Core core;
    // Starting at 0xFFFF, the increment has to carry from DPL into DPH and then drop the carry out
    // of the top.
    core.load({ 0x90, 0xFF, 0xFF, 0xA3 }); // MOV DPTR,#FFFFh; INC DPTR
    core.run();
    EXPECT_EQ(core.dptr(), 0xFFFF);
    core.run();
    EXPECT_EQ(core.dptr(), 0x0000);
}

// ---------------------------------------------------------------------------
// The undefined opcode and side-effect timing

TEST(CpuCoreEdges, UndefinedA5MovesDirectToAtR1)
{
    Core core;
    core.psw() = 0x10; // bank 2
    // In bank 2 this is RAM byte 0x11. Its value 0xC0 is above 0x7F, where the indirect write must
    // go to RAM and not to the SFR with the same address.
    core.reg(1) = 0xC0;
    core.ram(0x30) = 0x6D;
    core.load({ 0xA5, 0x30 });
    core.run();
    EXPECT_EQ(core.ram(0xC0), 0x6D);
    EXPECT_EQ(core.cpu.pc, 2);
    EXPECT_EQ(core.cpu.cycles, 1u);
    EXPECT_EQ(core.sfr(0xC0), 0x00) << "@R1 never reaches an SFR";
}

TEST(CpuCoreEdges, SideEffectsSeeTheInstructionsOwnCycles)
{
    Core core;
    core.cpu.cycles = 100;
    core.a() = 0x90;
    core.load({ 0xF5, 0x99, // MOV SBUF,A   (1 cycle)
                0x75, 0x90, 0x12 }); // MOV P1,#12h (2 cycles)
    core.run(2);
    ASSERT_EQ(core.bus.sfrWrites.size(), 2u);
    EXPECT_EQ(core.bus.sfrWrites[0].address, CpuCore::SBUF);
    // The core adds the cycles before it performs the write: 100 + 1 for the first instruction,
    // then 101 + 2 = 103 for the second. The serial end time builds on the same count, 101 + 320.
    EXPECT_EQ(core.bus.sfrWrites[0].cycle, 101u);
    EXPECT_EQ(core.cpu.txDoneCycle, 101u + 320u);
    EXPECT_EQ(core.bus.sfrWrites[1].cycle, 103u);
}

TEST(CpuCoreEdges, OnlyDirectWritesOfSfrsReachTheBus)
{
    Core core;
    core.load({ 0x74, 0x01, // MOV A,#1     (register A: no bus write)
                0xF5, 0xE0, // MOV ACC,A    (direct: bus write)
                0x78, 0x90, // MOV R0,#90h
                0xF6, // MOV @R0,A    (upper RAM: no bus write)
                0xC0, 0xE0, // PUSH ACC     (stack: no bus write)
                0xA3 }); // INC DPTR     (no bus write)
    core.run(6);
    // Six instructions run and one write is logged. INC DPTR changes two SFRs and MOV A,# another
    // one, but neither uses a direct address, so the bus is not told.
    ASSERT_EQ(core.bus.sfrWrites.size(), 1u);
    EXPECT_EQ(core.bus.sfrWrites[0].address, CpuCore::ACC);
}
} // namespace
