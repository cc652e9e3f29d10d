/*
 * Where everything lives in the firmware image, the sample ROMs and the
 * expansion images: the one place these addresses and sizes are written.
 *
 * Included by the firmware (SDCC C), the factory data generator, the machine
 * and sound-chip models and the tests, so moving a table here moves it for
 * every reader and writer at once.  Plain C macros only: no storage, usable in
 * both compilers.  Offsets are bytes into the image they belong to.
 */
#ifndef ZM14_IMAGE_MAP_H
#define ZM14_IMAGE_MAP_H

/* Image sizes. */
#define ZM14_FIRMWARE_SIZE 524288UL
#define ZM14_SAMPLE_ROM_SIZE 4194304UL
#define ZM14_EXPANSION_SIZE 131072UL
/* The CPU's code space: the firmware's first 64 KB bank, the least image the
   sound chip accepts. */
#define ZM14_CODE_SPACE 65536UL

/* An expansion image ends with "KDSB" and its kind ('1' drum, '2' synth). */
#define ZM14_EXPANSION_TAG_OFFSET 0x1FFFAUL
#define ZM14_EXPANSION_TAG_SIZE 5

/* The panel tables in the code bank: one 7-byte knob record per pot, then the
   converter channel of each pot. */
#define ZM14_KNOB_TABLE_OFFSET 8124
#define ZM14_KNOB_RECORD_SIZE 7
#define ZM14_CONVERTER_MAP_OFFSET 12927
/* The synth board's example Sounds: 32 records of 32 bytes. */
#define ZM14_EXAMPLE_SOUNDS_OFFSET 56037

/* The sound chip's instruments, and their names: 9-byte records, eight
   printable characters padded with blanks, then a 0 byte. */
#define ZM14_INSTRUMENT_COUNT 413
#define ZM14_NAME_TABLE_OFFSET 41206UL
#define ZM14_NAME_RECORD_SIZE 9
#define ZM14_NAME_RECORD_COUNT ZM14_INSTRUMENT_COUNT
/* Percussion instrument n (what a kit entry names) is instrument 157 + n. */
#define ZM14_PERC_INSTRUMENT_NAME_BASE 157
#define ZM14_PERC_INSTRUMENT_COUNT 256

/* The sound chip's word tables: a big-endian word count, then big-endian
   words.  The sizes are the least the chip accepts. */
#define ZM14_DSP_TABLE_OFFSET 66048UL
#define ZM14_DSP_TABLE_MIN_WORDS 4117
#define ZM14_PROGRAM_TABLE_OFFSET 88320UL
#define ZM14_PROGRAM_TABLE_WORDS 288
#define ZM14_INSTRUMENT_TABLE_OFFSET 88898UL
#define ZM14_INSTRUMENT_TABLE_WORDS 21012
/* Word index, within the instrument table, of the percussion instruments'
   entry offsets (ZM14_PERC_INSTRUMENT_COUNT words). */
#define ZM14_PERCUSSION_POINTERS 20756

/* The drum kits: 20 kits of 12 pads, 6 bytes a pad, byte 5 the pad's tuning
   in semitones around 64. */
#define ZM14_DRUM_KIT_OFFSET 260698UL
#define ZM14_KIT_COUNT 20
#define ZM14_KIT_PADS 12
#define ZM14_KIT_PAD_SIZE 6
#define ZM14_KIT_PAD_TUNING 5
/* Written out: the firmware compiler emits different code for the product. */
#define ZM14_KIT_SIZE 72
#ifdef __cplusplus
static_assert(ZM14_KIT_SIZE == ZM14_KIT_PADS * ZM14_KIT_PAD_SIZE, "a kit record holds its pads");
#endif

/* Samples in the firmware image: bytes from 40000h are copied, big-endian,
   into the chip's sample memory from word 18000h (the first 64 KB, or up to
   the image's end with the drum board fitted, which maps its own image's first
   64 KB at word 38000h). */
#define ZM14_FIRMWARE_SAMPLES_OFFSET 0x40000UL
#define ZM14_FIRMWARE_SAMPLES_WORD 0x18000UL
#define ZM14_FIRMWARE_SAMPLES_BYTES 0x10000UL
#define ZM14_FIRMWARE_SAMPLES_BYTES_DRUM_BOARD 0x40000UL
#define ZM14_DRUM_BOARD_SAMPLES_WORD 0x38000UL
#define ZM14_DRUM_BOARD_SAMPLES_BYTES 0x10000UL

/* Where the two sample ROMs appear in the sound chip's address space. */
#define ZM14_SAMPLE_ROM_BASE_0 0x800000UL
#define ZM14_SAMPLE_ROM_BASE_1 0xC00000UL

#endif
