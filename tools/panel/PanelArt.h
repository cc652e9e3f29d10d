#pragma once

// The sixteen panel images: three faceplates, five knob strips and eight button
// caps, drawn from scratch at the sizes the editor expects.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zentom14::art
{

inline constexpr int frameSide = 192; // one knob frame, and the short side of a button cap
inline constexpr int capLength = 390; // the long side of a button cap
inline constexpr int knobFrames = 128;
inline constexpr int wheelFrames = 72;

enum class KnobStyle
{
    black,
    blue,
    red,
    grey
};

enum class Faceplate
{
    light,
    dark,
    plain
};

// Frame k turned to -140 + 280 k / 127 degrees from straight up, clockwise.
juce::Image drawKnobStrip(KnobStyle style);
// Frame k turned clockwise by 5 k degrees.
juce::Image drawWheelStrip();
juce::Image drawButtonCap(bool clear, bool lit, bool vertical);
juce::Image drawFaceplate(Faceplate variant);

// The images in the editor's order, each with the file name it is embedded under
// (the resource name is the file name with '.' turned into '_').
struct PanelImageEntry
{
    const char* fileName;
    juce::Image (*draw)();
};
const std::array<PanelImageEntry, 16>& panelImages();

// The PNG bytes of an image; the same image always gives the same bytes.
juce::MemoryBlock encodePng(const juce::Image& image);

}
