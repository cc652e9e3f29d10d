// The block sines against the library's std::sin: every float of magnitude below 120 (the
// lanes' range) through each form this CPU runs and through the step-by-step reference,
// counting the values that differ in any bit; then the time of one render block's LFO
// sines (16 channels of 64 samples) in the form in use against std::sin.
//
// On a CPU with FMA and AVX2 the library uses its fused build, so the plain form differs
// there; GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA makes the library use its plain build
// on the same machine, and the plain form must then match.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "ReferenceSine.h"
#include "ScaledSines.h"
#include "SimdLevel.h"

namespace
{
constexpr uint32_t kEnd = 0x42F00000; // 120.0f
constexpr uint32_t kTwoPiBits = 0x40C90FDB; // 2π as a float
constexpr uint32_t kChunk = 1 << 16;
constexpr int kForms = 3;

struct Counts
{
    uint64_t formMismatches[kForms] = {}; // against std::sin
    uint64_t formMismatchesTo2Pi[kForms] = {};
    uint64_t referenceMismatches[2] = {}; // plain, fused against std::sin
    uint64_t formVsReference[2] = {}; // plain, fused forms against their references
    uint64_t plainVsFused = 0;
    uint64_t values = 0;
};

float fromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void countChunk(uint32_t first, uint32_t count, bool fusedRuns, Counts& c)
{
    std::vector<float> in(count), lib(count), form[kForms];
    for (auto& f : form)
        f.resize(count);
    for (uint32_t sign = 0; sign < 2; ++sign)
    {
        for (uint32_t k = 0; k < count; ++k)
            in[k] = fromBits((first + k) | (sign << 31));
        for (uint32_t k = 0; k < count; ++k)
            lib[k] = std::sin(in[k]);
        for (int f = 0; f < kForms; ++f)
        {
            if (SineForm(f) == SineForm::fused && !fusedRuns)
                continue;
            std::copy(in.begin(), in.end(), form[f].begin());
            scaledSines(form[f].data(), int(count), 1.0f, SineForm(f));
        }
        for (uint32_t k = 0; k < count; ++k)
        {
            const bool to2Pi = sign == 0 && first + k <= kTwoPiBits;
            for (int f = 0; f < kForms; ++f)
            {
                if (SineForm(f) == SineForm::fused && !fusedRuns)
                    continue;
                const bool differs = !same(form[f][k], lib[k]);
                c.formMismatches[f] += differs;
                c.formMismatchesTo2Pi[f] += differs && to2Pi;
            }
            for (int fused = 0; fused < 2; ++fused)
            {
                const float r = chipfixture::referenceSine(in[k], fused != 0);
                c.referenceMismatches[fused] += !same(r, lib[k]);
                const int f = fused ? int(SineForm::fused) : int(SineForm::plain);
                if (fused && !fusedRuns)
                    continue;
                c.formVsReference[fused] += !same(form[f][k], r);
            }
            if (fusedRuns)
                c.plainVsFused += !same(form[int(SineForm::plain)][k], form[int(SineForm::fused)][k]);
            ++c.values;
        }
    }
}

Counts exhaustive(bool fusedRuns)
{
    constexpr int threads = 3;
    std::atomic<uint32_t> next{ 0 };
    Counts part[threads];
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (uint32_t first; (first = next.fetch_add(kChunk)) < kEnd;)
                countChunk(first, std::min(kChunk, kEnd - first), fusedRuns, part[t]);
        });
    for (auto& p : pool)
        p.join();
    Counts total;
    for (const Counts& p : part)
    {
        for (int f = 0; f < kForms; ++f)
        {
            total.formMismatches[f] += p.formMismatches[f];
            total.formMismatchesTo2Pi[f] += p.formMismatchesTo2Pi[f];
        }
        for (int k = 0; k < 2; ++k)
        {
            total.referenceMismatches[k] += p.referenceMismatches[k];
            total.formVsReference[k] += p.formVsReference[k];
        }
        total.plainVsFused += p.plainVsFused;
        total.values += p.values;
    }
    return total;
}

// Seconds per block of LFO sines, the best of several runs.
template <typename Sines>
double blockTime(Sines&& sines)
{
    constexpr int channels = 16, samples = 64, blocks = 20000;
    std::vector<float> row(channels * samples);
    double best = 1e9;
    float sink = 0.0f;
    for (int run = 0; run < 5; ++run)
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = float(std::fmod(0.013 * double(i) + 0.2, 1.0));
        const auto begin = std::chrono::steady_clock::now();
        // Sines of sines stay within one turn, so the row feeds itself.
        for (int b = 0; b < blocks; ++b)
        {
            sines(row.data(), int(row.size()));
            sink += row[size_t(b) % row.size()];
        }
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    std::printf("(sink %g)\n", double(sink));
    return best / blocks;
}
} // namespace

// With the argument "speed" only the timing runs.
int main(int argc, char** argv)
{
    constexpr float twoPi = 6.28318530717958647692f;
    const bool fusedRuns = supportedSimdLevel() == SimdLevel::avx2 && __builtin_cpu_supports("fma");
    const char* names[kForms] = { "library", "plain", "fused" };
    std::printf("form in use: %s\n", names[int(sineForm())]);
    if (!(argc > 1 && std::strcmp(argv[1], "speed") == 0))
    {
        const Counts c = exhaustive(fusedRuns);
        std::printf("values checked: %llu (every float of magnitude below 120)\n",
                    (unsigned long long)c.values);
        for (int f = 1; f < kForms; ++f)
            if (SineForm(f) != SineForm::fused || fusedRuns)
            {
                std::printf("RESULT %s_mismatches=%llu\n", names[f], (unsigned long long)c.formMismatches[f]);
                std::printf("RESULT %s_mismatches_0_to_2pi=%llu\n", names[f],
                            (unsigned long long)c.formMismatchesTo2Pi[f]);
                std::printf("RESULT %s_vs_reference=%llu\n", names[f],
                            (unsigned long long)c.formVsReference[f == int(SineForm::fused)]);
            }
        std::printf("RESULT reference_plain_mismatches=%llu\n", (unsigned long long)c.referenceMismatches[0]);
        std::printf("RESULT reference_fused_mismatches=%llu\n", (unsigned long long)c.referenceMismatches[1]);
        if (fusedRuns)
            std::printf("RESULT plain_vs_fused_differences=%llu\n", (unsigned long long)c.plainVsFused);
    }
    const double library = blockTime([&](float* v, int n) { scaledSines(v, n, twoPi, SineForm::library); });
    const double inUse = blockTime([&](float* v, int n) { scaledSines(v, n, twoPi); });
    std::printf("RESULT library_block_ns=%.0f\n", library * 1e9);
    std::printf("RESULT block_ns=%.0f\n", inUse * 1e9);
    std::printf("RESULT block_speedup=%.2f\n", library / inUse);
    return 0;
}
