#include "hw.h"
#include "lists.h"

const uint8_t list_builtin[5] = { 26, 25, 7, 10, 28 };
const uint8_t list_expanded[5] = { 40, 36, 15, 20, 65 };
const uint16_t name_base[5] = { 0, 40, 76, 0, 92 };

/* Instruments are numbered from program 1 up in the order of their name
   records, so entry i of a part is instrument name_base + i + 1. */
void list_select (uint8_t part, uint8_t entry, uint8_t *bank, uint8_t *program)
{
    uint16_t e;
    if (part == PART_PERC) {
        *bank = entry;
        *program = 0xFF;
        return;
    }
    e = name_base[part] + entry + 1;
    if (e > 156) {
        *bank = 43;
        *program = (uint8_t)(e - 157 + 29);
    } else {
        *bank = 0;
        *program = (uint8_t)e;
    }
}
