#pragma once

// A small per-pixel renderer for the panel's moulded parts (knobs, wheel, button
// caps, screws): each part is a height profile whose surface normal is lit by one
// key light from the upper left, so that every picture on the panel shares the
// same light. Everything is plain float arithmetic, so a run is repeatable to the bit.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace zentom14::art
{

struct Vec3
{
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}
inline Vec3 operator-(Vec3 a, Vec3 b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
inline Vec3 operator*(Vec3 a, float s)
{
    return { a.x * s, a.y * s, a.z * s };
}
inline Vec3 mul(Vec3 a, Vec3 b)
{
    return { a.x * b.x, a.y * b.y, a.z * b.z };
}
inline float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 normalise(Vec3 a)
{
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : Vec3{ 0, 0, 1 };
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t)
{
    return a + (b - a) * t;
}
inline float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float smoothstep(float e0, float e1, float v)
{
    const float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// An sRGB-ish colour from 0xRRGGBB.
inline Vec3 rgb(uint32_t c)
{
    return { static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
             static_cast<float>(c & 255) / 255.0f };
}

struct Material
{
    Vec3 albedo;
    float specular = 0.3f; // strength of the key light's highlight
    float shininess = 30; // its tightness
    float sheen = 0.1f; // reflection of the bright room above
    bool metallic = false; // highlights tinted by the albedo
};

// The normal of a surface of revolution: tilted by `tilt` radians away from the
// viewer towards the direction (ux, uy) in the picture plane.
inline Vec3 tiltedNormal(float ux, float uy, float tilt)
{
    const float s = std::sin(tilt);
    return { ux * s, uy * s, std::cos(tilt) };
}

// Lit colour of a surface point with normal n (screen coordinates: x right, y down,
// z towards the viewer).
Vec3 shade(const Material& m, Vec3 n, float occlusion = 1.0f);

// Straight-alpha colour of one sample.
struct Rgba
{
    Vec3 c;
    float a = 0;
};

// Composites a over b (both straight alpha).
inline Rgba over(Rgba a, Rgba b)
{
    const float outA = a.a + b.a * (1 - a.a);
    if (outA <= 0)
        return {};
    const Vec3 c = (a.c * a.a + b.c * (b.a * (1 - a.a))) * (1.0f / outA);
    return { c, outA };
}

// Fills the w x h pixels at (x0, y0) of an ARGB image with f(x, y) averaged over a
// grid of n x n samples per pixel; x and y are relative to (x0, y0), in pixels.
template <typename F>
void renderPixels(juce::Image& image, int x0, int y0, int w, int h, int n, F&& f)
{
    juce::Image::BitmapData data(image, x0, y0, w, h, juce::Image::BitmapData::writeOnly);
    const float step = 1.0f / static_cast<float>(n);
    const float weight = 1.0f / static_cast<float>(n * n);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
            {
                for (int sx = 0; sx < n; ++sx)
                {
                    const Rgba s = f(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                                     static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step);
                    r += clamp01(s.c.x) * s.a;
                    g += clamp01(s.c.y) * s.a;
                    b += clamp01(s.c.z) * s.a;
                    a += s.a;
                }
            }
            auto to8 = [weight](float v) {
                return static_cast<juce::uint8>(
                    juce::jlimit(0, 255, static_cast<int>(v * weight * 255.0f + 0.5f)));
            };
            const juce::uint8 pa = to8(a);
            juce::PixelARGB p(pa, std::min(to8(r), pa), std::min(to8(g), pa), std::min(to8(b), pa));
            *reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y)) = p;
        }
    }
}

// A soft shadow's alpha at distance d outside a shape's edge (negative inside).
inline float softShadow(float d, float spread, float strength)
{
    return strength * (1.0f - smoothstep(-spread * 0.5f, spread, d));
}

}
