#include "Equaliser.h"

#include <algorithm>
#include <cmath>

namespace
{
// Position of a boost-or-cut parameter; the top value reaches 32,767/32,768, not 127/128.
float position(int32_t p)
{
    return p < 127 ? float(p) / 128.0f : 32767.0f / 32768.0f;
}

float clampState(float v)
{
    return std::clamp(v, -8.0f, 8.0f);
}

struct Band
{
    float& a;
    float& b;
    float coef;
    float gain;
    float value;
    uint8_t flat;
};

void runBand(const Band& band, float& x)
{
    if (band.flat && band.a == 0.0f && band.b == 0.0f)
        return;
    const float g = band.coef;
    const float l = band.gain;
    const float h = band.value;
    const float a = band.a;
    const float b = band.b;
    const float newA = clampState(a + b * g);
    const float o = (1.0f - h) * b + x;
    const float newB = clampState((1.0f - g) * b - newA * g - 4.0f * g * o);
    band.a = newA;
    band.b = newB;
    x = x + (l * g - 2.0f * l) * b + l * g * a + 3.0f * l * g * o;
}
} // namespace

void EqualiserState::updateCoefficients(const int32_t (&param)[kEqParams], double fs)
{
    const float c = float(37500.0 / fs);

    const float e = position(param[0]) - 0.5f;
    const float w = e >= 0.0f ? 0.25f : 0.25f - e;
    eqBassCoef = std::min(1.0f, w * float(param[4]) / 128.0f * c);
    eqBassGain = e >= 0.0f ? 1.5f * e * e + 0.75f * e : 0.5f * e * e + 0.62f * e;

    auto band = [c](int32_t boost, int32_t freq, float& value, float& gain, float& coef, uint8_t& flat) {
        value = position(boost);
        gain = value - 0.5f;
        const float k = float(freq) * 0.21875f / 128.0f * c;
        coef = k + k * k * gain;
        flat = boost == 64 ? 1 : 0;
    };
    band(param[1], param[5], eqBand1Value, eqBand1Gain, eqBand1Coef, eqBand1Flat);
    band(param[2], param[6], eqBand2Value, eqBand2Gain, eqBand2Coef, eqBand2Flat);

    const float a = position(param[3]) - 0.5f;
    const float slope = a < 0.0f ? 0.8f * a + 0.7f : 1.0f;
    const float s = std::clamp(1.0f - slope * float(param[7]) / 128.0f, 0.0f, 0.9999f);
    eqShelfCoef = std::pow(s, c);
    eqShelfGain = a >= 0.0f ? 1.2f * a * a + 0.52f * a : 0.4f * a * a + 0.546f * a;
}

void EqualiserState::process(float& sample, int ch)
{
    float x = sample;

    float& low = eqBassState[ch];
    low += (x - low) * eqBassCoef;
    x += low * 4.0f * eqBassGain;

    runBand({ eqBand1A[ch], eqBand1B[ch], eqBand1Coef, eqBand1Gain, eqBand1Value, eqBand1Flat }, x);
    runBand({ eqBand2A[ch], eqBand2B[ch], eqBand2Coef, eqBand2Gain, eqBand2Value, eqBand2Flat }, x);

    const float y = eqShelfOut[ch] * eqShelfCoef + x - eqShelfIn[ch];
    eqShelfOut[ch] = y;
    eqShelfIn[ch] = x;
    x += y * 4.0f * eqShelfGain;

    sample = x;
}
