#include "Machine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace
{
constexpr size_t minimumFirmwareSize = 65536;

// TCON
constexpr uint8_t ie0 = 0x02, ie1 = 0x08, tr0 = 0x10, tf0 = 0x20, tr1 = 0x40, tf1 = 0x80;
// SCON
constexpr uint8_t ri = 0x01, ti = 0x02;
// IEN1
constexpr uint8_t ecm1 = 0x20;
// TM2IR
constexpr uint8_t cmi1 = 0x20;

// JNB bit,rel: the firmware waits for a flag with it (see skipIdlePoll).
constexpr uint8_t jnbOpcode = 0x30;

constexpr int sourceCount = 6;
constexpr uint16_t vectors[sourceCount] = { 0x0003, 0x000B, 0x0013, 0x001B, 0x0023, 0x0063 };
constexpr uint8_t tconFlags[4] = { ie0, tf0, ie1, tf1 };
constexpr uint64_t interruptEntryCycles = 2;
constexpr int maxInterruptDepth = 3;

// The registers whose values or effects the batched counting keeps up to date only at
// the instructions that name them: the timers, their control, the serial port and the
// timer-2 compare; and the interrupt enables, since the batched loop works the pending
// requests out again only after such an instruction or a counted event.
constexpr bool countedRegister(unsigned address)
{
    return (address >= CpuCore::TCON && address <= CpuCore::TH1) || address == CpuCore::SCON ||
        address == CpuCore::SBUF || address == CpuCore::TM2IR || address == CpuCore::CMH1 ||
        address == CpuCore::TML2 || address == CpuCore::TMH2 || address == CpuCore::IE ||
        address == CpuCore::IEN1;
}

// How an opcode's operand bytes name registers: the first byte after the opcode as a
// direct address or as a bit address, the second as a direct address (MOV dir,dir's
// destination); and the MOVX writes, whose port callback may queue serial input.
enum OperandKind : uint8_t
{
    firstDirect = 1,
    firstBit = 2,
    secondDirect = 4,
    externalWrite = 8
};

struct OperandKinds
{
    uint8_t kind[256];

    constexpr OperandKinds() : kind()
    {
        for (unsigned op : { 0x05u, 0x15u, 0x25u, 0x35u, 0x45u, 0x55u, 0x65u, 0x95u, 0xE5u,
                             0xF5u, 0xC5u, 0xB5u, 0xD5u, 0xC0u, 0xD0u, 0x42u, 0x43u, 0x52u,
                             0x53u, 0x62u, 0x63u, 0x75u, 0x86u, 0x87u, 0xA5u, 0xA6u, 0xA7u })
            kind[op] = firstDirect;
        for (unsigned r = 0; r < 8; ++r)
        {
            kind[0x88 + r] = firstDirect; // MOV dir,Rn
            kind[0xA8 + r] = firstDirect; // MOV Rn,dir
        }
        kind[0x85] = firstDirect | secondDirect;
        for (unsigned op :
             { 0x10u, 0x20u, 0x30u, 0x72u, 0x82u, 0xA0u, 0xB0u, 0xA2u, 0x92u, 0xB2u, 0xC2u, 0xD2u })
            kind[op] = firstBit;
        for (unsigned op : { 0xF0u, 0xF2u, 0xF3u })
            kind[op] = externalWrite;
    }
};
constexpr OperandKinds operandKinds;

// For each operand byte: bit 0 set when it is the direct address of a counted register,
// bit 1 when it is a bit address in one.
struct CountedOperands
{
    uint8_t use[256];

    constexpr CountedOperands() : use()
    {
        for (unsigned b = 0x80; b < 256; ++b)
            use[b] = uint8_t((countedRegister(b) ? 1 : 0) | (countedRegister(b & 0xF8) ? 2 : 0));
    }
};
constexpr CountedOperands countedOperands;

constexpr uint8_t hostPortRegion = 10;

constexpr uint64_t questionTimeout = 30000000;
constexpr uint64_t confirmDelay = 300000;
constexpr uint64_t mainScreenTimeout = 60000000;

// Counts one timer for elapsed cycles; mode 2 reloads the low byte from the high byte,
// every other mode counts 16 bits. Returns true on overflow.
bool countTimer(uint8_t& low, uint8_t& high, int mode, uint64_t elapsed)
{
    if (mode == 2)
    {
        const uint64_t t = low + elapsed;
        if (t > 255)
        {
            low = uint8_t(t + high);
            return true;
        }
        low = uint8_t(t);
        return false;
    }

    const uint64_t t = (uint64_t(high) << 8 | low) + elapsed;
    low = uint8_t(t);
    high = uint8_t(t >> 8);
    return t > 0xFFFF;
}
}

Machine::Machine()
{
    cpu = CpuCore{};
    std::fill(std::begin(cpu.interruptLevels), std::end(cpu.interruptLevels), -1);
    cpu.bus = &board;
    board.cpu = &cpu;
    cpu.reset();
    heldKeys.reserve(heldKeyCapacity);
}

Machine::~Machine() = default;

void Machine::run(uint64_t cycles)
{
    if (board.firmware.size() < minimumFirmwareSize)
        return;

    // Program memory is the first 64 KB of the image; the core reads it directly.
    cpu.programMemory = board.firmware.data();
    const uint64_t target = cpu.cycles + cycles;
    while (cpu.cycles < target)
    {
        const uint64_t sliceEnd = std::min(cpu.cycles + sliceCycles, target);
        if (batchPeripherals)
            runSliceBatched(sliceEnd);
        else
            runSliceStepwise(sliceEnd);
        sliceWork();
    }
    cpu.programMemory = nullptr;
}

// Inlined: a call of its own before every instruction costs more than the test.
[[gnu::always_inline]] inline uint8_t Machine::enabledRequests() const
{
    const uint8_t ie = cpu.sfrByte(CpuCore::IE);
    const uint8_t tcon = cpu.sfrByte(CpuCore::TCON);

    // One bit per source, in polling order, for the requested and enabled ones, none
    // without EA. Asked before every instruction, so without branches: IE0, TF0, IE1 and
    // TF1 sit at TCON bits 1, 5, 3 and 7; CMI1 and ECM1 share bit 5 of their registers.
    // The firmware leaves CMI1 set with ECM1 off, so the request alone is no quick test.
    static_assert(cmi1 == 0x20 && ecm1 == 0x20);
    const uint32_t requested = ((tcon >> 1) & 0x01) | ((tcon >> 4) & 0x02) | ((tcon >> 1) & 0x04) |
        ((tcon >> 4) & 0x08) | (uint32_t((cpu.sfrByte(CpuCore::SCON) & (ri | ti)) != 0) << 4) |
        (cpu.sfrByte(CpuCore::TM2IR) & cpu.sfrByte(CpuCore::IEN1) & cmi1);
    const uint32_t eaMask = 0u - uint32_t(ie >> 7);
    return uint8_t(requested & (ie | 0x20u) & eaMask);
}

void Machine::runSliceStepwise(uint64_t sliceEnd)
{
    while (cpu.cycles < sliceEnd)
        if (!skipIdlePolls || !startsIdlePoll() || !skipIdlePoll(sliceEnd))
            runInstruction();
}

void Machine::runSliceBatched(uint64_t sliceEnd)
{
    const uint8_t* code = cpu.programMemory;
    timerSyncCycle = cpu.cycles;
    nextEventCycle = nextPeripheralEvent();
    // The requests change only at a counted event, at an instruction that names a counted
    // register (the flags and the enables are among them) and at an interrupt's entry, so
    // they are worked out again only there.
    uint8_t pending = enabledRequests();

    while (cpu.cycles < sliceEnd)
    {
        bool entered = false;
        int source = 0;
        int32_t priority = 0;
        if (pending != 0 && interruptDue(pending, source, priority))
        {
            // The entry's two cycles are not counted by the timers.
            syncTimers();
            enterInterrupt(source, priority);
            timerSyncCycle = cpu.cycles;
            nextEventCycle = nextPeripheralEvent();
            pending = enabledRequests();
            entered = true;
        }

        const uint8_t op = code[cpu.pc];
        // No interrupt is due (just checked), so the firmware's wait for a flag runs up
        // to the next event in one step.
        if (op == jnbOpcode && !entered && skipIdlePolls && idlePollWaiting())
            if (const uint64_t elapsed = idlePollCycles(sliceEnd, nextEventCycle))
            {
                cpu.cycles += elapsed;
                continue;
            }

        if (touchesPeripherals(op))
        {
            // Counted up to this instruction, so that it reads and writes current values.
            syncTimers();
            cpu.execute(op);
            countPeripherals();
            pending = enabledRequests();
            continue;
        }
        cpu.execute(op);
        if (cpu.cycles >= nextEventCycle)
        {
            countPeripherals();
            pending = enabledRequests();
        }
    }
    syncTimers();
}

// Inlined: asked before every instruction, and almost every opcode names no register.
[[gnu::always_inline]] inline bool Machine::touchesPeripherals(uint8_t op) const
{
    const uint8_t kind = operandKinds.kind[op];
    if (kind == 0)
        return false;
    if (kind & externalWrite)
        return (cpu.sfrByte(CpuCore::P1) & 0x0F) == hostPortRegion;
    const uint8_t* code = cpu.programMemory;
    const uint8_t first = countedOperands.use[code[uint16_t(cpu.pc + 1)]];
    if (first & ((kind & firstBit) ? 2 : 1))
        return true;
    return (kind & secondDirect) && (countedOperands.use[code[uint16_t(cpu.pc + 2)]] & 1);
}

void Machine::syncTimers()
{
    const uint64_t elapsed = cpu.cycles - timerSyncCycle;
    if (elapsed != 0)
    {
        countTimers(elapsed);
        countTimer2(elapsed);
    }
    timerSyncCycle = cpu.cycles;
}

void Machine::countPeripherals()
{
    countAfterInstruction(cpu.cycles - timerSyncCycle);
    timerSyncCycle = cpu.cycles;
    nextEventCycle = nextPeripheralEvent();
}

uint64_t Machine::nextPeripheralEvent() const
{
    // With the timers counted up to now: a timer overflow, the timer-2 compare, the end of
    // a transmission, a received byte.
    const uint64_t now = cpu.cycles;
    uint64_t next = now + 0x10000;
    const uint8_t tcon = cpu.sfrByte(CpuCore::TCON);
    const uint8_t tmod = cpu.sfrByte(CpuCore::TMOD);
    auto timer = [&](uint8_t low, uint8_t high, int mode) {
        next = std::min(next, now + (mode == 2 ? 256u - low : 0x10000u - (uint32_t(high) << 8 | low)));
    };
    if (tcon & tr0)
        timer(cpu.sfrByte(CpuCore::TL0), cpu.sfrByte(CpuCore::TH0), tmod & 3);
    if (tcon & tr1)
        timer(cpu.sfrByte(CpuCore::TL1), cpu.sfrByte(CpuCore::TH1), (tmod >> 4) & 3);
    const uint32_t t2 = uint32_t(cpu.sfrByte(CpuCore::TMH2)) << 8 | cpu.sfrByte(CpuCore::TML2);
    const uint32_t toCompare = ((uint32_t(cpu.sfrByte(CpuCore::CMH1)) << 8) - t2) & 0xFFFF;
    if (toCompare != 0)
        next = std::min(next, now + toCompare);
    if (cpu.txDoneCycle != 0)
        next = std::min(next, cpu.txDoneCycle);
    if (board.txDoneCycle != 0)
        next = std::min(next, board.txDoneCycle);
    const uint8_t scon = cpu.sfrByte(CpuCore::SCON);
    if (!board.serialIn.empty() && (scon & 0x10) != 0 && (scon & ri) == 0)
        next = std::min(next, board.nextRxCycle);
    return next;
}

bool Machine::idlePollWaiting() const
{
    // JNB bit,$ on a clear bit of internal RAM, which only an interrupt handler can set.
    static constexpr uint8_t toItself = 0xFD;
    const uint8_t* code = cpu.programMemory;
    const uint8_t bit = code[uint16_t(cpu.pc + 1)];
    return code[uint16_t(cpu.pc + 2)] == toItself && bit < 0x80 &&
        (cpu.internalRam[0x20 + (bit >> 3)] & (1 << (bit & 7))) == 0;
}

void Machine::runInstruction()
{
    if (const uint8_t pending = enabledRequests(); pending != 0)
        dispatchInterrupt(pending);

    const uint64_t before = cpu.cycles;
    cpu.step();
    countAfterInstruction(cpu.cycles - before);
}

void Machine::countAfterInstruction(uint64_t elapsed)
{
    countTimers(elapsed);

    if (cpu.txDoneCycle != 0 && cpu.cycles >= cpu.txDoneCycle)
    {
        cpu.sfrByte(CpuCore::SCON) |= ti;
        cpu.txDoneCycle = 0;
    }

    countTimer2(elapsed);
    board.tick(cpu.cycles);
}

// pending: enabledRequests(), not 0.
bool Machine::interruptDue(uint8_t pending, int& source, int32_t& priority)
{
    // The timer-2 compare source has no priority bit: it is always low priority.
    const uint8_t high = pending & cpu.sfrByte(CpuCore::IP) & 0x1F;
    const uint8_t low = pending & uint8_t(~high);
    const int32_t depth = cpu.interruptDepth;
    const bool lowInService = depth > 0 && cpu.interruptLevels[depth - 1] == 0;

    if (high != 0 && (depth == 0 || lowInService))
    {
        source = std::countr_zero(high);
        priority = 1;
        return true;
    }
    if (low != 0 && depth == 0)
    {
        source = std::countr_zero(low);
        priority = 0;
        return true;
    }
    return false;
}

void Machine::dispatchInterrupt(uint8_t pending)
{
    int source = 0;
    int32_t priority = 0;
    if (interruptDue(pending, source, priority))
        enterInterrupt(source, priority);
}

bool Machine::startsIdlePoll() const
{
    // Asked before every instruction: the rest of skipIdlePoll's test is dearer.
    return board.firmware[cpu.pc] == jnbOpcode;
}

bool Machine::skipIdlePoll(uint64_t sliceEnd)
{
    // Until something raises an interrupt the loop only spends cycles and counts timers.
    if (!idlePollWaiting())
        return false;
    int source = 0;
    int32_t priority = 0;
    if (const uint8_t pending = enabledRequests(); pending != 0 && interruptDue(pending, source, priority))
        return false;

    const uint64_t elapsed = idlePollCycles(sliceEnd, nextPeripheralEvent());
    if (elapsed == 0)
        return false;
    cpu.cycles += elapsed;
    countTimers(elapsed);
    countTimer2(elapsed);
    board.tick(cpu.cycles);
    return true;
}

uint64_t Machine::idlePollCycles(uint64_t sliceEnd, uint64_t eventCycle) const
{
    // Whole polls that end before the first peripheral event, up to the one that reaches
    // the slice's end.
    static constexpr uint64_t pollCycles = 2;
    const uint64_t now = cpu.cycles;
    const uint64_t toEvent = eventCycle > now ? eventCycle - now : 0;
    const uint64_t polls = std::min((sliceEnd - now + pollCycles - 1) / pollCycles,
                                    toEvent == 0 ? 0 : (toEvent - 1) / pollCycles);
    return polls * pollCycles;
}

void Machine::enterInterrupt(int source, int32_t priority)
{
    // The firmware clears RI, TI and CMI1 itself.
    if (source < 4)
        cpu.sfrByte(CpuCore::TCON) &= uint8_t(~tconFlags[source]);

    uint8_t& sp = cpu.sfrByte(CpuCore::SP);
    cpu.internalRam[++sp] = uint8_t(cpu.pc);
    cpu.internalRam[++sp] = uint8_t(cpu.pc >> 8);

    if (cpu.interruptDepth < maxInterruptDepth)
        cpu.interruptLevels[cpu.interruptDepth++] = priority;

    cpu.pc = vectors[source];
    cpu.cycles += interruptEntryCycles;
}

void Machine::countTimers(uint64_t elapsed)
{
    uint8_t& tcon = cpu.sfrByte(CpuCore::TCON);
    const uint8_t tmod = cpu.sfrByte(CpuCore::TMOD);

    if ((tcon & tr0) && countTimer(cpu.sfrByte(CpuCore::TL0), cpu.sfrByte(CpuCore::TH0), tmod & 3, elapsed))
        tcon |= tf0;
    if ((tcon & tr1) &&
        countTimer(cpu.sfrByte(CpuCore::TL1), cpu.sfrByte(CpuCore::TH1), (tmod >> 4) & 3, elapsed))
        tcon |= tf1;
}

void Machine::countTimer2(uint64_t elapsed)
{
    // Timer 2 free-runs; only the high bytes of the count and of compare 1 are compared.
    uint8_t& tml2 = cpu.sfrByte(CpuCore::TML2);
    uint8_t& tmh2 = cpu.sfrByte(CpuCore::TMH2);
    const uint8_t oldHigh = tmh2;
    const uint64_t t = (uint64_t(tmh2) << 8 | tml2) + elapsed;
    tml2 = uint8_t(t);
    tmh2 = uint8_t(t >> 8);

    if (tmh2 != oldHigh && tmh2 == cpu.sfrByte(CpuCore::CMH1))
        cpu.sfrByte(CpuCore::TM2IR) |= cmi1;
}

void Machine::sliceWork()
{
    releaseDueKeys();

    if (wheelKeyReleaseCycle != 0 && wheelKeyReleaseCycle <= cpu.cycles)
    {
        board.keyStates[wheelPulseKey] = 0;
        wheelKeyReleaseCycle = 0;
    }

    if (bootAutomationState != bootIdle)
        stepBootAutomation();
}

void Machine::releaseDueKeys()
{
    const uint64_t now = cpu.cycles;
    std::erase_if(heldKeys, [&](const HeldKey& held) {
        if (held.releaseCycle == 0 || held.releaseCycle > now)
            return false;
        board.keyStates[held.key] = 0;
        return true;
    });
}

bool Machine::lineContains(int line, const char* literal) const
{
    char text[16];
    lcdLineChars(board.lcdDdram, line, text);
    return std::string_view(text, sizeof text).find(literal) != std::string_view::npos;
}

void Machine::stepBootAutomation()
{
    const uint64_t now = cpu.cycles;
    const uint64_t elapsed = now - bootAutomationStartCycle;

    switch (bootAutomationState)
    {
        case bootAwaitingQuestion:
            if (lineContains(0, "Initialize All?"))
            {
                board.keyStates[writeKey] = 0;
                bootAutomationState = bootAwaitingConfirm;
                bootAutomationStartCycle = now;
            }
            else if (elapsed > questionTimeout)
            {
                board.keyStates[writeKey] = 0;
                bootAutomationState = bootIdle;
            }
            break;

        case bootAwaitingConfirm:
            if (elapsed > confirmDelay)
            {
                pressKey(f1Key);
                releaseKey(f1Key);
                bootAutomationStartCycle = now;
                bootAutomationState = bootAwaitingMainScreen;
            }
            break;

        case bootAwaitingMainScreen:
            if (lineContains(1, "Tempo:") || elapsed > mainScreenTimeout)
                bootAutomationState = bootIdle;
            break;

        default: break;
    }
}

void Machine::reset()
{
    cpu.reset();
    std::fill(board.keyStates, board.keyStates + Board::footswitchKey, uint8_t(0));
    heldKeys.clear();
    board.serialIn.clear();
    board.nextRxCycle = 0;
    board.txDoneCycle = 0;
    wheelKeyReleaseCycle = 0;
    board.resetHostPort();
    bootAutomationState = bootIdle;
}

Machine::HeldKey* Machine::findHeldKey(int key)
{
    for (auto& held : heldKeys)
        if (held.key == key)
            return &held;
    return nullptr;
}

void Machine::pressKey(int key)
{
    if (key == Board::footswitchKey)
    {
        board.keyStates[Board::footswitchKey] = 1;
        return;
    }
    if (key < 0 || key >= Board::footswitchKey)
        return;

    board.keyStates[key] = 1;
    if (HeldKey* held = findHeldKey(key))
        *held = { key, cpu.cycles, 0 };
    else
        heldKeys.push_back({ key, cpu.cycles, 0 });
}

void Machine::releaseKey(int key)
{
    if (key == Board::footswitchKey)
    {
        board.keyStates[Board::footswitchKey] = 0;
        return;
    }
    if (key < 0 || key >= Board::footswitchKey)
        return;

    // Every press stays down long enough for the firmware's key scan to see it.
    if (HeldKey* held = findHeldKey(key))
        held->releaseCycle = std::max(cpu.cycles, held->pressCycle + minimumHoldCycles);
    else
        board.keyStates[key] = 0;
}

std::string Machine::installFirmware(const std::vector<uint8_t>& image)
{
    if (image.size() < minimumFirmwareSize)
        return "the ROM image is too small";
    if (image.size() > Board::firmwareSize)
        return "the ROM image is larger than 512 KB";

    board.firmware.assign(image.begin(), image.end());
    board.firmware.resize(Board::firmwareSize, 0xFF);
    board.readFirmwareMaps();
    reset();
    return {};
}

std::string Machine::installExpansion(int socket, const std::vector<uint8_t>& image)
{
    if (socket != 0 && socket != 1)
        return "there are two expansion sockets";
    if (!image.empty() && image.size() != Board::expansionSize)
        return "an expansion image is 128 KB";

    board.expansionImages[socket] = image;
    return {};
}

void Machine::fitExpansions(int mask, const std::function<std::vector<uint8_t>(int kind)>& imageOfKind)
{
    for (int socket = 0; socket < 2; ++socket)
    {
        const bool wanted = (mask & (1 << socket)) != 0 && imageOfKind;
        if (!installExpansion(socket, wanted ? imageOfKind(socket + 1) : std::vector<uint8_t>{}).empty())
            installExpansion(socket, {});
    }
    board.ioBoardFitted = (mask & 4) != 0 ? 1 : 0;
}

void Machine::startInitializeAll()
{
    board.keyStates[writeKey] = 1;
    bootAutomationState = bootAwaitingQuestion;
    bootAutomationStartCycle = cpu.cycles;
}
