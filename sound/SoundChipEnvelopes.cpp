/*
 * Moves a voice's three envelopes through their stages, from note start to release. A stage change
 * sets the target first and then derives the per-sample motion from the curve table, so the
 * firmware tables must be loaded beforehand. Envelope 2 stands apart: its attack and its ordinary
 * stage steps ignore the voice's depths.
 */
#include "SoundChip.h"

#include <algorithm>
#include <cmath>

namespace
{
// About 255/32256, the same low-byte fill that startEnvelopes gives a nonzero start level.
constexpr double instantOvershoot = 0.0079055055975914;

// The band is 1/126 around a positive target but narrows to 1/1008 above a zero target, so a fall
// to zero runs further down before it counts as near.
bool isNear(double level, double target)
{
    const double d = level - target;
    if (d >= 0.0)
        return d <= (target > 0.0 ? 1.0 / 126.0 : 1.0 / 1008.0);
    return -d <= 1.0 / 126.0;
}
} // namespace

// Rise, fall and near test of a stage with the effective rate p toward the envelope's target.
void SoundChip::setStageMotion(Envelope& e, int p) const
{
    const double k = tickSamples();
    e.rate = p >= 100 ? 1.0 : curveTable[128 + std::clamp(p, 0, 99)] / 32256.0 / k;
    // The table holds the factor for a whole tick; its 1/k power, applied k times, gives that
    // factor again.
    e.fallCoefficient = 1.0 - std::pow(curveTable[std::clamp(p, 0, 127)] / 32768.0, 1.0 / k);
    e.nearTarget = isNear(e.level, e.target);
}

float SoundChip::countdown(const Envelope& e) const
{
    const float tick = static_cast<float>(sampleRate) * 0.0099f;
    // At 44100 Hz a tick is 436.59 samples; with 100 elapsed, 336.59 remain and the result is
    // 771.18.
    const float first = (e.nearTarget && e.elapsed < 1.5f) ? 0.0f : tick - std::fmod(e.elapsed, tick);
    return first + tick - 2.0f;
}

void SoundChip::startEnvelopes(Voice& v, const Takeover* takeover)
{
    const Zone& z = *v.zone;
    for (int j = 0; j < 3; ++j)
    {
        Envelope& e = v.envelope[j];
        e = Envelope();
        // On takeover the envelope heads for the given level at the rise rate of p = 96 (224 -
        // 128); the real stage waits in pendingStage, where releaseEnvelope looks first.
        if (j == 0 && takeover != nullptr)
        {
            e.target = takeover->level;
            e.pendingStage = takeover->stage;
            e.rate = curveTable[224] / 32256.0 / tickSamples();
            continue;
        }
        const int s = z.startLevel[j];
        e.level = s != 0 ? static_cast<double>(static_cast<float>(256 * s + 255) / 32256.0f) : 0.0;
        if (j < 2 && v.attackDepth < 0 && !(j == 0 && v.accent))
            e.level = 0.0;
        if (z.stageCount[j] <= 0)
        {
            e.finished = 1;
            continue;
        }
        const int r = z.stages[j][0].rate;
        int p;
        if (j == 0 && v.accent)
            p = scaleValue(r, 127);
        else if (j == 2)
            p = r;
        else
            p = scaleValue(r, v.attackDepth);
        e.stage = 0;
        e.target = 2.0 * z.stages[j][0].level / 126.0;
        setStageMotion(e, p);
        e.tickWait = p >= 100;
        if (p >= 100)
        {
            e.snapAtTick = 0;
            e.level = e.target + instantOvershoot;
            e.tickCounter = static_cast<float>(sampleRate) * 0.0099f;
        }
    }
}

void SoundChip::enterStage(Voice& v, int j, int b)
{
    int depth = v.releasing ? v.releaseDepth : v.decayDepth;
    if (j == 2)
        depth = 0;
    enterStageScaled(v, j, b, depth);
}

// Enters stage b with its rate scaled by the depth (0 leaves it as programmed).
void SoundChip::enterStageScaled(Voice& v, int j, int b, int depth)
{
    const Zone& z = *v.zone;
    Envelope& e = v.envelope[j];
    if (b >= z.stageCount[j])
    {
        e.finished = 1;
        return;
    }
    const Stage& st = z.stages[j][b];
    const int p = scaleValue(st.rate, depth);
    int h = 2 * st.level;
    if (st.type == 2 && j < 2)
        h = (v.accent && j == 0) ? 63 : scaleValue(h, v.levelDepth);
    e.stage = b;
    e.sustaining = 0;
    e.finished = 0;
    e.elapsed = 0.0f;
    e.target = h / 126.0;
    setStageMotion(e, p);
    e.tickWait = 0;
}

void SoundChip::releaseEnvelope(Voice& v, int j)
{
    Envelope& e = v.envelope[j];
    if (e.finished)
        return;
    const Zone& z = *v.zone;
    int r = e.pendingStage >= 0 ? e.pendingStage : e.stage;
    // Passes over type 0 stages to a type 2 or 4 and enters the stage behind it: types 0, 0, 2, 0
    // from stage 0 lead to stage 3. Another type met first leaves the envelope unchanged.
    for (; r < z.stageCount[j]; ++r)
    {
        const int type = z.stages[j][r].type;
        if (type == 2 || type == 4)
            break;
        if (type != 0)
            return;
    }
    if (r >= z.stageCount[j])
        return;
    e.pendingStage = -1;
    if (r + 1 >= z.stageCount[j])
    {
        e.finished = 1;
        return;
    }
    enterStageScaled(v, j, r + 1, v.accent ? 127 : v.releaseDepth);
}
