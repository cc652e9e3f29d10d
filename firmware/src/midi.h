/* MIDI IN and OUT on the serial port. */
#ifndef M14_MIDI_H
#define M14_MIDI_H

#include <stdint.h>

void midi_init (void);
void midi_out1 (uint8_t byte);                           /* any context */
void midi_out3 (uint8_t status, uint8_t d1, uint8_t d2); /* main program only */
void midi_out2 (uint8_t status, uint8_t d1);             /* main program only */
void midi_isr3 (uint8_t status, uint8_t d1, uint8_t d2); /* timer interrupt only */
extern volatile __data uint8_t rx_head, rx_tail;
#define midi_waiting() (rx_head != rx_tail)
void midi_poll (void);                                   /* hands complete messages to ui_midi */
void serial_isr (void) __interrupt(4);

/* Called by midi_poll for every complete channel message. */
void ui_midi (uint8_t status, uint8_t d1, uint8_t d2);

#endif
