/* Display driver. The text is composed in RAM and only changed characters are
   written, so a screen that stays the same costs almost nothing. */
#include "hw.h"
#include "lcd.h"

__xdata char lcd_text[2][16];
static __xdata char shown[2][16];

/* Address 0 takes commands, address 1 characters. */
static void lcd_command (uint8_t value) __naked
{
    (void)value;
    __asm
        mov     a,dpl
        push    _P1
        mov     _P1,#0x0B
        mov     dptr,#0x0000
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
}

static void lcd_data (uint8_t value) __naked
{
    (void)value;
    __asm
        mov     a,dpl
        push    _P1
        mov     _P1,#0x0B
        mov     dptr,#0x0001
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
}

void lcd_init (void)
{
    uint8_t i;
    lcd_command(0x38);
    lcd_command(0x0C);
    lcd_command(0x06);
    lcd_command(0x01);
    for (i = 0; i < 16; i++) {
        shown[0][i] = ' ';
        shown[1][i] = ' ';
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

void lcd_number (uint8_t line, uint8_t column, uint16_t value, uint8_t digits)
{
    uint8_t i = digits;
    while (i--) {
        lcd_putc(line, column + i, '0' + (char)(value % 10));
        value /= 10;
    }
}

void lcd_flush (void)
{
    uint8_t line, i, next;
    for (line = 0; line < 2; line++) {
        next = 0xFF;
        for (i = 0; i < 16; i++) {
            char c = lcd_text[line][i];
            if (shown[line][i] == c)
                continue;
            if (next != i)
                lcd_command(0x80 | (line ? 0x40 : 0x00) | i);
            lcd_data((uint8_t)c);
            shown[line][i] = c;
            next = i + 1;
        }
    }
}
