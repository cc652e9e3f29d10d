// 8-, 16- and 32-bit arithmetic through SDCC's helper routines, checked by
// the division identity; the verdict byte says whether every check held.
#include <stdint.h>

// Each of 24 rounds in main draws two words from nextRandom, narrows them to 16 and 8 bits, signed
// and unsigned, and stores mixed results; only the five identities decide this byte. S51Runner
// clears external RAM first, so 0 here means main had not finished.
__xdata __at (0xF000) volatile uint8_t verdict;
__xdata uint32_t results32[24];
__xdata uint16_t results16[24];
__xdata uint8_t results8[24];
__xdata int32_t signed32[24];
__xdata int16_t signed16[24];

static uint32_t seed = 12345;

static uint32_t nextRandom (void)
{
    seed = seed * 1103515245UL + 12345UL;
    return seed ^ (seed >> 15);
}

void main (void)
{
    uint8_t ok = 1;
    for (uint8_t i = 0; i < 24; ++i)
    {
        const uint32_t a = nextRandom();
        // The shift by 0 to 15 varies the divisor's size from round to round; setting bit 0 here
        // and in d, f, t and v rules out division by zero.
        const uint32_t b = (nextRandom() >> (i & 15)) | 1;
        const uint16_t c = (uint16_t) a;
        const uint16_t d = (uint16_t) (b >> 7) | 1;
        const uint8_t e = (uint8_t) (a >> 8);
        const uint8_t f = (uint8_t) b | 1;
        const int32_t s = (int32_t) a;
        const int32_t t = (int32_t) b >> 3 | 1;
        const int16_t u = (int16_t) c;
        const int16_t v = (int16_t) (d - 0x4000) | 1;

        results32[i] = a / b + a % b + a * b + (a >> (i & 31)) - (b << (i & 7));
        results16[i] = c / d + c % d + c * d - (c >> 3);
        results8[i] = e / f + e % f + (uint8_t) (e * f);
        signed32[i] = s / t + s % t - s * 3 + (s >> 5);
        signed16[i] = u / v + u % v - u * 7 + (u >> 2);

        if (a / b * b + a % b != a)
            ok = 0;
        if ((uint16_t) (c / d * d + c % d) != c)
            ok = 0;
        if ((uint8_t) (e / f * f + e % f) != e)
            ok = 0;
        if (s / t * t + s % t != s)
            ok = 0;
        if ((int16_t) (u / v * v + u % v) != u)
            ok = 0;
    }
    verdict = ok ? 0xA5 : 0x5A;
    // Parks the program, so the remaining simulated instructions leave the results untouched.
    for (;;)
    {
    }
}
