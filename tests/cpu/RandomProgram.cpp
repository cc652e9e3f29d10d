#include "RandomProgram.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace
{
constexpr uint8_t ACC = 0xE0, B = 0xF0, PSW = 0xD0, SP = 0x81, DPL = 0x82, DPH = 0x83;
constexpr uint16_t stackBase = 0xC0; // above every direct address, so only @Ri reaches it

// How an instruction refers to another place of the program.
enum class Link
{
    none,
    relative, // last byte: offset from the next instruction
    absolute11, // AJMP/ACALL: page bits in the opcode, low byte last
    absolute16, // LJMP/LCALL: high and low byte last
    dptrBefore, // MOV DPTR,#(target - A) ahead of MOV A,#k and JMP @A+DPTR
};

struct Instruction
{
    std::vector<uint8_t> bytes;
    Link link = Link::none;
    int target = -1; // unit index in the body (or the tail), or subroutine index
    bool callsSubroutine = false;
    bool backToUnitStart = false; // an inner loop's DJNZ back to its own unit
};

using Unit = std::vector<Instruction>;

class Generator
{
public:
    Generator(uint32_t seed, const RandomProgramOptions& options) : rng(seed), options(options) {}

    std::vector<uint8_t> program();

private:
    std::mt19937 rng;
    RandomProgramOptions options;

    int pick(int n) { return (int)(rng() % (uint32_t)n); }
    uint8_t anyByte() { return (uint8_t)pick(256); }
    template <size_t N>
    uint8_t oneOf(const uint8_t (&choices)[N])
    {
        return choices[pick((int)N)];
    }

    uint8_t readableDirect()
    {
        static const uint8_t sfrs[] = { ACC, B, PSW, DPL, DPH, SP };
        return pick(10) < 7 ? (uint8_t)pick(0x80) : oneOf(sfrs);
    }
    // s51 keeps the bit 0 that a byte write to PSW stores, where the 8051 goes on
    // showing the parity of A; so each write to PSW is followed by an ORL A,#00h,
    // which has s51 recompute P and changes nothing else (see keepParity).
    bool wrotePsw = false;
    uint8_t anyWritableDirect()
    {
        static const uint8_t sfrs[] = { ACC, B, PSW, DPL, DPH };
        return pick(10) < 7 ? (uint8_t)pick(0x80) : oneOf(sfrs);
    }
    uint8_t writableDirect()
    {
        const uint8_t address = anyWritableDirect();
        wrotePsw = wrotePsw || address == PSW;
        return address;
    }
    uint8_t writableDirectButPsw()
    {
        for (;;)
            if (const uint8_t address = anyWritableDirect(); address != PSW)
                return address;
    }
    std::vector<uint8_t> keepParity(std::vector<uint8_t> bytes)
    {
        if (wrotePsw)
            bytes.insert(bytes.end(), { 0x44, 0x00 });
        wrotePsw = false;
        return bytes;
    }
    uint8_t bitAddress()
    {
        static const uint8_t bytes[] = { ACC, B, PSW };
        return pick(10) < 7 ? (uint8_t)pick(0x80) : (uint8_t)(oneOf(bytes) + pick(8));
    }
    // s51 does not switch register banks when a bit instruction writes RS0 or
    // RS1 (PSW.3, PSW.4), and keeps a P (PSW.0) written by one, so bit writes
    // leave those three alone.
    uint8_t writableBit()
    {
        for (;;)
            if (const uint8_t bit = bitAddress(); bit != PSW && bit != PSW + 3 && bit != PSW + 4)
                return bit;
    }

    std::vector<uint8_t> plain(bool mayWriteIndirect);
    std::vector<uint8_t> plainInstruction(bool mayWriteIndirect);
    Instruction branch(int target);
    Unit computedJump(int target);
    Unit unit(int index, int unitCount);
    Unit innerLoop();
    std::vector<uint8_t> preamble();
};

std::vector<uint8_t> Generator::plain(bool mayWriteIndirect)
{
    wrotePsw = false;
    return keepParity(plainInstruction(mayWriteIndirect));
}

// One instruction without control flow. Writes through @R0/@R1 can reach the
// stack, so subroutines (whose return address is on it) go without them.
std::vector<uint8_t> Generator::plainInstruction(bool mayWriteIndirect)
{
    static const uint8_t aluRows[] = { 0x20, 0x30, 0x40, 0x50, 0x60, 0x90 };
    static const uint8_t logicToDirect[] = { 0x42, 0x52, 0x62, 0x43, 0x53, 0x63 };
    static const uint8_t accumulatorOnly[] = { 0x03, 0x13, 0x23, 0x33, 0xC4, 0xE4, 0xF4,
                                               0xD4, 0xA4, 0x84, 0x00, 0x04, 0x14 };
    static const uint8_t bitToCarry[] = { 0xA2, 0x72, 0x82, 0xA0, 0xB0 };
    static const uint8_t bitWrites[] = { 0xC2, 0xD2, 0xB2, 0x92 };
    static const uint8_t carryOnly[] = { 0xC3, 0xD3, 0xB3 };
    static const uint8_t externalMemory[] = { 0xE0, 0xE2, 0xE3, 0xF0, 0xF2, 0xF3, 0x83, 0xA3 };

    for (;;)
    {
        const uint8_t low = (uint8_t)(6 + pick(10)); // @R0, @R1, R0-R7
        const bool writesIndirect = low < 8;
        switch (pick(16))
        {
            case 0:
            case 1:
            case 2:
            case 3:
            {
                const uint8_t op = (uint8_t)(oneOf(aluRows) | (4 + pick(12)));
                if ((op & 0x0F) == 4)
                    return { op, anyByte() };
                if ((op & 0x0F) == 5)
                    return { op, readableDirect() };
                return { op };
            }
            case 4:
            {
                const uint8_t op = oneOf(logicToDirect);
                if ((op & 1) != 0)
                    return { op, writableDirect(), anyByte() };
                return { op, writableDirect() };
            }
            case 5:
            {
                const uint8_t row = pick(2) == 0 ? 0x00 : 0x10; // INC, DEC
                if (pick(3) == 0)
                    return { (uint8_t)(row | 0x05), writableDirect() };
                if (writesIndirect && !mayWriteIndirect)
                    continue;
                return { (uint8_t)(row | low) };
            }
            case 6: return { oneOf(accumulatorOnly) };
            case 7:
                if (pick(3) == 0)
                    return { 0x74, anyByte() };
                if (writesIndirect && !mayWriteIndirect)
                    continue;
                return { (uint8_t)(0x70 | low), anyByte() };
            case 8:
                if (pick(2) == 0)
                    return { 0x75, writableDirect(), anyByte() };
                return { 0x85, readableDirect(), writableDirect() };
            case 9:
                if (pick(2) == 0)
                    return { (uint8_t)(0x80 | low), writableDirect() };
                if (writesIndirect && !mayWriteIndirect)
                    continue;
                return { (uint8_t)(0xA0 | low), readableDirect() };
            case 10:
                switch (pick(4))
                {
                    case 0: return { 0xE5, readableDirect() };
                    case 1: return { 0xF5, writableDirect() };
                    case 2: return { (uint8_t)(0xE0 | low) };
                    default:
                        if (writesIndirect && !mayWriteIndirect)
                            continue;
                        return { (uint8_t)(0xF0 | low) };
                }
            case 11:
            {
                if (pick(3) == 0)
                    return { 0xC5, writableDirect() };
                const bool digit = pick(4) == 0; // XCHD
                if (!mayWriteIndirect && (digit || writesIndirect))
                    continue;
                if (digit)
                    return { (uint8_t)(0xD6 | pick(2)) };
                return { (uint8_t)(0xC0 | low) };
            }
            case 12:
                if (pick(2) == 0)
                    return { oneOf(bitToCarry), bitAddress() };
                if (pick(3) == 0)
                    return { oneOf(carryOnly) };
                return { oneOf(bitWrites), writableBit() };
            case 13: return { oneOf(externalMemory) };
            case 14:
                // s51 does not wrap DPTR + A past 0xFFFF, so DPH is kept below 0xFF.
                return { 0x75, DPH, (uint8_t)pick(0xFF), 0x93 };
            default: return { 0x90, anyByte(), anyByte() };
        }
    }
}

// A forward jump to the start of a later unit (or the tail).
Instruction Generator::branch(int target)
{
    static const uint8_t flagJumps[] = { 0x40, 0x50, 0x60, 0x70, 0x80 };
    static const uint8_t bitJumps[] = { 0x10, 0x20, 0x30 };
    Instruction i;
    i.target = target;
    i.link = Link::relative;
    switch (pick(8))
    {
        case 0: i.bytes = { oneOf(flagJumps), 0 }; break;
        case 1: i.bytes = { oneOf(bitJumps), writableBit(), 0 }; break;
        case 2: i.bytes = { 0xB4, anyByte(), 0 }; break;
        case 3: i.bytes = { 0xB5, readableDirect(), 0 }; break;
        case 4: i.bytes = { (uint8_t)(0xB6 + pick(10)), anyByte(), 0 }; break;
        case 5:
            // A taken DJNZ would jump past the ORL that keepParity adds.
            i.bytes = pick(2) == 0 ? std::vector<uint8_t>{ 0xD5, writableDirectButPsw(), 0 }
                                   : std::vector<uint8_t>{ (uint8_t)(0xD8 + pick(8)), 0 };
            break;
        case 6:
            i.bytes = { 0x01, 0 };
            i.link = Link::absolute11;
            break;
        default:
            i.bytes = { 0x02, 0, 0 };
            i.link = Link::absolute16;
            break;
    }
    return i;
}

// JMP @A+DPTR to a later unit, with DPTR set so that the sum lands there.
Unit Generator::computedJump(int target)
{
    const uint8_t a = anyByte();
    Instruction load{ { 0x90, 0, a }, Link::dptrBefore };
    load.target = target;
    return { load, { { 0x74, a } }, { { 0x73 } } };
}

// A counted loop whose few instructions may themselves change the counter.
Unit Generator::innerLoop()
{
    const uint8_t counter = (uint8_t)(0x70 + pick(16));
    Unit u;
    u.push_back({ { 0x75, counter, (uint8_t)(2 + pick(5)) } });
    const int length = 1 + pick(3);
    for (int n = 0; n < length; ++n)
        u.push_back({ plain(true) });
    Instruction back{ { 0xD5, counter, 0 }, Link::relative };
    back.backToUnitStart = true;
    u.push_back(back);
    return u;
}

Unit Generator::unit(int index, int unitCount)
{
    const int kind = pick(20);
    if (kind < 12)
        return { { plain(true) } };
    if (kind < 15)
    {
        const int target = std::min(unitCount, index + 1 + pick(3));
        return pick(8) == 0 ? computedJump(target) : Unit{ branch(target) };
    }
    if (kind < 17)
    {
        // Balanced stack traffic around one instruction.
        Unit u{ { { 0xC0, readableDirect() } }, { plain(true) } };
        u.push_back({ keepParity({ 0xD0, writableDirect() }) });
        return u;
    }
    if (kind < 19 || !options.looping)
    {
        Instruction call;
        call.callsSubroutine = true;
        call.target = pick(3);
        if (pick(2) == 0)
        {
            call.bytes = { 0x11, 0 };
            call.link = Link::absolute11;
        }
        else
        {
            call.bytes = { 0x12, 0, 0 };
            call.link = Link::absolute16;
        }
        return { call };
    }
    return innerLoop();
}

std::vector<uint8_t> Generator::preamble()
{
    std::vector<uint8_t> code{ 0x75, SP, (uint8_t)stackBase };
    for (int n = 0; n < 12; ++n)
    {
        const std::vector<uint8_t> init{ 0x75, (uint8_t)pick(0x80), anyByte() };
        code.insert(code.end(), init.begin(), init.end());
    }
    const std::vector<uint8_t> registers{ 0x78,      anyByte(), 0x79, anyByte(), 0x90, anyByte(),
                                          anyByte(), 0x75,      B,    anyByte(), 0x74, anyByte() };
    code.insert(code.end(), registers.begin(), registers.end());
    return code;
}

std::vector<uint8_t> Generator::program()
{
    std::vector<Unit> body;
    for (int n = 0; n < options.units; ++n)
        body.push_back(unit(n, options.units));
    std::vector<Unit> subroutines(3);
    for (auto& sub : subroutines)
    {
        const int length = 1 + pick(6);
        for (int n = 0; n < length; ++n)
            sub.push_back({ plain(false) });
        sub.push_back({ { (uint8_t)(pick(8) == 0 ? 0x32 : 0x22) } }); // RET, now and then RETI
    }

    // Lay out: preamble, body units, the tail, then the subroutines.
    std::vector<uint8_t> code = preamble();
    const uint16_t loopStart = (uint16_t)code.size();
    std::vector<uint16_t> unitAddress;
    uint16_t address = loopStart;
    for (const auto& u : body)
    {
        unitAddress.push_back(address);
        for (const auto& i : u)
            address = (uint16_t)(address + i.bytes.size());
    }
    unitAddress.push_back(address); // the tail
    const Instruction tail = options.looping
        ? Instruction{ { 0x02, (uint8_t)(loopStart >> 8), (uint8_t)loopStart } }
        : Instruction{ { 0x80, 0xFE } };
    address = (uint16_t)(address + tail.bytes.size());
    // Subroutines spread over the 2 KB page, so that ACALL uses several page bits.
    std::vector<uint16_t> subroutineAddress;
    for (size_t n = 0; n < subroutines.size(); ++n)
    {
        address = std::max<uint16_t>(address, (uint16_t)(0x200 * (n + 1) + pick(0x100)));
        subroutineAddress.push_back(address);
        for (const auto& i : subroutines[n])
            address = (uint16_t)(address + i.bytes.size());
    }
    if (address >= 0x800)
        throw std::runtime_error("random program outgrew the first 2 KB page");

    auto emit = [&code](const Instruction& i, uint16_t target) {
        std::vector<uint8_t> bytes = i.bytes;
        const uint16_t next = (uint16_t)(code.size() + bytes.size());
        switch (i.link)
        {
            case Link::none: break;
            case Link::relative:
            {
                const int offset = target - next;
                if (offset < -128 || offset > 127)
                    throw std::runtime_error("random branch out of range");
                bytes.back() = (uint8_t)offset;
                break;
            }
            case Link::absolute11:
                bytes[0] = (uint8_t)(((target >> 8) & 7) << 5 | (bytes[0] & 0x1F));
                bytes[1] = (uint8_t)target;
                break;
            case Link::absolute16:
                bytes[1] = (uint8_t)(target >> 8);
                bytes[2] = (uint8_t)target;
                break;
            case Link::dptrBefore:
            {
                const uint16_t dptr = (uint16_t)(target - bytes[2]); // bytes[2] holds A
                bytes[1] = (uint8_t)(dptr >> 8);
                bytes[2] = (uint8_t)dptr;
                break;
            }
        }
        code.insert(code.end(), bytes.begin(), bytes.end());
    };
    for (size_t u = 0; u < body.size(); ++u)
        for (const auto& i : body[u])
        {
            uint16_t target = 0;
            if (i.callsSubroutine)
                target = subroutineAddress[(size_t)i.target];
            else if (i.backToUnitStart)
                target = (uint16_t)(unitAddress[u] + body[u].front().bytes.size());
            else if (i.target >= 0)
                target = unitAddress[(size_t)i.target];
            emit(i, target);
        }
    emit(tail, 0);
    for (size_t n = 0; n < subroutines.size(); ++n)
    {
        code.resize(subroutineAddress[n], 0);
        for (const auto& i : subroutines[n])
            emit(i, 0);
    }

    code.resize(65536, 0);
    return code;
}
} // namespace

std::vector<uint8_t> makeRandomProgram(uint32_t seed, const RandomProgramOptions& options)
{
    return Generator(seed, options).program();
}
