#pragma once

// The mouse's side of the panel without a window: where the pointer lies on the
// faceplate, what it hits, and how drags and scrolls turn into knob values and
// data-wheel steps. The editor keeps the state and posts what these functions decide.

#include "PanelControls.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zentom14::input
{

struct PanelPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PanelPoint&) const = default;
};

// The panel point under an editor pixel, each coordinate truncated toward zero.
PanelPoint toPanelPoint(float x, float y, double panelScale, float offsetX, float offsetY);

// The single hit tests; each gives -1 when the point misses.
int hitKnob(const std::vector<KnobControl>& knobs, PanelPoint p); // list position
int hitButton(const std::vector<ButtonControl>& buttons, PanelPoint p); // list position
int hitTitleBar(PanelPoint p); // section 0-4
bool inDisplay(PanelPoint p);
bool inDataWheel(PanelPoint p);
bool inMeters(PanelPoint p);
bool inFootswitch(PanelPoint p);
bool inMidiLights(PanelPoint p);

// The knob's hit radius in panel units.
int knobHitRadius(const KnobControl& knob);

// What the pointer rests on: title bars (only while they are active: the Enhanced
// layout with firmware loaded), knobs, buttons, display, data wheel, meters,
// footswitch, MIDI lights.
PanelHit hitTestPanel(PanelPoint p, const std::vector<KnobControl>& knobs,
                      const std::vector<ButtonControl>& buttons, bool titleBarsActive);

// What a press acts on: title bars, knobs, footswitch, buttons, data wheel; kind none
// for anything else. Areas as the hover test reports them.
PanelHit pressTarget(PanelPoint p, const std::vector<KnobControl>& knobs,
                     const std::vector<ButtonControl>& buttons, bool titleBarsActive);

// A press on a title bar left of this many units past the section's start plays it.
inline constexpr int playTriangleWidth = 28;

// The pointer's angle in degrees around a centre (editor pixels), 0 straight up and
// growing clockwise, or nothing inside the dead zone.
std::optional<float> pointerAngle(float x, float y, float centreX, float centreY, float deadRadius);
// The same around a knob's centre, and around the data wheel's, for a pointer in editor
// pixels; the dead zones scale with the panel.
std::optional<float> knobAngle(const KnobControl& knob, float x, float y, double panelScale, float offsetX,
                               float offsetY);
std::optional<float> dataWheelAngle(float x, float y, double panelScale, float offsetX, float offsetY);

// Circular knob drag: 280 degrees span 0-127 and the accumulated angle never runs past
// either end, so turning back answers at once.
struct CircularDrag
{
    int32_t startValue = 0;
    float lastAngle = 0;
    float angle = 0; // accumulated rotation
    bool angleValid = false;
};

// The value to set after a move, or nothing (inside the dead zone, or the first angle
// after it). Shift scales this move by a quarter.
std::optional<int> circularDragMove(CircularDrag& drag, std::optional<float> angle, bool fine);

// Vertical knob drag: 127 steps per 200 pixels, up and right increase. A change of the
// Shift state re-bases the drag at the shown value and the pointer.
struct VerticalDrag
{
    int32_t startValue = 0;
    bool fine = false;
    float startX = 0;
    float startY = 0;
};

// The raw value to set (clamped only when it is sent, so an overshoot must be undone).
int verticalDragMove(VerticalDrag& drag, float x, float y, bool fine, int shownValue);

// Data-wheel drag.
struct WheelDrag
{
    float lastY = 0; // the y last counted in the vertical mode
    float lastAngle = 0;
    float angle = 0;
    bool angleValid = false;
};

// One move of a data-wheel drag: in the circular mode with the pointer on the ring one
// step per 15 degrees (clockwise forward), otherwise one step per 6 pixels (up
// forward). Returns the signed number of steps and turns the drawn wheel with them.
int wheelDragMove(WheelDrag& drag, bool circular, std::optional<float> ringAngle, float y, float& wheelAngle);

// The scroll wheel's amount: vertical, or the horizontal one negated when it is larger,
// negated again when the wheel is reversed.
float scrollAmount(float deltaX, float deltaY, bool reversed);
inline constexpr float scrollThreshold = 1e-6f;

// What took the last scroll and the part of it not yet turned into a step.
struct ScrollState
{
    int32_t target = -1; // knob id, or wheelTarget
    float remainder = 0;
};
inline constexpr int32_t wheelTarget = -2;

// Knob steps for one scroll over knob id (64 per unit), the fraction carried.
int knobScroll(ScrollState& scroll, int knobId, float amount);
// Data-wheel steps for one scroll (8 per unit); turns the drawn wheel with them.
int wheelScroll(ScrollState& scroll, float amount, float& wheelAngle);

// Editor rounding: to the nearest integer, halves to even.
int roundToEven(double v);

// The value this editor last set for each knob 0-35, and when: the shown value stays
// the local one for a while after a change, until the machine's RAM catches up.
inline constexpr int knobCount = 36;
inline constexpr double localValueHoldMs = 250.0;

// Records a knob change: the value clamped to 0-127 that is to be sent, or nothing when
// the id is not a knob or the value repeats the last one this editor set (then only the
// time is refreshed).
std::optional<int> recordKnobValue(int32_t (&values)[36], double (&times)[36], int id, int value,
                                   double nowMs);

// The value to show for knob id: the local one while dragged or for 250 ms after it was
// set, else the machine's.
int shownKnobValue(const int32_t (&values)[36], const double (&times)[36], int id, bool dragged, double nowMs,
                   int machineValue);

}
