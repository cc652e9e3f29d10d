// Packed BCD: an eight-digit running sum kept with ADDC and DA A, checked
// against the same sum done in binary and converted to decimal digits.
#include <stdint.h>

__xdata __at (0xF000) volatile uint8_t verdict;
__xdata uint8_t bcdSum[4];   // least significant byte first
__xdata uint8_t expected[4];

__data uint8_t augend;
__data uint8_t addend;
__data uint8_t carry;

// augend = augend + addend + carry in decimal; carry = the decimal carry out.
static void addDecimalByte (void)
{
    __asm
        mov a, _carry
        rrc a
        mov a, _augend
        addc a, _addend
        da a
        mov _augend, a
        clr a
        rlc a
        mov _carry, a
    __endasm;
}

static void addDecimal (uint16_t value)
{
    uint8_t digits[4];
    for (uint8_t i = 0; i < 4; ++i)
    {
        const uint8_t low = value % 10;
        value /= 10;
        digits[i] = (uint8_t) ((value % 10) << 4 | low);
        value /= 10;
    }
    carry = 0;
    for (uint8_t i = 0; i < 4; ++i)
    {
        augend = bcdSum[i];
        addend = digits[i];
        addDecimalByte();
        bcdSum[i] = augend;
    }
}

void main (void)
{
    uint32_t binary = 0;
    for (uint16_t n = 0; n < 1200; n += 7)
    {
        const uint16_t value = (uint16_t) (n * 37u + 11u) % 10000u;
        addDecimal (value);
        binary += value;
    }
    for (uint8_t i = 0; i < 4; ++i)
    {
        const uint8_t low = binary % 10;
        binary /= 10;
        expected[i] = (uint8_t) ((binary % 10) << 4 | low);
        binary /= 10;
    }
    uint8_t ok = 1;
    for (uint8_t i = 0; i < 4; ++i)
        if (expected[i] != bcdSum[i])
            ok = 0;
    verdict = ok ? 0xA5 : 0x5A;
    for (;;)
    {
    }
}
