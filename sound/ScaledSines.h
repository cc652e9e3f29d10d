#pragma once

// Sines of a row of floats, several at a time, each bit for bit what std::sin(float)
// returns on this machine, so that the LFOs render the same with or without them.
//
// The lanes repeat the C library's single-precision sine (glibc on x86-64: a quadrant
// reduction and two short double-precision polynomials) operation by operation. glibc
// builds it twice, with fused multiply-adds (used where the CPU has FMA and AVX2) and
// without, and picks one at run time; the lanes take the form that answers as the
// library does, or std::sin itself where neither does (another library or version).

enum class SineForm
{
    library = 0, // std::sin, one value at a time
    plain = 1, // SSE2 lanes without fused multiply-adds
    fused = 2, // AVX2 lanes with fused multiply-adds
};

// The form in use: the one that matches the library on this machine.
SineForm sineForm();

// values[i] := std::sin(values[i] * scale) for i below n, the product rounded to a float
// first, as that expression does. The lanes take products of magnitude below 120 (each
// of those floats checked against the library); the library takes any other.
void scaledSines(float* values, int n, float scale);

// The same in a given form, which the CPU must run (tests compare the forms).
void scaledSines(float* values, int n, float scale, SineForm form);
