/* Assembler routines (lowlevel.c). */
#ifndef M14_LOWLEVEL_H
#define M14_LOWLEVEL_H

#include <stdint.h>

extern __data uint8_t m0, m1, m2;           /* the message chip_out sends */
extern __data uint16_t copy_from;
extern __data uint8_t copy_count;
extern __data uint8_t copy_source_region;

void chip_out (uint8_t count);              /* m0 .. m(count - 1) to the chip's MIDI port */
uint8_t chip_uart_mode (void);              /* command 0x3F; the port's reply */
void lcd_command (uint8_t value);
void lcd_data (uint8_t value);
void copy_to_ram_a (uint16_t address);

/* Panel scanning */
extern __data uint8_t knob_next;
extern __data uint8_t pot_new;
extern __idata uint8_t knob_value[35];
uint8_t key_group (uint8_t base);
uint8_t pot_scan (void);
void lcd_sync (void);
uint8_t fast_keys (void);   /* sends lcd_text's changes; RAM B selected */

#endif
