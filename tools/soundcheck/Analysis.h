// The measurements the sound check makes on renders: spectra, band energies,
// loudness, echo density and the distance between two sounds.
#pragma once

#include <complex>
#include <vector>

namespace soundcheck
{

constexpr double kRate = 44100.0;

// In-place radix-2 FFT; the size must be a power of two.
void fft(std::vector<std::complex<double>>& x);

// Power spectrum (|X|², bins 0..size/2) of x[start, start + length), windowed
// (Blackman-Harris, sidelobes below -90 dB) and zero-padded to fftSize.
std::vector<double> powerSpectrum(const std::vector<float>& x, size_t start, size_t length, size_t fftSize);

// Averaged power spectrum over the span (segments of fftSize, half overlapping, Hann).
std::vector<double> welchSpectrum(const std::vector<float>& x, size_t start, size_t end, size_t fftSize);

double toDb(double power);

// The loudest RMS over any window of the given length, in dB re full scale.
double loudestRmsDb(const std::vector<float>& left, const std::vector<float>& right, double seconds);
double peakDbfs(const std::vector<float>& left, const std::vector<float>& right);

// Mean power of x[start, end) after a fourth-order high-pass at the corner frequency.
double highPassedPower(const std::vector<float>& x, double cornerHz, size_t start, size_t end);

// Normalised echo density of x around the centre (a 20 ms window): 1 for Gaussian noise.
double echoDensity(const std::vector<float>& x, size_t centre);

// Log-magnitude spectrogram: third-octave bands from 40 Hz, frames of 512 samples,
// over x[0, length); band levels in dB, floored 80 dB below full scale.
std::vector<std::vector<double>> bandSpectrogram(const std::vector<float>& x, size_t length);

// RMS difference of two spectrograms of the same shape after matching their mean levels,
// over the cells where either lies within 60 dB of its own loudest cell.
double spectrogramDistance(const std::vector<std::vector<double>>& a,
                           const std::vector<std::vector<double>>& b);

// Energy off the harmonic combs against the energy on them, 30 Hz to 20 kHz, in dB: a
// bin within the tolerance of a whole multiple of a comb's fundamental lies on it.
double offCombDb(const std::vector<double>& p, double binHz, const std::vector<double>& combs,
                 double tolerance);

// Non-harmonic energy of a pitched hit against its harmonic energy, over the hit from
// its onset until it has fallen 60 dB below its peak, at most 8192 samples.
double percussionAliasDb(const std::vector<float>& x, const std::vector<double>& pitches);

// A picture of x's spectrogram (time across, 0-20 kHz up, 90 dB of colour).
bool writeSpectrogramPng(const std::string& path, const std::vector<float>& x);

} // namespace soundcheck
