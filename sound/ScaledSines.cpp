#include "ScaledSines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) && defined(__GLIBC__)
#include <immintrin.h>
#define ZM14_SINE_LANES 1
#endif

namespace
{
void librarySines(float* values, int n, float scale)
{
    for (int i = 0; i < n; ++i)
        values[i] = std::sin(values[i] * scale);
}

#ifdef ZM14_SINE_LANES
// The library's constants: 2/π scaled by 2^24 (the quadrant lands in the top byte of the
// truncated product), π/2, and the coefficients of its sine and cosine polynomials.
constexpr double kQuadrantsPerRadian = 0x1.45f306dc9c883p+23;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kSin1 = -0x1.555545995a603p-3;
constexpr double kSin2 = 0x1.1107605230bc4p-7;
constexpr double kSin3 = -0x1.994eb3774cf24p-13;
constexpr double kCos0 = 1.0;
constexpr double kCos1 = -0x1.ffffffd0c621cp-2;
constexpr double kCos2 = 0x1.55553e1068f19p-5;
constexpr double kCos3 = -0x1.6c087e89a359dp-10;
constexpr double kCos4 = 0x1.99343027bf8c3p-16;
// Below this magnitude the library returns its argument unchanged.
constexpr float kTiny = 0x1p-12f;
// At and above this magnitude it reduces the argument another way (left to the library).
constexpr float kLarge = 120.0f;

// The library, per quadrant q of x: the sine polynomial of the reduced argument r for even
// q and the cosine polynomial for odd q, negated for q = 2 and 3. It negates r (sine) or
// the coefficients (cosine) instead; both polynomials are odd or even in r and rounding
// to nearest is symmetric, so negating the result gives the same bits.

// Two lanes without fused multiply-adds: the same operations as the library's SSE2 build.
inline __m128 plainPair(__m128 y)
{
    const __m128d x = _mm_cvtps_pd(y);
    const __m128i q =
        _mm_srai_epi32(_mm_add_epi32(_mm_cvttpd_epi32(_mm_mul_pd(x, _mm_set1_pd(kQuadrantsPerRadian))),
                                     _mm_set1_epi32(0x800000)),
                       24);
    const __m128d r = _mm_sub_pd(x, _mm_mul_pd(_mm_cvtepi32_pd(q), _mm_set1_pd(kHalfPi)));
    const __m128d r2 = _mm_mul_pd(r, r);

    const __m128d sinHigh = _mm_add_pd(_mm_mul_pd(r2, _mm_set1_pd(kSin3)), _mm_set1_pd(kSin2));
    const __m128d r3 = _mm_mul_pd(r2, r);
    const __m128d r5 = _mm_mul_pd(r3, r2);
    const __m128d sinLow = _mm_add_pd(_mm_mul_pd(r3, _mm_set1_pd(kSin1)), r);
    const __m128d sine = _mm_add_pd(_mm_mul_pd(sinHigh, r5), sinLow);

    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d cosLow = _mm_add_pd(_mm_mul_pd(r2, _mm_set1_pd(kCos1)), _mm_set1_pd(kCos0));
    const __m128d cosMid = _mm_add_pd(cosLow, _mm_mul_pd(r4, _mm_set1_pd(kCos2)));
    const __m128d cosHigh = _mm_add_pd(_mm_mul_pd(r2, _mm_set1_pd(kCos4)), _mm_set1_pd(kCos3));
    const __m128d r6 = _mm_mul_pd(r2, r4);
    const __m128d cosine = _mm_add_pd(cosMid, _mm_mul_pd(cosHigh, r6));

    // Each lane's quadrant in both halves of its 64 bits.
    const __m128i q64 = _mm_unpacklo_epi32(q, q);
    const __m128d odd = _mm_castsi128_pd(_mm_srai_epi32(_mm_slli_epi32(q64, 31), 31));
    const __m128d negate = _mm_and_pd(_mm_castsi128_pd(_mm_slli_epi64(q64, 62)), _mm_set1_pd(-0.0));
    const __m128d value = _mm_or_pd(_mm_and_pd(odd, cosine), _mm_andnot_pd(odd, sine));
    return _mm_cvtpd_ps(_mm_xor_pd(value, negate));
}

inline __m128 plainLanes(__m128 y)
{
    const __m128 s = _mm_movelh_ps(plainPair(y), plainPair(_mm_movehl_ps(y, y)));
    const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), y), _mm_set1_ps(kTiny));
    return _mm_or_ps(_mm_and_ps(tiny, y), _mm_andnot_ps(tiny, s));
}

// The fused form, four lanes (as doubles) to a register: each lane's quadrant q and its
// reduced argument r.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d fusedReduced(__m256d x, __m128i& q)
{
    q = _mm_srai_epi32(
        _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(x, _mm256_set1_pd(kQuadrantsPerRadian))),
                      _mm_set1_epi32(0x800000)),
        24);
    return _mm256_fnmadd_pd(_mm256_cvtepi32_pd(q), _mm256_set1_pd(kHalfPi), x);
}

// The sine and cosine polynomials of r with fused multiply-adds where the library's FMA
// build has them.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d fusedSine(__m256d r)
{
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d sinHigh = _mm256_fmadd_pd(r2, _mm256_set1_pd(kSin3), _mm256_set1_pd(kSin2));
    const __m256d r3 = _mm256_mul_pd(r2, r);
    const __m256d r5 = _mm256_mul_pd(r3, r2);
    const __m256d sinLow = _mm256_fmadd_pd(r3, _mm256_set1_pd(kSin1), r);
    return _mm256_fmadd_pd(sinHigh, r5, sinLow);
}

[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256d fusedCosine(__m256d r)
{
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d cosLow = _mm256_fmadd_pd(r2, _mm256_set1_pd(kCos1), _mm256_set1_pd(kCos0));
    const __m256d cosHigh = _mm256_fmadd_pd(r2, _mm256_set1_pd(kCos4), _mm256_set1_pd(kCos3));
    const __m256d r6 = _mm256_mul_pd(r2, r4);
    const __m256d cosMid = _mm256_fmadd_pd(r4, _mm256_set1_pd(kCos2), cosLow);
    return _mm256_fmadd_pd(cosHigh, r6, cosMid);
}

// Each lane's polynomial: the cosine where bit 0 of its quadrant is set.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m128 fusedEither(__m256d r, __m128i q)
{
    const __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepi32_epi64(q), 63));
    return _mm256_cvtpd_ps(_mm256_blendv_pd(fusedSine(r), fusedCosine(r), odd));
}

// Eight lanes, the fused form. Where all eight take the same polynomial (as a row of LFO
// phases nearly always does: a quadrant lasts hundreds of samples) only that one is
// computed. Bit 1 of the quadrant negates after the rounding to a float, which gives the
// same bits: that rounding is symmetric too.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline __m256 fusedLanes(__m256 y)
{
    __m128i lowQ, highQ;
    const __m256d low = fusedReduced(_mm256_cvtps_pd(_mm256_castps256_ps128(y)), lowQ);
    const __m256d high = fusedReduced(_mm256_cvtps_pd(_mm256_extractf128_ps(y, 1)), highQ);
    const __m256i q = _mm256_set_m128i(highQ, lowQ);
    const int odd = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(q, 31)));
    __m256 s;
    if (odd == 0)
        s = _mm256_set_m128(_mm256_cvtpd_ps(fusedSine(high)), _mm256_cvtpd_ps(fusedSine(low)));
    else if (odd == 0xFF)
        s = _mm256_set_m128(_mm256_cvtpd_ps(fusedCosine(high)), _mm256_cvtpd_ps(fusedCosine(low)));
    else
        s = _mm256_set_m128(fusedEither(high, highQ), fusedEither(low, lowQ));
    const __m256 negate = _mm256_and_ps(_mm256_castsi256_ps(_mm256_slli_epi32(q, 30)), _mm256_set1_ps(-0.0f));
    const __m256 tiny =
        _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), y), _mm256_set1_ps(kTiny), _CMP_LT_OQ);
    return _mm256_blendv_ps(_mm256_xor_ps(s, negate), y, tiny);
}

// Whether the lanes take all four products.
inline bool inRange(__m128 y)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), y);
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kLarge))) == 0xF;
}

// The sines of a group by the library, for a group the lanes do not take; out of line,
// so that the lanes' loop keeps its constants in registers.
[[gnu::noinline, gnu::cold]] void librarySinesOfGroup(float* values, int width, float scale)
{
    librarySines(values, width, scale);
}

// Whole groups of four (scaledSines pads the rest, here and in fusedSines).
void plainSines(float* values, int n, float scale)
{
    const __m128 factor = _mm_set1_ps(scale);
    for (int i = 0; i + 4 <= n; i += 4)
    {
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(values + i), factor);
        if (inRange(y))
            _mm_storeu_ps(values + i, plainLanes(y));
        else
            librarySinesOfGroup(values + i, 4, scale);
    }
}

[[gnu::always_inline, gnu::target("avx2")]] inline bool inRange(__m256 y)
{
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), y);
    return _mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(kLarge), _CMP_LT_OQ)) == 0xFF;
}

// Whole groups of eight.
[[gnu::target("avx2,fma")]] void fusedSines(float* values, int n, float scale)
{
    const __m256 factor = _mm256_set1_ps(scale);
    for (int i = 0; i + 8 <= n; i += 8)
    {
        const __m256 y = _mm256_mul_ps(_mm256_loadu_ps(values + i), factor);
        if (inRange(y))
            _mm256_storeu_ps(values + i, fusedLanes(y));
        else
            librarySinesOfGroup(values + i, 8, scale);
    }
}
#endif

// The form whose lanes answer as the library does on arguments across their range: the
// fused one first where the CPU runs it. Among the arguments are the few where glibc's two
// builds round differently, so the choice follows the build glibc picked (which a
// GLIBC_TUNABLES setting can change); where neither form matches (another library, or
// another version of it) the library computes every sine.
SineForm chooseForm()
{
#ifdef ZM14_SINE_LANES
    constexpr int grid = 4096;
    constexpr float split[] = { 0x1.ab6152p+5f, 0x1.46b80ep+6f, 0x1.46ba88p+6f,
                                0x1.52e6cp+6f,  0x1.9eb0a8p+6f, 0x1.d0f4aap+6f };
    constexpr int probes = grid + int(std::size(split));
    float arguments[probes];
    for (int i = 0; i < grid; ++i)
        arguments[i] = float(i) * (2.0f * kLarge / grid) - kLarge;
    std::copy(std::begin(split), std::end(split), arguments + grid);
    float library[probes];
    std::copy(arguments, arguments + probes, library);
    librarySines(library, probes, 1.0f);
    __builtin_cpu_init();
    const bool fusedRuns = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
    for (const SineForm form : { SineForm::fused, SineForm::plain })
    {
        if (form == SineForm::fused && !fusedRuns)
            continue;
        float lanes[probes];
        std::copy(arguments, arguments + probes, lanes);
        scaledSines(lanes, probes, 1.0f, form);
        if (std::memcmp(lanes, library, sizeof lanes) == 0)
            return form;
    }
#endif
    return SineForm::library;
}

const SineForm chosen = chooseForm();
} // namespace

SineForm sineForm()
{
    return chosen;
}

void scaledSines(float* values, int n, float scale)
{
    scaledSines(values, n, scale, chosen);
}

void scaledSines(float* values, int n, float scale, SineForm form)
{
#ifdef ZM14_SINE_LANES
    if (form != SineForm::library)
    {
        const bool fused = form == SineForm::fused;
        const auto sines = fused ? fusedSines : plainSines;
        const int width = fused ? 8 : 4;
        const int whole = n > 0 ? n & -width : 0;
        sines(values, whole, scale);
        if (whole < n)
        {
            // The last few through a group padded with zeros.
            float group[8] = {};
            std::memcpy(group, values + whole, sizeof(float) * size_t(n - whole));
            sines(group, width, scale);
            std::memcpy(values + whole, group, sizeof(float) * size_t(n - whole));
        }
        return;
    }
#endif
    librarySines(values, n, scale);
}
