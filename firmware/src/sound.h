/* The parts' Sounds: choosing, editing and sending them to the sound chip. */
#ifndef M14_SOUND_H
#define M14_SOUND_H

#include <stdint.h>

extern __xdata uint8_t example_playing;   /* example Sound on the Bass, 0xFF none */

uint8_t sound_count (uint8_t part);
uint8_t list_count (uint8_t part);
uint8_t field_cc (uint8_t field);          /* controller of a Sound field, 0 none */
void sound_send (uint8_t part);            /* selection and every controller */
void sound_send_select (uint8_t part);
void sound_load (uint8_t part, uint8_t sound);
void sound_load_example (uint8_t n);
void sound_edit (uint8_t part, uint8_t field, uint8_t value);
void sound_store (uint8_t part, uint8_t slot);
void sound_update_accent (uint8_t part);
void sound_forget_sent (void);
void sound_send_kit_tuning (void);   /* the chip was reset: send everything next time */

#endif
