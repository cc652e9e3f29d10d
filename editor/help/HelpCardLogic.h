#pragma once

// What a help card says about a hovered control and where the card goes, without
// a window: the editor feeds in its state and paints what comes out.

#include "HelpTexts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The kinds of a panel hit, as the editor's hit test reports them.
namespace hitKind
{
constexpr int none = 0, knob = 1, button = 2, display = 3, dataWheel = 4, meters = 5, titleBar = 6,
              footswitch = 7, midiLights = 8;
}

// Everything describing a hover needs from the editor.
struct HelpSource
{
    const std::vector<uint8_t>* firmware = nullptr; // the editor's firmware copy; empty without firmware
    std::vector<int> knobIds; // the knob list's ids in list order (0-34 pots, 35 Loop Fade)
    std::function<int(int knobId)> knobValue; // the value shown for a knob
    const uint8_t* partSound = nullptr; // five entries
    const uint8_t* partInstrument = nullptr; // five entries
    std::function<std::string(int part, int sound, int instrument)> soundName;
    std::function<std::string(int part, int instrument)> instrumentName;
    const uint8_t* lcdDdram = nullptr; // 80 bytes
    bool spaceBarPlays = false;
};

// A knob's value as its card shows it: signed tunings, Overblast's 0-15, a
// Sound's number and name, an instrument's name, else the plain value.
std::string knobValueText(int section, int fieldKind, int value, const HelpSource& source);

// The card for a hover of the given kind and index (a list position for knobs,
// the panel key for buttons, the part for title bars).
HelpTexts describeHit(int kind, int index, const HelpSource& source);

// Line 0 (top) or 1 (bottom) of the display: 16 characters, every byte outside
// 32-126 shown as a blank.
std::string displayLineText(const uint8_t* lcdDdram, int line);

// A pattern pad's index 0-15 from its panel key, or -1 for any other key.
int padIndexOfKey(int panelKey);

// The card is wanted only once the pointer has rested more than 350 ms on a
// control, with help on and no knob or wheel drag running.
bool helpCardWanted(bool helpMode, int hoverKind, int draggedKnob, bool wheelDragging, double nowMs,
                    double hoverSinceMs);

// The body's lines, split at the line breaks.
std::vector<std::string> bodyLines(const std::string& body);

struct CardSize
{
    int width;
    int height;
};

// The card's size from its texts; textWidth measures one line in the default
// typeface at the given height, bold or plain.
CardSize
helpCardSize(const HelpTexts& texts,
             const std::function<float(const std::string& text, float height, bool bold)>& textWidth);

struct CardBox
{
    int x, y, width, height;
    bool operator==(const CardBox&) const = default;
};

// The hovered control's area (panel units) in editor pixels.
CardBox hoveredPixels(int x, int y, int width, int height, double panelScale, float offsetX, float offsetY);

// Where the card goes for the control's pixel area in an editor of the given size:
// centred below it, above it when it would run off the bottom, kept 6 pixels
// inside the editor and below the top bar.
CardBox placeCard(const CardBox& control, CardSize card, int editorWidth, int editorHeight);
