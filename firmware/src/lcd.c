/* Display driver. The text is composed in RAM and only changed characters are
   written, so a screen that stays the same costs almost nothing. */
#include "hw.h"
#include "lcd.h"
#include "lowlevel.h"

__xdata char lcd_text[2][16];
__xdata char lcd_shown[2][16];

void lcd_init (void)
{
    uint8_t i;
    lcd_command(0x38);
    lcd_command(0x0C);
    lcd_command(0x06);
    lcd_command(0x01);
    for (i = 0; i < 16; i++) {
        lcd_shown[0][i] = ' ';
        lcd_shown[1][i] = ' ';
    }
    lcd_clear();
}

void lcd_clear (void)
{
    uint8_t i;
    for (i = 0; i < 16; i++) {
        lcd_text[0][i] = ' ';
        lcd_text[1][i] = ' ';
    }
}

void lcd_putc (uint8_t line, uint8_t column, char c)
{
    if (column < 16)
        lcd_text[line][column] = (c >= 32 && c <= 126) ? c : '?';
}

void lcd_puts (uint8_t line, uint8_t column, const char *text)
{
    while (*text && column < 16)
        lcd_putc(line, column++, *text++);
}

/* Values up to 999, by subtraction: no library division. */
void lcd_number (uint8_t line, uint8_t column, uint16_t value, uint8_t digits)
{
    char d[3] = { '0', '0', '0' };
    uint8_t i;
    while (value >= 100) { value -= 100; d[0]++; }
    while (value >= 10) { value -= 10; d[1]++; }
    d[2] += (char)value;
    for (i = 0; i < digits && i < 3; i++)
        lcd_putc(line, column + i, d[3 - digits + i]);
}

void lcd_flush (void)
{
    lcd_sync();
}
