/* Persistent memory: the fixed places in battery RAM A that the rest of the
   instrument reads, and the firmware's own structures in RAM B. Everything here
   survives a reset; the start-up code never touches it. Scratch variables live
   in RAM B from 0x8000 up, which the start-up code clears. */
#ifndef M14_MEM_H
#define M14_MEM_H

#include <stdint.h>

/* RAM A */
#define RA_SYNTH_FLAG     181u      /* non-zero while the synth board's examples are available */
#define RA_KNOBS          405u      /* knob i's value 0-127 at 405 + i */
#define RA_EXAMPLE        2289u     /* 0x80 | n while example Sound n plays on the Bass */
#define RA_HOST_SYNC      6531u     /* 1: follow MIDI IN clock and transport */
#define RA_SOUNDS         7981u     /* Sound s of part p at 7981 + 4096 p + 32 s */
#define RA_CURRENT        37431u    /* part p's current Sound at 37431 + 32 p */
#define SOUND_SIZE        32u
#define BANK_STRIDE       4096u
#define SOUNDS_PER_PART   128u

/* Sound record bytes */
#define SND_FLAGS     0
#define SND_NUMBER    1
#define SND_INSTR     2
#define SND_LEVEL     3
#define SND_TUNE      4
#define SND_DECAY     5
#define SND_ATTACK    6
#define SND_SUSTAIN   7
#define SND_CUTOFF    8
#define SND_RESO      9
#define SND_ENVMOD    10
#define SND_GLIDE     11
#define SND_ACCENT    12
#define SND_PAN       13
#define SND_FX1       14
#define SND_FX2       15
#define SND_RELEASE   16
#define SND_LFOWAVE   17
#define SND_LFORATE   18
#define SND_LFODEPTH  19
#define SND_DRIVE     20
#define SND_PARAMS    21    /* bytes 3..20 are sent as controllers */

/* RAM B: settings */
#define SET_TEMPO      4
#define SET_SYSCHAN    5
#define SET_LOCAL      6
#define SET_MIDISYNC   7
#define SET_RXPRG      8
#define SET_TXPRG      9
#define SET_RXPARAM    10
#define SET_TXPARAM    11
#define SET_TXCLOCK    12
#define SET_FX1TYP     13
#define SET_FX1TIME    14
#define SET_FX1FB      15
#define SET_FX2TYP     16
#define SET_FX2TIME    17
#define SET_FX2FB      18
#define SET_EQ1F       19
#define SET_EQ1G       20
#define SET_EQ2F       21
#define SET_EQ2G       22
#define SET_PATTERN    23
#define SET_VCAGATE    24
#define SET_MODE       25   /* 5 bytes: 0 INT, 1 EXT per part */
#define SET_OVERBLAST  30
#define SET_MASTER     31
#define SET_GRIDVEL    32   /* 4 bytes: the velocities of SHIFT + pads 9-12 */
#define SET_SIZE       64

#define PATTERNS       64
#define STEPS          64
#define STEP_BYTES     6
#define PAT_HEADER     16
#define PAT_SIZE       (PAT_HEADER + STEPS * STEP_BYTES)
/* pattern header bytes */
#define PH_SIG         0      /* 'P' */
#define PH_NAME        1      /* 10 characters, blank padded */
#define PH_BARS        11     /* 1-4 */
#define PH_GROOVE      12     /* 0-7 */
#define PH_TRANSP      13     /* semitones, 64 = none */
/* step bytes */
#define ST_KICK        0      /* velocity, 0 = off */
#define ST_SNARE       1
#define ST_HIHAT       2
#define ST_PERC        3      /* low nibble pad 1-12 (0 off), high nibble velocity level */
#define ST_BASS        4      /* note, 0 = rest */
#define ST_BFLAGS      5      /* bit 0 accent, bit 1 slide, bits 2-3 gate */

#define BF_ACCENT      0x01
#define BF_SLIDE       0x02
#define BF_GATE        0x0C   /* 0 to the next step, 1 half a step, 2 a sixth, 3 held into the next */
#define BF_GATE_SHIFT  2

extern __xdata __at(0x0000) uint8_t settings[SET_SIZE];
extern __xdata __at(0x0040) uint16_t pattern_sum[PATTERNS];
extern __xdata __at(0x00C0) uint16_t bank_sum[5];
extern __xdata __at(0x00CA) uint16_t current_sum;
extern __xdata __at(0x00CC) uint16_t sums_signature;
extern __xdata __at(0x0100) uint8_t patterns[PATTERNS][PAT_SIZE];

/* RAM A access: each call selects RAM A for its own accesses only. */
uint8_t ra_get (uint16_t address);
void ra_put (uint16_t address, uint8_t value);
void ra_copy (uint16_t to, uint16_t from, uint8_t count);            /* within RAM A */

/* A byte of any region. */
extern __data uint8_t far_region;
uint8_t far_get (uint16_t address);

/* 16-bit sum of count bytes from address in the given region. */
extern __data uint8_t sum_region;
extern __data uint16_t sum_count;
uint16_t mem_sum (uint16_t address);

extern __data uint8_t block_region;
extern __data uint16_t block_count;
extern __data uint8_t block_value;
extern __data uint16_t block_from;
void block_fill (uint16_t address);
void block_from_code (uint16_t address);

uint16_t sound_address (uint8_t part, uint8_t sound);
uint8_t current_get (uint8_t part, uint8_t field);
void current_put (uint8_t part, uint8_t field, uint8_t value);
void current_reseal (void);
void bank_reseal (uint8_t part);
void settings_put (uint8_t field, uint8_t value);
void settings_reseal (void);
void pattern_reseal (uint8_t pattern);
uint16_t settings_checksum (void);

#endif
