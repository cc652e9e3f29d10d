#ifndef M14_LCD_H
#define M14_LCD_H

#include <stdint.h>

/* Two lines of 16 characters; lcd_flush sends what changed since the last flush. */
extern __xdata char lcd_text[2][16];
extern __xdata char lcd_shown[2][16];   /* what the display holds */

void lcd_init (void);
void lcd_clear (void);
void lcd_puts (uint8_t line, uint8_t column, const char *text);
void lcd_putc (uint8_t line, uint8_t column, char c);
void lcd_number (uint8_t line, uint8_t column, uint16_t value, uint8_t digits);
void lcd_flush (void);

#endif
