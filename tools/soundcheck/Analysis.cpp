/*
 * Measures rendered audio, given as float samples at kRate, in the time domain and through
 * spectra. The spectra are raw squared FFT magnitudes, so their scale depends on window and
 * length; the functions here that use them take ratios, subtract a common top level or divide by a
 * scale of their own. percussionAliasDb chains powerSpectrum into offCombDb, and bandSpectrogram
 * makes the input for spectrogramDistance.
 */
#include "Analysis.h"

#include "Png.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace soundcheck
{

namespace
{
constexpr double kPi = std::numbers::pi;

// A biquad high-pass (RBJ), run in double precision.
struct Biquad
{
    // z1 and z2 carry the filter's memory from one sample to the next, so each signal needs a
    // fresh Biquad.
    double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    Biquad(double hz, double q)
    {
        const double w = 2.0 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0 = (1.0 + c) / 2.0 / a0;
        b1 = -(1.0 + c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }
    double run(double x)
    {
        // Transposed direct form II. z1 is updated before z2 because it needs the z2 left by the
        // previous sample.
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace

void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Puts the input in bit-reversed order, which the in-place butterflies need. j counts upwards
    // with its bits mirrored: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j
    // keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Each pass joins pairs of transforms of len / 2 points into one of len points, until a single
    // transform covers the whole input.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The length must be at least 2, since the window divides by length - 1, and at most fftSize, the
// size of the buffer. Samples past the end of x read as zero.
std::vector<double> powerSpectrum(const std::vector<float>& x, size_t start, size_t length, size_t fftSize)
{
    std::vector<std::complex<double>> buffer(fftSize, 0.0);
    for (size_t i = 0; i < length && start + i < x.size(); ++i)
    {
        const double p = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(length - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        buffer[i] = w * x[start + i];
    }
    fft(buffer);
    std::vector<double> power(fftSize / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(buffer[k]);
    return power;
}

std::vector<double> welchSpectrum(const std::vector<float>& x, size_t start, size_t end, size_t fftSize)
{
    std::vector<double> sum(fftSize / 2 + 1, 0.0);
    std::vector<std::complex<double>> buffer(fftSize);
    // Only whole segments count: a span of 2048 with fftSize 1024 gives segments at 0, 512 and
    // 1024. A span shorter than fftSize returns all zeros.
    for (size_t at = start; at + fftSize <= end && at + fftSize <= x.size(); at += fftSize / 2)
    {
        for (size_t i = 0; i < fftSize; ++i)
            buffer[i] = x[at + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / fftSize));
        fft(buffer);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += std::norm(buffer[k]);
    }
    return sum;
}

double toDb(double power)
{
    // The floor keeps log10 finite, so silence reads -300 dB.
    return 10.0 * std::log10(std::max(power, 1e-30));
}

// Keeps a running sum of the two channels' mean square, adding the newest sample and dropping the
// one that leaves the window. At 0.5 s the window is 22050 samples, and sample 0 is dropped when i
// reaches 22050. The window must hold at least one sample, and right must be as long as left.
double loudestRmsDb(const std::vector<float>& left, const std::vector<float>& right, double seconds)
{
    const size_t window = static_cast<size_t>(seconds * kRate);
    double sum = 0.0, best = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        sum += 0.5 * (double(left[i]) * left[i] + double(right[i]) * right[i]);
        if (i >= window)
            sum -= 0.5 *
                (double(left[i - window]) * left[i - window] + double(right[i - window]) * right[i - window]);
        best = std::max(best, sum);
    }
    return toDb(best / static_cast<double>(window));
}

double peakDbfs(const std::vector<float>& left, const std::vector<float>& right)
{
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max({ peak, std::fabs(left[i]), std::fabs(right[i]) });
    return 20.0 * std::log10(std::max(double(peak), 1e-15));
}

double highPassedPower(const std::vector<float>& x, double cornerHz, size_t start, size_t end)
{
    // These two Q values make the cascaded second-order sections a fourth-order Butterworth
    // filter.
    Biquad a(cornerHz, 0.5412), b(cornerHz, 1.3066);
    double sum = 0.0;
    // Filtering begins at sample 0 even when start is later, so the filters carry the right state
    // into the measured span.
    for (size_t i = 0; i < end && i < x.size(); ++i)
    {
        const double y = b.run(a.run(x[i]));
        if (i >= start)
            sum += y * y;
    }
    return sum / static_cast<double>(std::max<size_t>(end - start, 1));
}

double echoDensity(const std::vector<float>& x, size_t centre)
{
    const size_t half = static_cast<size_t>(0.010 * kRate);
    const size_t from = centre > half ? centre - half : 0, to = std::min(x.size(), centre + half);
    double sum = 0.0, square = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        sum += x[i];
        square += double(x[i]) * x[i];
    }
    const double n = static_cast<double>(to - from), mean = sum / n;
    // Rounding can push the variance of a nearly constant signal just below zero, which would make
    // the square root NaN.
    const double deviation = std::sqrt(std::max(square / n - mean * mean, 0.0));
    if (deviation <= 0.0)
        return 0.0;
    size_t outside = 0;
    for (size_t i = from; i < to; ++i)
        outside += std::fabs(x[i] - mean) > deviation;
    // erfc(1/√2), about 0.317, is the share of Gaussian samples lying more than one deviation from
    // the mean. A window with half that share outside reads 0.5.
    return static_cast<double>(outside) / n / std::erfc(1.0 / std::numbers::sqrt2);
}

std::vector<std::vector<double>> bandSpectrogram(const std::vector<float>& x, size_t length)
{
    constexpr size_t frame = 512, size = 1024;
    std::vector<double> edges;
    // Starting a sixth of an octave below 40 Hz centres the first band on it, from about 35.6 to
    // 44.9 Hz.
    for (double f = 40.0 / std::cbrt(std::sqrt(2.0)); f < 20000.0; f *= std::cbrt(2.0))
        edges.push_back(f);
    std::vector<std::vector<double>> out;
    for (size_t at = 0; at + frame <= length; at += frame)
    {
        const std::vector<double> p = powerSpectrum(x, at, frame, size);
        std::vector<double> bands(edges.size() - 1, 0.0);
        for (size_t k = 1; k < p.size(); ++k)
        {
            const double hz = static_cast<double>(k) * kRate / size;
            for (size_t b = 0; b + 1 < edges.size(); ++b)
                if (hz >= edges[b] && hz < edges[b + 1])
                    bands[b] += p[k];
        }
        // The floor stops an empty band, which toDb puts near -300 dB, from swamping the
        // differences in spectrogramDistance.
        for (double& b : bands)
            b = std::max(toDb(b / (frame * frame * 0.1)), -80.0);
        out.push_back(bands);
    }
    return out;
}

double spectrogramDistance(const std::vector<std::vector<double>>& a,
                           const std::vector<std::vector<double>>& b)
{
    double topA = -1e9, topB = -1e9;
    for (size_t t = 0; t < a.size() && t < b.size(); ++t)
        for (size_t k = 0; k < a[t].size(); ++k)
        {
            topA = std::max(topA, a[t][k]);
            topB = std::max(topB, b[t][k]);
        }
    double offset = 0.0, n = 0.0;
    // Each sound is judged against its own loudest cell, so a quieter render keeps its cells in
    // the comparison.
    auto counts = [&](size_t t, size_t k) { return a[t][k] > topA - 60.0 || b[t][k] > topB - 60.0; };
    for (size_t t = 0; t < a.size() && t < b.size(); ++t)
        for (size_t k = 0; k < a[t].size(); ++k)
            if (counts(t, k))
            {
                offset += a[t][k] - b[t][k];
                n += 1.0;
            }
    if (n == 0.0)
        return 0.0;
    // Removing the mean difference cancels plain gain: if b is a lowered by 6 dB throughout, the
    // offset is 6 and the distance 0.
    offset /= n;
    double sum = 0.0;
    for (size_t t = 0; t < a.size() && t < b.size(); ++t)
        for (size_t k = 0; k < a[t].size(); ++k)
            if (counts(t, k))
            {
                const double d = a[t][k] - b[t][k] - offset;
                sum += d * d;
            }
    return std::sqrt(sum / n);
}

double offCombDb(const std::vector<double>& p, double binHz, const std::vector<double>& combs,
                 double tolerance)
{
    double on = 0.0, off = 0.0;
    const auto last = std::min(p.size() - 1, static_cast<size_t>(20000.0 / binHz));
    for (auto k = static_cast<size_t>(30.0 / binHz); k <= last; ++k)
    {
        const double hz = static_cast<double>(k) * binHz;
        bool harmonic = false;
        for (double c : combs)
        {
            // Finds the nearest multiple of the comb. For c = 100 and tolerance 8, a bin at 306 Hz
            // lies 6 Hz from the third and counts as harmonic. Requiring n >= 1 keeps bins near 0
            // Hz from matching a zeroth multiple.
            const double n = std::round(hz / c);
            harmonic = harmonic || (n >= 1.0 && std::fabs(hz - n * c) <= tolerance);
        }
        (harmonic ? on : off) += p[k];
    }
    return toDb(off) - toDb(on);
}

double percussionAliasDb(const std::vector<float>& x, const std::vector<double>& pitches)
{
    // The window spans the hit. In a longer window a short hit sits on the rising edge,
    // which weights it into a pulse shorter than the window: its partials spread past
    // the harmonic bands and read as non-harmonic (a clean 20 ms decay read -26 dB).
    // Shorter than 1024 samples, the bands would leave no room between them.
    constexpr size_t size = 32768, longest = 8192, shortest = 1024;
    constexpr double lobes = 6.0; // half-width of a harmonic's band, in bins of the window
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    // Looks for the last sample within 60 dB of the peak, not the first below it, as a waveform
    // passes through zero all the time.
    size_t end = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= 1e-3f * peak)
            end = i + 1;
    const size_t length = std::min(std::clamp(end, shortest, longest), x.size());
    const std::vector<double> p = powerSpectrum(x, 0, length, size);
    // The band widens as the window shortens: 6 bins are about 32 Hz at 8192 samples and 258 Hz at
    // 1024.
    return offCombDb(p, kRate / size, pitches, lobes * kRate / static_cast<double>(length));
}

bool writeSpectrogramPng(const std::string& path, const std::vector<float>& x)
{
    constexpr size_t size = 1024, hop = 256;
    constexpr int height = 256;
    const int width = static_cast<int>(std::max<size_t>(x.size() / hop, 1));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    double top = -200.0;
    std::vector<std::vector<double>> columns;
    for (int c = 0; c < width; ++c)
    {
        std::vector<double> p = powerSpectrum(x, static_cast<size_t>(c) * hop, size, size);
        std::vector<double> column(height);
        for (int r = 0; r < height; ++r)
        {
            // Maps rows to bins up to 20 kHz, multiplying first so that integer division loses
            // little. Row 255 gives bin 462, inside the 513 available.
            const size_t k = static_cast<size_t>(r) * (size / 2) * 20000 / 22050 / height;
            column[static_cast<size_t>(r)] = toDb(p[k]);
            top = std::max(top, column[static_cast<size_t>(r)]);
        }
        columns.push_back(column);
    }
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r)
        {
            // Colours are relative to the loudest cell of the whole picture, so this pass has to
            // wait until all columns are measured.
            const double v = std::clamp(
                (columns[static_cast<size_t>(c)][static_cast<size_t>(r)] - top + 90.0) / 90.0, 0.0, 1.0);
            // PNG rows run from the top down, so the row is flipped to put low frequencies at the
            // bottom.
            uint8_t* px = &rgb[(static_cast<size_t>(height - 1 - r) * static_cast<size_t>(width) +
                                static_cast<size_t>(c)) *
                               3];
            // The ramp runs from black through blue and red tones to yellow: v = 0.5 gives (127,
            // 0, 255) and v = 1 gives (255, 255, 0).
            px[0] = static_cast<uint8_t>(255.0 * std::clamp(3.0 * v - 1.0, 0.0, 1.0));
            px[1] = static_cast<uint8_t>(255.0 * std::clamp(3.0 * v - 2.0, 0.0, 1.0) + 0.0);
            px[2] = static_cast<uint8_t>(255.0 * std::clamp(v < 0.5 ? 2.0 * v : 2.0 - 2.0 * v, 0.0, 1.0));
        }
    return writePng(path, width, height, rgb);
}

} // namespace soundcheck
