/* The parts' instrument lists, as the factory sound data defines them. */
#include "hw.h"
#include "sound_map.h"
#include "lists.h"

const uint8_t list_builtin[5] = {
    ZM14_KICK_COUNT, ZM14_SNARE_COUNT, ZM14_HIHAT_COUNT, ZM14_PERC_COUNT, ZM14_BASS_COUNT
};
/* Both count tables are indexed by part, in the same order as name_base. */
const uint8_t list_expanded[5] = {
    ZM14_KICK_COUNT_DRUM_BOARD, ZM14_SNARE_COUNT_DRUM_BOARD, ZM14_HIHAT_COUNT_DRUM_BOARD,
    ZM14_PERC_COUNT_DRUM_BOARD, ZM14_BASS_COUNT_SYNTH_BOARD
};
/* The Perc slot is only a filler: list_select returns before it would read it. */
const uint16_t name_base[5] = {
    ZM14_KICK_NAME_BASE, ZM14_SNARE_NAME_BASE, ZM14_HIHAT_NAME_BASE, 0, ZM14_BASS_NAME_BASE
};

void list_select (uint8_t part, uint8_t entry, uint8_t *bank, uint8_t *program)
{
    uint16_t r;
    if (part == PART_PERC) {
        *bank = ZM14_PERC_KIT_BANK(entry);
        *program = 0xFF;
        return;
    }
    /* Bank and program are both derived from this one record number, so they stay a matching pair. */
    r = name_base[part] + entry;
    *bank = ZM14_SELECT_BANK(r);
    *program = ZM14_SELECT_PROGRAM(r);
}
