/* The sequencer. It runs inside the 1 ms timer interrupt so that its notes leave
   on time whatever the panel code is doing; the main program talks to it through
   the request flags and the state below. */
#ifndef M14_SEQ_H
#define M14_SEQ_H

#include <stdint.h>

#define TICK_CYCLES 1000u

/* Timer 0 does not count the two machine cycles an interrupt's entry takes.
   The tick's own two are in its reload; every other interrupt adds its two to
   the next reload with TICK_ENTRY_TAKEN, one INC at a time, so that the tick
   (which can interrupt it) never splits the update and time stays exact. */
extern volatile __data uint8_t tick_reload_low;
#define TICK_RELOAD_LOW 0x1C
#define TICK_ENTRY_TAKEN() __asm__("inc _tick_reload_low\n\tinc _tick_reload_low")

extern volatile __bit tick_flag;           /* set every tick, cleared by the main loop */
extern volatile __data uint16_t ticks;     /* free-running tick count */
extern volatile __data uint8_t seq_playing;
extern volatile __data uint8_t seq_step;   /* step being played, 0-63 */
extern volatile __data uint8_t seq_pattern;
extern volatile __data uint8_t seq_next_pattern;
extern volatile __data uint8_t seq_mutes;  /* bit p: part p muted */
extern volatile __data uint8_t seq_loops;  /* bit k: loop track k held */
extern volatile __data uint8_t seq_ext_sync;
extern volatile __xdata uint8_t seq_out_mask; /* bit p: part p to MIDI OUT instead of the chip */
extern volatile __xdata uint8_t seq_tx_clock;
extern volatile __xdata uint8_t seq_out_channel;  /* MIDI OUT channel of the Kick (0-15) */
extern volatile __xdata uint8_t seq_vca_gate;
extern volatile __xdata uint8_t seq_groove;
extern volatile __xdata uint8_t seq_transpose;    /* 64 = none */
extern volatile __xdata uint8_t seq_accent[5];    /* velocity of accented notes per part */
extern volatile __data uint8_t seq_request;      /* SEQ_REQ_* bits, taken by the interrupt */
extern volatile __data uint8_t seq_ext_clocks;   /* clocks received, not yet played */
extern volatile __data uint8_t seq_bars;

#define SEQ_REQ_START     0x01
#define SEQ_REQ_STOP      0x02
#define SEQ_REQ_CONTINUE  0x04
#define SEQ_REQ_POSITION  0x08

extern volatile __data uint32_t seq_tick_increment;  /* tempo x TICK_CYCLES */
extern volatile __data uint16_t seq_position;        /* song position in sixteenths */

void seq_init (void);
void seq_set_tempo (uint8_t bpm);
void timer0_isr (void) __interrupt(1);
void seq_isr (void) __interrupt(0);

#endif
