/* The main board as the firmware sees it: 80C552 registers, the external-memory
   regions selected by P1's low nibble, panel keys and lamp bits. */
#ifndef M14_HW_H
#define M14_HW_H

#include <stdint.h>

__sfr __at(0x80) P0;
__sfr __at(0x88) TCON;
__sfr __at(0x89) TMOD;
__sfr __at(0x8A) TL0;
__sfr __at(0x8C) TH0;
__sfr __at(0x90) P1;
__sfr __at(0x98) SCON;
__sfr __at(0x99) SBUF;
__sfr __at(0xA0) P2;
__sfr __at(0xA8) IE;
__sfr __at(0xB0) P3;
__sfr __at(0xB8) IP;
__sfr __at(0xC0) P4;
__sfr __at(0xC4) P5;
__sfr __at(0xC5) ADCON;
__sfr __at(0xC6) ADCH;

__sbit __at(0x89) IE0;
__sbit __at(0x8C) TR0;
__sbit __at(0x8D) TF0;
__sbit __at(0x98) RI;
__sbit __at(0x99) TI;
__sbit __at(0x9C) REN;
__sbit __at(0xA8) EX0;
__sbit __at(0xA9) ET0;
__sbit __at(0xAC) ES;
__sbit __at(0xAF) EA;
__sbit __at(0xB5) KEY_LINE;     /* P3.5: 0 while the key addressed by P4 is down */

/* P1 low nibble: the external-memory region behind MOVX. */
#define REGION_BANK0   0x00
#define REGION_RAM_A   0x08
#define REGION_RAM_B   0x09
#define REGION_CHIP    0x0A
#define REGION_LCD     0x0B
#define REGION_SOCKET0 0x0C
#define REGION_SOCKET1 0x0E

/* Panel keys. */
#define KEY_VCA_GATE   0
#define KEY_MUTE_BASS  3      /* MUTE of part p is key 7 - p */
#define KEY_MUTE_KICK  7
#define KEY_WRITE      8
#define KEY_SEL_BASS   11     /* SELECT of part p is key 15 - p */
#define KEY_SEL_KICK   15
#define KEY_PLAY       16
#define KEY_RECORD     17
#define KEY_EXIT       20
#define KEY_EDIT       21
#define KEY_STOP       23
#define KEY_F1         24
#define KEY_SONG_FWD   25
#define KEY_TAP        26
#define KEY_SONG_BACK  27
#define KEY_PAGE_FWD   28
#define KEY_PAGE_BACK  29
#define KEY_F3         30
#define KEY_F2         31
#define KEY_WHEEL      35
#define KEY_WHEEL_DIR  43
#define KEY_PAD1       55     /* pads 1-8: keys 55 down to 48 */
#define KEY_PAD9       63     /* pads 9-16: keys 63 down to 56 */
#define KEY_FOOT       64

/* Lamp latches in register bank 3 (never used as registers); a lamp is lit when
   its bit is 0. */
extern __data __at(0x18) volatile uint8_t lamp_bank[8];
#define LAMP_A lamp_bank[1]   /* 0x19: VCA-GATE, MUTE Bass..Kick, SELECT Kick, Snare */
#define LAMP_B lamp_bank[2]   /* 0x1A: SELECT HiHat, Perc, Bass, WRITE, RECORD, PLAY, EDIT, STOP */
#define LAMP_C lamp_bank[3]   /* 0x1B: pads 1-8, bit i for pad i + 1 */
#define LAMP_D lamp_bank[4]   /* 0x1C: pads 9-16, bit 15 - i for pad i + 1 */

#define PARTS 5
#define PART_PERC 3
#define PART_BASS 4

#endif
