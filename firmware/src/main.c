/* Start-up and the main loop. */
#include "hw.h"
#include "mem.h"
#include "chip.h"
#include "lcd.h"
#include "midi.h"
#include "seq.h"
#include "factory.h"
#include "ui.h"

/* Register bank 3 holds the lamp latches; nothing else may use it. */
__data __at(0x18) volatile uint8_t lamp_bank[8];

/* Before the C start-up clears and initialises its variables: point MOVX at
   RAM B, where the scratch area lies (P1 = 0xFF after reset would address an
   expansion socket). */
unsigned char _sdcc_external_startup (void)
{
    EA = 0;
    P1 = 0xF0 | REGION_RAM_B;
    return 0;
}

/* The idle loop: the main program waits here for the next tick. Its address
   range is published so that the busy share can be measured from outside. */
void idle_wait (void) __naked
{
    __asm
    _idle_begin::
    00001$:
        jnb     _tick_flag,00001$
    _idle_end::
        clr     _tick_flag
        ret
    __endasm;
}

static void wait_ticks (uint16_t n)
{
    while (n--)
        idle_wait();
}

/* WRITE held at power-on offers to initialise everything: F1 yes, EXIT no. */
static uint8_t ask_initialize (void)
{
    uint8_t done = 0;
    lcd_clear();
    lcd_puts(0, 0, "Initialize All?");
    lcd_puts(1, 0, "F1=Yes  EXIT=No");
    lcd_flush();
    for (;;) {
        idle_wait();
        if (key_is_down(KEY_F1)) {
            lcd_clear();
            lcd_puts(0, 0, "Initializing...");
            lcd_flush();
            initialize_all();
            done = 1;
            break;
        }
        if (key_is_down(KEY_EXIT))
            break;
    }
    /* let the confirming key go before the panel starts reading keys */
    while (key_is_down(KEY_F1) || key_is_down(KEY_EXIT))
        idle_wait();
    return done;
}

void main (void)
{
    uint8_t i, initialized = 0;
    for (i = 0; i < 8; i++)
        lamp_bank[i] = 0xFF;
    P4 = 0;
    lcd_init();
    lcd_puts(0, 0, "VORNAK  M14");
    lcd_puts(1, 0, "Version 3.00b");
    lcd_flush();

    seq_init();
    midi_init();
    EA = 1;

    if (key_is_down(KEY_WRITE)) {
        wait_ticks(2);
        if (key_is_down(KEY_WRITE))
            initialized = ask_initialize();
    }
    if (!initialized)
        validate_memory();
    detect_expansions();
    chip_setup();
    knobs_init();
    lcd_clear();
    ui_init();

    for (;;) {
        idle_wait();
        idle_wait();
        ui_tick();
    }
}
