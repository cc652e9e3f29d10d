#pragma once

// The C library's single-precision sine (glibc on x86-64) for arguments of magnitude below
// 120, written out step by step as the library's own code has it: its two coefficient
// tables, a quadrant reduction and a sine or cosine polynomial in double precision, with
// or without fused multiply-adds (the library's two builds). The yardstick of the lanes in
// ScaledSines, independent of their way of folding the quadrants together.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace chipfixture
{
struct SineTable
{
    double sign[4];
    double c0, c1, s1, c2, s2, c3, s3, c4;
};

// The second table serves quadrants 2 and 3, its cosine coefficients negated.
constexpr SineTable sineTables[2] = {
    { { 1.0, -1.0, -1.0, 1.0 },
      1.0,
      -0x1.ffffffd0c621cp-2,
      -0x1.555545995a603p-3,
      0x1.55553e1068f19p-5,
      0x1.1107605230bc4p-7,
      -0x1.6c087e89a359dp-10,
      -0x1.994eb3774cf24p-13,
      0x1.99343027bf8c3p-16 },
    { { 1.0, -1.0, -1.0, 1.0 },
      -1.0,
      0x1.ffffffd0c621cp-2,
      -0x1.555545995a603p-3,
      -0x1.55553e1068f19p-5,
      0x1.1107605230bc4p-7,
      0x1.6c087e89a359dp-10,
      -0x1.994eb3774cf24p-13,
      -0x1.99343027bf8c3p-16 },
};

inline float referenceSine(float y, bool fused)
{
    const auto mulAdd = [fused](double a, double b, double c) {
        return fused ? std::fma(a, b, c) : a * b + c;
    };
    const auto poly = [&](double x, double x2, const SineTable& t, int q) {
        if ((q & 1) == 0)
        {
            const double x3 = x * x2;
            const double high = mulAdd(x2, t.s3, t.s2);
            const double x5 = x3 * x2;
            const double low = mulAdd(x3, t.s1, x);
            return float(mulAdd(high, x5, low));
        }
        const double x4 = x2 * x2;
        const double high = mulAdd(x2, t.c4, t.c3);
        const double low = mulAdd(x2, t.c1, t.c0);
        const double x6 = x4 * x2;
        const double mid = mulAdd(x4, t.c2, low);
        return float(mulAdd(high, x6, mid));
    };
    uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    // The library compares the top twelve bits of the magnitude.
    const uint32_t top = (bits >> 20) & 0x7FF;
    double x = y;
    if (top < 0x3F4) // below 0.75
        return top < 0x398 ? y : poly(x, x * x, sineTables[0], 0);
    const int q = (int32_t(x * 0x1.45f306dc9c883p+23) + 0x800000) >> 24;
    constexpr double halfPi = 0x1.921fb54442d18p+0;
    x = fused ? std::fma(-double(q), halfPi, x) : x - double(q) * halfPi;
    return poly(x * sineTables[0].sign[q & 3], x * x, sineTables[(q >> 1) & 1], q);
}
} // namespace chipfixture
