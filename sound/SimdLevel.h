#pragma once

// The widest vector instructions the sound engine uses, chosen at run time from what
// the CPU offers. Every path performs the same operations lane by lane (no fused
// multiply-adds), so each gives the same samples bit for bit.

enum class SimdLevel
{
    sse2 = 0,
    avx2 = 1,
};

// The level in use: the CPU's widest, unless limitSimdLevel lowered it.
SimdLevel simdLevel();

// The widest level this CPU runs.
SimdLevel supportedSimdLevel();

// From now on uses at most `level` (so that the paths can be compared).
void limitSimdLevel(SimdLevel level);
