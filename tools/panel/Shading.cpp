/*
 * Lights one surface point from its unit normal, adding ambient, diffuse, highlight and room
 * reflection. The sum may exceed 1; renderPixels clamps it.
 */
#include "Shading.h"

namespace zentom14::art
{

namespace
{
const Vec3 keyLight = normalise({ -0.42f, -0.62f, 0.66f });
const Vec3 viewer{ 0, 0, 1 };
const Vec3 halfway = normalise(keyLight + viewer);
}

Vec3 shade(const Material& m, Vec3 n, float occlusion)
{
    const float diffuse = std::max(0.0f, dot(n, keyLight));
    // With y pointing down, subtracting n.y brightens surfaces that face up. One facing the viewer
    // gets 0.22 + 0.18 = 0.40.
    const float ambient = 0.22f + 0.18f * n.z - 0.06f * n.y;
    const float highlight = m.specular * std::pow(std::max(0.0f, dot(n, halfway)), m.shininess);
    // The reflected ray: a bright room above the instrument, darker below.
    const Vec3 reflected = n * (2 * n.z) - viewer;
    const float room = m.sheen * smoothstep(-0.3f, 0.9f, -reflected.y) * (0.4f + 0.6f * n.z);
    const Vec3 lit = m.albedo * ((ambient + 0.9f * diffuse) * occlusion);
    const Vec3 tint = m.metallic ? lerp(Vec3{ 1, 1, 1 }, m.albedo, 0.5f) : Vec3{ 1, 1, 1 };
    return lit + tint * ((highlight + room) * occlusion);
}

}
