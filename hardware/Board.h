#pragma once

#include "Bus.h"
#include "image_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CpuCore;

// The serial input queue: a ring of fixed capacity, so that feeding MIDI IN from the
// audio thread never allocates.
class SerialQueue
{
public:
    explicit SerialQueue(size_t capacity) : ring(capacity) {}

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    size_t room() const { return ring.size() - count; }
    uint8_t front() const { return ring[head]; }
    uint8_t back() const { return ring[(head + count - 1) % ring.size()]; }
    void pop_front()
    {
        head = (head + 1) % ring.size();
        --count;
    }
    void clear()
    {
        head = 0;
        count = 0;
    }
    // Appends what fits; returns the number of bytes taken.
    size_t push(const uint8_t* bytes, size_t n)
    {
        n = std::min(n, room());
        for (size_t i = 0; i < n; ++i)
            ring[(head + count + i) % ring.size()] = bytes[i];
        count += n;
        return n;
    }

private:
    std::vector<uint8_t> ring;
    size_t head = 0;
    size_t count = 0;
};

// The instrument's main board as the CPU sees it: banked firmware ROM, two
// battery RAMs, the display controller, the sound chip's host port, the pots
// behind the converter, the key matrix and the serial port (MIDI IN/OUT).
class Board : public Bus
{
public:
    static constexpr size_t firmwareSize = ZM14_FIRMWARE_SIZE;
    static constexpr size_t expansionSize = ZM14_EXPANSION_SIZE;
    static constexpr size_t ramSize = 65536;
    static constexpr size_t serialQueueLimit = 65536;
    static constexpr int potCount = 35;
    static constexpr int keyCount = 65;
    static constexpr int footswitchKey = 64;
    static constexpr int knobTableOffset = ZM14_KNOB_TABLE_OFFSET;
    static constexpr int converterMapOffset = ZM14_CONVERTER_MAP_OFFSET;

    Board();
    ~Board() override;

    uint8_t readCode(uint16_t address) override;
    uint8_t readData(uint16_t address) override;
    void writeData(uint16_t address, uint8_t value) override;
    bool readSfr(uint8_t address, uint8_t& value) override;
    bool writeSfr(uint8_t address, uint8_t value) override;
    void tick(uint64_t cycle) override;

    // MIDI IN: bytes beyond the queue's limit are dropped.
    void queueSerialInput(const uint8_t* bytes, size_t count);
    // The converter map and the pots' initial readings, from the installed image.
    void readFirmwareMaps();

    // Puts the host port back into command mode with an idle parser (machine reset).
    void resetHostPort();

    // Load a whole battery RAM from outside bytes (a restored session). Anything
    // but exactly ramSize bytes is refused with a message and changes nothing.
    std::string loadRamA(const uint8_t* bytes, size_t size);
    std::string loadRamB(const uint8_t* bytes, size_t size);

    // A RAM A byte set from outside the CPU; a write of the value already there is none.
    void writeRamA(uint16_t address, uint8_t value);

    std::vector<uint8_t> firmware;
    std::vector<uint8_t> expansionImages[2];
    uint8_t ioBoardFitted = 0;
    std::vector<uint8_t> ramA;
    std::vector<uint8_t> ramB;
    // Counts the writes into RAM A, so that a reader keeping bytes of it can tell when
    // they may have changed. Whatever writes ramA must count here.
    uint64_t ramAWrites = 0;

    // Display controller
    uint8_t lcdDdram[80]{};
    uint8_t lcdCgram[64]{};
    uint8_t lcdAddress = 0;
    uint8_t lcdCgramMode = 0;

    CpuCore* cpu = nullptr; // not owned
    uint16_t pots[potCount];
    int32_t adcMap[8][8];
    uint16_t adcResult = 512;
    uint8_t keyStates[keyCount]{};

    std::function<void(uint8_t byte, uint64_t cycle)> serialOut;
    SerialQueue serialIn{ serialQueueLimit };
    uint8_t rxByte = 0;
    uint64_t nextRxCycle = 0;
    uint64_t txDoneCycle = 0;

    // Sound-chip host port
    std::function<void(uint8_t byte, uint64_t cycle)> soundChipMidiOut;
    uint8_t soundChipUartMode = 0;
    int32_t portCommand = -1;
    int32_t portParamsNeeded = 0;
    uint8_t portParams[8]{};
    int32_t portParamsReceived = 0;
    int32_t portDataPending = 0;
    uint8_t portRegistersA[256]{};
    uint8_t portRegistersB[256]{};
    uint8_t portReply0 = 0;
    uint8_t portReply4 = 0;

private:
    uint8_t readExpansion(uint8_t region, uint16_t address) const;
    void convert(uint8_t adcon);
    void clearConverterMap();
    void writeDisplay(uint16_t address, uint8_t value);
    void displayCommand(uint8_t command);
    void displayData(uint8_t data);
    void writeHostPort(uint16_t address, uint8_t value);
    uint8_t readHostPort(uint16_t address) const;
    void hostPortCommandByte(uint8_t value);
    void executeHostPortCommand();
};

// The 16 characters of display line 1 (line 0) or line 2 (any other value):
// printable ASCII as it stands, a zero byte as a space, anything else as '.'.
std::string lcdLineText(const uint8_t* lcdDdram, int line);

// The same 16 characters written into text[0..15], without allocating.
void lcdLineChars(const uint8_t* lcdDdram, int line, char* text);
