/* Persistent memory helpers. Code that runs with RAM B selected (the normal
   state) reaches RAM A only through these functions, which select RAM A for
   their own accesses and restore P1 afterwards, so interrupts stay safe. */
#include "hw.h"
#include "mem.h"
#include "lowlevel.h"

__xdata __at(0x0000) uint8_t settings[SET_SIZE];
__xdata __at(0x0040) uint16_t pattern_sum[PATTERNS];
__xdata __at(0x00C0) uint16_t bank_sum[5];
__xdata __at(0x00CA) uint16_t current_sum;
__xdata __at(0x00CC) uint16_t sums_signature;
__xdata __at(0x0100) uint8_t patterns[PATTERNS][PAT_SIZE];

/* These act as arguments for the assembler routines, so a caller sets them just before each call. */
__data uint8_t sum_region;
__data uint16_t sum_count;
__data uint8_t far_region;
__data uint16_t copy_from;
__data uint8_t copy_count;
__data uint8_t copy_source_region;
__data uint8_t block_region;
__data uint16_t block_count;
__data uint8_t block_value;
__data uint16_t block_from;

/* Bytes are copied in ascending order. A count of 0 would copy 256 bytes, because the loop
   decrements before it tests. */
void ra_copy (uint16_t to, uint16_t from, uint8_t count)
{
    copy_from = from;
    copy_count = count;
    copy_source_region = REGION_RAM_A;
    copy_to_ram_a(to);
}

/* For example, part 1, sound 2 gives 7981 + 4096 + 64 = 12141. */
uint16_t sound_address (uint8_t part, uint8_t sound)
{
    return RA_SOUNDS + (uint16_t)part * BANK_STRIDE + (uint16_t)sound * SOUND_SIZE;
}

uint8_t current_get (uint8_t part, uint8_t field)
{
    return ra_get(RA_CURRENT + part * SOUND_SIZE + field);
}


void current_reseal (void)
{
    sum_region = REGION_RAM_A;
    sum_count = PARTS * SOUND_SIZE;
    /* Stored as a plain sum, unlike the others, because current_put corrects it by adding the new
       byte and subtracting the old. */
    current_sum = mem_sum(RA_CURRENT);
}

void bank_reseal (uint8_t part)
{
    sum_region = REGION_RAM_A;
    sum_count = BANK_STRIDE;
    /* Mixing in the part number makes equal contents in two banks give different checksums. */
    bank_sum[part] = mem_sum(RA_SOUNDS + (uint16_t)part * BANK_STRIDE) ^ (0x5A00 | part);
}

uint16_t settings_checksum (void)
{
    sum_region = REGION_RAM_B;
    /* The last two bytes hold the checksum itself and must stay out of the sum. */
    sum_count = SET_SIZE - 2;
    return mem_sum((uint16_t)settings) ^ 0xA55A;
}

void settings_reseal (void)
{
    *(uint16_t __xdata *)(settings + SET_SIZE - 2) = settings_checksum();
}

void settings_put (uint8_t field, uint8_t value)
{
    /* An unchanged value needs neither the write nor a new checksum. */
    if (settings[field] == value)
        return;
    settings[field] = value;
    settings_reseal();
}

void pattern_reseal (uint8_t pattern)
{
    sum_region = REGION_RAM_B;
    sum_count = PAT_SIZE;
    /* free_patterns in menu.c repeats this XOR, so the two must change together. */
    pattern_sum[pattern] = mem_sum((uint16_t)patterns[pattern]) ^ (0x3C00 | pattern);
}
