// CPU-bound work for the speed benchmark, forever: fill a buffer in external
// RAM from a pseudo-random sequence, sort a table of words, run a CRC over the
// buffer and keep a 32-bit running total.
#include <stdint.h>

__sfr __at (0x90) P1;

__xdata uint8_t buffer[512];
__xdata uint16_t words[48];
__xdata uint16_t crcs[16];
__data uint32_t total;

static uint16_t crc16 (const __xdata uint8_t* p, uint16_t n)
{
    uint16_t crc = 0xFFFF;
    while (n--)
    {
        crc ^= (uint16_t) *p++ << 8;
        for (uint8_t b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? (uint16_t) ((crc << 1) ^ 0x1021) : (uint16_t) (crc << 1);
    }
    return crc;
}

static void sortWords (void)
{
    for (uint8_t i = 1; i < 48; ++i)
    {
        const uint16_t v = words[i];
        uint8_t j = i;
        while (j > 0 && words[j - 1] > v)
        {
            words[j] = words[j - 1];
            --j;
        }
        words[j] = v;
    }
}

void main (void)
{
    P1 = 8; // external data memory is RAM A
    uint16_t lfsr = 0xACE1;
    uint8_t round = 0;
    for (;;)
    {
        for (uint16_t i = 0; i < sizeof (buffer); ++i)
        {
            const uint16_t bit = (lfsr ^ (lfsr >> 2) ^ (lfsr >> 3) ^ (lfsr >> 5)) & 1;
            lfsr = (uint16_t) ((lfsr >> 1) | (bit << 15));
            buffer[i] = (uint8_t) lfsr;
        }
        for (uint8_t i = 0; i < 48; ++i)
            words[i] = (uint16_t) (lfsr ^ (i * 0x1234u));
        sortWords();
        const uint16_t crc = crc16 (buffer, sizeof (buffer));
        crcs[round & 15] = crc;
        total += crc + words[0];
        ++round;
    }
}
