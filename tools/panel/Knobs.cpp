#include "PanelArt.h"
#include "Shading.h"

namespace zentom14::art
{

namespace
{

constexpr float pi = 3.14159265358979f;
constexpr float centre = frameSide * 0.5f;
// The body is 78 % of the frame; the rest is room for the shadow.
constexpr float bodyRadius = frameSide * 0.78f * 0.5f;

struct KnobLook
{
    Material cap;
    Material side;
    Vec3 pointer;
    bool brushed;
};

KnobLook lookOf(KnobStyle style)
{
    const Material blackPlastic{ rgb(0x111214), 0.30f, 26, 0.10f, false };
    switch (style)
    {
        case KnobStyle::blue:
        {
            const Material cap{ rgb(0x1d4fae), 0.38f, 30, 0.10f, false };
            return { cap, cap, rgb(0xf2f2ee), false };
        }
        case KnobStyle::red:
        {
            const Material cap{ rgb(0xb51a12), 0.38f, 30, 0.10f, false };
            return { cap, cap, rgb(0xf2f2ee), false };
        }
        case KnobStyle::grey:
            return { { rgb(0xa9acb0), 0.55f, 18, 0.22f, true },
                     { rgb(0x55585c), 0.35f, 24, 0.12f, false },
                     rgb(0x141414),
                     true };
        case KnobStyle::black:
        default: return { blackPlastic, blackPlastic, rgb(0xf2f2ee), false };
    }
}

const Material skirtMaterial{ rgb(0x0b0b0c), 0.22f, 16, 0.08f, false };

// A ring tilted by `tilt` degrees, ribbed `ribs` times around at angle theta.
Vec3 ribbedNormal(float ux, float uy, float theta, float ribs, float tilt, float depth)
{
    return normalise(tiltedNormal(ux, uy, tilt * pi / 180) +
                     Vec3{ -uy, ux, 0 } * (depth * std::sin(theta * ribs)));
}

// A rounded outer edge: the tilt rises from `from` to `to` degrees over the last
// `width` pixels before the radius `outer`.
Vec3 roundedEdge(float ux, float uy, float r, float outer, float width, float from, float to)
{
    const float t = (r - (outer - width)) / width;
    return tiltedNormal(ux, uy, (from + (to - from) * t) * pi / 180);
}

// A frame angle from straight up, clockwise; x right, y down.
float angleFromUp(float dx, float dy)
{
    return std::atan2(dx, -dy);
}

// The knob's colour at (dx, dy) from its centre, turned by `turn` radians.
Rgba knobSample(const KnobLook& look, float dx, float dy, float turn)
{
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > bodyRadius)
        return {};
    const float ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
    // Distance along and across the pointer's ray.
    const float along = dx * std::sin(turn) - dy * std::cos(turn);
    const float across = std::fabs(dx * std::cos(turn) + dy * std::sin(turn));

    const float R = bodyRadius;
    Vec3 n;
    Material m = skirtMaterial;
    float occlusion = 1;
    if (r > R - 3)
    {
        // The skirt's rounded lower edge.
        n = roundedEdge(ux, uy, r, R, 3, 35, 80);
    }
    else if (r > R - 17)
    {
        // The skirt: a shallow cone with fine ridges and the index line.
        const float theta = angleFromUp(dx, dy) - turn;
        n = ribbedNormal(ux, uy, theta, 90, 26, 0.06f);
        occlusion = 0.8f + 0.2f * smoothstep(R - 17, R - 12, r);
        if (along > R - 16 && along < R - 4 && across < 2.2f)
            m = { look.pointer, 0.25f, 20, 0.08f, false };
    }
    else if (r > R - 19)
    {
        // The step from the skirt up to the cap's side.
        n = tiltedNormal(ux, uy, 72 * pi / 180);
        occlusion = 0.55f;
        m = look.side;
    }
    else if (r > R - 26)
    {
        // The fluted side of the cap.
        const float theta = angleFromUp(dx, dy) - turn;
        const float phase = theta * 24;
        n = ribbedNormal(ux, uy, theta, 24, 52, 0.55f);
        occlusion = 0.78f + 0.22f * (0.5f + 0.5f * std::cos(phase));
        m = look.side;
    }
    else if (r > R - 32)
    {
        // The cap's rounded shoulder.
        const float t = (r - (R - 32)) / 6;
        n = tiltedNormal(ux, uy, 52 * std::pow(t, 1.4f) * pi / 180);
        m = look.cap;
    }
    else
    {
        // The cap's top, very slightly dished; the pointer is printed on it.
        n = tiltedNormal(ux, uy, -4 * (r / (R - 32)) * pi / 180);
        m = look.cap;
        if (look.brushed)
        {
            const float rings = 0.5f + 0.5f * std::sin(r * 2.7f) * std::sin(r * 0.37f + 1.3f);
            m.albedo = m.albedo * (0.93f + 0.07f * rings);
        }
        if (along > 7 && along < R - 34 && across < 2.8f)
            m = { look.pointer, 0.3f, 24, 0.1f, false };
    }
    return { shade(m, n, occlusion), 1.0f };
}

// The drop shadow under a round body of radius `radius`, light from the upper left.
float roundShadow(float dx, float dy, float radius)
{
    if (dx * dx + dy * dy > (radius + 20) * (radius + 20))
        return 0;
    const float sx = dx - 3.0f, sy = dy - 6.0f;
    const float d = std::sqrt(sx * sx + sy * sy) - radius;
    const float contact = softShadow(std::sqrt(dx * dx + dy * dy) - radius, 4, 0.45f);
    return std::max(softShadow(d, 11, 0.55f), contact);
}

// Draws `frames` frames side by side, frame k by sample(k, dx, dy).
template <typename F>
juce::Image drawStrip(int frames, F sample)
{
    juce::Image strip(juce::Image::ARGB, frameSide * frames, frameSide, true);
    for (int k = 0; k < frames; ++k)
        renderPixels(strip, k * frameSide, 0, frameSide, frameSide, 2,
                     [&](float x, float y) { return sample(k, x - centre, y - centre); });
    return strip;
}

// The data wheel's colour at (dx, dy), turned by `turn` radians.
Rgba wheelSample(float dx, float dy, float turn)
{
    const float R = bodyRadius;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > R)
        return {};
    const float ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
    const Material rubber{ rgb(0x101011), 0.10f, 10, 0.05f, false };
    Material plate{ rgb(0x2b2d31), 0.45f, 22, 0.16f, true };
    Vec3 n;
    Material m = rubber;
    float occlusion = 1;
    if (r > R - 4)
    {
        n = roundedEdge(ux, uy, r, R, 4, 30, 80);
    }
    else if (r > R - 16)
    {
        // The rubber grip ring with its ribs.
        const float theta = angleFromUp(dx, dy) - turn;
        const float phase = theta * 60;
        n = ribbedNormal(ux, uy, theta, 60, 10, 0.45f);
        occlusion = 0.72f + 0.28f * (0.5f + 0.5f * std::cos(phase));
    }
    else if (r > R - 19)
    {
        // The chamfer down from the ring to the plate.
        n = tiltedNormal(ux, uy, -48 * pi / 180);
        occlusion = 0.7f;
        m = plate;
    }
    else
    {
        m = plate;
        const float rings = 0.5f + 0.5f * std::sin(r * 3.1f) * std::sin(r * 0.29f + 0.7f);
        m.albedo = m.albedo * (0.9f + 0.1f * rings);
        n = { 0, 0, 1 };
        // The finger dimple: a shallow spherical hollow with a rounded rim.
        const float dimpleDistance = R * 0.56f;
        const float cx = dimpleDistance * std::sin(turn), cy = -dimpleDistance * std::cos(turn);
        const float qx = dx - cx, qy = dy - cy;
        const float q = std::sqrt(qx * qx + qy * qy);
        const float dimpleRadius = R * 0.2f;
        if (q < dimpleRadius)
        {
            const float bowl = 1.0f / (dimpleRadius * 1.35f);
            n = normalise({ -qx * bowl, -qy * bowl, 1 });
            m.albedo = m.albedo * 0.8f;
            occlusion = 0.75f + 0.25f * (q / dimpleRadius);
        }
        else if (q < dimpleRadius + 2.5f)
        {
            const float t = (q - dimpleRadius) / 2.5f;
            n = tiltedNormal(qx / q, qy / q, (40 * (1 - t)) * pi / 180);
        }
        // The hub in the middle.
        if (r < 9)
        {
            m = { rgb(0x1a1b1d), 0.4f, 30, 0.12f, false };
            n = r > 6.5f ? tiltedNormal(ux, uy, 45 * pi / 180) : Vec3{ 0, 0, 1 };
        }
    }
    return { shade(m, n, occlusion), 1.0f };
}

}

juce::Image drawKnobStrip(KnobStyle style)
{
    const KnobLook look = lookOf(style);
    return drawStrip(knobFrames, [&look](int k, float dx, float dy) {
        const float turn = (-140.0f + 280.0f * static_cast<float>(k) / 127.0f) * pi / 180.0f;
        // The body is opaque: the shadow shows only around it.
        if (dx * dx + dy * dy < bodyRadius * bodyRadius)
            return knobSample(look, dx, dy, turn);
        return Rgba{ {}, roundShadow(dx, dy, bodyRadius) };
    });
}

juce::Image drawWheelStrip()
{
    return drawStrip(wheelFrames, [](int k, float dx, float dy) {
        const float turn = 5.0f * static_cast<float>(k) * pi / 180.0f;
        if (dx * dx + dy * dy < bodyRadius * bodyRadius)
            return wheelSample(dx, dy, turn);
        return Rgba{ {}, roundShadow(dx, dy, bodyRadius) };
    });
}

}
