/*
 * Runs the EDIT menus: a paged list of menus and, inside each, settings that the page keys step
 * through and the wheel changes. One table says where each setting is stored, its range and how it
 * is shown, so reading, drawing and writing share the same code. A wheel turn reads the value,
 * checks the new one against the table, stores it and passes it on to the chip or sequencer. Key
 * handling only moves the shared page, menu and item state and returns a code; drawing is left to
 * separate calls. An item must be open before one is shown or turned.
 */
#include "hw.h"
#include "mem.h"
#include "chip.h"
#include "lcd.h"
#include "seq.h"
#include "sound.h"
#include "ui.h"
#include "menu.h"

/* Where a setting lives. */
enum { AT_SOUND, AT_SETTING, AT_PATTERN, AT_MODE, AT_INFO };
/* How its value is shown. */
enum { SHOW_NUMBER, SHOW_SIGNED, SHOW_ONOFF, SHOW_INTEXT, SHOW_WAVE, SHOW_CHANNEL,
       SHOW_EXPANDED, SHOW_MEM, SHOW_MACRO_VALUE, SHOW_BARS };

typedef struct {
    /* Eight characters and the terminator; menu_show_item relies on the terminator to stop. */
    char label[9];
    uint8_t at;
    uint8_t field;
    /* Inclusive limits, checked by menu_wheel before a value is stored. */
    uint8_t low, high;
    uint8_t show;
} Item;

/* The order matters: menu_first refers to these entries by index, so inserting one shifts the
   start of every later menu. */
static const Item items[] = {
    /* 0: Sound of the selected part */
    { "Level",    AT_SOUND, SND_LEVEL, 0, 127, SHOW_NUMBER },
    { "Pan",      AT_SOUND, SND_PAN, 0, 127, SHOW_SIGNED },
    { "Fx1Send",  AT_SOUND, SND_FX1, 0, 127, SHOW_NUMBER },
    { "Fx2Send",  AT_SOUND, SND_FX2, 0, 127, SHOW_NUMBER },
    { "Tune",     AT_SOUND, SND_TUNE, 0, 127, SHOW_SIGNED },
    { "CutFreq",  AT_SOUND, SND_CUTOFF, 0, 127, SHOW_NUMBER },
    { "Resonan",  AT_SOUND, SND_RESO, 0, 127, SHOW_NUMBER },
    { "EnvMod",   AT_SOUND, SND_ENVMOD, 0, 127, SHOW_NUMBER },
    { "EG-Att",   AT_SOUND, SND_ATTACK, 0, 127, SHOW_NUMBER },
    { "EG-Dec",   AT_SOUND, SND_DECAY, 0, 127, SHOW_NUMBER },
    { "EG-Sus",   AT_SOUND, SND_SUSTAIN, 0, 127, SHOW_NUMBER },
    { "EG-Rel",   AT_SOUND, SND_RELEASE, 0, 127, SHOW_NUMBER },
    { "LFOWave",  AT_SOUND, SND_LFOWAVE, 0, 4, SHOW_WAVE },
    { "LFORate",  AT_SOUND, SND_LFORATE, 0, 127, SHOW_NUMBER },
    { "LFODpth",  AT_SOUND, SND_LFODEPTH, 0, 127, SHOW_NUMBER },
    { "TrckMode", AT_MODE, SET_MODE, 0, 1, SHOW_INTEXT },
    /* 16: effect 1 */
    { "Typ",      AT_SETTING, SET_FX1TYP, 0, 7, SHOW_NUMBER },
    { "Time",     AT_SETTING, SET_FX1TIME, 0, 127, SHOW_MACRO_VALUE },
    { "Feedback", AT_SETTING, SET_FX1FB, 0, 120, SHOW_MACRO_VALUE },
    /* 19: effect 2 */
    { "Typ",      AT_SETTING, SET_FX2TYP, 0, 7, SHOW_NUMBER },
    { "Time",     AT_SETTING, SET_FX2TIME, 0, 127, SHOW_MACRO_VALUE },
    { "Feedback", AT_SETTING, SET_FX2FB, 0, 120, SHOW_MACRO_VALUE },
    /* 22: equaliser */
    { "EQ1-Freq", AT_SETTING, SET_EQ1F, 0, 127, SHOW_NUMBER },
    { "EQ1-Gain", AT_SETTING, SET_EQ1G, 0, 127, SHOW_SIGNED },
    { "EQ2-Freq", AT_SETTING, SET_EQ2F, 0, 127, SHOW_NUMBER },
    { "EQ2-Gain", AT_SETTING, SET_EQ2G, 0, 127, SHOW_SIGNED },
    { "Ovrblast", AT_SETTING, SET_OVERBLAST, 0, 15, SHOW_NUMBER },
    /* 27: pattern */
    { "Tempo",    AT_SETTING, SET_TEMPO, 40, 250, SHOW_NUMBER },
    { "Len",      AT_PATTERN, PH_BARS, 1, 4, SHOW_BARS },
    { "Groove",   AT_PATTERN, PH_GROOVE, 0, 3, SHOW_NUMBER },
    { "Transp",   AT_PATTERN, PH_TRANSP, 52, 76, SHOW_SIGNED },
    /* 31: MIDI */
    { "Sys.Chan", AT_SETTING, SET_SYSCHAN, 1, 12, SHOW_CHANNEL },
    { "Local",    AT_SETTING, SET_LOCAL, 0, 1, SHOW_ONOFF },
    { "MidiSync", AT_SETTING, SET_MIDISYNC, 0, 1, SHOW_INTEXT },
    { "RxPrgChg", AT_SETTING, SET_RXPRG, 0, 1, SHOW_ONOFF },
    { "TxPrgChg", AT_SETTING, SET_TXPRG, 0, 1, SHOW_ONOFF },
    { "RxParam",  AT_SETTING, SET_RXPARAM, 0, 1, SHOW_ONOFF },
    { "TxParam",  AT_SETTING, SET_TXPARAM, 0, 1, SHOW_ONOFF },
    { "TxClock",  AT_SETTING, SET_TXCLOCK, 0, 1, SHOW_ONOFF },
    /* 39: system */
    { "Expanded", AT_INFO, 0, 0, 0, SHOW_EXPANDED },
    { "Mem",      AT_INFO, 0, 0, 0, SHOW_MEM },
};

#define MENUS 7
static const char menu_name[MENUS][8] = { "Sound", "Fx1", "Fx2", "EQ", "Pattern", "MIDI", "System" };
/* each menu's first item; the last entry is the end of the list */
static const uint8_t menu_first[MENUS + 1] = { 0, 16, 19, 22, 27, 31, 39, 41 };
/* Stops the build with a negative array size when the table grows or shrinks without menu_first
   being adapted. */
typedef char menu_first_matches_items[(sizeof items / sizeof items[0]) == 41 ? 1 : -1];

static __xdata uint8_t list_page;   /* 0-2: three menus a page */
static __xdata uint8_t menu;
/* Index into items, or 0xFF while the list of menus is showing. */
static __xdata uint8_t item;

/* Leaves menu as it was, since menu_key sets it together with item when a menu is picked. */
void menu_open (void)
{
    list_page = 0;
    item = 0xFF;
}

void menu_show_list (void)
{
    uint8_t i, m;
    lcd_clear();
    lcd_puts(0, 0, "EDIT");
    lcd_putc(0, 13, '1' + list_page);
    lcd_puts(0, 14, "/3");
    for (i = 0; i < 3; i++) {
        m = list_page * 3 + i;
        /* The last page has one menu only: 2 * 3 + 0 = 6 is System, while 7 and 8 would lie past
           the names. */
        if (m < MENUS)
            lcd_puts(1, i * 6, menu_name[m]);
    }
}

static uint8_t value_of (const Item *it, uint8_t part)
{
    switch (it->at) {
    case AT_SOUND: return current_get(part, it->field);
    case AT_SETTING: return settings[it->field];
    /* Pattern settings belong to the pattern selected next, which may not be the one playing yet. */
    case AT_PATTERN: return patterns[seq_next_pattern][it->field];
    /* The mode bytes lie side by side, one per part, so the part number is added to the field. */
    case AT_MODE: return settings[SET_MODE + part];
    }
    return 0;
}

/* Patterns still holding nothing (as Initialize All leaves them): their
   checksum is that of their header alone, since every step byte is 0. */
static uint8_t free_patterns (void)
{
    uint8_t p, i, n = 0;
    for (p = 0; p < PATTERNS; p++) {
        const uint8_t __xdata *h = patterns[p];
        uint16_t sum = 0;
        for (i = 0; i < PAT_HEADER; i++)
            sum += h[i];
        /* Undoes the XOR of pattern_reseal for this pattern number. Only the 16 header bytes are
           read instead of all 400, but the result depends on pattern_sum being up to date. */
        if ((sum ^ (0x3C00 | p)) == pattern_sum[p])
            n++;
    }
    return n;
}

static void show_value (uint8_t column, const Item *it, uint8_t v)
{
    static const char waves[5][6] = { "Sine", "SawUp", "SawDn", "Squar", "Rand" };
    uint8_t c = column;
    switch (it->show) {
    case SHOW_SIGNED:
        /* 64 is the centre: 70 shows as +6, 64 as +0 and 0 as -64. */
        if (v >= 64) {
            lcd_putc(1, c++, '+');
            v -= 64;
        } else {
            lcd_putc(1, c++, '-');
            v = 64 - v;
        }
        lcd_number(1, c, v, v >= 10 ? 2 : 1);
        break;
    case SHOW_ONOFF:
        lcd_puts(1, c, v ? "ON" : "OFF");
        break;
    case SHOW_INTEXT:
        lcd_puts(1, c, v ? "EXT" : "INT");
        break;
    case SHOW_WAVE:
        /* A stored value outside the table shows the first name instead of indexing past the end. */
        lcd_puts(1, c, waves[v < 5 ? v : 0]);
        break;
    case SHOW_MACRO_VALUE:
        /* 0xFF marks an effect value that has not been set by hand; the wheel replaces it with 64
           on the first turn. */
        if (v == 0xFF)
            lcd_puts(1, c, "---");
        else
            lcd_number(1, c, v, 3);
        break;
    case SHOW_EXPANDED:
        lcd_puts(1, c, drum_board ? "D" : "-");
        lcd_puts(1, c + 1, synth_board ? "S" : "-");
        lcd_puts(1, c + 2, io_board ? "I/O" : "---");
        break;
    case SHOW_MEM:
        lcd_number(1, c, free_patterns(), 2);
        lcd_puts(1, c + 2, " free");
        break;
    default:
        lcd_number(1, c, v, v >= 100 ? 3 : v >= 10 ? 2 : 1);
        break;
    }
}

void menu_show_item (uint8_t part)
{
    /* item must be a real index here; with 0xFF this would point far beyond the table. */
    const Item *it = &items[item];
    uint8_t i = 0;
    lcd_clear();
    lcd_puts(0, 0, menu_name[menu]);
    if (menu == 0)
        lcd_puts(0, 8, part == 0 ? "Kick" : part == 1 ? "Snare" : part == 2 ? "HiHat" :
                       part == 3 ? "Perc" : "Bass");
    if (menu == 4) {
        lcd_puts(0, 8, "Pat");
        lcd_number(0, 12, seq_next_pattern + 1, 2);
    }
    lcd_putc(1, 0, '>');
    while (it->label[i]) {
        lcd_putc(1, 1 + i, it->label[i]);
        i++;
    }
    lcd_putc(1, 1 + i, ':');
    /* The value follows the colon directly: "Level" fills columns 1-5, the colon takes 6 and the
       value starts at 7. */
    show_value(2 + i, it, value_of(it, part));
}

void menu_apply_midi (void)
{
    /* One bit per part. With Local off all five are set; otherwise only the parts in EXT mode are,
       so Kick and Bass alone give 0x11. */
    uint8_t p, mask = settings[SET_LOCAL] ? 0 : 0x1F;
    for (p = 0; p < PARTS; p++)
        if (settings[SET_MODE + p])
            mask |= 1 << p;
    seq_out_mask = mask;
    seq_tx_clock = settings[SET_TXCLOCK];
    /* Channels are shown from 1 but sent from 0, so 12 becomes 11. */
    seq_out_channel = (settings[SET_SYSCHAN] - 1) & 0x0F;
}

/* Makes the new value act on the chip or the sequencer. */
static void apply (const Item *it, uint8_t part, uint8_t v)
{
    /* Sound, mode and pattern items finish inside the first switch; only plain settings go on to
       be stored and sent below. */
    uint8_t f = it->field;
    switch (it->at) {
    case AT_SOUND:
        sound_edit(part, f, v);
        return;
    case AT_MODE:
        settings_put(SET_MODE + part, v);
        menu_apply_midi();
        return;
    case AT_PATTERN:
        patterns[seq_next_pattern][f] = v;
        /* The checksum must follow the edit at once, since it covers the whole pattern, header
           included. */
        pattern_reseal(seq_next_pattern);
        if (seq_next_pattern != seq_pattern)
            return;   /* a pattern still waiting for the bar end takes them with it */
        /* The sequencer plays from its own copies of these header values, so an edit to the
           running pattern has to update them as well. */
        if (f == PH_BARS)
            seq_bars = v;
        else if (f == PH_GROOVE)
            seq_groove = v;
        else if (f == PH_TRANSP)
            seq_transpose = v;
        return;
    case AT_SETTING:
        break;
    default:
        return;
    }
    settings_put(f, v);
    switch (f) {
    case SET_TEMPO: seq_set_tempo(v); break;
    case SET_FX1TYP: send_fx(0, 1); break;
    case SET_FX2TYP: send_fx(1, 1); break;
    case SET_FX1TIME: chip_gs(0x34, v); break;
    case SET_FX1FB: chip_gs(0x35, v); break;
    case SET_FX2TIME: chip_gs(0x3C, v); break;
    case SET_FX2FB: chip_gs(0x3B, v); break;
    case SET_EQ1F: send_eq(9); break;
    case SET_EQ1G: send_eq(1); break;
    case SET_EQ2F: send_eq(10); break;
    case SET_EQ2G: send_eq(2); break;
    case SET_OVERBLAST: send_eq(0); break;
    /* The settings not named above are the MIDI ones, and the output mask, clock and channel are
       simply worked out again. */
    default: menu_apply_midi(); break;
    }
}

void menu_wheel (int8_t dir, uint8_t part)
{
    const Item *it = &items[item];
    /* Signed and wider than a byte, so that one step below 0 becomes -1 and fails the range check
       instead of wrapping to 255. */
    int16_t v = value_of(it, part);
    if (it->at == AT_INFO)
        return;
    /* The first turn in either direction only lands on 64; dir counts from the next one. */
    if (it->show == SHOW_MACRO_VALUE && v == 0xFF)
        v = 64;
    else
        v += dir;
    /* A step past a limit is dropped, not clamped: from 126, a dir of 3 gives 129 and the value
       stays 126. */
    if (v < it->low || v > it->high)
        return;
    apply(it, part, (uint8_t)v);
}

uint8_t menu_key (uint8_t key, uint8_t part)
{
    uint8_t pick;
    (void)part;
    /* Goes back one level: from an item to the list, from the list out of the menus. The comma
       expression resets item before returning MENU_LIST. */
    if (key == KEY_EXIT)
        return item == 0xFF ? MENU_LEAVE : (item = 0xFF, MENU_LIST);
    if (key == KEY_F1 || key == KEY_F2 || key == KEY_F3) {
        /* The keys pick from the current list page even while an item is open, so they also jump
           straight to another menu. */
        pick = list_page * 3 + (key == KEY_F1 ? 0 : key == KEY_F2 ? 1 : 2);
        /* An empty slot on the last page is swallowed as handled and changes nothing. */
        if (pick >= MENUS)
            return MENU_HANDLED;
        menu = pick;
        item = menu_first[pick];
        return MENU_OPENED;
    }
    if (key == KEY_PAGE_FWD || key == KEY_PAGE_BACK) {
        if (item == 0xFF) {
            if (key == KEY_PAGE_FWD)
                list_page = list_page == 2 ? 0 : list_page + 1;
            else
                list_page = list_page == 0 ? 2 : list_page - 1;
            return MENU_LIST;
        }
        /* Paging wraps inside the open menu. In Pattern, items 27 to 30, forward from 30 meets the
           next menu's start, 31, and returns to 27. */
        if (key == KEY_PAGE_FWD)
            item = item + 1 == menu_first[menu + 1] ? menu_first[menu] : item + 1;
        else
            item = item == menu_first[menu] ? menu_first[menu + 1] - 1 : item - 1;
        return MENU_OPENED;
    }
    /* EDIT steps back exactly as EXIT does. */
    if (key == KEY_EDIT)
        return item == 0xFF ? MENU_LEAVE : (item = 0xFF, MENU_LIST);
    return MENU_IGNORED;
}
