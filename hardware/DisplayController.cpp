/*
 * Emulates the character display's write side: even addresses take commands, odd ones data.
 * Commands set one address counter and choose whether data goes to display or character memory,
 * and the line readers turn display memory into printable text.
 */
#include "Board.h"

#include <algorithm>

namespace
{
constexpr int lineLength = 16;
constexpr int secondLineStart = 64;
}

void Board::writeDisplay(uint16_t address, uint8_t value)
{
    if ((address & 1) == 0)
        displayCommand(value);
    else
        displayData(value);
}

void Board::displayCommand(uint8_t c)
{
    // The highest set bit selects the command, so the tests must run from the top bit down. For
    // example, 0xC0 sets the counter to 0x40, the start of the second line.
    if (c & 0x80)
    {
        lcdAddress = c & 0x7F;
        lcdCgramMode = 0;
    }
    else if (c & 0x40)
    {
        lcdAddress = c & 0x3F;
        lcdCgramMode = 1;
    }
    else if (c & 0x3C)
    {
        // Function set, shift, display control and entry mode change nothing stored:
        // the counter always counts up and the display never shifts.
    }
    else if (c & 0x02)
    {
        lcdAddress = 0;
        lcdCgramMode = 0;
    }
    else
    {
        // 0x01 clears the display, and so does 0x00.
        std::fill(std::begin(lcdDdram), std::end(lcdDdram), uint8_t(0x20));
        lcdAddress = 0;
        lcdCgramMode = 0;
    }
}

void Board::displayData(uint8_t d)
{
    if (lcdCgramMode)
    {
        lcdCgram[lcdAddress & 0x3F] = d;
        lcdAddress = (lcdAddress + 1) & 0x3F;
        return;
    }

    if (lcdAddress < sizeof lcdDdram)
        lcdDdram[lcdAddress] = d;
    // The counter advances even when the byte was not stored, and wraps from 0x7F to 0.
    lcdAddress = (lcdAddress + 1) & 0x7F;
}

// Writes exactly 16 characters and no terminator.
void lcdLineChars(const uint8_t* lcdDdram, int line, char* text)
{
    const uint8_t* bytes = lcdDdram + (line == 0 ? 0 : secondLineStart);

    for (int i = 0; i < lineLength; ++i)
    {
        const uint8_t b = bytes[i];
        text[i] = b == 0 ? ' ' : (b >= 32 && b <= 126 ? char(b) : '.');
    }
}

std::string lcdLineText(const uint8_t* lcdDdram, int line)
{
    std::string text(lineLength, ' ');
    lcdLineChars(lcdDdram, line, text.data());
    return text;
}
