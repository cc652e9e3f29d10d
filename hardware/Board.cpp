/*
 * Emulates the hardware around an 8051-style CPU: banked memory, key lines, the pots' converter
 * and a serial port. The core's bus accesses arrive in readCode, readData and writeData and its
 * register accesses in readSfr and writeSfr, while tick moves serial traffic forward in cycle
 * time. Port latches held in the core steer the rest: P1 picks the memory region, P4 the key or
 * multiplexer input. All of these but readCode dereference cpu, so it has to be attached first.
 */
#include "Board.h"

#include "CpuCore.h"

#include <algorithm>

namespace
{
constexpr uint8_t sconRi = 0x01;
constexpr uint8_t sconTi = 0x02;
constexpr uint8_t sconRen = 0x10;
constexpr uint8_t adconStart = 0x08;
constexpr uint8_t adconDone = 0x10;
// Ten bits at that rate last 320 microseconds, so one cycle stands for one microsecond.
constexpr uint64_t serialByteCycles = 320; // ten bits at 31,250 baud

enum KnobField : uint8_t
{
    levelField = 7,
    masterVolumeField = 254,
    overblastField = 255
};
constexpr int knobRecordSize = ZM14_KNOB_RECORD_SIZE;
// The scale is inverted: a pot turned fully up reads near 0, fully down near 1023.
constexpr uint16_t potAtMaximum = 4;
constexpr uint16_t potAtMinimum = 1020;
constexpr uint16_t unmappedReading = 512;
}

Board::Board() : ramA(ramSize, 0), ramB(ramSize, 0)
{
    std::fill(std::begin(pots), std::end(pots), unmappedReading);
    clearConverterMap();
}

Board::~Board() = default;

uint8_t Board::readCode(uint16_t address)
{
    // Program memory is always the first 64 KB; the bank latch does not apply.
    return firmware[address];
}

uint8_t Board::readData(uint16_t address)
{
    const uint8_t region = cpu->sfrByte(CpuCore::P1) & 0x0F;

    // Regions 0-7 span the 512 KB image in 64 KB banks: region 3, address 0x1234 reads offset
    // 0x31234.
    if (region < 8)
        return firmware[size_t(region) * 65536 + address];

    switch (region)
    {
        case 8: return ramA[address];
        case 9: return ramB[address];
        case 10: return readHostPort(address);
        case 11: return 0; // busy flag never set, memory not readable
        default: return readExpansion(region, address);
    }
}

void Board::writeData(uint16_t address, uint8_t value)
{
    switch (cpu->sfrByte(CpuCore::P1) & 0x0F)
    {
        case 8:
            ramA[address] = value;
            ++ramAWrites;
            break;
        case 9: ramB[address] = value; break;
        case 10: writeHostPort(address, value); break;
        case 11: writeDisplay(address, value); break;
        default: break; // ROM banks and expansion sockets are read-only
    }
}

uint8_t Board::readExpansion(uint8_t region, uint16_t address) const
{
    // Regions 12-13 are socket 0, 14-15 socket 1; bit 0 picks the image's 64 KB half.
    const auto& image = expansionImages[(region >> 1) & 1];
    const size_t offset = size_t(region & 1) * 65536 + address;
    // Bytes past the image's end read 0xFF, so an empty socket looks like erased ROM.
    return offset < image.size() ? image[offset] : 0xFF;
}

bool Board::readSfr(uint8_t address, uint8_t& value)
{
    switch (address)
    {
        case CpuCore::SBUF: value = rxByte; return true;
        case CpuCore::P3:
            // Key lines are active low: a held key pulls P3 bit 5 down and leaves the other bits
            // as they came in.
            if (keyStates[cpu->sfrByte(CpuCore::P4) & 0x3F])
                value = uint8_t(value & ~0x20);
            return true;
        case CpuCore::P5: value = keyStates[footswitchKey] ? 0x7F : 0xFF; return true;
        // The 10-bit result is split over two registers: 515 gives 128 in ADCH and 3 in ADCON's
        // top two bits.
        case CpuCore::ADCON: value = uint8_t((value & 0x3F) | ((adcResult & 3) << 6)); return true;
        case CpuCore::ADCH: value = uint8_t(adcResult >> 2); return true;
        default: return false;
    }
}

bool Board::writeSfr(uint8_t address, uint8_t value)
{
    if (address == CpuCore::SBUF)
    {
        if (serialOut)
            serialOut(value, cpu->cycles);
        // Zero means nothing is being sent; tick raises TI once this cycle is reached.
        txDoneCycle = cpu->cycles + serialByteCycles;
        return false;
    }

    if (address == CpuCore::ADCON && (value & adconStart) != 0)
    {
        convert(value);
        return true;
    }

    return false;
}

void Board::convert(uint8_t adcon)
{
    // The conversion completes at once: channel from ADCON, multiplexer input from P4.
    const int channel = adcon & 7;
    const int input = cpu->sfrByte(CpuCore::P4) & 7;
    // Cells without a pot hold -1 and read mid-scale.
    const int32_t pot = adcMap[channel][input];
    adcResult = pot < 0 ? unmappedReading : pots[pot];
    cpu->sfrByte(CpuCore::ADCON) = uint8_t(adcon | adconDone);
}

void Board::tick(uint64_t cycle)
{
    uint8_t& scon = cpu->sfrByte(CpuCore::SCON);

    if (txDoneCycle != 0 && cycle >= txDoneCycle)
    {
        scon |= sconTi;
        txDoneCycle = 0;
    }

    // A byte is delivered only with reception enabled and RI clear, so input waits in the queue
    // until the firmware has taken the previous byte.
    if (!serialIn.empty() && cycle >= nextRxCycle && (scon & sconRen) != 0 && (scon & sconRi) == 0)
    {
        rxByte = serialIn.front();
        serialIn.pop_front();
        scon |= sconRi;
        nextRxCycle = cycle + serialByteCycles;
    }
}

void Board::queueSerialInput(const uint8_t* bytes, size_t count)
{
    serialIn.push(bytes, count);
}

void Board::clearConverterMap()
{
    for (auto& channel : adcMap)
        std::fill(std::begin(channel), std::end(channel), -1);
}

void Board::readFirmwareMaps()
{
    // Start from an empty map so that a previously installed image leaves no cells behind.
    clearConverterMap();

    for (int i = 0; i < potCount; ++i)
    {
        // Bits 4-6 give the channel and bits 0-2 the input: 0x35 puts pot i at channel 3, input 5.
        const uint8_t b = firmware[size_t(converterMapOffset + i)];
        adcMap[(b >> 4) & 7][b & 7] = i;
    }

    for (int i = 0; i < potCount; ++i)
    {
        const uint8_t* record = &firmware[size_t(knobTableOffset + i * knobRecordSize)];
        const uint8_t section = record[0];
        const uint8_t field = record[1];

        // Levels and master volume start fully up; pots matching neither test keep their present
        // reading.
        if (field == levelField || (section == 0 && field == masterVolumeField))
            pots[i] = potAtMaximum;
        else if (section == 0 && field == overblastField)
            pots[i] = potAtMinimum;
    }
}

namespace
{
std::string loadRam(std::vector<uint8_t>& ram, const uint8_t* bytes, size_t size)
{
    // A rejected image leaves the RAM as it was.
    if (bytes == nullptr || size != Board::ramSize)
        return "a RAM image is 64 KB";
    ram.assign(bytes, bytes + size);
    return {};
}
}

std::string Board::loadRamA(const uint8_t* bytes, size_t size)
{
    ++ramAWrites;
    return loadRam(ramA, bytes, size);
}

std::string Board::loadRamB(const uint8_t* bytes, size_t size)
{
    return loadRam(ramB, bytes, size);
}

void Board::writeRamA(uint16_t address, uint8_t value)
{
    // An unchanged byte does not advance the write counter here, whereas a CPU store in writeData
    // counts even when the value is the same.
    if (ramA[address] == value)
        return;
    ramA[address] = value;
    ++ramAWrites;
}
