#pragma once

// Eight vectors of eight floats turned so that lane l of vector k becomes lane k of
// vector l: rows of eight samples into columns, or back. Always inlined, so that the
// eight-lane vectors stay inside the AVX2 functions that use them.

using EightFloats = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void turnEightByEight(const EightFloats (&in)[8], EightFloats (&out)[8])
{
    EightFloats t[8], u[8];
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p)
    {
        t[2 * p] = __builtin_shufflevector(in[2 * p], in[2 * p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * p + 1] = __builtin_shufflevector(in[2 * p], in[2 * p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h)
    {
        const EightFloats* q = t + 4 * h;
        u[4 * h] = __builtin_shufflevector(q[0], q[2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * h + 1] = __builtin_shufflevector(q[0], q[2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[4 * h + 2] = __builtin_shufflevector(q[1], q[3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * h + 3] = __builtin_shufflevector(q[1], q[3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c)
    {
        out[c] = __builtin_shufflevector(u[c], u[4 + c], 0, 1, 2, 3, 8, 9, 10, 11);
        out[4 + c] = __builtin_shufflevector(u[c], u[4 + c], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
