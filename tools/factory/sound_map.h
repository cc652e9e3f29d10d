/*
 * Which sound-chip instrument each entry of a part's instrument list selects.
 *
 * Shared by the firmware (SDCC C) and the factory data generator (C++), so the
 * lists the panel steps through and the tables the generator writes cannot
 * disagree.  Plain C macros only: no storage, usable in both compilers.
 *
 * Parts play on MIDI channel part + 1 (status nibble = part).
 *
 * Kick, Snare, HiHat and Bass select an instrument with CC 0 (bank) followed by
 * a program change on the part's channel.  List entry k of part p is described
 * by the name record r = ZM14_NAME_BASE(p) + k; the chip's instrument value for
 * it is r + 1 (value 0 would fall onto the drum-kit path), sent as
 *     CC 0   = ZM14_SELECT_BANK(r)     (0 for values 1-127, 43 for 128-255)
 *     program = ZM14_SELECT_PROGRAM(r)  (value minus the bank's offset)
 * The chip adds 0 for banks 0-42 and 128 for banks 43-85 to the program.
 *
 * Perc plays drum kits on MIDI channel 4: list entry k is kit k, selected by
 * CC 0 = k on that channel (no program change needed).  Pad i (0-11) plays
 * note ZM14_PERC_PAD_NOTE(i); the kit's entries have fixed pitch.
 *
 * Entries at and above the built-in count need their board: the drum board's
 * instruments play samples that only the drum board maps into sample memory.
 */
#ifndef ZM14_SOUND_MAP_H
#define ZM14_SOUND_MAP_H

#include "image_map.h"

#define ZM14_PART_KICK 0
#define ZM14_PART_SNARE 1
#define ZM14_PART_HIHAT 2
#define ZM14_PART_PERC 3
#define ZM14_PART_BASS 4
#define ZM14_PART_COUNT 5

/* MIDI channel nibble of a part (0-15; MIDI channel part + 1). */
#define ZM14_PART_CHANNEL(part) (part)

/* List lengths: built in, with the drum board (parts 0-3), with the synth board (part 4). */
#define ZM14_KICK_COUNT 26
#define ZM14_SNARE_COUNT 25
#define ZM14_HIHAT_COUNT 7
#define ZM14_PERC_COUNT 10
#define ZM14_BASS_COUNT 28
#define ZM14_KICK_COUNT_DRUM_BOARD 40
#define ZM14_SNARE_COUNT_DRUM_BOARD 36
#define ZM14_HIHAT_COUNT_DRUM_BOARD 15
#define ZM14_PERC_COUNT_DRUM_BOARD 20
#define ZM14_BASS_COUNT_SYNTH_BOARD 65

/* Where each list's names start among the name records (image_map.h). */
#define ZM14_KICK_NAME_BASE 0
#define ZM14_SNARE_NAME_BASE 40
#define ZM14_HIHAT_NAME_BASE 76
#define ZM14_BASS_NAME_BASE 92

/* Name record of list entry k of part p (p 0, 1, 2 or 4). */
#define ZM14_NAME_BASE(p)                                                                                    \
    ((p) == ZM14_PART_KICK        ? ZM14_KICK_NAME_BASE                                                      \
         : (p) == ZM14_PART_SNARE ? ZM14_SNARE_NAME_BASE                                                     \
         : (p) == ZM14_PART_HIHAT ? ZM14_HIHAT_NAME_BASE                                                     \
                                  : ZM14_BASS_NAME_BASE)
#define ZM14_NAME_RECORD(p, k) (ZM14_NAME_BASE(p) + (k))

/* What selects name record r's instrument: chip value r + 1 (1-157). */
#define ZM14_SELECT_VALUE(r) ((r) + 1)
#define ZM14_SELECT_BANK(r) (((r) + 1) < 128 ? 0 : 43)
#define ZM14_SELECT_PROGRAM(r) (((r) + 1) & 127)

/* Drum kits: CC 0 on the Perc channel (MIDI channel 4) picks kit k. */
#define ZM14_PERC_CHANNEL 3
#define ZM14_PERC_KIT_BANK(k) (k)
#define ZM14_PERC_PAD_NOTE(i) ((i) + 1)

/* Notes the drum parts play their instruments at (the samples' own pitch).
   A HiHat instrument holds both hats: closed on 42, open on 46.  With the
   HiHat channel in mono mode (CC 126 = 0) each new hat cuts the ringing one,
   so a closed hat chokes an open one; the hats ignore note-off. */
#define ZM14_KICK_NOTE 36
#define ZM14_SNARE_NOTE 38
#define ZM14_HIHAT_CLOSED_NOTE 42
#define ZM14_HIHAT_OPEN_NOTE 46
/* Bass waves are tuned to equal temperament (A = note 69 at 440 Hz). */

#endif
