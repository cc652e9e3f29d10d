/* The panel: keys, knobs, data wheel, display screens and menus, and what
   MIDI IN does to the parts. Runs in the main loop, once per tick. */
#include "hw.h"
#include "mem.h"
#include "chip.h"
#include "lcd.h"
#include "midi.h"
#include "seq.h"
#include "lists.h"
#include "tables.h"
#include "sound.h"
#include "menu.h"
#include "lowlevel.h"
#include "ui.h"

__data uint8_t drum_board, synth_board, io_board;

enum { SCR_MAIN, SCR_MENUS, SCR_MENU, SCR_GRID, SCR_WRITE };

static __xdata uint8_t screen;
static __xdata uint8_t dirty;
static __xdata uint8_t selected;
static __xdata uint8_t held_select;
static __xdata uint8_t shift;
static __xdata uint8_t key_state[8];
static __xdata uint8_t scan_group;
static __data uint8_t fast_was;
static __xdata uint8_t pending_sound[5];   /* Sound chosen by the knob, 0xFF none */
static __xdata uint8_t pending_next;
static __xdata uint8_t sound_waiting;     /* set with a pending Sound, cleared when none is left */
static __xdata uint16_t last_load;        /* tick of the last Sound loaded by a knob */
static __data uint8_t slot;
static __xdata uint16_t flash_until;
static __xdata uint16_t flash_number;
static __xdata uint8_t flash_part;
static __xdata uint8_t flash_on;
static __xdata uint16_t last_tap;
static __xdata uint8_t shown_pattern;
static __xdata uint8_t shown_playing;
static __xdata uint8_t grid_bar;
static __xdata uint8_t grid_vel;
static __xdata uint8_t grid_note;
static __xdata uint8_t write_pattern;
static __xdata uint8_t write_slot;
static __xdata uint8_t lamp_wait;

static const char part_name[5][6] = { "Kick ", "Snare", "HiHat", "Perc ", "Bass " };
static const uint8_t drum_note[3] = { 36, 38, 42 };

uint8_t key_is_down (uint8_t key)
{
    P4 = key;
    return !KEY_LINE;
}

/* ---- expansions and the chip set-up at boot ---- */

/* An expansion image ends with "KDSB" and its kind, in the socket's upper bank. */
static uint8_t socket_has (uint8_t region, char kind)
{
    static const char tag[4] = { 'K', 'D', 'S', 'B' };
    uint8_t i;
    far_region = region | 1;
    for (i = 0; i < 4; i++)
        if (far_get((uint16_t)ZM14_EXPANSION_TAG_OFFSET + i) != (uint8_t)tag[i])
            return 0;
    return far_get((uint16_t)ZM14_EXPANSION_TAG_OFFSET + 4) == (uint8_t)kind;
}

void detect_expansions (void)
{
    uint8_t example;
    drum_board = socket_has(REGION_SOCKET0, '1');
    synth_board = socket_has(REGION_SOCKET1, '2');
    ra_put(RA_SYNTH_FLAG, synth_board);
    /* an example Sound still on the Bass from before the power cycle */
    example = ra_get(RA_EXAMPLE);
    if ((example & 0x80) && synth_board && (example & 0x7F) < EXAMPLES
        && current_get(PART_BASS, SND_NUMBER) == (example & 0x7F))
        example_playing = example & 0x7F;
    else if (example)
        ra_put(RA_EXAMPLE, 0);
}

void send_eq (uint8_t which)
{
    switch (which) {
    case 0: chip_nrpn(55, 0, 64 + 4 * settings[SET_OVERBLAST]); break;
    case 1: chip_nrpn(55, 1, settings[SET_EQ1G]); break;
    case 2: chip_nrpn(55, 2, settings[SET_EQ2G]); break;
    case 9: chip_nrpn(55, 9, settings[SET_EQ1F]); break;
    case 10: chip_nrpn(55, 10, settings[SET_EQ2F]); break;
    }
}

/* The effect programs restart on every macro or GS message, so these go out
   only at boot and when a setting changes. */
void send_fx (uint8_t unit, uint8_t macro)
{
    uint8_t t = settings[unit ? SET_FX2TIME : SET_FX1TIME];
    uint8_t f = settings[unit ? SET_FX2FB : SET_FX1FB];
    if (macro)
        chip_cc(0, unit ? 81 : 80, settings[unit ? SET_FX2TYP : SET_FX1TYP]);
    if (t != 0xFF)
        chip_gs(unit ? 0x3C : 0x34, t);
    if (f != 0xFF)
        chip_gs(unit ? 0x3B : 0x35, f);
}

void chip_setup (void)
{
    uint8_t p, k, bank, program;
    io_board = chip_open();
    sound_forget_sent();
    for (p = 0; p < PARTS; p++) {
        sound_send(p);
        chip_cc(p, 30, 64);   /* the LFO moves the filter; LFODpth sets how far */
    }
    chip_cc(PART_BASS, 126, 1);
    chip_cc(2, 126, 0);   /* hi-hats in mono: a closed hat chokes an open one */
    /* Loop tracks: the drum loops play kits, the melodic ones Bass waves. */
    for (k = 0; k < 8; k++) {
        if (k >= 4 && k < 7) {
            list_select(PART_BASS, k, &bank, &program);
            chip_cc(5 + k, 0, bank);
            chip_send2(0xC5 + k, program);
        } else {
            chip_cc(5 + k, 0, k);
            chip_send2(0xC5 + k, 0);
        }
    }
    chip_nrpn(55, 3, 64);
    chip_nrpn(55, 8, 12);
    chip_nrpn(55, 11, 64);
    send_eq(0); send_eq(1); send_eq(2); send_eq(9); send_eq(10);
    send_fx(0, 1);
    send_fx(1, 1);
    chip_cc(15, 7, settings[SET_MASTER]);
}

/* ---- display ---- */

static void show_main (void)
{
    uint8_t i, pat = seq_next_pattern;
    lcd_clear();
    if (flash_on) {
        lcd_puts(0, 0, "Sound:");
        lcd_number(0, 6, flash_number, 3);
        lcd_puts(0, 11, part_name[flash_part]);
    } else {
        lcd_number(0, 0, pat + 1, 2);
        lcd_putc(0, 2, ':');
        for (i = 0; i < 10; i++)
            lcd_putc(0, 3 + i, patterns[pat][PH_NAME + i]);
    }
    lcd_puts(1, 0, seq_playing ? "PLAY  Tempo:" : "STOP  Tempo:");
    if (settings[SET_TEMPO] >= 100)
        lcd_number(1, 12, settings[SET_TEMPO], 3);
    else
        lcd_number(1, 12, settings[SET_TEMPO], 2);
}

static void show_grid (void)
{
    uint8_t i, v;
    uint8_t __xdata *s = &patterns[seq_next_pattern][PAT_HEADER + grid_bar * 16 * STEP_BYTES];
    uint8_t field = selected == PART_PERC ? ST_PERC : selected == PART_BASS ? ST_BASS : selected;
    lcd_clear();
    lcd_puts(0, 0, "Grid ");
    lcd_puts(0, 5, part_name[selected]);
    lcd_puts(0, 11, "Bar");
    lcd_putc(0, 14, '1' + grid_bar);
    for (i = 0; i < 16; i++) {
        v = s[i * STEP_BYTES + field];
        if (selected == PART_PERC)
            v &= 0x0F;
        lcd_putc(1, i, v ? ((v & 0x80) ? '#' : '*') : '.');
    }
}

static void show_write (void)
{
    lcd_clear();
    if (write_pattern) {
        lcd_puts(0, 0, "Write Pattern");
        lcd_puts(1, 0, "To:");
        lcd_number(1, 3, write_slot + 1, 2);
    } else {
        lcd_puts(0, 0, "Write Sound");
        lcd_puts(0, 11, part_name[selected]);
        lcd_puts(1, 0, "To:");
        lcd_number(1, 3, write_slot, 3);
    }
    lcd_puts(1, 9, "F1=OK");
}

static void render (void)
{
    switch (screen) {
    case SCR_MAIN: show_main(); break;
    case SCR_MENUS: menu_show_list(); break;
    case SCR_MENU: menu_show_item(selected); break;
    case SCR_GRID: show_grid(); break;
    case SCR_WRITE: show_write(); break;
    }
    lcd_flush();
}

static void flash_sound (uint8_t part, uint16_t number)
{
    flash_part = part;
    flash_number = number;
    flash_on = 1;
    flash_until = ticks + 1200;
    dirty = 1;
}

/* ---- lamps ---- */

static const uint8_t bit_of[8] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 };
/* SELECT lamps: latch 0x19 bits 6, 7 for Kick and Snare, 0x1A bits 0-2 for the rest */
static const uint8_t select_a[5] = { 0x40, 0x80, 0, 0, 0 };
static const uint8_t select_b[5] = { 0, 0, 0x01, 0x02, 0x04 };
/* MUTE lamps: latch 0x19, Kick bit 5 down to Bass bit 1, i.e. the mute mask reversed */
static const uint8_t mute_lamps[32] = {
    0x00, 0x20, 0x10, 0x30, 0x08, 0x28, 0x18, 0x38, 0x04, 0x24, 0x14, 0x34, 0x0C, 0x2C, 0x1C, 0x3C,
    0x02, 0x22, 0x12, 0x32, 0x0A, 0x2A, 0x1A, 0x3A, 0x06, 0x26, 0x16, 0x36, 0x0E, 0x2E, 0x1E, 0x3E,
};
/* pads 9-16 light bits 7 down to 0 of latch 0x1C: a byte reversed */
static uint8_t reversed (uint8_t v)
{
    uint8_t r = 0, i;
    for (i = 0; i < 8; i++)
        if (v & bit_of[i])
            r |= bit_of[7 - i];
    return r;
}

static void update_lamps (void)
{
    uint8_t a, b, c = 0, d = 0, i;
    uint8_t sel = selected < 5 ? selected : 0;
    a = mute_lamps[seq_mutes & 0x1F] | select_a[sel];
    if (seq_vca_gate) a |= 0x01;
    b = select_b[sel];
    if (screen == SCR_WRITE) b |= 0x08;
    if (screen == SCR_GRID) b |= 0x10;
    b |= seq_playing ? 0x20 : 0x80;
    if (screen == SCR_MENUS || screen == SCR_MENU) b |= 0x40;
    if (screen == SCR_GRID) {
        uint8_t __xdata *s = &patterns[seq_next_pattern][PAT_HEADER + grid_bar * 16 * STEP_BYTES];
        uint8_t field = selected == PART_PERC ? ST_PERC : selected == PART_BASS ? ST_BASS : selected;
        uint8_t mask = selected == PART_PERC ? 0x0F : 0xFF;
        for (i = 0; i < 8; i++) {
            if (s[i * STEP_BYTES + field] & mask) c |= bit_of[i];
            if (s[(i + 8) * STEP_BYTES + field] & mask) d |= bit_of[7 - i];
        }
    } else {
        c = bit_of[seq_next_pattern & 7];
        d = reversed(seq_loops);
    }
    LAMP_A = ~a;
    LAMP_B = ~b;
    LAMP_C = ~c;
    LAMP_D = ~d;
}

/* ---- patterns ---- */

static void pattern_apply (uint8_t pat)
{
    seq_groove = patterns[pat][PH_GROOVE] & 3;
    seq_transpose = patterns[pat][PH_TRANSP];
    settings_put(SET_PATTERN, pat);
}

static void choose_pattern (uint8_t pat)
{
    pat &= 63;
    seq_next_pattern = pat;
    if (seq_playing) {
        /* its groove and transposition come with it at the bar end */
        settings_put(SET_PATTERN, pat);
    } else {
        seq_pattern = pat;
        pattern_apply(pat);
    }
    dirty = 1;
}

static void grid_toggle (uint8_t index)
{
    uint8_t pat = seq_next_pattern;
    uint8_t __xdata *s = &patterns[pat][PAT_HEADER + (grid_bar * 16 + index) * STEP_BYTES];
    if (selected < 3) {
        s[selected] = s[selected] ? 0 : settings[SET_GRIDVEL + grid_vel];
    } else if (selected == PART_PERC) {
        /* a Perc step keeps the velocity's top three bits beside its note; the accent's
           flag would become a status byte on the wire, so the accent takes the loudest */
        uint8_t v = settings[SET_GRIDVEL + grid_vel];
        v = (v & 0x80) ? 0x70 : (v & 0x70);
        s[ST_PERC] = (s[ST_PERC] & 0x0F) ? 0 : (v | grid_note);
    } else {
        s[ST_BASS] = s[ST_BASS] ? 0 : grid_note;
        s[ST_BFLAGS] = grid_vel == 3 ? BF_ACCENT : 0;
    }
    pattern_reseal(pat);
    dirty = 1;
}

/* Real-time recording: a note lands on the step being played. */
static void record_note (uint8_t part, uint8_t note, uint8_t velocity)
{
    uint8_t pat = seq_pattern;
    uint8_t step = seq_step ? seq_step - 1 : seq_bars * 16 - 1;
    uint8_t __xdata *s = &patterns[pat][PAT_HEADER + step * STEP_BYTES];
    if (part < 3)
        s[part] = note == 46 ? (velocity | 0x80) : velocity;   /* the hi-hat's open flag */
    else if (part == PART_PERC)
        s[ST_PERC] = (velocity & 0xF0) | note;
    else {
        s[ST_BASS] = note;
        s[ST_BFLAGS] = velocity >= 110 ? BF_ACCENT : 0;
    }
    pattern_reseal(pat);
    dirty = 1;
}

/* ---- Sounds from the panel ---- */

static uint8_t current_sound (uint8_t part)
{
    return current_get(part, SND_NUMBER);
}

static void step_sound (uint8_t part, int8_t dir)
{
    int16_t n = current_sound(part);
    int16_t top = sound_count(part);
    if (part == PART_BASS && example_playing != 0xFF)
        n = 128 + example_playing;
    if (part == PART_BASS && synth_board)
        top += EXAMPLES;
    n += dir;
    if (n < 0 || n >= top)
        return;
    if (n >= 128)
        sound_load_example((uint8_t)(n - 128));
    else
        sound_load(part, (uint8_t)n);
    flash_sound(part, (uint16_t)n);
}

static uint8_t knob_part (uint8_t section)
{
    uint8_t p;
    if (section == PART_BASS && (held_select & 0x0F))
        for (p = 0; p < 4; p++)
            if (held_select & (1 << p))
                return p;
    return section;
}

static void knob_moved (uint8_t i, uint8_t v)
{
    const uint8_t __code *record = &knob_table[0][0] + ((uint16_t)i << 3) - i;
    uint8_t kind = record[KR_KIND];
    uint8_t part = record[KR_SECTION];
    uint8_t field = record[KR_FIELD];
    uint8_t n;
    if (part == PART_BASS && (held_select & 0x0F))
        part = knob_part(part);

    switch (kind) {
    case KIND_SOUND:
        /* loaded by the housekeeping slot, so a fast turn loads only where it stops */
        pending_sound[part] = (uint8_t)(((uint16_t)v * sound_count(part)) >> 7);
        sound_waiting = 1;
        break;
    case KIND_LIST:
        n = (uint8_t)(((uint16_t)v * list_count(part)) >> 7);
        if (n != current_get(part, SND_INSTR))
            sound_edit(part, SND_INSTR, n);
        break;
    case KIND_MASTER:
        chip_cc(15, 7, v);
        settings_put(SET_MASTER, v);
        break;
    case KIND_OVERBLAST:
        n = v >> 3;
        if (n != settings[SET_OVERBLAST]) {
            settings_put(SET_OVERBLAST, n);
            send_eq(0);
        }
        break;
    default:
        sound_edit(part, field, v);
        break;
    }
}

/* Takes the pots' positions without acting on them: the Sounds keep their
   stored values until a knob is turned. */
void knobs_init (void)
{
    uint8_t i;
    knob_next = 0;
    for (i = 0; i < KNOBS; i++) {
        knob_value[i] = 0xFF;
        pot_scan();
        ra_put(RA_KNOBS + i, knob_value[i]);
    }
    for (i = 0; i < PARTS; i++)
        pending_sound[i] = 0xFF;
    sound_waiting = 0;
}

static void knobs_scan (void)
{
    uint8_t i = pot_scan();
    if (i == 0xFF)
        return;
    ra_put(RA_KNOBS + i, pot_new);
    knob_moved(i, pot_new);
}

/* One waiting Sound load, the parts taken in turn. */
static void load_pending_sound (void)
{
    uint8_t p = pending_next, n, tries;
    /* most calls find nothing: the scan of all five parts is then skipped */
    if (!sound_waiting)
        return;
    for (tries = 0; tries < PARTS; tries++) {
        p = p == 4 ? 0 : p + 1;
        if (pending_sound[p] != 0xFF)
            break;
    }
    pending_next = p;
    n = pending_sound[p];
    if (n == 0xFF) {
        sound_waiting = 0;
        return;
    }
    pending_sound[p] = 0xFF;
    last_load = ticks;
    if (n != current_sound(p) || (p == PART_BASS && example_playing != 0xFF)) {
        sound_load(p, n);
        flash_sound(p, n);
    }
}

/* ---- keys ---- */

static void set_tempo (int16_t bpm)
{
    if (bpm < 40) bpm = 40;
    if (bpm > 250) bpm = 250;
    settings_put(SET_TEMPO, (uint8_t)bpm);
    seq_set_tempo((uint8_t)bpm);
    dirty = 1;
}

static void tap (void)
{
    uint16_t gap = ticks - last_tap;
    last_tap = ticks;
    if (gap >= 240 && gap <= 1500)
        set_tempo((int16_t)(60000u / gap));
}

static void go_main (void)
{
    screen = SCR_MAIN;
    dirty = 1;
}

/* WRITE's F1: the selected part's Sound into the chosen slot, or the pattern. */
static void write_confirm (void)
{
    if (write_pattern) {
        uint16_t i;
        uint8_t __xdata *to = patterns[write_slot];
        const uint8_t __xdata *from = patterns[seq_next_pattern];
        for (i = 0; i < PAT_SIZE; i++)
            to[i] = from[i];
        pattern_reseal(write_slot);
        choose_pattern(write_slot);
    } else {
        sound_store(selected, write_slot);
        flash_sound(selected, write_slot);
    }
    go_main();
}

static void grid_open (void)
{
    screen = SCR_GRID;
    grid_bar = 0;
    grid_note = selected == PART_PERC ? 1 : 36;
}

static void pad_down (uint8_t pad)
{
    if (screen == SCR_GRID) {
        if (shift && pad >= 8 && pad < 12) {
            grid_vel = pad - 8;
            dirty = 1;
        } else {
            grid_toggle(pad);
        }
        return;
    }
    if (pad < 8)
        choose_pattern((seq_next_pattern & 0x38) | pad);
    else
        seq_loops |= 1 << (pad - 8);
}

static void key_down (uint8_t key)
{
    if (key >= 48) {
        pad_down(key >= 56 ? 8 + (63 - key) : 55 - key);
        return;
    }
    if (key >= KEY_MUTE_BASS && key <= KEY_MUTE_KICK) {
        seq_mutes ^= 1 << (7 - key);
        return;
    }
    if (key >= KEY_SEL_BASS && key <= KEY_SEL_KICK) {
        selected = 15 - key;
        held_select |= 1 << selected;
        dirty = 1;
        return;
    }
    if (screen == SCR_MENUS || screen == SCR_MENU) {
        uint8_t r = menu_key(key, selected);
        if (r == MENU_LEAVE)
            go_main();
        else if (r == MENU_OPENED)
            screen = SCR_MENU;
        else if (r == MENU_LIST)
            screen = SCR_MENUS;
        dirty = 1;
        if (r != MENU_IGNORED)
            return;
    }
    switch (key) {
    case KEY_VCA_GATE:
        seq_vca_gate ^= 1;
        settings_put(SET_VCAGATE, seq_vca_gate);
        sound_edit(PART_BASS, SND_SUSTAIN, current_get(PART_BASS, SND_SUSTAIN));
        break;
    case KEY_PLAY:
        if (!seq_playing && !seq_ext_sync)
            seq_request |= SEQ_REQ_START;
        break;
    case KEY_STOP:
        if (!seq_ext_sync)
            seq_request |= SEQ_REQ_STOP;
        break;
    case KEY_RECORD:
        if (screen == SCR_GRID)
            go_main();
        else
            grid_open();
        break;
    case KEY_EDIT:
        menu_open();
        screen = SCR_MENUS;
        break;
    case KEY_EXIT:
        go_main();
        break;
    case KEY_WRITE:
        if (screen == SCR_WRITE) {
            write_pattern ^= 1;
        } else {
            screen = SCR_WRITE;
            write_pattern = 0;
        }
        write_slot = write_pattern ? seq_next_pattern : current_sound(selected);
        break;
    case KEY_F2:
        if (screen == SCR_WRITE) {
            write_pattern ^= 1;
            write_slot = write_pattern ? seq_next_pattern : current_sound(selected);
        }
        break;
    case KEY_F1:
        if (screen == SCR_WRITE)
            write_confirm();
        break;
    case KEY_SONG_FWD:
        choose_pattern(seq_next_pattern + 1);
        break;
    case KEY_SONG_BACK:
        choose_pattern(seq_next_pattern - 1);
        break;
    case KEY_PAGE_FWD:
        if (screen == SCR_GRID && grid_bar + 1 < patterns[seq_next_pattern][PH_BARS])
            grid_bar++;
        break;
    case KEY_PAGE_BACK:
        if (screen == SCR_GRID && grid_bar)
            grid_bar--;
        break;
    case KEY_TAP:
        shift = 1;
        if (screen == SCR_MAIN)   /* elsewhere it is only SHIFT */
            tap();
        break;
    }
    dirty = 1;
}

static void key_up (uint8_t key)
{
    if (key >= 56) {
        seq_loops &= ~(1 << (63 - key));
        return;
    }
    if (key >= KEY_SEL_BASS && key <= KEY_SEL_KICK)
        held_select &= ~(1 << (15 - key));
    else if (key == KEY_TAP)
        shift = 0;
}

static void wheel (int8_t dir)
{
    uint8_t p;
    if (screen == SCR_MENU) {
        menu_wheel(dir, selected);
        dirty = 1;
        return;
    }
    if (screen == SCR_WRITE) {
        uint8_t top = write_pattern ? PATTERNS : sound_count(selected);
        int16_t n = (int16_t)write_slot + dir;
        if (n >= 0 && n < top)
            write_slot = (uint8_t)n;
        dirty = 1;
        return;
    }
    if (screen == SCR_GRID) {
        int16_t n = (int16_t)grid_note + dir;
        if (selected == PART_PERC ? (n >= 1 && n <= 12) : (n >= 12 && n <= 108))
            grid_note = (uint8_t)n;
        dirty = 1;
        return;
    }
    for (p = 0; p < 5; p++)
        if (held_select & (1 << p)) {
            step_sound(p, dir);
            return;
        }
    if (screen == SCR_MAIN)
        set_tempo((int16_t)settings[SET_TEMPO] + dir);
}

static void keys_scan (void)
{
    static const uint8_t groups[6] = { 0, 1, 2, 3, 6, 7 };
    uint8_t g = groups[scan_group];
    uint8_t base = g << 3;
    uint8_t now, bit, i, changed;
    if (++scan_group == 6)
        scan_group = 0;
    now = key_group(base);
    if (g == 3)
        now &= ~(1 << (KEY_TAP - 24));   /* read with the wheel */
    changed = now ^ key_state[g];
    if (!changed)
        return;
    key_state[g] = now;
    for (i = 0, bit = 1; changed; i++, bit <<= 1) {
        if (!(changed & bit))
            continue;
        changed &= ~bit;
        if (now & bit)
            key_down(base + i);
        else
            key_up(base + i);
    }
}

/* The wheel's pulses, TAP and the footswitch are read every other tick: the
   pulses are short and taps are timed. */
static void wheel_scan (void)
{
    uint8_t now = fast_keys();
    uint8_t was = fast_was;
    fast_was = now;
    if (now == was)
        return;
    if ((now & 0x01) && !(was & 0x01))
        wheel((now & 0x02) ? -1 : 1);
    now = (now & 0x0C) != 0;
    was = (was & 0x0C) != 0;
    if (now && !was)
        key_down(KEY_TAP);
    else if (!now && was)
        key_up(KEY_TAP);
}

/* ---- MIDI IN ---- */

void ui_midi (uint8_t status, uint8_t d1, uint8_t d2)
{
    uint8_t kind = status & 0xF0;
    uint8_t part = (uint8_t)((status & 0x0F) - (settings[SET_SYSCHAN] - 1));
    uint8_t note = d1, f;
    if (part >= PARTS)
        return;
    if (kind == 0x90 || kind == 0x80) {
        if (kind == 0x80)
            d2 = 0;
        if (part < 3) {
            /* the hi-hat instrument holds the open hat on 46, the closed on 42 */
            note = (part == 2 && d1 == 46) ? 46 : drum_note[part];
        } else if (part == PART_PERC) {
            if (d1 < 36 || d1 > 47)
                return;
            note = d1 - 35;
        }
        chip_send3(0x90 | part, note, d2);
        if (d2 && seq_playing && screen == SCR_GRID)
            record_note(part, note, d2);
    } else if (kind == 0xC0) {
        if (settings[SET_RXPRG] && d1 < sound_count(part)) {
            sound_load(part, d1);
            flash_sound(part, d1);
        }
    } else if (kind == 0xB0 && settings[SET_RXPARAM]) {
        for (f = SND_LEVEL; f < SND_PARAMS; f++)
            if (field_cc(f) == d1) {
                sound_edit(part, f, d2);
                break;
            }
    }
}

/* ---- the tick ---- */

void ui_init (void)
{
    uint8_t i;
    screen = SCR_MAIN;
    selected = 0;
    for (i = 0; i < 8; i++)
        key_state[i] = 0;
    grid_vel = 2;
    seq_next_pattern = settings[SET_PATTERN] & 63;
    seq_pattern = seq_next_pattern;
    seq_vca_gate = settings[SET_VCAGATE] & 1;
    pattern_apply(seq_next_pattern);
    seq_set_tempo(settings[SET_TEMPO]);
    menu_apply_midi();
    shown_pattern = 0xFF;
    dirty = 1;
    update_lamps();
    render();
}

/* Every eighth tick. Turning Sound knobs load at most one Sound in
   LOAD_INTERVAL ticks and the display is redrawn at most every 32, which keeps
   the panel's share of the processor small whatever the knobs do. */
#define LOAD_INTERVAL 128
static void housekeeping (void)
{
    uint8_t sync = (ra_get(RA_HOST_SYNC) == 1) || settings[SET_MIDISYNC];
    uint8_t slow = (slot & 0x18) == 0;
    if (sync != seq_ext_sync) {
        seq_ext_sync = sync;
        seq_ext_clocks = 0;
    }
    if ((uint16_t)(ticks - last_load) >= LOAD_INTERVAL)
        load_pending_sound();
    if (flash_on && (int16_t)(ticks - flash_until) >= 0) {
        flash_on = 0;
        dirty = 1;
    }
    if (seq_pattern != shown_pattern || seq_playing != shown_playing) {
        shown_pattern = seq_pattern;
        shown_playing = seq_playing;
        if (seq_playing && seq_pattern == seq_next_pattern)
            pattern_apply(seq_pattern);
        dirty = 1;
    }
    if (dirty && slow) {
        dirty = 0;
        update_lamps();
        render();
    } else if (++lamp_wait >= 4) {
        lamp_wait = 0;
        update_lamps();
    }
}

/* Called every other tick. The panel's work is spread over the calls: each
   time the wheel, then in turn a pot or a group of eight keys; one tick in
   eight the housekeeping. */
void ui_tick (void)
{
    uint8_t s = (slot += 2);
    if (midi_waiting())
        midi_poll();
    wheel_scan();
    if (s & 2) {
        knobs_scan();
        return;
    }
    keys_scan();
    if ((s & 7) == 0)
        housekeeping();
}
