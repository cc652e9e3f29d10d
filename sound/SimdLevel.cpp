/*
 * Detects the CPU's vector level once at start-up; callers get the lower of it and an adjustable
 * limit.
 */
#include "SimdLevel.h"

#include <algorithm>
#include <atomic>

namespace
{
SimdLevel detect()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::avx2;
#endif
    return SimdLevel::sse2;
}

const SimdLevel supported = detect();
std::atomic<int> limit{ int(SimdLevel::avx2) };
} // namespace

SimdLevel supportedSimdLevel()
{
    return supported;
}

SimdLevel simdLevel()
{
    // Relaxed order suffices because the limit publishes no other data.
    return SimdLevel(std::min(int(supported), limit.load(std::memory_order_relaxed)));
}

void limitSimdLevel(SimdLevel level)
{
    limit.store(int(level), std::memory_order_relaxed);
}
