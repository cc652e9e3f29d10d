#pragma once

// Stand-ins for the sixteen panel images in which every picture is one flat
// colour, so that a painted pixel tells which image, frame or variant was drawn.

#include <cstdint>

namespace synthetic
{

// Faceplate f (0-2).
inline uint32_t faceplateColour(int f)
{
    return 0xff000000u | static_cast<uint32_t>((10 + 30 * f) << 16 | (20 + 30 * f) << 8 | (30 + 30 * f));
}

// Frame k of knob strip i (0-4): the red channel is the frame.
inline uint32_t knobFrameColour(int i, int k)
{
    return 0xff000000u | static_cast<uint32_t>(k << 16 | (40 * i + 20) << 8 | 200);
}

// Button image v (0-7, in the editor's order).
inline uint32_t buttonColour(int v)
{
    return 0xff000000u | static_cast<uint32_t>(200 << 16 | (20 + 25 * v) << 8 | 90);
}

}
