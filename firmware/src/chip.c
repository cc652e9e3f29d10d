/* Every message goes out whole with interrupts held off, so that the
   sequencer's interrupt never splits a message on the chip's MIDI stream. */
#include "hw.h"
#include "chip.h"
#include "lowlevel.h"

/* Command 0x3F puts the port into MIDI mode; the I/O board then answers 0xAE. */
uint8_t chip_open (void)
{
    return chip_uart_mode() == 0xAE;
}

/* For the main program: the message buffer is shared with the interrupt. */
void chip_send3 (uint8_t status, uint8_t d1, uint8_t d2)
{
    uint8_t ie = IE;
    EA = 0;
    m0 = status; m1 = d1; m2 = d2;
    chip_out(3);
    IE = ie;
}

void chip_send2 (uint8_t status, uint8_t d1)
{
    uint8_t ie = IE;
    EA = 0;
    m0 = status; m1 = d1;
    chip_out(2);
    IE = ie;
}

/* For the sequencer's interrupt only (its own parameter storage). */
void chip_isr3 (uint8_t status, uint8_t d1, uint8_t d2)
{
    m0 = status; m1 = d1; m2 = d2;
    chip_out(3);
}

void chip_cc (uint8_t channel, uint8_t controller, uint8_t value)
{
    chip_send3(0xB0 | channel, controller, value & 0x7F);
}

void chip_nrpn (uint8_t msb, uint8_t lsb, uint8_t value)
{
    chip_cc(0, 99, msb);
    chip_cc(0, 98, lsb);
    chip_cc(0, 6, value);
}

void chip_gs (uint8_t address, uint8_t value)
{
    static const uint8_t head[7] = { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01 };
    uint8_t i, sum, save;
    sum = (uint8_t)(0x40 + 0x01 + address + value);
    sum = (uint8_t)(0x80 - (sum & 0x7F)) & 0x7F;
    save = IE;
    EA = 0;
    for (i = 0; i < 7; i++) {
        m0 = head[i];
        chip_out(1);
    }
    m0 = address; chip_out(1);
    m0 = value & 0x7F; chip_out(1);
    m0 = sum; chip_out(1);
    m0 = 0xF7; chip_out(1);
    IE = save;
}
