/*
 * Turns pointer positions in editor pixels into panel points, hit results, knob values and
 * data-wheel steps. A position goes through toPanelPoint to the hit tests, which hitTestPanel and
 * pressTarget ask in a fixed order, while the angle functions take raw pixels and supply the
 * circular drags. Drag, scroll and knob-time state belongs to the caller and is updated through
 * references, so the same object has to be passed for the whole of a drag.
 */
#include "PointerInput.h"

#include "PanelTables.h"

#include <algorithm>
#include <cmath>

namespace zentom14::input
{
namespace
{
// Hit areas of the fixed panel parts, in panel units.
constexpr int wheelRadius = 80;
constexpr int metersX0 = 1297, metersX1 = 1403, metersY0 = 212, metersY1 = 354;
// The right and bottom limits belong to the area here, unlike those of the meters, so
// footswitchHit adds 1 for its width: 667 - 572 + 1 = 96.
constexpr int footX0 = 572, footX1 = 667, footY0 = 2, footY1 = 49;
constexpr int lightsX0 = 278, lightsX1 = 504, lightsY1 = 55;

// The negated first test also catches NaN, which would otherwise reach the cast, where its result
// is undefined.
int32_t truncated(double v)
{
    // Far outside the panel is as good as anywhere outside it, and stays inside int32.
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int32_t>(v);
}

bool within(int64_t dx, int64_t dy, int64_t radius)
{
    // Points exactly on the circle count. The sum is 64-bit because differences can reach about a
    // million, whose square overflows int32.
    return dx * dx + dy * dy <= radius * radius;
}

PanelHit knobHit(const KnobControl& k, int position)
{
    const int r = knobHitRadius(k);
    return { 1, position, k.x - r, k.y - r, 2 * r, 2 * r };
}

PanelHit buttonHit(const ButtonControl& b)
{
    return { 2, b.key, b.x, b.y, b.width, b.height };
}

PanelHit titleBarHit(int section)
{
    // The section number is used as an index, so the entry whose part is n must stand at position
    // n of the table.
    const auto& s = panel::sectionTable[static_cast<size_t>(section)];
    return { 6, section, s.x0, panel::sectionBarY, s.x1 - s.x0, panel::sectionBarHeight };
}

constexpr PanelHit displayHit{
    3, 0, panel::displayX, panel::displayY, panel::displayWidth, panel::displayHeight
};
constexpr PanelHit wheelHit{
    4, 0, panel::wheelX - wheelRadius, panel::wheelY - wheelRadius, 2 * wheelRadius, 2 * wheelRadius
};
constexpr PanelHit metersHit{ 5, 0, metersX0, metersY0, metersX1 - metersX0, metersY1 - metersY0 };
constexpr PanelHit footswitchHit{ 7, 0, footX0, footY0, footX1 - footX0 + 1, footY1 - footY0 + 1 };
constexpr PanelHit midiLightsHit{ 8, 0, lightsX0, 0, lightsX1 - lightsX0, lightsY1 + 1 };
}

PanelPoint toPanelPoint(float x, float y, double panelScale, float offsetX, float offsetY)
{
    // Adding 0.5 before truncating rounds points on the panel to the nearest unit: with scale 2
    // and offset 10, x = 31 gives 10.5 + 0.5 = 11. A zero scale gives infinity or NaN, which
    // truncated turns into a point far outside.
    return { truncated((x - offsetX) / panelScale + 0.5), truncated((y - offsetY) / panelScale + 0.5) };
}

int knobHitRadius(const KnobControl& knob)
{
    return knob.size / 2 + 3;
}

int hitKnob(const std::vector<KnobControl>& knobs, PanelPoint p)
{
    // Where hit circles overlap, the knob earlier in the list wins.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (within(p.x - knobs[i].x, p.y - knobs[i].y, knobHitRadius(knobs[i])))
            return static_cast<int>(i);
    return -1;
}

int hitButton(const std::vector<ButtonControl>& buttons, PanelPoint p)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& b = buttons[i];
        // The left and top edges are in and the right and bottom edges out, so buttons that touch
        // share no point.
        if (p.x >= b.x && p.x < b.x + b.width && p.y >= b.y && p.y < b.y + b.height)
            return static_cast<int>(i);
    }
    return -1;
}

int hitTitleBar(PanelPoint p)
{
    if (p.y < panel::sectionBarY || p.y >= panel::sectionBarY + panel::sectionBarHeight)
        return -1;
    for (const auto& s : panel::sectionTable)
        if (p.x >= s.x0 && p.x < s.x1)
            return s.part;
    return -1;
}

bool inDisplay(PanelPoint p)
{
    return p.x >= panel::displayX && p.x < panel::displayX + panel::displayWidth && p.y >= panel::displayY &&
        p.y < panel::displayY + panel::displayHeight;
}

bool inDataWheel(PanelPoint p)
{
    return within(p.x - panel::wheelX, p.y - panel::wheelY, wheelRadius);
}

bool inMeters(PanelPoint p)
{
    return p.x >= metersX0 && p.x < metersX1 && p.y >= metersY0 && p.y < metersY1;
}

bool inFootswitch(PanelPoint p)
{
    return p.x >= footX0 && p.x <= footX1 && p.y >= footY0 && p.y <= footY1;
}

bool inMidiLights(PanelPoint p)
{
    return p.y <= lightsY1 && p.x >= lightsX0 && p.x <= lightsX1;
}

PanelHit hitTestPanel(PanelPoint p, const std::vector<KnobControl>& knobs,
                      const std::vector<ButtonControl>& buttons, bool titleBarsActive)
{
    // The first match returns, so the order of these tests settles overlaps. Inactive title bars
    // are skipped and the point falls through to what lies beneath.
    if (const int s = titleBarsActive ? hitTitleBar(p) : -1; s >= 0)
        return titleBarHit(s);
    if (const int k = hitKnob(knobs, p); k >= 0)
        return knobHit(knobs[static_cast<size_t>(k)], k);
    if (const int b = hitButton(buttons, p); b >= 0)
        return buttonHit(buttons[static_cast<size_t>(b)]);
    if (inDisplay(p))
        return displayHit;
    if (inDataWheel(p))
        return wheelHit;
    if (inMeters(p))
        return metersHit;
    if (inFootswitch(p))
        return footswitchHit;
    if (inMidiLights(p))
        return midiLightsHit;
    return {};
}

PanelHit pressTarget(PanelPoint p, const std::vector<KnobControl>& knobs,
                     const std::vector<ButtonControl>& buttons, bool titleBarsActive)
{
    if (const int s = titleBarsActive ? hitTitleBar(p) : -1; s >= 0)
        return titleBarHit(s);
    if (const int k = hitKnob(knobs, p); k >= 0)
        return knobHit(knobs[static_cast<size_t>(k)], k);
    // Tested before the buttons, the other way round from hitTestPanel, so a press in an area
    // shared by both goes to the footswitch.
    if (inFootswitch(p))
        return footswitchHit;
    if (const int b = hitButton(buttons, p); b >= 0)
        return buttonHit(buttons[static_cast<size_t>(b)]);
    if (inDataWheel(p))
        return wheelHit;
    return {};
}

std::optional<float> pointerAngle(float x, float y, float centreX, float centreY, float deadRadius)
{
    const float dx = x - centreX;
    const float dy = y - centreY;
    if (deadRadius * deadRadius > dx * dx + dy * dy)
        return std::nullopt;
    // Swapping the arguments and negating dy, which grows downwards, puts zero at the top: a
    // pointer straight to the right gives 90, straight to the left -90.
    return static_cast<float>(std::atan2(static_cast<double>(dx), -static_cast<double>(dy)) * 180.0 / M_PI);
}

std::optional<float> knobAngle(const KnobControl& knob, float x, float y, double panelScale, float offsetX,
                               float offsetY)
{
    const auto cx = static_cast<float>(knob.x * panelScale + offsetX);
    const auto cy = static_cast<float>(knob.y * panelScale + offsetY);
    // The floor of 4 pixels keeps a usable dead zone on a small panel: size 50 gives 6 pixels at
    // scale 1, but 3 at scale 0.5, which becomes 4.
    const auto dead = static_cast<float>(std::max(knob.size * panelScale * 0.12, 4.0));
    return pointerAngle(x, y, cx, cy, dead);
}

std::optional<float> dataWheelAngle(float x, float y, double panelScale, float offsetX, float offsetY)
{
    const auto cx = static_cast<float>(panel::wheelX * panelScale + offsetX);
    const auto cy = static_cast<float>(panel::wheelY * panelScale + offsetY);
    const auto dead = static_cast<float>(std::max(wheelRadius * panelScale * 0.25, 6.0));
    return pointerAngle(x, y, cx, cy, dead);
}

int roundToEven(double v)
{
    // Clamping first keeps the cast within int. Halves go to even under the default rounding mode:
    // 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

std::optional<int> circularDragMove(CircularDrag& drag, std::optional<float> angle, bool fine)
{
    // The drag stays untouched without an angle, so a valid lastAngle survives and the next move
    // is measured from it.
    if (!angle)
        return std::nullopt;
    if (!drag.angleValid)
    {
        drag.lastAngle = *angle;
        drag.angleValid = true;
        return std::nullopt;
    }
    float delta = *angle - drag.lastAngle;
    // Takes the short way across the bottom, where the angle jumps: from 170 to -170 the
    // difference is -340, which becomes +20.
    while (delta > 180.0f)
        delta -= 360.0f;
    while (delta < -180.0f)
        delta += 360.0f;
    drag.lastAngle = *angle;
    // Only this move's delta is scaled, so changing fine in mid-drag doesn't rescale the rotation
    // already gathered.
    const float candidate = delta * (fine ? 0.25f : 1.0f) + drag.angle;
    const auto s = static_cast<float>(drag.startValue);
    // The limits are the degrees left to 0 and to 127 from the start value: starting at 100 allows
    // about -220.5 to +59.5.
    const float lower = -s * 280.0f / 127.0f;
    const float upper = (127.0f - s) * 280.0f / 127.0f;
    drag.angle = candidate < lower ? lower : std::min(upper, candidate);
    // Works from the total rotation, so rounding errors don't add up over moves: 140 degrees from
    // 0 is 63.5, which rounds to 64.
    return drag.startValue + roundToEven(drag.angle * 127.0f / 280.0f);
}

int verticalDragMove(VerticalDrag& drag, float x, float y, bool fine, int shownValue)
{
    const double factor = (fine ? 0.25 : 1.0) * 127.0 / 200.0;
    // Without the new base, the changed factor would apply to the distance already covered: 40
    // pixels up is +25 normally but +6 when fine, so the value would jump back.
    if (fine != drag.fine)
    {
        drag.fine = fine;
        drag.startValue = shownValue;
        drag.startX = x;
        drag.startY = y;
    }
    return drag.startValue + roundToEven(((drag.startY - y) + (x - drag.startX)) * factor);
}

int wheelDragMove(WheelDrag& drag, bool circular, std::optional<float> ringAngle, float y, float& wheelAngle)
{
    int steps = 0;
    if (circular && ringAngle)
    {
        if (drag.angleValid)
        {
            float delta = *ringAngle - drag.lastAngle;
            // One correction is enough for two angles between -180 and 180, since they differ by
            // at most 360.
            if (delta > 180.0f)
                delta -= 360.0f;
            else if (delta < -180.0f)
                delta += 360.0f;
            drag.angle += delta;
            // Whole steps are taken out and the rest waits for the next move: 10 degrees left over
            // plus 25 makes two steps and leaves 5.
            while (std::fabs(drag.angle) >= 15.0f)
            {
                const int dir = drag.angle > 0.0f ? 1 : -1;
                drag.angle -= 15.0f * static_cast<float>(dir);
                steps += dir;
                wheelAngle = std::fmod(wheelAngle + 15.0f * static_cast<float>(dir) + 360.0f, 360.0f);
            }
        }
        drag.lastAngle = *ringAngle;
        drag.angleValid = true;
        // Keeps the vertical mode's reference current, so leaving the ring doesn't count the
        // height travelled on it as steps.
        drag.lastY = y;
        return steps;
    }
    // The next ring angle then only sets a new reference instead of counting the turn made while
    // away from the ring.
    drag.angleValid = false;
    while (std::fabs(drag.lastY - y) >= 6.0f)
    {
        const int dir = drag.lastY > y ? 1 : -1;
        steps += dir;
        wheelAngle = std::fmod(wheelAngle + 10.0f * static_cast<float>(dir) + 360.0f, 360.0f);
        // Moves the reference by whole steps only: from 100 to 83 gives two steps, leaves it at 88
        // and keeps 5 pixels for later.
        drag.lastY -= 6.0f * static_cast<float>(dir);
    }
    return steps;
}

float scrollAmount(float deltaX, float deltaY, bool reversed)
{
    float amount = std::fabs(deltaX) > std::fabs(deltaY) ? -deltaX : deltaY;
    if (reversed)
        amount = -amount;
    // A broken delta scrolls nothing rather than spinning the wheel forever.
    return std::isfinite(amount) ? amount : 0.0f;
}

int knobScroll(ScrollState& scroll, int knobId, float amount)
{
    // A fraction gathered over one control must not move another, so it is dropped when the target
    // changes.
    if (scroll.target != knobId)
    {
        scroll.target = knobId;
        scroll.remainder = 0.0f;
    }
    const float r = amount * 64.0f + scroll.remainder;
    // The cast truncates toward zero, so small scrolls add up: 0.01 twice gives 0.64 and no step,
    // then 1.28, one step and 0.28 carried.
    const int n = static_cast<int>(std::clamp(r, -1e6f, 1e6f));
    scroll.remainder = r;
    if (n == 0)
        return 0;
    scroll.remainder = r - static_cast<float>(n);
    return n;
}

int wheelScroll(ScrollState& scroll, float amount, float& wheelAngle)
{
    if (scroll.target != wheelTarget)
    {
        scroll.target = wheelTarget;
        scroll.remainder = 0.0f;
    }
    // An amount of 0.3 gives 2.4, so two steps are taken and 0.4 is carried.
    float r = amount * 8.0f + scroll.remainder;
    int steps = 0;
    while (std::fabs(r) >= 1.0f)
    {
        const int dir = r > 0.0f ? 1 : -1;
        r -= static_cast<float>(dir);
        steps += dir;
        wheelAngle = std::fmod(wheelAngle + 10.0f * static_cast<float>(dir), 360.0f);
    }
    scroll.remainder = r;
    return steps;
}

std::optional<int> recordKnobValue(int32_t (&values)[36], double (&times)[36], int id, int value,
                                   double nowMs)
{
    if (id < 0 || id >= knobCount)
        return std::nullopt;
    const int v = std::clamp(value, 0, 127);
    // A time of 0 means the knob has not been set yet, so its first value is returned even if it
    // equals the array's initial content.
    if (v == values[id] && times[id] > 0.0)
    {
        times[id] = nowMs;
        return std::nullopt;
    }
    values[id] = v;
    times[id] = nowMs;
    return v;
}

int shownKnobValue(const int32_t (&values)[36], const double (&times)[36], int id, bool dragged, double nowMs,
                   int machineValue)
{
    if (id < 0 || id >= knobCount)
        return machineValue;
    return dragged || nowMs - times[id] < localValueHoldMs ? values[id] : machineValue;
}

}
