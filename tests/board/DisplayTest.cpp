/*
 * Drives the display through bus writes with P1 selecting region 0x0B, then checks the board's
 * display memories, address counter and mode fields directly. Address bit 0 separates the two
 * kinds of access: 0 carries a command byte, 1 a data byte that lands at the current address and
 * moves it on. Table cases replay short scripts of such accesses from refilled memories, so a
 * stray write shows up as a changed fill byte. A separate test covers the conversion of display
 * memory into printable text, which needs no board.
 */
#include "BoardRig.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr uint8_t displayRegion = 0x0B;

// A display access: a command, or a data byte (data = true).
struct Access
{
    bool data;
    uint8_t value;
};

constexpr Access cmd(uint8_t v)
{
    return { false, v };
}
constexpr Access dat(uint8_t v)
{
    return { true, v };
}

// One memory byte to check after the script has run: cgram picks which of the two memories the
// index refers to.
struct Cell
{
    bool cgram;
    int index;
    uint8_t value;
};

struct DisplayCase
{
    const char* what;
    std::vector<Access> accesses;
    // The address counter expected after the last access, which is one past the last data byte
    // unless the counter wrapped.
    uint8_t address;
    uint8_t cgramMode;
    std::vector<Cell> cells;
};

// Every case starts from DDRAM filled with 0xEE, CGRAM with 0x11, address 5 in DDRAM mode.
struct DisplayTest : ::testing::Test
{
    BoardRig rig;

    // The two fill values differ from each other and from the bytes the scripts write, so a byte
    // stored in the wrong memory cannot look right by chance.
    void SetUp() override
    {
        std::fill(std::begin(rig.board.lcdDdram), std::end(rig.board.lcdDdram), uint8_t(0xEE));
        std::fill(std::begin(rig.board.lcdCgram), std::end(rig.board.lcdCgram), uint8_t(0x11));
        rig.board.lcdAddress = 5;
    }

    void apply(const std::vector<Access>& accesses)
    {
        for (const auto& a : accesses)
            rig.writeData(displayRegion, a.data ? 1 : 0, a.value);
    }
};

// Builds one command followed by count consecutive data values. The values are cut to a byte:
// first 0x20 and count 57 end at 0x20 + 56 = 0x58.
std::vector<Access> dataRun(uint8_t command, int count, uint8_t first)
{
    std::vector<Access> run{ cmd(command) };
    for (int i = 0; i < count; ++i)
        run.push_back(dat(uint8_t(first + i)));
    return run;
}

TEST_F(DisplayTest, CommandsAndDataBytes)
{
    // A set bit 7 makes the other seven bits the DDRAM address, so 0xC0 selects 0x40. With bit 7
    // clear and bit 6 set, the low six bits are the CGRAM address: 0x48 selects 8, 56 bytes fill 8
    // to 63, and the 57th lands on 0 and leaves the counter at 1. The command 0xFF selects 127,
    // where the byte is dropped but the counter still moves to 0.
    const DisplayCase cases[] = {
        { "line 2 starts at 0x40", { cmd(0xC0), dat(0x41) }, 0x41, 0, { { false, 64, 0x41 } } },
        { "past the end of line 1",
          { cmd(0x8F), dat(0x31), dat(0x32) },
          17,
          0,
          { { false, 15, 0x31 }, { false, 16, 0x32 } } },
        { "address beyond the memory stores nothing", { cmd(0xD0), dat(0x41) }, 0x51, 0, {} },
        { "address counter wraps after 127",
          { cmd(0xFF), dat(0x41), dat(0x42) },
          1,
          0,
          { { false, 0, 0x42 } } },
        { "character generator",
          dataRun(0x48, 8, 0x01),
          16,
          1,
          { { true, 8, 0x01 }, { true, 15, 0x08 }, { true, 16, 0x11 } } },
        { "character generator wraps within 64 bytes",
          dataRun(0x48, 57, 0x20),
          1,
          1,
          { { true, 8, 0x20 }, { true, 63, 0x20 + 55 }, { true, 0, 0x20 + 56 }, { true, 1, 0x11 } } },
        { "set DDRAM address leaves CGRAM mode",
          { cmd(0x40), cmd(0x83), dat(0x55) },
          4,
          0,
          { { false, 3, 0x55 }, { true, 0, 0x11 } } },
        { "return home", { cmd(0x48), cmd(0x02), dat(0x61) }, 1, 0, { { false, 0, 0x61 } } },
        { "return home, 0x03", { cmd(0x03) }, 0, 0, { { false, 0, 0xEE } } },
        { "display on changes nothing", { cmd(0x0C) }, 5, 0, { { false, 5, 0xEE } } },
        { "entry mode changes nothing", { cmd(0x06), cmd(0x07) }, 5, 0, {} },
        { "shift changes nothing", { cmd(0x18), cmd(0x1C) }, 5, 0, {} },
        { "function set changes nothing", { cmd(0x38), cmd(0x20) }, 5, 0, {} },
        { "no-effect commands keep CGRAM mode", { cmd(0x4A), cmd(0x0C), cmd(0x38) }, 0x0A, 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp once per test, so the loop calls it again to undo the stores
        // of the previous case.
        SetUp();
        apply(c.accesses);
        EXPECT_EQ(rig.board.lcdAddress, c.address);
        EXPECT_EQ(rig.board.lcdCgramMode, c.cgramMode);
        for (const auto& cell : c.cells)
            EXPECT_EQ(cell.cgram ? rig.board.lcdCgram[cell.index] : rig.board.lcdDdram[cell.index],
                      cell.value)
                << (cell.cgram ? "CGRAM " : "DDRAM ") << cell.index;
    }
}

// 0xD0 selects 0x50, the first address after the second line's last stored byte, and 0xFF selects
// 127. The scan proves that neither byte was folded back onto a valid cell.
TEST_F(DisplayTest, AddressBeyondTheMemoryChangesNoByte)
{
    apply({ cmd(0xD0), dat(0x41), cmd(0xFF), dat(0x42) });
    for (uint8_t b : rig.board.lcdDdram)
        EXPECT_EQ(b, 0xEE);
}

TEST_F(DisplayTest, ClearFillsSpacesAndKeepsTheCharacterGenerator)
{
    for (uint8_t clear : { 0x01, 0x00 })
    {
        SCOPED_TRACE(int(clear));
        SetUp();
        // The first command moves to CGRAM address 8, so the zero address and mode checked below
        // can only come from the clear. 0x00 has to act exactly like 0x01.
        apply({ cmd(0x48), cmd(clear) });
        for (uint8_t b : rig.board.lcdDdram)
            EXPECT_EQ(b, 0x20);
        for (uint8_t b : rig.board.lcdCgram)
            EXPECT_EQ(b, 0x11);
        EXPECT_EQ(rig.board.lcdAddress, 0);
        EXPECT_EQ(rig.board.lcdCgramMode, 0);
    }
}

TEST_F(DisplayTest, ReadsGiveZero)
{
    for (uint16_t address : { 0x0000, 0x0001, 0x1234 })
        EXPECT_EQ(rig.readData(displayRegion, address), 0) << address;
}

TEST(LcdLineText, MapsBytesToCharacters)
{
    uint8_t ddram[80]{};
    const std::string tempo = "Tempo:";
    std::copy(tempo.begin(), tempo.end(), ddram + 64);
    ddram[0] = 0xA5;
    ddram[1] = 0x7F;
    ddram[2] = 0x1F;
    ddram[3] = '~';
    ddram[4] = ' ';
    ddram[15] = 'Z';
    ddram[16] = 'Q'; // stored but never shown

    EXPECT_EQ(lcdLineText(ddram, 1), "Tempo:          ");
    EXPECT_EQ(lcdLineText(ddram, 7), "Tempo:          ");
    EXPECT_EQ(lcdLineText(ddram, -1), "Tempo:          ");
    // Three dots and the tilde fill four columns, the space at 4 and the zero bytes at 5 to 14
    // give eleven spaces, and Z takes column 15.
    EXPECT_EQ(lcdLineText(ddram, 0), "...~" + std::string(11, ' ') + "Z");
}
}
