/* The sound chip's host port: commands at address 1, MIDI bytes at address 0. */
#ifndef M14_CHIP_H
#define M14_CHIP_H

#include <stdint.h>

uint8_t chip_open (void);                  /* UART mode; returns 1 when the I/O board answers */
void chip_send3 (uint8_t status, uint8_t d1, uint8_t d2);
void chip_send2 (uint8_t status, uint8_t d1);
void chip_isr3 (uint8_t status, uint8_t d1, uint8_t d2);   /* from the timer interrupt only */
void chip_cc (uint8_t channel, uint8_t controller, uint8_t value);   /* channel 0-15 */
void chip_nrpn (uint8_t msb, uint8_t lsb, uint8_t value);            /* on channel 1 */
void chip_gs (uint8_t address, uint8_t value);

#endif
