/*
 * Emulates a command port: address 1 takes a command byte and then its parameters, address 2 takes
 * block data, and addresses 0 and 4 return the replies. Bytes written to address 0 go to the MIDI
 * callback with the current cycle. A command runs once its last parameter arrives, which readies
 * the port for the next one.
 */
#include "Board.h"

#include "CpuCore.h"

namespace
{
constexpr int32_t noCommand = -1;
constexpr uint8_t uartModeCommand = 0x3F;
constexpr uint8_t ioBoardReply = 0xAE;
constexpr uint8_t blockTransferReply = 0xAC;

int32_t parameterCount(uint8_t command)
{
    switch (command)
    {
        case 0x00: return 1;
        case 0x01: return 3;
        case 0x09: return 2;
        case 0x0B: return 6;
        default: return 0;
    }
}
}

// Drops a half-received command and a pending block; the reply bytes and both register tables keep
// their values.
void Board::resetHostPort()
{
    soundChipUartMode = 0;
    portCommand = noCommand;
    portParamsNeeded = 0;
    portParamsReceived = 0;
    portDataPending = 0;
}

uint8_t Board::readHostPort(uint16_t address) const
{
    switch (address)
    {
        case 0: return portReply0;
        case 4: return portReply4;
        default: return 0;
    }
}

void Board::writeHostPort(uint16_t address, uint8_t value)
{
    switch (address)
    {
        case 0:
            // Forwarded in every mode; the receiver drops bytes until UART mode is on.
            if (soundChipMidiOut)
                soundChipMidiOut(value, cpu->cycles);
            break;
        case 1:
            // Command bytes are ignored until the whole announced block has been written to
            // address 2.
            if (portDataPending == 0)
                hostPortCommandByte(value);
            break;
        case 2:
            if (portDataPending > 0)
                --portDataPending;
            break;
        default: break;
    }
}

void Board::hostPortCommandByte(uint8_t value)
{
    if (portCommand < 0)
    {
        portCommand = value;
        portParamsNeeded = parameterCount(value);
        portParamsReceived = 0;

        if (value == uartModeCommand)
        {
            soundChipUartMode = 1;
            if (ioBoardFitted)
                portReply0 = ioBoardReply;
        }

        if (portParamsNeeded == 0)
            executeHostPortCommand();
        return;
    }

    // Bytes beyond the buffer are still counted, so the command completes.
    if (portParamsReceived < int32_t(sizeof portParams))
        portParams[portParamsReceived] = value;
    ++portParamsReceived;

    if (portParamsReceived >= portParamsNeeded)
        executeHostPortCommand();
}

void Board::executeHostPortCommand()
{
    switch (portCommand)
    {
        case 0x00:
            // The first parameter is the register index for both tables; command 0x01 follows it
            // with one value for each.
            portReply0 = portRegistersA[portParams[0]];
            portReply4 = portRegistersB[portParams[0]];
            break;
        case 0x01:
            portRegistersA[portParams[0]] = portParams[1];
            portRegistersB[portParams[0]] = portParams[2];
            break;
        case 0x0B:
            portReply0 = blockTransferReply;
            portReply4 = blockTransferReply;
            // The length comes low byte first: 0x10 then 0x02 gives 16 + 512 = 528 data bytes.
            // Zero leaves the port open to commands.
            portDataPending = portParams[4] + 256 * portParams[5];
            break;
        default: break; // 0x09, 0x3F and unknown commands change nothing here
    }

    portCommand = noCommand;
    portParamsNeeded = 0;
    portParamsReceived = 0;
}
