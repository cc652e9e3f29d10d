/* Factory contents and the checks that keep the stored data trustworthy: each
   structure carries a signature and a checksum, and whatever fails its check
   is rebuilt from the factory contents, so the instrument starts from any RAM. */
#include "hw.h"
#include "mem.h"
#include "lists.h"
#include "factory.h"

/* Fills the first four bytes of the settings; settings_valid compares them before it looks at the
   checksum. */
static const char settings_signature[4] = { 'M', '1', '4', 'S' };
/* Tells validate_memory that the stored sums are worth comparing. initialize_all clears it first
   and writes it last. */
#define SUMS_SIGNATURE 0x4D34

/* Clears the whole block first, so a setting not named below starts at 0, then writes the
   signature and the starting values and seals the result. */
void factory_settings (void)
{
    uint8_t i;
    /* SET_SIZE has to stay at or below 255: i is 8 bits wide and would wrap to 0 before reaching
       256, so the loop would not end. */
    for (i = 0; i < SET_SIZE; i++)
        settings[i] = 0;
    for (i = 0; i < 4; i++)
        settings[i] = settings_signature[i];
    settings[SET_TEMPO] = 120;
    settings[SET_SYSCHAN] = 1;
    settings[SET_LOCAL] = 1;
    settings[SET_RXPRG] = 1;
    settings[SET_TXPRG] = 0;
    settings[SET_RXPARAM] = 1;
    settings[SET_TXPARAM] = 0;
    settings[SET_TXCLOCK] = 0;
    settings[SET_FX1TYP] = 4;
    settings[SET_FX1TIME] = 0xFF;
    settings[SET_FX1FB] = 0xFF;
    settings[SET_FX2TYP] = 2;
    settings[SET_FX2TIME] = 0xFF;
    settings[SET_FX2FB] = 0xFF;
    settings[SET_EQ1F] = 27;
    settings[SET_EQ1G] = 64;
    settings[SET_EQ2F] = 114;
    settings[SET_EQ2G] = 64;
    settings[SET_OVERBLAST] = 0;
    settings[SET_MASTER] = 127;
    settings[SET_GRIDVEL] = 50;
    settings[SET_GRIDVEL + 1] = 80;
    settings[SET_GRIDVEL + 2] = 100;
    /* Stores 0xFF: 127 in the low seven bits with the top bit set, which the three entries before
       it leave clear. */
    settings[SET_GRIDVEL + 3] = 0x80 | 127;
    /* Has to come last: settings_valid compares the stored checksum with one computed afresh, so a
       byte changed after this would make the settings fail at the next check. */
    settings_reseal();
}

/* The factory patterns: eight styles, each showing off a different part, in
   two variants (patterns 1-16); the others start empty. Each style's velocities
   are set so that it peaks a few dB below full scale at full master volume; a
   Perc step keeps its velocity nibble below 8, since the byte goes out as is. */
static const char style_name[8][7] = {
    "House ", "Break ", "Electr", "Acid  ", "Latin ", "HipHop", "Techno", "Disco "
};
/* Eight styles times two variants. factory_pattern splits a number below this into style (low
   three bits) and variant (the bits above). */
#define FACTORY_PATTERNS 16

/* A row is one bar, its 16 steps one after another with STEP_BYTES bytes each. Both variants of a
   style use the same row. */
static const uint8_t style_steps[8][16 * STEP_BYTES] = {
    {120, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 238, 0, 48, 0, 0, 0, 0, 0, 0, 0, 120, 100, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 238, 0, 46, 0, 0, 0, 0, 114, 0, 0, 120, 0, 0, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 238, 0, 48, 0, 0, 0, 0, 0, 0, 0, 120, 100, 0, 0, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 238, 0, 41, 0, 0, 0, 0, 114, 0, 0},
    {127, 0, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 0, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 228, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 0, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 0, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 127, 0, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 228, 112, 0, 0, 0, 0, 0, 68, 0, 0, 0, 0, 0, 112, 117, 0, 0, 0, 0, 68, 0, 0, 0},
    {127, 0, 0, 0, 33, 0, 0, 0, 95, 0, 33, 0, 0, 0, 0, 115, 45, 0, 0, 0, 95, 0, 0, 0, 0, 125, 0, 0, 33, 0, 0, 0, 95, 0, 0, 0, 127, 0, 0, 0, 43, 0, 0, 0, 95, 0, 45, 0, 0, 0, 0, 0, 36, 0, 0, 0, 95, 115, 36, 0, 0, 0, 0, 0, 48, 0, 127, 0, 95, 0, 0, 0, 0, 125, 0, 0, 31, 0, 0, 0, 95, 0, 0, 0, 0, 0, 0, 0, 43, 0, 0, 0, 95, 0, 31, 0},
    {127, 0, 0, 0, 36, 0, 0, 0, 0, 0, 48, 4, 0, 0, 110, 0, 48, 0, 0, 0, 0, 0, 36, 3, 127, 0, 0, 0, 48, 1, 0, 0, 0, 0, 48, 5, 0, 0, 110, 0, 36, 1, 0, 0, 0, 0, 48, 5, 127, 0, 0, 0, 39, 0, 0, 0, 0, 0, 48, 4, 0, 0, 110, 0, 48, 0, 0, 0, 0, 0, 39, 3, 127, 0, 0, 0, 48, 1, 0, 0, 0, 0, 41, 5, 0, 0, 110, 0, 48, 1, 0, 0, 0, 0, 43, 5},
    {127, 0, 0, 113, 0, 0, 0, 0, 0, 113, 0, 0, 0, 0, 0, 115, 0, 0, 0, 0, 0, 114, 0, 0, 0, 127, 0, 117, 0, 0, 0, 0, 0, 115, 0, 0, 0, 0, 0, 119, 0, 0, 0, 0, 0, 116, 0, 0, 127, 0, 0, 121, 0, 0, 0, 0, 0, 117, 0, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 118, 0, 0, 0, 127, 0, 113, 0, 0, 0, 0, 0, 119, 0, 0, 0, 0, 0, 115, 0, 0, 0, 0, 0, 120, 0, 0},
    {127, 0, 110, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110, 0, 0, 0, 127, 0, 0, 0, 0, 0, 0, 238, 110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110, 0, 0, 0, 0, 0, 0, 0, 39, 0, 0, 0, 110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 110, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 238, 110, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {115, 27, 64, 97, 36, 0, 54, 27, 100, 98, 48, 0, 54, 27, 64, 99, 36, 1, 54, 27, 100, 100, 48, 1, 115, 72, 64, 101, 36, 0, 54, 27, 100, 102, 48, 0, 54, 27, 64, 103, 36, 1, 54, 27, 100, 104, 48, 1, 115, 27, 64, 105, 36, 0, 54, 27, 100, 106, 48, 0, 54, 27, 64, 107, 36, 1, 54, 27, 100, 108, 48, 1, 115, 72, 64, 97, 36, 0, 54, 27, 100, 98, 48, 0, 54, 27, 64, 99, 36, 1, 54, 27, 100, 100, 48, 1},
    {110, 0, 60, 0, 40, 0, 0, 0, 60, 0, 0, 0, 0, 0, 238, 0, 40, 0, 0, 0, 60, 0, 0, 0, 110, 100, 60, 0, 43, 0, 0, 0, 60, 0, 0, 0, 0, 0, 238, 0, 43, 0, 0, 0, 60, 0, 0, 0, 110, 0, 60, 0, 45, 0, 0, 0, 60, 0, 0, 0, 0, 0, 238, 0, 45, 0, 0, 0, 60, 0, 0, 0, 110, 100, 60, 0, 38, 0, 0, 0, 60, 0, 0, 0, 0, 0, 238, 0, 38, 0, 0, 0, 60, 0, 0, 0},
};

/* The factory Sounds' settings; their levels leave the patterns their peaks,
   the Perc and Bass parts a little above the drums. */
static const uint8_t flavour[5][8][SOUND_SIZE] = {
    {
        {0, 0, 0, 115, 60, 30, 64, 64, 127, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 61, 40, 64, 64, 121, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 62, 50, 64, 64, 115, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 63, 60, 64, 64, 109, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 64, 70, 64, 64, 103, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 65, 80, 64, 64, 97, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 66, 90, 64, 64, 91, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 67, 100, 64, 64, 85, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {0, 0, 0, 115, 60, 30, 64, 64, 127, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 61, 40, 64, 64, 121, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 62, 50, 64, 64, 115, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 63, 60, 64, 64, 109, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 64, 70, 64, 64, 103, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 65, 80, 64, 64, 97, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 66, 90, 64, 64, 91, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 67, 100, 64, 64, 85, 0, 0, 0, 96, 64, 40, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {0, 0, 0, 115, 60, 30, 64, 64, 127, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 61, 40, 64, 64, 121, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 62, 50, 64, 64, 115, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 63, 60, 64, 64, 109, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 64, 70, 64, 64, 103, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 65, 80, 64, 64, 97, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 66, 90, 64, 64, 91, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 115, 67, 100, 64, 64, 85, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {0, 0, 0, 127, 64, 30, 64, 64, 127, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 40, 64, 64, 121, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 50, 64, 64, 115, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 60, 64, 64, 109, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 70, 64, 64, 103, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 80, 64, 64, 97, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 90, 64, 64, 91, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 127, 64, 100, 64, 64, 85, 0, 0, 0, 96, 64, 10, 0, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {0, 0, 0, 124, 60, 30, 64, 64, 30, 0, 40, 0, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 61, 40, 64, 64, 42, 14, 50, 20, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 62, 50, 64, 64, 54, 28, 60, 40, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 63, 60, 64, 64, 66, 42, 70, 0, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 64, 70, 64, 64, 78, 56, 80, 20, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 65, 80, 64, 64, 90, 70, 90, 40, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 66, 90, 64, 64, 102, 84, 100, 0, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 124, 67, 100, 64, 64, 114, 98, 110, 20, 96, 64, 10, 20, 64, 0, 32, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
};

/* Adds the header bytes in 16 bits, wrapping on overflow. It stands in for a sum over the whole
   pattern only where all the steps are zero. */
static uint16_t header_sum (const uint8_t __xdata *p)
{
    uint8_t i;
    uint16_t sum = 0;
    for (i = 0; i < PAT_HEADER; i++)
        sum += p[i];
    return sum;
}

/* Rebuilds one pattern in place and stores a matching checksum. The number must be below PATTERNS,
   as it indexes both patterns and pattern_sum unchecked. */
void factory_pattern (uint8_t pattern)
{
    uint8_t __xdata *p = patterns[pattern];
    uint8_t i, bar;

    /* The block_ variables are the arguments of block_fill, so they are set before the call.
       Zeroing all PAT_SIZE bytes clears the old contents, and the code below writes just the
       fields that differ from 0. */
    block_region = REGION_RAM_B;
    block_value = 0;
    block_count = PAT_SIZE;
    block_fill((uint16_t)p);
    p[PH_SIG] = 'P';
    p[PH_TRANSP] = 64;
    p[PH_BARS] = 1;
    /* An empty pattern needs no step data, only its name and checksum. The value stored must equal
       what validate_memory computes: the byte sum over PAT_SIZE, XORed with 0x3C00 | pattern. */
    if (pattern >= FACTORY_PATTERNS) {
        static const char empty[10] = { 'E', 'm', 'p', 't', 'y', ' ', ' ', ' ', ' ', ' ' };
        for (i = 0; i < 10; i++)
            p[PH_NAME + i] = empty[i];
        /* all steps are zero: the header alone makes the checksum */
        pattern_sum[pattern] = header_sum(p) ^ (0x3C00 | pattern);
        /* The checksum is already stored, so this path skips the pattern_reseal at the end. */
        return;
    }
    {
        /* Pattern 13, for example, gives style 5 and variant 1: it is named "HipHop2", has two
           bars and gets groove 2. Pattern 3 gives style 3 and variant 0: "Acid", two spaces and
           "1", with one bar. */
        uint8_t style = pattern & 7;
        uint8_t variant = pattern >> 3;
        /* Copies six characters and leaves out the string's closing zero. The name field is ten
           characters padded with spaces, not a terminated string. */
        for (i = 0; i < 6; i++)
            p[PH_NAME + i] = style_name[style][i];
        p[PH_NAME + 6] = '1' + variant;
        for (i = 7; i < 10; i++)
            p[PH_NAME + i] = ' ';
        p[PH_BARS] = variant ? 2 : 1;
        p[PH_GROOVE] = (style == 5) ? 2 : 0;
        /* Set once for the four calls below, so block_from_code must leave the source and the
           count unchanged. The region is still REGION_RAM_B from the fill above. */
        block_from = (uint16_t)style_steps[style];
        block_count = 16 * STEP_BYTES;
        /* Fills four bars whatever PH_BARS says, so the bars beyond the pattern's length hold the
           same steps instead of silence. */
        for (bar = 0; bar < 4; bar++)
            block_from_code((uint16_t)(p + PAT_HEADER + bar * 16 * STEP_BYTES));
    }
    /* Seals the pattern once the header and steps are final; a later write would make it fail its
       check and be rebuilt. */
    pattern_reseal(pattern);
}

/* Each part's Sounds cycle through eight flavours of settings and through the
   part's instruments. */
void factory_bank (uint8_t part)
{
    /* instr walks through the instruments and count is the number at which it wraps. The walk
       starts with the built-in instruments. */
    uint8_t s = 0, f, i, instr = 0, count = list_builtin[part];
    /* Byte sums of the eight flavours, taken once so that the bank's checksum can be built while
       writing, without reading the bank back. */
    uint16_t flavour_sum[8];
    uint16_t sum = 0;
    /* Banks lie BANK_STRIDE bytes apart. validate_memory sums a full stride, so the Sounds written
       here have to account for all of it if the two sums are to agree. */
    uint16_t at = RA_SOUNDS + (uint16_t)part * BANK_STRIDE;

    for (f = 0; f < 8; f++) {
        uint16_t t = 0;
        for (i = 0; i < SOUND_SIZE; i++)
            t += flavour[part][f][i];
        /* Takes out the two bytes that are replaced in each Sound; their real values are added in
           the loop below. */
        flavour_sum[f] = t - flavour[part][f][SND_NUMBER] - flavour[part][f][SND_INSTR];
    }
    /* Region and length hold for all the copies below and only block_from changes, so neither
       block_from_code nor ra_put may disturb them. */
    block_region = REGION_RAM_A;
    block_count = SOUND_SIZE;
    do {
        f = s & 7;
        if (s == 64 && part != PART_BASS) {
            /* the drum board's Sounds use its instruments */
            instr = count;
            /* Must follow the line above, which needs the old count: instr starts at
               list_builtin[part], and only then does the limit move up to list_expanded[part]. */
            count = list_expanded[part];
        }
        /* The whole row is copied first and the number and instrument written over it; in the
           other order the copy would wipe them out. */
        block_from = (uint16_t)flavour[part][f];
        block_from_code(at);
        ra_put(at + SND_NUMBER, s);
        ra_put(at + SND_INSTR, instr);
        /* Keeps the running sum equal to the bytes just stored: the flavour without its two
           replaced bytes, plus the values put in their place. */
        sum += flavour_sum[f] + s + instr;
        /* Here s is still the Sound just written, so 63 already decides for Sound 64. With 26
           built-in instruments and 40 in all, Sound 25 gets 25, Sound 26 gets 0, Sound 64 gets 26,
           Sound 77 gets 39 and Sound 78 goes back to 26. The bass part wraps to 0 throughout. */
        if (++instr == count)
            instr = (s >= 63 && part != PART_BASS) ? list_builtin[part] : 0;
        at += SOUND_SIZE;
    } while (++s < SOUNDS_PER_PART);
    /* Mixing in the part number ties the checksum to its bank, so the same bytes under another
       part do not pass. validate_memory applies the same XOR. */
    bank_sum[part] = sum ^ (0x5A00 | part);
}

/* Makes Sound 0 of each part the current one by copying it out of the bank, so the banks must be
   in order before this runs. */
void factory_current (void)
{
    uint8_t p;
    for (p = 0; p < PARTS; p++)
        ra_copy(RA_CURRENT + p * SOUND_SIZE, sound_address(p, 0), SOUND_SIZE);
    /* Seals the copies only after the last part is in place, as one checksum covers all the parts
       together. */
    current_reseal();
    ra_put(RA_EXAMPLE, 0);
}

/* The settings carry their signature and checksum within their own block, so this check does not
   depend on the separately stored sums. */
static uint8_t settings_valid (void)
{
    uint8_t i;
    for (i = 0; i < 4; i++)
        if (settings[i] != settings_signature[i])
            return 0;
    /* The checksum is the 16-bit word in the last two bytes of the block. */
    return *(uint16_t __xdata *)(settings + SET_SIZE - 2) == settings_checksum();
}

/* Checks the settings, each pattern, each bank and the current Sounds in turn and rebuilds only
   what fails, so one damaged pattern does not cost the user the others. */
void validate_memory (void)
{
    uint8_t i;
    uint16_t sum;
    uint8_t sums_ok = sums_signature == SUMS_SIGNATURE;

    /* Without the signature the stored sums mean nothing, so everything is rebuilt, including the
       settings. */
    if (!sums_ok) {
        /* nothing of ours is here (blank or foreign RAM): no need to check each part */
        initialize_all();
        return;
    }
    if (!settings_valid())
        factory_settings();
    /* mem_sum takes its region and length from the sum_ variables, so they are set before each
       call. */
    for (i = 0; i < PATTERNS; i++) {
        sum_region = REGION_RAM_B;
        sum_count = PAT_SIZE;
        /* The XOR must match the one used when storing. A zeroed pattern with a zeroed sum still
           fails, because 0 ^ (0x3C00 | i) is never 0. */
        sum = mem_sum((uint16_t)patterns[i]) ^ (0x3C00 | i);
        if (!sums_ok || sum != pattern_sum[i] || patterns[i][PH_SIG] != 'P')
            factory_pattern(i);
    }
    /* A single bad byte rebuilds the part's whole bank, since there is one checksum per bank and
       none per Sound. */
    for (i = 0; i < PARTS; i++) {
        sum_region = REGION_RAM_A;
        sum_count = BANK_STRIDE;
        sum = mem_sum(RA_SOUNDS + (uint16_t)i * BANK_STRIDE) ^ (0x5A00 | i);
        if (!sums_ok || sum != bank_sum[i])
            factory_bank(i);
    }
    /* Comes after the banks, because factory_current copies from them and would otherwise pick up
       a damaged Sound 0. This sum has no number mixed in, as there is just one such area. */
    sum_region = REGION_RAM_A;
    sum_count = PARTS * SOUND_SIZE;
    if (!sums_ok || mem_sum(RA_CURRENT) != current_sum)
        factory_current();
    sums_signature = SUMS_SIGNATURE;
}

/* Discards all stored data and writes the factory contents, in an order that has the banks ready
   before the current Sounds are copied from them. */
void initialize_all (void)
{
    uint8_t i;
    /* Cleared before anything else, so if power fails partway, the next validate_memory finds no
       signature and starts over instead of relying on half-written data. */
    sums_signature = 0;
    factory_settings();
    for (i = 0; i < PATTERNS; i++)
        factory_pattern(i);
    for (i = 0; i < PARTS; i++)
        factory_bank(i);
    factory_current();
    /* Reset only with a full rebuild; the piecemeal repairs in validate_memory leave it as it is. */
    ra_put(RA_HOST_SYNC, 0);
    /* Written last, when all the sums it vouches for are in place. */
    sums_signature = SUMS_SIGNATURE;
}
