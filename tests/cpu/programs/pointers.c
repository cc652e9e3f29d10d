// Pointer walks: generic pointers over code, external and internal memory, a
// linked list in external memory and a checksum over a table in code memory.
#include <stdint.h>

// The text is copied from code to external and then to internal memory, so length, copyString and
// checksum each meet generic pointers into different memories; any mismatch turns ok to 0, which
// main reports here at the end.
__xdata __at (0xF000) volatile uint8_t verdict;

__code const char message[] = "Pointers walk through code, xdata and data memory alike.";
__code const uint8_t table[64] = {
    3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5,
    0, 2, 8, 8, 4, 1, 9, 7, 1, 6, 9, 3, 9, 9, 3, 7, 5, 1, 0, 5, 8, 2, 0, 9, 7, 4, 9, 4, 4, 5, 9, 2,
};

__xdata char copy[80];
__data char shortCopy[12];

struct Node
{
    uint16_t value;
    __xdata struct Node* next;
};
__xdata struct Node nodes[40];

static uint8_t length (const char* s)
{
    uint8_t n = 0;
    while (*s++)
        ++n;
    return n;
}

// Copies at most limit - 1 characters, then ends the string: limit 12 gives 11 characters and the
// 0. The limit must be at least 1, because the 0 is written in any case.
static void copyString (char* to, const char* from, uint8_t limit)
{
    while (limit-- > 1 && *from)
        *to++ = *from++;
    *to = 0;
}

static uint16_t checksum (const uint8_t* p, uint8_t n)
{
    uint16_t sum = 0;
    // Rotating the sum left one bit before each XOR makes the order of the bytes count, not just
    // their values.
    while (n--)
        sum = (uint16_t) ((sum << 1) | (sum >> 15)) ^ *p++;
    return sum;
}

void main (void)
{
    uint8_t ok = 1;
    copyString (copy, message, sizeof (copy));
    copyString (shortCopy, copy, sizeof (shortCopy));
    if (length (message) != 56 || length (copy) != 56 || length (shortCopy) != 11)
        ok = 0;
    if (checksum ((const uint8_t*) message, 56) != checksum ((const uint8_t*) copy, 56))
        ok = 0;

    uint16_t tableSum = 0;
    for (const __code uint8_t* p = table; p != table + sizeof (table); ++p)
        tableSum += *p;
    if (tableSum != 315)
        ok = 0;

    // Build the list backwards through the array, then walk it.
    __xdata struct Node* head = 0;
    for (uint8_t i = 0; i < 40; ++i)
    {
        // The first value is 3 * 100 + 0 = 300. Linking each node to the previous head makes the
        // walk run from nodes[39] down to nodes[0], whose null link ends it.
        nodes[i].value = (uint16_t) (table[i] * 100u + i);
        nodes[i].next = head;
        head = &nodes[i];
    }
    uint16_t listSum = 0, expected = 0;
    uint8_t count = 0;
    for (__xdata struct Node* n = head; n != 0; n = n->next)
    {
        listSum += n->value;
        ++count;
    }
    for (uint8_t i = 0; i < 40; ++i)
        expected += (uint16_t) (table[i] * 100u + i);
    if (count != 40 || listSum != expected)
        ok = 0;

    verdict = ok ? 0xA5 : 0x5A;
    for (;;)
    {
    }
}
