/* The serial port is MIDI: received bytes go through a ring to the main program,
   real-time bytes and song positions straight to the sequencer; sent bytes are
   paced by the transmit flag. */
#include "hw.h"
#include "seq.h"
#include "midi.h"

/* Both sizes must be powers of two no larger than 128: the indexes run freely through 0-255 and
   are masked on access, and head minus tail, taken as a byte, is the fill. With head 2 and tail
   250 that gives 8. */
#define RX_SIZE 64
#define TX_SIZE 128

static __xdata uint8_t rx_ring[RX_SIZE];
static __xdata uint8_t tx_ring[TX_SIZE];
volatile __data uint8_t rx_head, rx_tail;
static volatile __data uint8_t tx_head, tx_tail;
static volatile __bit tx_busy;
static __data uint8_t spp_state, spp_low;

static __data uint8_t in_status, in_d1, in_count;

void midi_init (void)
{
    rx_head = rx_tail = tx_head = tx_tail = 0;
    tx_busy = 0;
    spp_state = 0;
    in_status = 0;
    in_count = 0;
    SCON = 0x50;       /* 8-bit UART, receiver on */
    RI = 0;
    TI = 0;
    ES = 1;
}

/* Starts the UART directly when it is idle, otherwise queues for serial_isr; a byte that finds the
   ring full is dropped. */
void midi_out1 (uint8_t byte)
{
    /* Restoring the saved IE, not just setting EA, keeps interrupts off when midi_out2 or
       midi_out3 has already masked them. */
    __data uint8_t ie = IE;
    EA = 0;
    if (!tx_busy) {
        tx_busy = 1;
        SBUF = byte;
    } else if ((uint8_t)(tx_head - tx_tail) < TX_SIZE) {
        __data uint8_t save = P1;
        P1 = REGION_RAM_B;
        tx_ring[tx_head & (TX_SIZE - 1)] = byte;
        P1 = save;
        tx_head++;
    }
    IE = ie;
}

/* Interrupts stay off across all three bytes so that a sequencer note cannot land inside the
   message. */
void midi_out3 (uint8_t status, uint8_t d1, uint8_t d2)
{
    uint8_t ie = IE;
    EA = 0;
    midi_out1(status);
    midi_out1(d1);
    midi_out1(d2);
    IE = ie;
}

void midi_out2 (uint8_t status, uint8_t d1)
{
    uint8_t ie = IE;
    EA = 0;
    midi_out1(status);
    midi_out1(d1);
    IE = ie;
}

void midi_isr3 (uint8_t status, uint8_t d1, uint8_t d2)
{
    midi_out1(status);
    midi_out1(d1);
    midi_out1(d2);
}

static void realtime (uint8_t b)
{
    if (!seq_ext_sync)
        return;
    if (b == 0xF8)
        seq_ext_clocks++;
    else if (b == 0xFA)
        seq_request |= SEQ_REQ_START;
    else if (b == 0xFB)
        seq_request |= SEQ_REQ_CONTINUE;
    else if (b == 0xFC)
        seq_request |= SEQ_REQ_STOP;
}

void serial_isr (void) __interrupt(4)
{
    __data uint8_t save = P1;
    TICK_ENTRY_TAKEN();
    P1 = REGION_RAM_B;
    if (RI) {
        __data uint8_t b = SBUF;
        RI = 0;
        /* Leaves spp_state alone, so a clock may arrive between the two data bytes of a song
           position. */
        if (b >= 0xF8) {
            realtime(b);
        } else if (b == 0xF2) {
            spp_state = 1;
        } else if (spp_state && b < 0x80) {
            if (spp_state == 1) {
                spp_low = b;
                spp_state = 2;
            } else {
                spp_state = 0;
                if (seq_ext_sync) {
                    EA = 0;
                    /* Seven bits per byte, low first: 5 then 1 gives 5 + 128 = 133 sixteenths,
                       which take_requests wraps to step 5 in a one-bar pattern. */
                    seq_position = spp_low | ((uint16_t)b << 7);
                    seq_request |= SEQ_REQ_POSITION;
                    EA = 1;
                }
            }
        } else {
            spp_state = 0;
            if ((uint8_t)(rx_head - rx_tail) < RX_SIZE) {
                rx_ring[rx_head & (RX_SIZE - 1)] = b;
                rx_head++;
            }
        }
    }
    if (TI) {
        EA = 0;
        TI = 0;
        if (tx_head != tx_tail) {
            SBUF = tx_ring[tx_tail & (TX_SIZE - 1)];
            tx_tail++;
        } else {
            /* Nothing left to send, so the next midi_out1 must write SBUF itself to restart the
               chain. */
            tx_busy = 0;
        }
        EA = 1;
    }
    P1 = save;
}

/* Running status, two- and three-byte channel messages; system messages and
   SysEx are skipped. */
void midi_poll (void)
{
    /* Reads rx_ring without setting P1, so the caller must have REGION_RAM_B selected. */
    while (rx_tail != rx_head) {
        uint8_t b = rx_ring[rx_tail & (RX_SIZE - 1)];
        rx_tail++;
        if (b & 0x80) {
            in_status = (b < 0xF0) ? b : 0;
            in_count = 0;
            continue;
        }
        if (!in_status)
            continue;
        if (in_count == 0) {
            in_d1 = b;
            in_count = 1;
            /* Matches 0xC0-0xDF, program change and channel pressure, which carry one data byte. */
            if ((in_status & 0xE0) == 0xC0) {
                ui_midi(in_status, b, 0);
                in_count = 0;
            }
        } else {
            in_count = 0;
            ui_midi(in_status, in_d1, b);
        }
    }
}
