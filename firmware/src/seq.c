/* Sequencer, run from the timer-0 interrupt every TICK_CYCLES machine cycles.
   The tempo is a phase accumulator: every tick adds tempo x TICK_CYCLES and each
   2,500,000 is one MIDI clock (24 per quarter note), six clocks a sixteenth, so
   the steps stay exact at any tempo without drifting. */
#include "hw.h"
#include "mem.h"
#include "chip.h"
#include "midi.h"
#include "seq.h"

#pragma nooverlay

volatile __bit tick_flag;
volatile __data uint8_t tick_reload_low;
volatile __data uint16_t ticks;
volatile __data uint8_t seq_playing;
volatile __data uint8_t seq_step;
volatile __data uint8_t seq_pattern;
volatile __data uint8_t seq_next_pattern;
volatile __data uint8_t seq_mutes;
volatile __data uint8_t seq_loops;
volatile __data uint8_t seq_ext_sync;
volatile __xdata uint8_t seq_out_mask;
volatile __xdata uint8_t seq_tx_clock;
volatile __xdata uint8_t seq_out_channel;
volatile __xdata uint8_t seq_vca_gate;
volatile __xdata uint8_t seq_groove;
volatile __xdata uint8_t seq_transpose;
volatile __xdata uint8_t seq_accent[5];
volatile __data uint8_t seq_request;
volatile __data uint8_t seq_ext_clocks;
volatile __data uint8_t seq_bars;
volatile __data uint32_t seq_tick_increment;
volatile __data uint16_t seq_position;

__data uint32_t phase;
static __data uint8_t clock_phase;       /* clock within the sixteenth, 0-5 */
static __data uint8_t odd_sixteenth;     /* 1 in the second sixteenth of each pair */
static __data uint8_t loop_step;         /* position in the loop tracks' bar, 0-15 */
__data uint8_t loops_sounding;
static __xdata uint8_t sounding[5];      /* note each part sounds, 0xFF none */
static __xdata uint8_t sounding_out;     /* bit p: that note went to MIDI OUT */
static __xdata uint8_t loop_note[8];
static __data uint8_t gate_clocks;         /* clocks until the Bass note ends, 0 none */

#define CLOCK_PHASE 2500000ul

typedef char pattern_size_check[(PAT_SIZE == 400) ? 1 : -1];

/* Offsets of the patterns from the first: PAT_SIZE apart. */
static const uint16_t pattern_offset[PATTERNS] = {
    0, 400, 800, 1200, 1600, 2000, 2400, 2800, 3200, 3600,
    4000, 4400, 4800, 5200, 5600, 6000, 6400, 6800, 7200, 7600,
    8000, 8400, 8800, 9200, 9600, 10000, 10400, 10800, 11200, 11600,
    12000, 12400, 12800, 13200, 13600, 14000, 14400, 14800, 15200, 15600,
    16000, 16400, 16800, 17200, 17600, 18000, 18400, 18800, 19200, 19600,
    20000, 20400, 20800, 21200, 21600, 22000, 22400, 22800, 23200, 23600,
    24000, 24400, 24800, 25200,
};

static const uint8_t drum_note[3] = { 36, 38, 42 };

/* No multiplication in the interrupt: the library's routines are not reentrant. */
static uint8_t __xdata *pattern_at (uint8_t pattern)
{
    return (uint8_t __xdata *)patterns + pattern_offset[pattern];
}

static uint8_t pattern_bars (void)
{
    uint8_t bars = pattern_at(seq_pattern)[PH_BARS];
    return (bars < 1 || bars > 4) ? 1 : bars;
}

/* One-bar phrases of the loop tracks (pads 9-16) on chip channels 6-13. */
static const uint8_t loop_phrase[8][16] = {
    { 36, 0, 0, 0, 36, 0, 0, 0, 36, 0, 0, 0, 36, 0, 0, 0 },
    { 0, 0, 42, 0, 0, 0, 42, 0, 0, 0, 42, 0, 0, 0, 42, 0 },
    { 0, 0, 0, 0, 38, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 38 },
    { 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42 },
    { 48, 0, 48, 60, 0, 48, 0, 58, 48, 0, 48, 60, 0, 51, 0, 53 },
    { 60, 0, 63, 0, 67, 0, 63, 0, 60, 0, 63, 0, 67, 0, 70, 0 },
    { 72, 0, 0, 72, 0, 0, 72, 0, 0, 72, 0, 0, 75, 0, 74, 0 },
    { 39, 0, 39, 0, 0, 39, 0, 39, 39, 0, 39, 0, 0, 39, 39, 0 },
};

static void part_note (uint8_t part, uint8_t note, uint8_t velocity)
{
    if (seq_out_mask & (1 << part)) {
        midi_isr3(0x90 | ((seq_out_channel + part) & 0x0F), note, velocity);
        sounding_out |= 1 << part;
    } else {
        chip_isr3(0x90 | part, note, velocity);
        sounding_out &= ~(1 << part);
    }
    sounding[part] = note;
}

static void part_off (uint8_t part)
{
    uint8_t note = sounding[part];
    if (note == 0xFF)
        return;
    if (sounding_out & (1 << part))
        midi_isr3(0x80 | ((seq_out_channel + part) & 0x0F), note, 0);
    else
        chip_isr3(0x80 | part, note, 0);
    sounding[part] = 0xFF;
}

static void all_off (void)
{
    uint8_t p;
    for (p = 0; p < 5; p++)
        part_off(p);
}

static uint8_t drum_velocity (uint8_t part, uint8_t v)
{
    return (v & 0x80) ? seq_accent[part] : v;
}

static void play_step (void)
{
    uint8_t __xdata *s = pattern_at(seq_pattern) + PAT_HEADER
                          + ((uint16_t)seq_step << 2) + ((uint16_t)seq_step << 1);
    uint8_t p, v, note, flags;
    __bit slide;

    for (p = 0; p < 2; p++) {
        part_off(p);
        v = s[p];
        if (v && !(seq_mutes & (1 << p)))
            part_note(p, drum_note[p], drum_velocity(p, v));
    }
    /* the hi-hat's accent opens it */
    part_off(2);
    v = s[ST_HIHAT];
    if (v && !(seq_mutes & 0x04))
        part_note(2, (v & 0x80) ? 46 : 42, v & 0x7F);
    part_off(PART_PERC);
    v = s[ST_PERC];
    /* a stored level of 8 or more would go out as a status byte */
    if ((v & 0x0F) && !(seq_mutes & (1 << PART_PERC)))
        part_note(PART_PERC, v & 0x0F, (v & 0x70) | 0x0F);

    /* The Bass slides into the next note by starting it before ending the last;
       its gate may end the note within the step. */
    note = s[ST_BASS];
    flags = s[ST_BFLAGS];
    slide = (flags & BF_SLIDE) != 0 || (flags & BF_GATE) == BF_GATE;
    v = (flags & BF_GATE) >> BF_GATE_SHIFT;
    gate_clocks = (note && v == 1) ? 3 : (note && v == 2) ? 1 : 0;
    if (!slide || !note)
        part_off(PART_BASS);
    if (note && !(seq_mutes & (1 << PART_BASS))) {
        uint8_t last = sounding[PART_BASS];
        note = note + seq_transpose - 64;
        v = (flags & BF_ACCENT) ? seq_accent[PART_BASS] : 96;
        if (seq_vca_gate)
            v = 127;
        part_note(PART_BASS, note & 0x7F, v);
        if (last != 0xFF && last != (note & 0x7F)) {
            if (sounding_out & (1 << PART_BASS))
                midi_isr3(0x80 | ((seq_out_channel + PART_BASS) & 0x0F), last, 0);
            else
                chip_isr3(0x80 | PART_BASS, last, 0);
        }
    }

    seq_step++;
    if ((seq_step & 15) == 0) {
        if (seq_next_pattern != seq_pattern) {
            seq_pattern = seq_next_pattern;
            seq_bars = pattern_bars();
            seq_step = 0;
        } else if (seq_step >= (uint8_t)(seq_bars << 4)) {
            seq_step = 0;
        }
    }
}

static void play_loops (void)
{
    uint8_t k, note;
    for (k = 0; k < 8; k++) {
        uint8_t bit = 1 << k;
        if (loops_sounding & bit) {
            chip_isr3(0x85 + k, loop_note[k], 0);
            loops_sounding &= ~bit;
        }
        if (!(seq_loops & bit))
            continue;
        note = loop_phrase[k][loop_step];
        if (note) {
            chip_isr3(0x95 + k, note, 100);
            loop_note[k] = note;
            loops_sounding |= bit;
        }
    }
    loop_step = (loop_step + 1) & 15;
}

/* A released loop pad ends its note at once. */
static void end_released_loops (void)
{
    uint8_t k;
    uint8_t gone = loops_sounding & ~seq_loops;
    for (k = 0; gone; k++, gone >>= 1) {
        if (gone & 1) {
            chip_isr3(0x85 + k, loop_note[k], 0);
            loops_sounding &= ~(1 << k);
        }
    }
}

static void clock (void)
{
    /* the groove holds back the step of every second sixteenth */
    uint8_t trigger = odd_sixteenth ? seq_groove : 0;
    if (gate_clocks && --gate_clocks == 0)
        part_off(PART_BASS);
    if (seq_tx_clock && !seq_ext_sync)
        midi_out1(0xF8);
    /* the loop tracks first: their timing then never depends on the step's notes */
    if (clock_phase == 0)
        play_loops();
    if (clock_phase == trigger && seq_playing)
        play_step();
    if (++clock_phase == 6) {
        clock_phase = 0;
        odd_sixteenth ^= 1;
    }
}

static void take_requests (void)
{
    uint8_t r = seq_request;
    seq_request = 0;
    if (r & SEQ_REQ_STOP) {
        seq_playing = 0;
        gate_clocks = 0;
        all_off();
        if (seq_tx_clock && !seq_ext_sync)
            midi_out1(0xFC);
    }
    if (r & SEQ_REQ_START) {
        seq_step = 0;
        clock_phase = 0;
        odd_sixteenth = 0;
        loop_step = 0;
        seq_pattern = seq_next_pattern;
        seq_bars = pattern_bars();
        seq_playing = 1;
        if (!seq_ext_sync) {
            if (seq_tx_clock)
                midi_out1(0xFA);
            phase = 0;
            clock();
        }
    }
    if (r & SEQ_REQ_POSITION) {
        uint16_t x = seq_position;
        uint8_t len = seq_bars << 4;
        while (x >= len)
            x -= len;
        seq_step = (uint8_t)x;
        clock_phase = 0;
        odd_sixteenth = seq_step & 1;
    }
    if (r & SEQ_REQ_CONTINUE)
        seq_playing = 1;
}

/* The sequencer's work, at low priority (external interrupt 0, which only the
   tick raises): a long step never holds up the tick, so no tick is lost. */
void seq_isr (void) __interrupt(0)
{
    __data uint8_t save = P1;
    TICK_ENTRY_TAKEN();
    P1 = REGION_RAM_B;
    if (seq_request)
        take_requests();
    if (loops_sounding & ~seq_loops)
        end_released_loops();
    if (seq_ext_sync) {
        while (seq_ext_clocks) {
            seq_ext_clocks--;
            clock();
        }
    } else {
        for (;;) {
            EA = 0;
            if (phase < CLOCK_PHASE) {
                EA = 1;
                break;
            }
            phase -= CLOCK_PHASE;
            EA = 1;
            clock();
        }
    }
    P1 = save;
}

/* Every tick: reload the timer relative to its running count (the two extra
   cycles are those it counts while being read and added, two more the
   interrupt entry it never counts, and tick_reload_low also holds the entries
   of the other interrupts since the last tick), count the tick, advance the
   tempo phase, and raise the sequencer's interrupt when something is due. */
void timer0_isr (void) __interrupt(1) __naked
{
    __asm
        push    acc
        push    psw
        mov     a,_TL0
        add     a,_tick_reload_low
        mov     _TL0,a
        mov     a,_TH0
        addc    a,#0xFC
        mov     _TH0,a
        mov     _tick_reload_low,#TICK_RELOAD_LOW
        inc     _ticks
        mov     a,_ticks
        jnz     00001$
        inc     (_ticks + 1)
00001$:
        setb    _tick_flag
        mov     a,_seq_ext_sync
        jnz     00002$
        mov     a,_phase
        add     a,_seq_tick_increment
        mov     _phase,a
        mov     a,(_phase + 1)
        addc    a,(_seq_tick_increment + 1)
        mov     (_phase + 1),a
        mov     a,(_phase + 2)
        addc    a,(_seq_tick_increment + 2)
        mov     (_phase + 2),a
        mov     a,(_phase + 3)
        addc    a,(_seq_tick_increment + 3)
        mov     (_phase + 3),a
        clr     c
        mov     a,_phase
        subb    a,#0xA0
        mov     a,(_phase + 1)
        subb    a,#0x25
        mov     a,(_phase + 2)
        subb    a,#0x26
        mov     a,(_phase + 3)
        subb    a,#0x00
        jnc     00004$
        sjmp    00003$
00002$:
        mov     a,_seq_ext_clocks
        jnz     00004$
00003$:
        mov     a,_seq_request
        jnz     00004$
        mov     a,_seq_loops
        cpl     a
        anl     a,_loops_sounding
        jz      00005$
00004$:
        setb    _IE0
00005$:
        pop     psw
        pop     acc
        reti
    __endasm;
}

void seq_set_tempo (uint8_t bpm)
{
    uint32_t inc = (uint32_t)bpm * TICK_CYCLES;
    ET0 = 0;
    seq_tick_increment = inc;
    ET0 = 1;
}

void seq_init (void)
{
    uint8_t i;
    for (i = 0; i < 5; i++)
        sounding[i] = 0xFF;
    sounding_out = 0;
    loops_sounding = 0;
    phase = 0;
    clock_phase = 0;
    seq_bars = 1;
    seq_transpose = 64;
    TMOD = (TMOD & 0xF0) | 0x01;
    TH0 = 0xFC;
    TL0 = 0x18;
    tick_reload_low = TICK_RELOAD_LOW;
    IP |= 0x02;        /* the tick above everything else */
    TR0 = 1;
    ET0 = 1;
    EX0 = 1;
}
