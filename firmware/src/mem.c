/* Persistent memory helpers. Code that runs with RAM B selected (the normal
   state) reaches RAM A only through these functions, which select RAM A for
   their own accesses and restore P1 afterwards, so interrupts stay safe. */
#include "hw.h"
#include "mem.h"

__xdata __at(0x0000) uint8_t settings[SET_SIZE];
__xdata __at(0x0040) uint16_t pattern_sum[PATTERNS];
__xdata __at(0x00C0) uint16_t bank_sum[5];
__xdata __at(0x00CA) uint16_t current_sum;
__xdata __at(0x00CC) uint16_t sums_signature;
__xdata __at(0x0100) uint8_t patterns[PATTERNS][PAT_SIZE];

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

uint8_t ra_get (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        mov     _P1,#0x08
        movx    a,@dptr
        pop     _P1
        mov     dpl,a
        ret
    __endasm;
}

static __data uint8_t put_value;

void ra_put_value (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        mov     _P1,#0x08
        mov     a,_put_value
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
}

void ra_put (uint16_t address, uint8_t value)
{
    put_value = value;
    ra_put_value(address);
}

uint8_t far_get (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        mov     _P1,_far_region
        movx    a,@dptr
        pop     _P1
        mov     dpl,a
        ret
    __endasm;
}

/* Copies copy_count bytes (1-255) from copy_from in region copy_source_region
   to address in RAM A. */
static void copy_to_ram_a (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        mov     r2,dpl
        mov     r3,dph
        mov     r4,_copy_from
        mov     r5,(_copy_from + 1)
        mov     r6,_copy_count
00001$:
        mov     _P1,_copy_source_region
        mov     dpl,r4
        mov     dph,r5
        movx    a,@dptr
        inc     dptr
        mov     r4,dpl
        mov     r5,dph
        mov     _P1,#0x08
        mov     dpl,r2
        mov     dph,r3
        movx    @dptr,a
        inc     dptr
        mov     r2,dpl
        mov     r3,dph
        djnz    r6,00001$
        pop     _P1
        ret
    __endasm;
}

void ra_copy (uint16_t to, uint16_t from, uint8_t count)
{
    copy_from = from;
    copy_count = count;
    copy_source_region = REGION_RAM_A;
    copy_to_ram_a(to);
}

void ra_store (uint16_t to, const uint8_t __xdata *from, uint8_t count)
{
    copy_from = (uint16_t)from;
    copy_count = count;
    copy_source_region = REGION_RAM_B;
    copy_to_ram_a(to);
}

/* Sum of sum_count bytes from address in region sum_region. */
uint16_t mem_sum (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        mov     _P1,_sum_region
        mov     r2,#0
        mov     r3,#0
        mov     r4,_sum_count
        mov     r5,(_sum_count + 1)
        mov     a,r4
        jz      00001$
        inc     r5
00001$:
        mov     a,r5
        jz      00004$
00002$:
        movx    a,@dptr
        inc     dptr
        add     a,r2
        mov     r2,a
        jnc     00003$
        inc     r3
00003$:
        djnz    r4,00002$
        djnz    r5,00002$
00004$:
        pop     _P1
        mov     dpl,r2
        mov     dph,r3
        ret
    __endasm;
}

uint16_t sound_address (uint8_t part, uint8_t sound)
{
    return RA_SOUNDS + (uint16_t)part * BANK_STRIDE + (uint16_t)sound * SOUND_SIZE;
}

uint8_t current_get (uint8_t part, uint8_t field)
{
    return ra_get(RA_CURRENT + part * SOUND_SIZE + field);
}

/* Single-byte edits keep the checksum current without summing the records again. */
void current_put (uint8_t part, uint8_t field, uint8_t value)
{
    uint16_t a = RA_CURRENT + part * SOUND_SIZE + field;
    uint8_t old = ra_get(a);
    ra_put(a, value);
    current_sum += (uint16_t)value - old;
}

void current_reseal (void)
{
    sum_region = REGION_RAM_A;
    sum_count = PARTS * SOUND_SIZE;
    current_sum = mem_sum(RA_CURRENT);
}

void bank_reseal (uint8_t part)
{
    sum_region = REGION_RAM_A;
    sum_count = BANK_STRIDE;
    bank_sum[part] = mem_sum(RA_SOUNDS + (uint16_t)part * BANK_STRIDE) ^ (0x5A00 | part);
}

uint16_t settings_checksum (void)
{
    sum_region = REGION_RAM_B;
    sum_count = SET_SIZE - 2;
    return mem_sum((uint16_t)settings) ^ 0xA55A;
}

void settings_reseal (void)
{
    *(uint16_t __xdata *)(settings + SET_SIZE - 2) = settings_checksum();
}

void settings_put (uint8_t field, uint8_t value)
{
    if (settings[field] == value)
        return;
    settings[field] = value;
    settings_reseal();
}

void pattern_reseal (uint8_t pattern)
{
    sum_region = REGION_RAM_B;
    sum_count = PAT_SIZE;
    pattern_sum[pattern] = mem_sum((uint16_t)patterns[pattern]) ^ (0x3C00 | pattern);
}

/* Block helpers: the destination goes through P2:R0 (MOVX @R0), so the source
   can keep DPTR. Both use block_region and block_count (at least 1). */
void block_fill (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        push    _P2
        mov     _P1,_block_region
        mov     r0,dpl
        mov     _P2,dph
        mov     r6,_block_count
        mov     r7,(_block_count + 1)
        mov     a,r6
        jz      00001$
        inc     r7
00001$:
        mov     a,_block_value
00002$:
        movx    @r0,a
        inc     r0
        cjne    r0,#0,00003$
        inc     _P2
00003$:
        djnz    r6,00002$
        djnz    r7,00002$
        pop     _P2
        pop     _P1
        ret
    __endasm;
}

/* Copies block_count bytes of code space from block_from. */
void block_from_code (uint16_t address) __naked
{
    (void)address;
    __asm
        push    _P1
        push    _P2
        mov     _P1,_block_region
        mov     r0,dpl
        mov     _P2,dph
        mov     dpl,_block_from
        mov     dph,(_block_from + 1)
        mov     r6,_block_count
        mov     r7,(_block_count + 1)
        mov     a,r6
        jz      00001$
        inc     r7
00001$:
        clr     a
        movc    a,@a+dptr
        inc     dptr
        movx    @r0,a
        inc     r0
        cjne    r0,#0,00002$
        inc     _P2
00002$:
        djnz    r6,00001$
        djnz    r7,00001$
        pop     _P2
        pop     _P1
        ret
    __endasm;
}
