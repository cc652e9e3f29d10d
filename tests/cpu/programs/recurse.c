// Reentrant recursion on the internal stack: Fibonacci, Ackermann, Euclid and
// the towers of Hanoi (each move logged to external memory).
#include <stdint.h>

__xdata __at (0xF000) volatile uint8_t verdict;
__xdata uint8_t moves[1024];
__xdata uint16_t moveCount;

// SDCC gives __reentrant functions their parameters and locals on the stack, so an inner call
// cannot overwrite those of the call waiting for it.
static uint16_t fibonacci (uint8_t n) __reentrant
{
    return n < 2 ? n : fibonacci (n - 1) + fibonacci (n - 2);
}

static uint16_t ackermann (uint8_t m, uint16_t n) __reentrant
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann (m - 1, 1);
    return ackermann (m - 1, ackermann (m, n - 1));
}

static uint32_t gcd (uint32_t a, uint32_t b) __reentrant
{
    return b == 0 ? a : gcd (b, a % b);
}

static void hanoi (uint8_t discs, uint8_t from, uint8_t to, uint8_t via) __reentrant
{
    if (discs == 0)
        return;
    hanoi (discs - 1, from, via, to);
    // A move from peg 1 to peg 3 is logged as 0x13; the mask keeps the index inside the 1024
    // entries.
    moves[moveCount & 1023] = (uint8_t) (from << 4 | to);
    ++moveCount;
    hanoi (discs - 1, via, to, from);
}

void main (void)
{
    uint8_t ok = 1;
    if (fibonacci (14) != 377)
        ok = 0;
    if (ackermann (2, 3) != 9)
        ok = 0;
    // The common factor 3371 pushes both operands past 16 bits, forcing 32-bit remainders.
    if (gcd (1071UL * 3371UL, 462UL * 3371UL) != 21UL * 3371UL)
        ok = 0;
    hanoi (9, 1, 3, 2);
    // Nine discs take 2^9 - 1 = 511 moves.
    if (moveCount != 511)
        ok = 0;
    verdict = ok ? 0xA5 : 0x5A;
    for (;;)
    {
    }
}
