/*
 * The boot calls fill the three board flags before ui_tick runs the panel.
 */
#ifndef M14_UI_H
#define M14_UI_H

#include <stdint.h>

extern __data uint8_t drum_board, synth_board, io_board;

void detect_expansions (void);
void chip_setup (void);
void knobs_init (void);
void ui_init (void);
void ui_tick (void);
uint8_t key_is_down (uint8_t key);

#endif
