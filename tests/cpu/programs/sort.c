// Insertion sort of unsigned words and a recursive quicksort of signed words,
// both in external memory, each checked for order and for an unchanged sum.
#include <stdint.h>

__xdata __at (0xF000) volatile uint8_t verdict;
__xdata uint16_t words[160];
__xdata int16_t signedWords[120];

static uint16_t lfsr = 0xACE1;

// Shifts right and feeds the XOR of bits 0, 2, 3 and 5 into bit 15: 0xACE1 gives 0 there, so the
// next value is 0x5670. The state must not be 0, which would repeat for ever.
static uint16_t nextRandom (void)
{
    const uint16_t bit = (lfsr ^ (lfsr >> 2) ^ (lfsr >> 3) ^ (lfsr >> 5)) & 1;
    lfsr = (lfsr >> 1) | (bit << 15);
    return lfsr;
}

static void insertionSort (__xdata uint16_t* a, uint8_t n)
{
    for (uint8_t i = 1; i < n; ++i)
    {
        const uint16_t v = a[i];
        uint8_t j = i;
        while (j > 0 && a[j - 1] > v)
        {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}

static void quickSort (__xdata int16_t* a, int16_t low, int16_t high) __reentrant
{
    if (low >= high)
        return;
    // The pivot is copied by value because the swaps below may move its element.
    const int16_t pivot = a[(low + high) / 2];
    // The indices are signed because j can end at low - 1, which is -1 when low is 0.
    int16_t i = low, j = high;
    while (i <= j)
    {
        // Both scans stop at elements equal to the pivot, which keeps them inside the range
        // without bounds checks.
        while (a[i] < pivot)
            ++i;
        while (a[j] > pivot)
            --j;
        if (i <= j)
        {
            const int16_t t = a[i];
            a[i] = a[j];
            a[j] = t;
            ++i;
            --j;
        }
    }
    quickSort (a, low, j);
    quickSort (a, i, high);
}

void main (void)
{
    uint32_t sumBefore = 0, sumAfter = 0;
    int32_t signedBefore = 0, signedAfter = 0;
    // The sums need 32 bits: 160 words can add up to 10,485,600. Comparing them after sorting
    // catches elements lost or duplicated, which an order check alone would miss.
    for (uint8_t i = 0; i < 160; ++i)
        sumBefore += words[i] = nextRandom();
    for (uint8_t i = 0; i < 120; ++i)
        signedBefore += signedWords[i] = (int16_t) nextRandom();

    insertionSort (words, 160);
    quickSort (signedWords, 0, 119);

    uint8_t ok = 1;
    for (uint8_t i = 0; i < 160; ++i)
    {
        sumAfter += words[i];
        if (i > 0 && words[i - 1] > words[i])
            ok = 0;
    }
    for (uint8_t i = 0; i < 120; ++i)
    {
        signedAfter += signedWords[i];
        if (i > 0 && signedWords[i - 1] > signedWords[i])
            ok = 0;
    }
    if (sumBefore != sumAfter || signedBefore != signedAfter)
        ok = 0;
    verdict = ok ? 0xA5 : 0x5A;
    for (;;)
    {
    }
}
