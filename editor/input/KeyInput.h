#pragma once

// The keys' side of the panel without a window: the computer keyboard's table, which
// presses it takes, the release poll, and the bookkeeping that lets several sources
// (a click, a latch, a computer key) hold one panel key and that keeps a knob's host
// gesture from opening twice. The editor posts what these functions decide.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zentom14::input
{

// A typed character (case-sensitive) and the panel key it holds, or a data-wheel step
// when the panel key is -1.
struct ComputerKey
{
    uint32_t character;
    const char* label;
    int32_t panelKey;
    int32_t wheelDelta;
};

extern const std::array<ComputerKey, 35> computerKeyTable;

// The row of a typed character, or null.
const ComputerKey* findComputerKey(uint32_t character);

inline constexpr int spaceKeyCode = 32;

// Panel keys held from the computer keyboard: {the framework's key code, panel key}.
using HeldComputerKeys = std::vector<std::pair<int32_t, int32_t>>;

// What a key press asks for: nothing (not taken), a data-wheel step, or a panel key to
// press; an auto-repeated press of a held panel key is taken and asks for nothing.
struct KeyPressOutcome
{
    bool taken = false;
    int wheelDelta = 0;
    int pressKey = -1;
};

KeyPressOutcome computerKeyPressed(HeldComputerKeys& held, int keyCode, uint32_t character, bool ctrlOrAlt,
                                   bool standalone);

// Drops every held entry whose computer key is up, front to back, and hands its panel
// key to released.
void pollHeldKeys(HeldComputerKeys& held, const std::function<bool(int keyCode)>& isKeyDown,
                  const std::function<void(int panelKey)>& released);

// The on-screen keyboard's velocity 0.0-1.0 as a note-on's 1-127: a note-on never
// arrives as velocity 0, which would end the note.
int noteOnVelocity(float velocity);

// How many holders each of N things has: the first hold and the last release are the
// ones the outside world sees. Out-of-range indices are never held.
template <int N>
class HoldCount
{
public:
    // True when nothing held it before.
    bool hold(int i) { return inRange(i) && count[static_cast<size_t>(i)]++ == 0; }
    // True when this was the last holder; a release of something nobody holds is dropped.
    bool letGo(int i)
    {
        if (!inRange(i) || count[static_cast<size_t>(i)] == 0)
            return false;
        return --count[static_cast<size_t>(i)] == 0;
    }
    int holders(int i) const { return inRange(i) ? count[static_cast<size_t>(i)] : 0; }

private:
    static bool inRange(int i) { return i >= 0 && i < N; }
    std::array<int32_t, N> count{};
};

// Sources (a click, a latch, a computer key) holding each panel key 0-64: the machine
// sees the first hold as the press and the last release as the release.
using KeyHolds = HoldCount<65>;

// Open change gestures per knob 0-35, so that nested begins (a scroll or double-click
// over a knob being dragged) reach the host once and only the outermost end closes it.
using KnobGestures = HoldCount<36>;

// Latches or unlatches a panel key in latch order; returns +1 when a press is to be
// posted, -1 for a release, 0 when another source still holds (or already held) it.
int toggleLatch(std::vector<int32_t>& latched, KeyHolds& holds, int key);

// Unlatches every key in latch order, handing each key whose last holder this was to
// released.
void releaseLatches(std::vector<int32_t>& latched, KeyHolds& holds,
                    const std::function<void(int key)>& released);

}
