#pragma once

// The sound chip's four-stage tone control (low stage, two bands, high shelf), run on
// each of the twelve output channels: 0 main left, 1 main right, 2 + 2k and 3 + 2k
// the left and right channel of part k.

#include <cstdint>

constexpr int kEqChannels = 12;
constexpr int kEqParams = 8;

struct EqualiserState
{
    float eqBassState[kEqChannels] = {};
    float eqShelfOut[kEqChannels] = {};
    float eqShelfIn[kEqChannels] = {};
    float eqBand1A[kEqChannels] = {};
    float eqBand2A[kEqChannels] = {};
    float eqBand1B[kEqChannels] = {};
    float eqBand2B[kEqChannels] = {};
    float eqBassCoef = 0.0f;
    float eqBassGain = 0.0f;
    float eqShelfCoef = 0.0f;
    float eqShelfGain = 0.0f;
    float eqBand1Gain = 0.0f;
    float eqBand2Gain = 0.0f;
    float eqBand1Value = 0.0f;
    float eqBand2Value = 0.0f;
    float eqBand1Coef = 0.0f;
    float eqBand2Coef = 0.0f;
    uint8_t eqBand1Flat = 0;
    uint8_t eqBand2Flat = 0;

    // The same coefficients as processAll uses them, one copy per lane, derived by
    // updateCoefficients so that the per-sample work leaves them be.
    using Lanes = float __attribute__((vector_size(16)));
    struct LaneBand
    {
        Lanes coef, keep, decay, feed, fromB, fromA, fromO;
    };
    LaneBand laneBand1 = {};
    LaneBand laneBand2 = {};
    Lanes laneBassCoef = {};
    Lanes laneBassGain = {};
    Lanes laneShelfCoef = {};
    Lanes laneShelfGain = {};

    // Recomputes every coefficient from the eight NRPN parameters (boost or cut for
    // low, band 1, band 2, shelf; then their corner or centre frequencies) at rate fs.
    void updateCoefficients(const int32_t (&param)[kEqParams], double fs);

    // Runs the four stages on one sample of output channel ch (0-11), in place.
    void process(float& sample, int ch);

    // The same for one sample of every channel at once (x[ch] is channel ch's sample);
    // each channel's result is exactly what process gives it.
    void processAll(float (&x)[kEqChannels]);

    // processAll on each of n samples in turn, rows[i] holding sample i of every channel.
    void processRows(float (*rows)[kEqChannels], int n);
};
