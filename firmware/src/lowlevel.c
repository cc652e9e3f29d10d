/* The routines that must be written in assembler: each selects a memory region
   for its own accesses and puts P1 back. They live in a module of their own so
   that the compiler treats every call as clobbering all registers. */
#include "hw.h"
#include "mem.h"
#include "tables.h"
#include "lcd.h"
#include "lowlevel.h"

__data uint8_t m0, m1, m2;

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

/* value arrives in the compiler's parameter slot in RAM B, read before RAM A is selected */
void ra_put (uint16_t address, uint8_t value) __naked
{
    (void)address;
    (void)value;
    __asm
        mov     r2,dpl
        mov     r3,dph
        mov     dptr,#_ra_put_PARM_2
        movx    a,@dptr
        mov     dpl,r2
        mov     dph,r3
        push    _P1
        mov     _P1,#0x08
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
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
void copy_to_ram_a (uint16_t address) __naked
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

/* Writes m0 (and m1, m2 for count 2 and 3) to the chip's MIDI port. */
void chip_out (uint8_t count) __naked
{
    (void)count;
    __asm
        mov     r7,dpl
        mov     c,_EA
        clr     _EA
        push    psw
        push    _P1
        mov     _P1,#0x0A
        mov     dptr,#0x0000
        mov     a,_m0
        movx    @dptr,a
        dec     r7
        mov     a,r7
        jz      00001$
        mov     a,_m1
        movx    @dptr,a
        dec     r7
        mov     a,r7
        jz      00001$
        mov     a,_m2
        movx    @dptr,a
00001$:
        pop     _P1
        pop     psw
        mov     _EA,c
        ret
    __endasm;
}

uint8_t chip_uart_mode (void) __naked
{
    __asm
        push    _P1
        mov     _P1,#0x0A
        mov     dptr,#0x0001
        mov     a,#0x3F
        movx    @dptr,a
        mov     dptr,#0x0000
        movx    a,@dptr
        pop     _P1
        mov     dpl,a
        ret
    __endasm;
}

/* The display: address 0 takes commands, address 1 characters. */
void lcd_command (uint8_t value) __naked
{
    (void)value;
    __asm
        mov     a,dpl
        push    _P1
        mov     _P1,#0x0B
        mov     dptr,#0x0000
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
}

void lcd_data (uint8_t value) __naked
{
    (void)value;
    __asm
        mov     a,dpl
        push    _P1
        mov     _P1,#0x0B
        mov     dptr,#0x0001
        movx    @dptr,a
        pop     _P1
        ret
    __endasm;
}


/* The eight keys base..base + 7 of the matrix as one byte, bit i for key base + i. */
uint8_t key_group (uint8_t base) __naked
{
    (void)base;
    __asm
        mov     r6,dpl
        mov     r5,#0
        mov     r4,#0x01
        mov     r7,#8
00001$:
        mov     _P4,r6
        jb      _KEY_LINE,00002$
        mov     a,r5
        orl     a,r4
        mov     r5,a
00002$:
        mov     a,r4
        rl      a
        mov     r4,a
        inc     r6
        djnz    r7,00001$
        mov     dpl,r5
        ret
    __endasm;
}

__data uint8_t knob_next;
__data uint8_t pot_new;
__idata uint8_t knob_value[35];

/* Converts the next pot (set the multiplexer on P4, start with ADCS, wait for
   ADCI; ADCON is only ever written whole) and returns its index when its value
   127 - reading / 8 has changed (the value in pot_new), else 0xFF. */
uint8_t pot_scan (void) __naked
{
    __asm
        mov     a,_knob_next
        mov     r7,a
        mov     dptr,#_converter_map
        movc    a,@a+dptr
        mov     r6,a
        anl     a,#0x07
        mov     _P4,a
        mov     a,r6
        swap    a
        anl     a,#0x07
        orl     a,#0x08
        mov     _ADCON,a
00001$:
        mov     a,_ADCON
        jnb     acc.4,00001$
        mov     a,_ADCH
        clr     c
        rrc     a
        cpl     a
        anl     a,#0x7F
        mov     r5,a
        mov     a,r7
        inc     a
        cjne    a,#35,00002$
        clr     a
00002$:
        mov     _knob_next,a
        mov     a,r7
        add     a,#_knob_value
        mov     r0,a
        mov     a,@r0
        xrl     a,r5
        jz      00003$
        mov     a,r5
        mov     @r0,a
        mov     _pot_new,a
        mov     dpl,r7
        ret
00003$:
        mov     dpl,#0xFF
        ret
    __endasm;
}

/* Writes the characters of lcd_text that differ from lcd_shown. The display
   decodes only address bit 0 (command or character), so MOVX @R1 with R1 = 0
   or 1 reaches it while DPTR and P2:R0 walk the two copies in RAM B. */
void lcd_sync (void) __naked
{
    __asm
        push    _P2
        mov     r7,#0
00001$:
        mov     r6,#0
        mov     r5,#0xFF
        mov     a,r7
        swap    a
        mov     r4,a
        add     a,#_lcd_text
        mov     dpl,a
        clr     a
        addc    a,#(_lcd_text >> 8)
        mov     dph,a
        mov     a,r4
        add     a,#_lcd_shown
        mov     r0,a
        clr     a
        addc    a,#(_lcd_shown >> 8)
        mov     _P2,a
00002$:
        movx    a,@dptr
        mov     r3,a
        movx    a,@r0
        xrl     a,r3
        jz      00005$
        mov     a,r3
        movx    @r0,a
        mov     a,r5
        xrl     a,r6
        jz      00004$
        mov     a,r7
        jz      00003$
        mov     a,#0x40
00003$:
        orl     a,r6
        orl     a,#0x80
        mov     r1,#0
        mov     _P1,#0x0B
        movx    @r1,a
        mov     _P1,#0x09
00004$:
        mov     a,r3
        mov     r1,#1
        mov     _P1,#0x0B
        movx    @r1,a
        mov     _P1,#0x09
        mov     a,r6
        inc     a
        mov     r5,a
00005$:
        inc     dptr
        inc     r0
        cjne    r0,#0,00006$
        inc     _P2
00006$:
        inc     r6
        cjne    r6,#16,00002$
        inc     r7
        cjne    r7,#2,00001$
        pop     _P2
        ret
    __endasm;
}

/* The keys read every other tick, as bits: 0 the wheel's pulse, 1 its
   direction, 2 TAP, 3 the footswitch. */
uint8_t fast_keys (void) __naked
{
    __asm
        mov     r7,#0
        mov     _P4,#35
        jb      _KEY_LINE,00001$
        orl     0x07,#0x01      ; R7 of bank 0
00001$:
        mov     _P4,#43
        jb      _KEY_LINE,00002$
        orl     0x07,#0x02      ; R7 of bank 0
00002$:
        mov     _P4,#26
        jb      _KEY_LINE,00003$
        orl     0x07,#0x04      ; R7 of bank 0
00003$:
        mov     a,_P5
        jb      acc.7,00004$
        orl     0x07,#0x08      ; R7 of bank 0
00004$:
        mov     dpl,r7
        ret
    __endasm;
}

/* A single-byte edit of part's current Sound (RAM A 37431 + 32 part + field),
   keeping the current Sounds' checksum (RAM B) up to date without summing the
   records again. field and value come in the compiler's parameter slots. */
typedef char current_sounds_at_37431[(RA_CURRENT == 37431u) ? 1 : -1];

void current_put (uint8_t part, uint8_t field, uint8_t value) __naked
{
    (void)part;
    (void)field;
    (void)value;
    __asm
        mov     a,dpl
        swap    a
        rl      a
        mov     r7,a
        mov     dptr,#_current_put_PARM_2
        movx    a,@dptr
        add     a,r7
        mov     r7,a
        mov     dptr,#_current_put_PARM_3
        movx    a,@dptr
        mov     r6,a
        mov     a,#(37431 & 0xFF)
        add     a,r7
        mov     dpl,a
        clr     a
        addc    a,#(37431 >> 8)
        mov     dph,a
        push    _P1
        mov     _P1,#0x08
        movx    a,@dptr
        mov     r5,a
        mov     a,r6
        movx    @dptr,a
        pop     _P1
        mov     dptr,#_current_sum
        movx    a,@dptr
        add     a,r6
        mov     r4,a
        inc     dptr
        movx    a,@dptr
        addc    a,#0
        mov     r3,a
        clr     c
        mov     a,r4
        subb    a,r5
        mov     r4,a
        mov     a,r3
        subb    a,#0
        mov     r3,a
        mov     dptr,#_current_sum
        mov     a,r4
        movx    @dptr,a
        inc     dptr
        mov     a,r3
        movx    @dptr,a
        ret
    __endasm;
}
