#include "hw.h"
#include "mem.h"
#include "chip.h"
#include "midi.h"
#include "seq.h"
#include "lists.h"
#include "tables.h"
#include "ui.h"
#include "sound_map.h"
#include "sound.h"

__xdata uint8_t example_playing = 0xFF;

/* The controller values last sent per part, so that loading a Sound sends only
   what differs; 0xFF (never a controller value) forces a send. */
static __xdata uint8_t sent[PARTS][32];   /* stride 32: indexing by shifts */

static void send_field (uint8_t part, uint8_t cc, uint8_t field, uint8_t value)
{
    if (sent[part][field] == value)
        return;
    sent[part][field] = value;
    chip_send3(0xB0 | part, cc, value);
}

void sound_forget_sent (void)
{
    uint8_t p, f;
    for (p = 0; p < PARTS; p++)
        for (f = 0; f < SND_PARAMS; f++)
            sent[p][f] = 0xFF;
}

/* Controllers of the Sound fields SND_LEVEL..SND_DRIVE. */
static const uint8_t cc_of_field[SND_PARAMS] = {
    0, 0, 0,
    7,    /* level */
    14,   /* tune */
    19,   /* decay */
    18,   /* attack */
    20,   /* sustain */
    16,   /* cutoff / tone */
    17,   /* resonance */
    23,   /* envelope to filter */
    5,    /* glide time */
    24,   /* accent: velocity to cutoff */
    10,   /* pan */
    91,   /* effect 1 send */
    93,   /* effect 2 send */
    21,   /* release */
    27,   /* LFO wave */
    28,   /* LFO rate */
    26,   /* LFO depth */
    15,   /* filter drive */
};

uint8_t field_cc (uint8_t field)
{
    return field < SND_PARAMS ? cc_of_field[field] : 0;
}

uint8_t sound_count (uint8_t part)
{
    if (part == PART_BASS || drum_board)
        return 128;
    return 64;
}

uint8_t list_count (uint8_t part)
{
    if (part == PART_BASS)
        return synth_board ? list_expanded[part] : list_builtin[part];
    return drum_board ? list_expanded[part] : list_builtin[part];
}

/* The drum kits in the firmware image (image_map.h). */
#define KIT_TABLE ZM14_DRUM_KIT_OFFSET
#define KIT_BANK ((uint8_t)(KIT_TABLE >> 16))
#define KIT_ADDRESS ((uint16_t)KIT_TABLE)

/* The semitones each kit's pads are moved by on the chip: every boot reloads
   the chip's kits, and this scratch starts at 0 with it. A kit keeps its edit
   on the chip after the Perc part leaves it, so coming back may need a reset. */
static __xdata int8_t kit_offset[ZM14_KIT_COUNT];

static int8_t perc_tune_offset (void)
{
    return (int8_t)((current_get(PART_PERC, SND_TUNE) - 64) >> 2);
}

/* The list entry a part's current Sound selects: one beyond the list (a set
   or wave of a board that is not fitted now) falls back to the first. */
static uint8_t selected_entry (uint8_t part)
{
    uint8_t entry = current_get(part, SND_INSTR);
    return entry < list_count(part) ? entry : 0;
}

/* The Perc Sound's Tune moves every pad of its kit: the chip tunes kit pads
   only through their kit entries, so the firmware edits them (NRPN 24 on
   channel 1, for the kit that channel 4 has selected). */
void sound_send_kit_tuning (void)
{
    uint8_t kit = selected_entry(PART_PERC);
    int8_t offset = perc_tune_offset();
    uint16_t at = KIT_ADDRESS + (uint16_t)kit * ZM14_KIT_SIZE + ZM14_KIT_PAD_TUNING;
    uint8_t pad;
    int16_t v;
    if (kit >= ZM14_KIT_COUNT)
        return;
    kit_offset[kit] = offset;
    far_region = KIT_BANK;
    for (pad = 0; pad < ZM14_KIT_PADS; pad++, at += ZM14_KIT_PAD_SIZE) {
        v = far_get(at);
        if (v > 127)
            return;   /* no kits in this image */
        v += offset;
        chip_nrpn(24, pad + 1, v < 0 ? 0 : v > 127 ? 127 : (uint8_t)v);
    }
}

void sound_send_select (uint8_t part)
{
    uint8_t bank, program;
    uint8_t entry = selected_entry(part);
    list_select(part, entry, &bank, &program);
    chip_cc(part, 0, bank);
    if (program != 0xFF)
        chip_send2(0xC0 | part, program);
    else if (entry < ZM14_KIT_COUNT && kit_offset[entry] != perc_tune_offset())
        sound_send_kit_tuning();
}

void sound_update_accent (uint8_t part)
{
    seq_accent[part] = 100 + ((current_get(part, SND_ACCENT) * 27u) >> 7);
}

void sound_send (uint8_t part)
{
    uint8_t f, cc, v;
    uint8_t record[SOUND_SIZE];
    uint16_t from = RA_CURRENT + part * SOUND_SIZE;
    sound_send_select(part);
    for (f = SND_LEVEL; f < SND_PARAMS; f++)
        record[f] = ra_get(from + f);
    for (f = SND_LEVEL; f < SND_PARAMS; f++) {
        cc = cc_of_field[f];
        v = record[f];
        if (part == PART_BASS && seq_vca_gate && f == SND_SUSTAIN)
            v = 127;
        send_field(part, cc, f, v);
    }
    v = record[SND_GLIDE] ? 127 : 0;
    send_field(part, 65, SND_NUMBER, v);   /* the portamento switch, kept in an unused slot */
    sound_update_accent(part);
}

static void sound_announce (uint8_t part, uint8_t number)
{
    uint8_t ch = settings[SET_SYSCHAN] - 1 + part;
    if (settings[SET_TXPRG] && number < 128)
        midi_out2(0xC0 | (ch & 0x0F), number);
}

static uint16_t record_sum (uint16_t at)
{
    sum_region = REGION_RAM_A;
    sum_count = SOUND_SIZE;
    return mem_sum(at);
}

void sound_load (uint8_t part, uint8_t sound)
{
    uint16_t at = RA_CURRENT + part * SOUND_SIZE;
    uint16_t old = record_sum(at);
    ra_copy(at, sound_address(part, sound), SOUND_SIZE);
    ra_put(at + SND_NUMBER, sound);
    current_sum += record_sum(at) - old;   /* only this record changed */
    if (part == PART_BASS) {
        example_playing = 0xFF;
        ra_put(RA_EXAMPLE, 0);
    }
    sound_send(part);
    sound_announce(part, sound);
}

void sound_load_example (uint8_t n)
{
    uint8_t i;
    uint16_t to = RA_CURRENT + PART_BASS * SOUND_SIZE;
    uint16_t old = record_sum(to);
    for (i = 0; i < SOUND_SIZE; i++)
        ra_put(to + i, example_sounds[n][i]);
    ra_put(to + SND_NUMBER, n);
    current_sum += record_sum(to) - old;
    ra_put(RA_EXAMPLE, 0x80 | n);
    example_playing = n;
    sound_send(PART_BASS);
}

void sound_edit (uint8_t part, uint8_t field, uint8_t value)
{
    uint8_t cc = field_cc(field);
    current_put(part, field, value);
    if (field == SND_INSTR) {
        sound_send_select(part);
        return;
    }
    if (part == PART_PERC && field == SND_TUNE) {
        sound_send_kit_tuning();
        return;
    }
    if (part == PART_BASS && seq_vca_gate && field == SND_SUSTAIN)
        value = 127;
    if (cc)
        send_field(part, cc, field, value);
    if (field == SND_GLIDE)
        send_field(part, 65, SND_NUMBER, value ? 127 : 0);
    else if (field == SND_ACCENT)
        sound_update_accent(part);
    if (settings[SET_TXPARAM] && cc)
        midi_out3(0xB0 | ((settings[SET_SYSCHAN] - 1 + part) & 0x0F), cc, value);
}

void sound_store (uint8_t part, uint8_t slot)
{
    uint16_t to = sound_address(part, slot);
    ra_copy(to, RA_CURRENT + part * SOUND_SIZE, SOUND_SIZE);
    ra_put(to + SND_NUMBER, slot);
    bank_reseal(part);
    current_put(part, SND_NUMBER, slot);
    if (part == PART_BASS) {
        example_playing = 0xFF;
        ra_put(RA_EXAMPLE, 0);
    }
}
