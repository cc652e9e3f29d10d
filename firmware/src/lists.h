/* What each list entry of a part selects on the sound chip (tools/factory/sound_map.h). */
#ifndef M14_LISTS_H
#define M14_LISTS_H

#include <stdint.h>

extern const uint8_t list_builtin[5];    /* entries without expansion boards */
extern const uint8_t list_expanded[5];   /* with the drum board (parts 0-3) or synth board (Bass) */
extern const uint16_t name_base[5];      /* first instrument-name record of the part */

/* The bank (CC0) and program for entry i of part p; for the Perc part the
   program is 0xFF and the bank is the drum kit. */
void list_select (uint8_t part, uint8_t entry, uint8_t *bank, uint8_t *program);

#endif
