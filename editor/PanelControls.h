#pragma once

// The editor's control records and hit-test result, in plain C++ so that the input
// logic and its tests need no window.

#include <cstdint>

// What the pointer is over, in panel units: kind 0 none, 1 knob, 2 button,
// 3 display, 4 data wheel, 5 meters, 6 title bar, 7 footswitch, 8 MIDI lights.
struct PanelHit
{
    int32_t kind = 0;
    int32_t index = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A knob on the panel: id 0-34 the firmware pot it turns, 35 Loop Fade.
struct KnobControl
{
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 0;
    int32_t image = 0;
    bool bipolar = false;
};

// A button or pattern pad: its panel key, area, and the lamp bit it shows.
struct ButtonControl
{
    int32_t key = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lightByte = -1;
    int32_t lightBit = 0;
    bool vertical = false;
};
