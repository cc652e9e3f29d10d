/*
 * Executes the 8051 instruction set on the registers, internal RAM and program counter held in
 * CpuCore, and reaches program code, external memory and peripherals through its Bus. The handler
 * table has one entry per opcode, each an instance of Exec::execute with that opcode as a
 * constant. A handler pulls its operand bytes with fetch, which advances pc, so the order of
 * fetches must match the order of bytes in the instruction. Accumulator results go through
 * setAccumulatorOf to keep the parity flag right, and direct addresses from 0x80 up go through
 * readSfrOf and writeSfrOf, where the bus takes part.
 */
#include "CpuCore.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(_MSC_VER)
#define CPU_ALWAYS_INLINE __forceinline
#else
#define CPU_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

namespace
{
// Bit positions in PSW: carry is bit 7, auxiliary carry bit 6, overflow bit 2 and parity bit 0.
constexpr uint8_t flagCY = 0x80;
constexpr uint8_t flagAC = 0x40;
constexpr uint8_t flagOV = 0x04;
constexpr uint8_t flagP = 0x01;

} // namespace

// Machine cycles of each opcode, by row (high nibble) and column (low nibble).
// A5 has no published count; it runs as a one-cycle MOV @R1,direct.
const uint8_t CpuCore::opcodeCycles[256] = {
    1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x: NOP AJMP LJMP RR INC
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 1x: JBC ACALL LCALL RRC DEC
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 2x: JB AJMP RET RL ADD
    2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 3x: JNB ACALL RETI RLC ADDC
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 4x: JC AJMP ORL
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 5x: JNC ACALL ANL
    2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 6x: JZ AJMP XRL
    2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 7x: JNZ ACALL ORL C JMP MOV #
    2, 2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // 8x: SJMP AJMP ANL C MOVC DIV MOV dir
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 9x: MOV DPTR ACALL MOV bit MOVC SUBB
    2, 2, 1, 2, 4, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // Ax: ORL C AJMP MOV C INC DPTR MUL A5 MOV
    2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // Bx: ANL C ACALL CPL CJNE
    2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // Cx: PUSH AJMP CLR SWAP XCH
    2, 2, 1, 1, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, // Dx: POP ACALL SETB DA DJNZ XCHD
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // Ex: MOVX AJMP CLR A MOV A
    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // Fx: MOVX ACALL CPL A MOV
};

namespace
{

struct ParityTable
{
    uint8_t flag[256];

    // The array is value-initialised first because a constexpr constructor may not leave a member
    // uninitialised before C++20. The loop then runs at compile time for the constexpr object
    // below.
    constexpr ParityTable() : flag()
    {
        for (int v = 0; v < 256; ++v)
        {
            int bits = 0;
            for (int b = 0; b < 8; ++b)
                bits += (v >> b) & 1;
            flag[v] = (bits & 1) != 0 ? flagP : 0;
        }
    }
};
// PSW.P for each accumulator value: 1 when an odd number of bits is set.
constexpr ParityTable parity;

// For these addresses the stored SFR byte is the output latch, which can differ from what the bus
// reports for the pins. Read-modify-write paths test this to decide which of the two to use.
constexpr bool isPortLatch(uint8_t address)
{
    return address == CpuCore::P0 || address == CpuCore::P1 || address == CpuCore::P2 ||
        address == CpuCore::P3 || address == CpuCore::P4;
}

// Register access, inlined into the instruction loop; the members of the same
// names forward here.
inline void setAccumulatorOf(CpuCore& c, uint8_t value)
{
    c.sfrByte(CpuCore::ACC) = value;
    // P is replaced in the PSW as it stands now, so a caller that computes other flags must store
    // them before calling; storing an older PSW copy afterwards would bring back a stale P.
    uint8_t& psw = c.sfrByte(CpuCore::PSW);
    psw = (uint8_t)((psw & ~flagP) | parity.flag[value]);
}

// The special function registers' side of direct reads and writes stays out of line:
// copied into every handler that names a direct byte, it made the handlers several
// times larger, and an idle tick's cost is mostly the misses of fetching them afresh.
[[gnu::noinline]] uint8_t readSfrOf(CpuCore& c, uint8_t address)
{
    // The stored byte is the starting value, so it is what the caller gets when the bus leaves v
    // alone. A value supplied by the bus is returned but not written back to the stored SFR.
    uint8_t v = c.sfrByte(address);
    c.bus->readSfr(address, v);
    return v;
}

// Direct addresses below 0x80 are internal RAM; the rest are special function registers. Port
// reads made here see the pins as the bus reports them, not the latch.
inline uint8_t readDirectOf(CpuCore& c, uint8_t address)
{
    if (address < 0x80)
        return c.internalRam[address];
    return readSfrOf(c, address);
}

// Stores the byte, then tells the bus. ACC and PSW need their own branches because parity must
// match the accumulator whichever of the two is written.
[[gnu::noinline]] void writeSfrOf(CpuCore& c, uint8_t address, uint8_t value)
{
    if (address == CpuCore::ACC)
        setAccumulatorOf(c, value);
    else if (address == CpuCore::PSW)
        // P is wired to the accumulator's parity; the written bit 0 is lost.
        c.sfrByte(address) = (uint8_t)((value & ~flagP) | parity.flag[c.sfrByte(CpuCore::ACC)]);
    else
        c.sfrByte(address) = value;
    // A write to the serial buffer starts a transmission that counts as finished 320 cycles from
    // now. The deadline is an absolute cycle count and is set before the bus hears of the write.
    if (address == CpuCore::SBUF)
        c.txDoneCycle = c.cycles + 320;
    // The bus receives the value as the instruction wrote it, so for PSW its bit 0 may differ from
    // the stored one.
    c.bus->writeSfr(address, value);
}

inline void writeDirectOf(CpuCore& c, uint8_t address, uint8_t value)
{
    if (address < 0x80)
        c.internalRam[address] = value;
    else
        writeSfrOf(c, address, value);
}

// Bit addresses below 0x80 map onto internal RAM from 0x20 up, eight to a byte: bit 0x2B is bit 3
// of byte 0x25. From 0x80 up, the upper five bits are the SFR address: bit 0xD7 is bit 7 of 0xD0.
inline bool readBitOf(CpuCore& c, uint8_t bitAddress)
{
    const uint8_t mask = (uint8_t)(1 << (bitAddress & 7));
    if (bitAddress < 0x80)
        return (c.internalRam[0x20 + (bitAddress >> 3)] & mask) != 0;
    return (readDirectOf(c, bitAddress & 0xF8) & mask) != 0;
}

// Differs from readBitOf for port bits alone, where it takes the latch. Instructions that test or
// invert a bit and then write it back use this form.
inline bool readBitLatchOf(CpuCore& c, uint8_t bitAddress)
{
    const uint8_t byteAddress = bitAddress & 0xF8;
    if (bitAddress >= 0x80 && isPortLatch(byteAddress))
        return (c.sfrByte(byteAddress) & (1 << (bitAddress & 7))) != 0;
    return readBitOf(c, bitAddress);
}

// A bit write rewrites the whole byte, so the other seven bits must come from the right place. For
// a port they come from the latch; taking them from the pins would turn an input held low from
// outside into a latched 0.
[[gnu::noinline]] void writeSfrBitOf(CpuCore& c, uint8_t bitAddress, bool value)
{
    const uint8_t mask = (uint8_t)(1 << (bitAddress & 7));
    const uint8_t byteAddress = bitAddress & 0xF8;
    const uint8_t old = isPortLatch(byteAddress) ? c.sfrByte(byteAddress) : readSfrOf(c, byteAddress);
    // Going through writeSfrOf means that setting a single bit of ACC or PSW still corrects
    // parity, and that the bus sees a full-byte write.
    writeSfrOf(c, byteAddress, value ? (old | mask) : (old & ~mask));
}

inline void writeBitOf(CpuCore& c, uint8_t bitAddress, bool value)
{
    if (bitAddress >= 0x80)
    {
        writeSfrBitOf(c, bitAddress, value);
        return;
    }
    const uint8_t mask = (uint8_t)(1 << (bitAddress & 7));
    uint8_t& byte = c.internalRam[0x20 + (bitAddress >> 3)];
    byte = value ? (byte | mask) : (byte & ~mask);
}

// Adds operand and carryIn (0 or 1) to the accumulator and sets CY, AC, OV and P. For 0x7F + 0x01
// the sum is 0x80: CY stays clear, AC is set by the low nibbles, and OV is set because two
// positive signed values gave a negative one.
inline void addToAccumulatorOf(CpuCore& c, uint8_t operand, uint8_t carryIn)
{
    const unsigned a = c.sfrByte(CpuCore::ACC);
    const unsigned sum = a + operand + carryIn;
    uint8_t p = c.sfrByte(CpuCore::PSW) & ~(flagCY | flagAC | flagOV);
    if (sum > 0xFF)
        p |= flagCY;
    if ((a & 0x0F) + (operand & 0x0F) + carryIn > 0x0F)
        p |= flagAC;
    // Signed overflow happens when both inputs have the same sign and the sum has the other, so
    // bit 7 must differ from the sum in both.
    if (((a ^ sum) & (operand ^ sum) & 0x80) != 0)
        p |= flagOV;
    // The flags go in before the accumulator, because setAccumulatorOf reads the PSW back to put
    // in the new parity.
    c.sfrByte(CpuCore::PSW) = p;
    setAccumulatorOf(c, (uint8_t)sum);
}

// The case macros leave off the last colon, which the place of use writes. CASE4(0x24) :
// CASE8(0x28) : therefore labels 0x24 to 0x2F.
#define CASE4(b)                                                                                             \
    case (b):                                                                                                \
    case (b) + 1:                                                                                            \
    case (b) + 2:                                                                                            \
    case (b) + 3
#define CASE8(b) CASE4(b) : CASE4((b) + 4)
// The eight register forms (low nibble 8-F) and the two indirect forms (6, 7)
// of one operand family.
#define REGISTERS(b) CASE8((b) + 8)
#define INDIRECT(b)                                                                                          \
    case (b) + 6:                                                                                            \
    case (b) + 7

// The execution context of one instruction: inline helpers over the record.
struct Exec
{
    CpuCore& c;

    // The SFR array starts at address 0x80, so a lower address must not be passed. Writes through
    // this reference skip the bus, so flag, SP and DPTR changes made by instructions are not
    // announced to it.
    uint8_t& sfr(uint8_t address) { return c.sfr[address - 0x80]; }
    uint8_t& psw() { return sfr(CpuCore::PSW); }
    uint8_t acc() { return sfr(CpuCore::ACC); }
    bool carry() { return (psw() & flagCY) != 0; }
    void setCarry(bool on) { psw() = on ? (psw() | flagCY) : (psw() & ~flagCY); }

    uint8_t code(uint16_t address) { return c.readCode(address); }
    // Reads at pc and moves past it, wrapping at 64 KB. It takes pc to point beyond the opcode
    // already when a handler starts.
    uint8_t fetch() { return code(c.pc++); }
    uint16_t fetch16()
    {
        // The high byte comes first in code. The named local fixes the order of the two fetches,
        // which the operands of | alone would leave open.
        const uint8_t high = fetch();
        return (uint16_t)((high << 8) | fetch());
    }

    // PSW bits 3 and 4 select one of four register banks at the bottom of internal RAM. With PSW
    // 0x10, register 3 is byte 0x13.
    uint8_t& reg(int n) { return c.internalRam[(psw() & 0x18) | n]; }
    // Indirect access goes to internal RAM for all addresses, so a pointer of 0x80 or more reaches
    // RAM there and not the SFR with the same number.
    uint8_t& indirect(int n) { return c.internalRam[reg(n)]; }

    uint16_t dptr() { return (uint16_t)((sfr(CpuCore::DPH) << 8) | sfr(CpuCore::DPL)); }
    void setDptr(uint16_t v)
    {
        sfr(CpuCore::DPH) = (uint8_t)(v >> 8);
        sfr(CpuCore::DPL) = (uint8_t)v;
    }

    // Read-modify-write instructions see the port latch, not the pins.
    uint8_t readLatch(uint8_t address)
    {
        if (address < 0x80)
            return c.internalRam[address];
        return isPortLatch(address) ? sfr(address) : readDirectOf(c, address);
    }

    // The operand of the accumulator families from the opcode's low nibble (4-F).
    uint8_t aluOperand(uint8_t op)
    {
        switch (op & 0x0F)
        {
            case 4: return fetch();
            case 5: return readDirectOf(c, fetch());
            case 6: return indirect(0);
            case 7: return indirect(1);
            default: return reg(op & 7);
        }
    }

    // The destination of the register and indirect families (low nibble 6-F).
    uint8_t& registerOperand(uint8_t op) { return (op & 0x08) != 0 ? reg(op & 7) : indirect(op & 1); }

    // The offset is signed and counts from the instruction after the jump. With pc at 0x0102 after
    // the fetch, offset 0xFE gives 0x0100, the jump itself when it is two bytes long.
    void jumpRelative(uint8_t offset) { c.pc = (uint16_t)(c.pc + (int8_t)offset); }
    void jumpRelativeIf(bool condition)
    {
        // The offset is fetched whether or not the jump is taken; otherwise pc would stay on it
        // and run it as an opcode.
        const uint8_t offset = fetch();
        if (condition)
            jumpRelative(offset);
    }

    // The stack grows upward and SP points at the last byte pushed. SP is one byte, so it wraps
    // from 0xFF to 0x00 with no error.
    void push(uint8_t v) { c.internalRam[++sfr(CpuCore::SP)] = v; }
    uint8_t pop() { return c.internalRam[sfr(CpuCore::SP)--]; }
    void pushPc()
    {
        // The low byte goes first, leaving the high byte on top; popPc depends on this order.
        push((uint8_t)c.pc);
        push((uint8_t)(c.pc >> 8));
    }
    void popPc()
    {
        const uint8_t high = pop();
        c.pc = (uint16_t)((high << 8) | pop());
    }

    // The target is 11 bits within the 2 KB page of the following instruction: the opcode's top
    // three bits give bits 8 to 10. Opcode 0xE1 with low byte 0x23 and pc at 0x1802 after the
    // fetch gives 0x1F23.
    void absoluteJump(uint8_t op, bool call)
    {
        const uint8_t low = fetch();
        // The push comes after the operand fetch and before pc changes, so the return address is
        // the next instruction.
        if (call)
            pushPc();
        c.pc = (uint16_t)(((op & 0xE0) << 3) | (c.pc & 0xF800) | low);
    }

    // Subtracts operand and the carry, which acts as a borrow, so code that wants a plain
    // subtraction has to clear CY first. For 0x80 - 0x01 the result is 0x7F: CY stays clear, AC is
    // set by the low nibble's borrow, and OV is set because the sign flipped.
    void subtract(uint8_t operand)
    {
        const int a = acc();
        const int borrow = carry() ? 1 : 0;
        const uint8_t result = (uint8_t)(a - operand - borrow);
        uint8_t p = psw() & ~(flagCY | flagAC | flagOV);
        if (a < operand + borrow)
            p |= flagCY;
        if ((a & 0x0F) < (operand & 0x0F) + borrow)
            p |= flagAC;
        // Overflow needs inputs of different sign and a result whose sign differs from the
        // accumulator's.
        if (((a ^ result) & (a ^ operand) & 0x80) != 0)
            p |= flagOV;
        psw() = p;
        setAccumulatorOf(c, result);
    }

    void compareJump(uint8_t first, uint8_t second)
    {
        // The offset is the last byte of the instruction, so both operands must have been fetched
        // before this call.
        const uint8_t offset = fetch();
        // CY reports an unsigned first < second and is set whether or not the jump is taken, so
        // code can branch on order afterwards.
        setCarry(first < second);
        if (first != second)
            jumpRelative(offset);
    }

    // Corrects a binary sum of two packed decimal bytes. 0x56 + 0x67 leaves 0xBD; adding 6 for the
    // low digit gives 0xC3, and adding 0x60 for the high digit gives 0x123, so A is 0x23 with CY
    // set: 123. CY can be set here but is not cleared, so a carry from the addition survives.
    void decimalAdjust()
    {
        int a = acc();
        bool cy = carry();
        if ((a & 0x0F) > 9 || (psw() & flagAC) != 0)
        {
            a += 0x06;
            // The low correction can itself overflow the byte, as with 0xFA + 6. That carry has to
            // be kept, since it also calls for the high correction.
            cy = cy || a > 0xFF;
            a &= 0xFF;
        }
        if ((a >> 4) > 9 || cy)
        {
            a += 0x60;
            cy = cy || a > 0xFF;
            a &= 0xFF;
        }
        setCarry(cy);
        setAccumulatorOf(c, (uint8_t)a);
    }

    // The 16-bit product goes to B (high) and A (low). CY is cleared and OV tells that B is not
    // zero: 0x50 times 0xA0 is 0x3200, giving B 0x32, A 0x00 and OV set.
    void multiply()
    {
        const unsigned product = (unsigned)acc() * sfr(CpuCore::B);
        uint8_t p = psw() & ~(flagCY | flagOV);
        if (product > 0xFF)
            p |= flagOV;
        psw() = p;
        sfr(CpuCore::B) = (uint8_t)(product >> 8);
        setAccumulatorOf(c, (uint8_t)product);
    }

    // The quotient goes to A and the remainder to B: 251 by 18 gives 13 and 17. CY is cleared in
    // both outcomes.
    void divide()
    {
        const uint8_t divisor = sfr(CpuCore::B);
        uint8_t p = psw() & ~(flagCY | flagOV);
        if (divisor == 0)
        {
            // Division by zero sets OV and leaves A and B as they were.
            psw() = p | flagOV;
            return;
        }
        psw() = p;
        const uint8_t a = acc();
        sfr(CpuCore::B) = (uint8_t)(a % divisor);
        setAccumulatorOf(c, (uint8_t)(a / divisor));
    }

    void returnFromInterrupt()
    {
        // The return address is popped as for RET, then the innermost interrupt level is marked
        // free. With no interrupt active, only the pop takes place.
        popPc();
        if (c.interruptDepth > 0)
        {
            c.interruptLevels[c.interruptDepth - 1] = -1;
            --c.interruptDepth;
        }
    }

    // The high address byte comes from P2 as a direct read, so the bus may supply it; the low byte
    // is R0 or R1.
    uint16_t externalIndirectAddress(int n)
    {
        return (uint16_t)((readDirectOf(c, CpuCore::P2) << 8) | reg(n));
    }

    void execute(uint8_t op);
};

// Inlined into one handler per opcode, where `op` is a constant and the switch
// folds away to that opcode's case.
CPU_ALWAYS_INLINE void Exec::execute(uint8_t op)
{
    switch (op)
    {
        case 0x00:
            break; // NOP

        // AJMP / ACALL
        case 0x01:
        case 0x21:
        case 0x41:
        case 0x61:
        case 0x81:
        case 0xA1:
        case 0xC1:
        case 0xE1: absoluteJump(op, false); break;
        case 0x11:
        case 0x31:
        case 0x51:
        case 0x71:
        case 0x91:
        case 0xB1:
        case 0xD1:
        case 0xF1: absoluteJump(op, true); break;

        case 0x02: c.pc = fetch16(); break; // LJMP
        case 0x12: // LCALL
        {
            // Both target bytes are fetched before the push, so the saved address lies past the
            // whole instruction.
            const uint16_t target = fetch16();
            pushPc();
            c.pc = target;
            break;
        }
        case 0x22: popPc(); break; // RET
        case 0x32: returnFromInterrupt(); break;

        // Rotates
        case 0x03: setAccumulatorOf(c, (uint8_t)((acc() >> 1) | (acc() << 7))); break;
        case 0x13:
        {
            const uint8_t a = acc();
            // The old carry is saved before bit 0 replaces it, since it becomes the new bit 7. A
            // 0x01 with CY set gives 0x80 with CY set.
            const bool cy = carry();
            setCarry((a & 1) != 0);
            setAccumulatorOf(c, (uint8_t)((a >> 1) | (cy ? 0x80 : 0)));
            break;
        }
        case 0x23: setAccumulatorOf(c, (uint8_t)((acc() << 1) | (acc() >> 7))); break;
        case 0x33:
        {
            const uint8_t a = acc();
            const bool cy = carry();
            setCarry((a & 0x80) != 0);
            setAccumulatorOf(c, (uint8_t)((a << 1) | (cy ? 1 : 0)));
            break;
        }

        // INC / DEC
        case 0x04: setAccumulatorOf(c, (uint8_t)(acc() + 1)); break;
        case 0x05:
        {
            const uint8_t d = fetch();
            // Increments wrap from 0xFF to 0x00 and leave CY and OV alone. The latch is read so
            // that incrementing a port does not pick up pin levels.
            writeDirectOf(c, d, (uint8_t)(readLatch(d) + 1));
            break;
        }
            INDIRECT(0x00) : REGISTERS(0x00) : ++registerOperand(op);
            break;
        case 0x14: setAccumulatorOf(c, (uint8_t)(acc() - 1)); break;
        case 0x15:
        {
            const uint8_t d = fetch();
            writeDirectOf(c, d, (uint8_t)(readLatch(d) - 1));
            break;
        }
            INDIRECT(0x10) : REGISTERS(0x10) : --registerOperand(op);
            break;
        case 0xA3:
            setDptr((uint16_t)(dptr() + 1));
            break; // INC DPTR

        // Bit-conditional jumps
        case 0x10: // JBC
        {
            const uint8_t bit = fetch();
            // The offset is fetched before the test, so pc is past the instruction on both paths.
            const uint8_t offset = fetch();
            if (readBitLatchOf(c, bit))
            {
                // The bit is written only when it was set, so a clear bit causes no SFR write on
                // the bus.
                writeBitOf(c, bit, false);
                jumpRelative(offset);
            }
            break;
        }
        case 0x20: // JB
        case 0x30: // JNB
        {
            const uint8_t bit = fetch();
            const uint8_t offset = fetch();
            // One comparison serves both opcodes: JB jumps when the bit is 1, JNB when it is 0.
            // Port bits are read from the pins here, as nothing is written back.
            if (readBitOf(c, bit) == (op == 0x20))
                jumpRelative(offset);
            break;
        }

        // Conditional and short jumps
        case 0x40: jumpRelativeIf(carry()); break;
        case 0x50: jumpRelativeIf(!carry()); break;
        case 0x60: jumpRelativeIf(acc() == 0); break;
        case 0x70: jumpRelativeIf(acc() != 0); break;
        case 0x80: jumpRelativeIf(true); break;
        case 0x73:
            c.pc = (uint16_t)(dptr() + acc());
            break; // JMP @A+DPTR

            // Accumulator arithmetic and logic
            CASE4(0x24) : CASE8(0x28) : addToAccumulatorOf(c, aluOperand(op), 0);
            break;
            CASE4(0x34) : CASE8(0x38) : addToAccumulatorOf(c, aluOperand(op), carry() ? 1 : 0);
            break;
            CASE4(0x44) : CASE8(0x48) : setAccumulatorOf(c, acc() | aluOperand(op));
            break;
            CASE4(0x54) : CASE8(0x58) : setAccumulatorOf(c, acc() & aluOperand(op));
            break;
            CASE4(0x64) : CASE8(0x68) : setAccumulatorOf(c, acc() ^ aluOperand(op));
            break;
            CASE4(0x94) : CASE8(0x98) : subtract(aluOperand(op));
            break;

        // Logic into a direct byte (read-modify-write)
        case 0x42:
        case 0x52:
        case 0x62:
        case 0x43:
        case 0x53:
        case 0x63:
        {
            const uint8_t d = fetch();
            // Odd opcodes carry an immediate after the address, even ones use the accumulator. The
            // address byte comes first in both forms.
            const uint8_t operand = (op & 1) != 0 ? fetch() : acc();
            const uint8_t v = readLatch(d);
            // The opcode's row picks the operation: 0x4x is OR, 0x5x is AND and 0x6x is XOR.
            const uint8_t result = op < 0x50 ? (v | operand) : op < 0x60 ? (v & operand) : (v ^ operand);
            writeDirectOf(c, d, result);
            break;
        }

        // Carry logic
        // The bit is read even when the carry alone decides the result.
        case 0x72:
        {
            const bool bit = readBitOf(c, fetch());
            setCarry(carry() || bit);
            break;
        }
        case 0x82:
        {
            const bool bit = readBitOf(c, fetch());
            setCarry(carry() && bit);
            break;
        }
        case 0xA0:
        {
            const bool bit = readBitOf(c, fetch());
            setCarry(carry() || !bit);
            break;
        }
        case 0xB0:
        {
            const bool bit = readBitOf(c, fetch());
            setCarry(carry() && !bit);
            break;
        }
        case 0xA2: setCarry(readBitOf(c, fetch())); break;
        case 0x92: writeBitOf(c, fetch(), carry()); break;
        case 0xB2:
        {
            const uint8_t bit = fetch();
            writeBitOf(c, bit, !readBitLatchOf(c, bit));
            break;
        }
        case 0xC2: writeBitOf(c, fetch(), false); break;
        case 0xD2: writeBitOf(c, fetch(), true); break;
        case 0xB3: psw() ^= flagCY; break;
        case 0xC3: setCarry(false); break;
        case 0xD3: setCarry(true); break;

        // Moves of immediates
        case 0x74: setAccumulatorOf(c, fetch()); break;
        case 0x75:
        {
            const uint8_t d = fetch();
            writeDirectOf(c, d, fetch());
            break;
        }
        case 0x76:
        case 0x77: REGISTERS(0x70) : registerOperand(op) = fetch(); break;
        case 0x90: setDptr(fetch16()); break;

        // Moves between direct bytes, registers and the accumulator
        case 0x85:
        {
            // The source address precedes the destination in this instruction's bytes.
            const uint8_t source = fetch();
            const uint8_t v = readDirectOf(c, source);
            writeDirectOf(c, fetch(), v);
            break;
        }
            INDIRECT(0x80) : REGISTERS(0x80) :
            {
                const uint8_t d = fetch();
                writeDirectOf(c, d, registerOperand(op));
                break;
            }
            INDIRECT(0xA0) : REGISTERS(0xA0) : registerOperand(op) = readDirectOf(c, fetch());
            break;
        case 0xA5: indirect(1) = readDirectOf(c, fetch()); break; // undefined: MOV @R1,direct
        case 0xE5:
            setAccumulatorOf(c, readDirectOf(c, fetch()));
            break;
            INDIRECT(0xE0) : REGISTERS(0xE0) : setAccumulatorOf(c, registerOperand(op));
            break;
        case 0xF5:
            writeDirectOf(c, fetch(), acc());
            break;
            INDIRECT(0xF0) : REGISTERS(0xF0) : registerOperand(op) = acc();
            break;

        // Program and external memory
        case 0x83: setAccumulatorOf(c, code((uint16_t)(c.pc + acc()))); break;
        case 0x93: setAccumulatorOf(c, code((uint16_t)(dptr() + acc()))); break;
        case 0xE0: setAccumulatorOf(c, c.bus->readData(dptr())); break;
        case 0xE2:
        case 0xE3: setAccumulatorOf(c, c.bus->readData(externalIndirectAddress(op & 1))); break;
        case 0xF0: c.bus->writeData(dptr(), acc()); break;
        case 0xF2:
        case 0xF3: c.bus->writeData(externalIndirectAddress(op & 1), acc()); break;

        // Multiply, divide, decimal adjust
        case 0xA4: multiply(); break;
        case 0x84: divide(); break;
        case 0xD4: decimalAdjust(); break;

        // Stack
        case 0xC0:
        {
            // SP moves first, so PUSH SP stores the incremented value.
            const uint8_t d = fetch();
            const uint8_t top = ++sfr(CpuCore::SP);
            c.internalRam[top] = readDirectOf(c, d);
            break;
        }
        case 0xD0:
        {
            const uint8_t d = fetch();
            // pop has moved SP before the write happens, so POP SP ends with the popped value in
            // SP.
            writeDirectOf(c, d, pop());
            break;
        }

        // Exchanges
        case 0xC5:
        {
            const uint8_t d = fetch();
            const uint8_t v = readDirectOf(c, d);
            writeDirectOf(c, d, acc());
            setAccumulatorOf(c, v);
            break;
        }
            INDIRECT(0xC0) : REGISTERS(0xC0) :
            {
                uint8_t& r = registerOperand(op);
                const uint8_t v = r;
                r = acc();
                setAccumulatorOf(c, v);
                break;
            }
        case 0xD6:
        case 0xD7:
        {
            // Only the low nibbles are swapped: A 0x12 with RAM 0x34 becomes A 0x14 with RAM 0x32.
            uint8_t& r = indirect(op & 1);
            const uint8_t a = acc();
            const uint8_t v = r;
            r = (uint8_t)((v & 0xF0) | (a & 0x0F));
            setAccumulatorOf(c, (uint8_t)((a & 0xF0) | (v & 0x0F)));
            break;
        }

        // Accumulator only
        case 0xC4: setAccumulatorOf(c, (uint8_t)((acc() << 4) | (acc() >> 4))); break;
        case 0xE4: setAccumulatorOf(c, 0); break;
        case 0xF4: setAccumulatorOf(c, (uint8_t)~acc()); break;

        // Compare and jump
        case 0xB4: compareJump(acc(), fetch()); break;
        case 0xB5: compareJump(acc(), readDirectOf(c, fetch())); break;
        case 0xB6:
        case 0xB7:
            REGISTERS(0xB0) :
            {
                const uint8_t first = registerOperand(op);
                compareJump(first, fetch());
                break;
            }

        // Decrement and jump
        case 0xD5:
        {
            const uint8_t d = fetch();
            // The count is lowered before it is tested, so a start value of 0 wraps to 0xFF and
            // the loop runs 256 times.
            const uint8_t v = (uint8_t)(readLatch(d) - 1);
            writeDirectOf(c, d, v);
            jumpRelativeIf(v != 0);
            break;
        }
            REGISTERS(0xD0) : jumpRelativeIf(--reg(op & 7) != 0);
            break;
    }
}

#undef CASE4
#undef CASE8
#undef REGISTERS
#undef INDIRECT

using Handler = CpuCore::OpcodeHandler;

// Op is a template argument so that each instance passes a constant to execute; a run-time opcode
// would keep the whole switch in the handler.
template <int Op>
void executeOpcode(CpuCore& c)
{
    Exec{ c }.execute((uint8_t)Op);
}

template <size_t... Op>
constexpr std::array<Handler, 256> makeHandlers(std::index_sequence<Op...>)
{
    // The pack expands in ascending order, so entry n handles opcode n.
    return { { &executeOpcode<(int)Op>... } };
}

} // namespace

// The jump table over the 256 opcodes.
const std::array<Handler, 256> CpuCore::opcodeHandlers = makeHandlers(std::make_index_sequence<256>());

// Puts the core in its start state. The values are stored directly, so the bus gets no SFR writes
// from here and peripherals learn nothing of the reset.
void CpuCore::reset()
{
    std::memset(internalRam, 0, sizeof(internalRam));
    std::memset(sfr, 0, sizeof(sfr));
    sfrByte(P0) = 0xFF;
    sfrByte(P1) = 0xFF;
    sfrByte(P2) = 0xFF;
    sfrByte(P3) = 0xFF;
    // A push raises SP first, so the first byte pushed lands at 0x08, just above register bank 0.
    sfrByte(SP) = 0x07;
    pc = 0;
    cycles = 0;
    interruptDepth = 0;
    // The transmit deadline is measured against cycles, so the two have to return to zero
    // together.
    txDoneCycle = 0;
}

uint8_t CpuCore::readCodeFromBus(uint16_t address) const
{
    // bus is used without a null check, here and in the SFR and external memory paths, so it must
    // be set before the core runs.
    return bus->readCode(address);
}

void CpuCore::step()
{
    // The opcode is read without moving pc, unlike operand bytes, which go through Exec::fetch.
    execute(readCode(pc));
}

uint8_t CpuCore::readDirect(uint8_t address)
{
    return readDirectOf(*this, address);
}

// Has the full effects of an instruction's write: parity is kept, a serial buffer write sets the
// transmit deadline, and SFR writes reach the bus.
void CpuCore::writeDirect(uint8_t address, uint8_t value)
{
    writeDirectOf(*this, address, value);
}

bool CpuCore::readBit(uint8_t bitAddress)
{
    return readBitOf(*this, bitAddress);
}

bool CpuCore::readBitLatch(uint8_t bitAddress)
{
    return readBitLatchOf(*this, bitAddress);
}

void CpuCore::writeBit(uint8_t bitAddress, bool value)
{
    writeBitOf(*this, bitAddress, value);
}

// Updates P along with the accumulator but does not notify the bus, unlike writeDirect to ACC.
void CpuCore::setAccumulator(uint8_t value)
{
    setAccumulatorOf(*this, value);
}

void CpuCore::addToAccumulator(uint8_t operand, uint8_t carryIn)
{
    addToAccumulatorOf(*this, operand, carryIn);
}
