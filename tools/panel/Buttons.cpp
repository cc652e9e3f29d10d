#include "PanelArt.h"
#include "Shading.h"

namespace zentom14::art
{

namespace
{

constexpr float pi = 3.14159265358979f;

// Signed distance to a rounded rectangle centred on the origin with half sizes
// (bx, by) and corner radius rc: negative inside.
float roundedBoxDistance(float px, float py, float bx, float by, float rc)
{
    const float qx = std::fabs(px) - bx + rc, qy = std::fabs(py) - by + rc;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rc;
}

struct CapShape
{
    float cx, cy, bx, by, corner;

    float distance(float x, float y) const { return roundedBoxDistance(x - cx, y - cy, bx, by, corner); }
};

struct Lamp
{
    float cx, cy, bx, by;
};

Rgba capSample(const CapShape& cap, const Lamp& lamp, bool clear, bool lit, float x, float y)
{
    const float d = cap.distance(x, y);
    const float shadow = softShadow(cap.distance(x, y - 5.0f), 12, 0.5f);
    if (d > 0)
        return { {}, shadow };

    // The outward direction in the picture plane, from the distance's gradient.
    const float gx = cap.distance(x + 0.5f, y) - cap.distance(x - 0.5f, y);
    const float gy = cap.distance(x, y + 0.5f) - cap.distance(x, y - 0.5f);
    const float gl = std::sqrt(gx * gx + gy * gy);
    const float ux = gl > 0 ? gx / gl : 0, uy = gl > 0 ? gy / gl : 0;
    const float e = -d; // depth inside the edge
    float tilt;
    if (e < 5)
        tilt = (80 - 35 * (e / 5)) * pi / 180;
    else if (e < 18)
        tilt = (45 - 39 * smoothstep(5, 18, e)) * pi / 180;
    else
        tilt = 6 * (1 - smoothstep(18, 60, e)) * pi / 180;
    Vec3 n = tiltedNormal(ux, uy, tilt);

    // How close the point lies to the lamp, for its glow.
    const float lampDistance = roundedBoxDistance(x - lamp.cx, y - lamp.cy, lamp.bx, lamp.by, lamp.by);
    Vec3 colour;
    if (!clear)
    {
        Material plastic{ rgb(0x2452b8), 0.36f, 26, 0.12f, false };
        if (lampDistance < 0)
        {
            // The lamp's lens, set into the cap.
            const Material lens{ lit ? rgb(0xe8200c) : rgb(0x3c0a08), 0.8f, 60, 0.25f, false };
            const float rim = smoothstep(-3, 0, lampDistance);
            colour = shade(lens, normalise(Vec3{ 0, -0.15f * rim, 1 }), 1 - 0.35f * rim);
            if (lit)
                colour = colour + rgb(0xff2a10) * (0.6f - 0.3f * rim) +
                    Vec3{ 0.25f, 0.12f, 0.08f } * (1 - smoothstep(-lamp.by, 0, lampDistance));
        }
        else
        {
            colour = shade(plastic, n, 1 - 0.25f * (1 - smoothstep(0, 4, lampDistance)));
            if (lit)
                colour = colour + rgb(0xff2a10) * (0.75f * std::exp(-lampDistance / 16.0f));
        }
    }
    else
    {
        // A frosted clear cap: its light diffuses through the whole cap.
        const float core = std::exp(-(lampDistance > 0 ? lampDistance : 0) / 38.0f);
        Material frost{ lit ? rgb(0xff9a88) : rgb(0xd9dcdc), 0.5f, 34, 0.2f, false };
        colour = shade(frost, n, 0.85f);
        if (lit)
            colour = colour * 0.5f + rgb(0xf02812) * (0.35f + 0.65f * core) +
                Vec3{ 0.4f, 0.3f, 0.2f } * (core * core * 0.5f);
        else
            colour = colour * (0.92f - 0.1f * core) + rgb(0x6a5450) * (0.1f * core);
    }
    // A faint dark line where the cap meets its edge.
    colour = colour * (0.75f + 0.25f * smoothstep(0, 1.5f, e));
    return over({ colour, 1.0f }, { {}, shadow });
}

}

juce::Image drawButtonCap(bool clear, bool lit, bool vertical)
{
    const int w = vertical ? frameSide : capLength;
    const int h = vertical ? capLength : frameSide;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Room on every side for the shadow, more below where the light throws it.
    const CapShape cap{ fw * 0.5f, (fh - 7) * 0.5f, fw * 0.5f - 12, (fh - 7) * 0.5f - 9, 30 };
    const Lamp lamp = vertical ? Lamp{ fw * 0.5f, 56, 50, 16 } : Lamp{ fw * 0.5f, 44, 70, 14 };
    juce::Image image(juce::Image::ARGB, w, h, true);
    renderPixels(image, 0, 0, w, h, 3,
                 [&](float x, float y) { return capSample(cap, lamp, clear, lit, x, y); });
    return image;
}

}
