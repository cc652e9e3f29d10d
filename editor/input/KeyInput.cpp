/*
 * Decides what typed characters and latches do to panel keys, leaving the actual posting to the
 * caller. A press is looked up in the table and, unless it is a wheel step, noted in the held
 * list; pollHeldKeys must then be called repeatedly, since that is what reports the release.
 * Latches keep their own list, paired with the shared hold counts.
 */
#include "KeyInput.h"

#include <algorithm>

namespace zentom14::input
{

// Pads count down: PAD 1 is panel key 55 and PAD 8 is 48. A new row also means changing the array
// size here and in the header.
const std::array<ComputerKey, 35> computerKeyTable = { {
    { ' ', "PLAY", 16, 0 },      { '.', "STOP", 23, 0 },       { 'r', "RECORD", 17, 0 },
    { 'e', "EDIT", 21, 0 },      { 'q', "EXIT", 20, 0 },       { 'w', "WRITE", 8, 0 },
    { 't', "SHIFT/TAP", 26, 0 }, { 'v', "VCA-GATE", 0, 0 },    { '1', "F1", 24, 0 },
    { '2', "F2", 31, 0 },        { '3', "F3", 30, 0 },         { '[', "PAGE <", 29, 0 },
    { ']', "PAGE >", 28, 0 },    { ';', "SONG/PAT <", 27, 0 }, { '\'', "SONG/PAT >", 25, 0 },
    { 'a', "SEL Kick", 15, 0 },  { 's', "SEL Snare", 14, 0 },  { 'd', "SEL Hihat", 13, 0 },
    { 'f', "SEL Perc", 12, 0 },  { 'g', "SEL Bass", 11, 0 },   { 'A', "MUTE Kick", 7, 0 },
    { 'S', "MUTE Snare", 6, 0 }, { 'D', "MUTE Hihat", 5, 0 },  { 'F', "MUTE Perc", 4, 0 },
    { 'G', "MUTE Bass", 3, 0 },  { 'z', "PAD 1", 55, 0 },      { 'x', "PAD 2", 54, 0 },
    { 'c', "PAD 3", 53, 0 },     { 'b', "PAD 4", 52, 0 },      { 'n', "PAD 5", 51, 0 },
    { 'm', "PAD 6", 50, 0 },     { ',', "PAD 7", 49, 0 },      { '/', "PAD 8", 48, 0 },
    { '-', "ENC left", -1, -1 }, { '=', "ENC right", -1, +1 },
} };

const ComputerKey* findComputerKey(uint32_t character)
{
    for (const auto& row : computerKeyTable)
        if (row.character == character)
            return &row;
    return nullptr;
}

KeyPressOutcome computerKeyPressed(HeldComputerKeys& held, int keyCode, uint32_t character, bool ctrlOrAlt,
                                   bool standalone)
{
    if (ctrlOrAlt)
        return {};
    // In a plug-in the host keeps the space bar for its own transport.
    if (keyCode == spaceKeyCode && !standalone)
        return {};
    const ComputerKey* row = findComputerKey(character);
    if (row == nullptr)
        return {};
    // Wheel rows are not noted as held, so each auto-repeat turns the wheel another step.
    if (row->panelKey < 0)
        return { true, row->wheelDelta, -1 };
    const auto same = [row](const auto& entry) { return entry.second == row->panelKey; };
    if (std::any_of(held.begin(), held.end(), same))
        return { true, 0, -1 };
    held.emplace_back(keyCode, row->panelKey);
    return { true, 0, row->panelKey };
}

void pollHeldKeys(HeldComputerKeys& held, const std::function<bool(int keyCode)>& isKeyDown,
                  const std::function<void(int panelKey)>& released)
{
    for (size_t i = 0; i < held.size();)
    {
        if (isKeyDown(held[i].first))
        {
            ++i;
            continue;
        }
        const int panelKey = held[i].second;
        // Erased before the callback, with the panel key copied first. The next entry moves into
        // slot i, so i stays put.
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        released(panelKey);
    }
}

int noteOnVelocity(float velocity)
{
    const float scaled = velocity * 127.0f;
    // Written as a negation so that NaN also gives 1. A velocity of 0.5 scales to 63.5 and becomes
    // 63.
    if (!(scaled >= 1.0f))
        return 1;
    return scaled > 127.0f ? 127 : static_cast<int>(scaled);
}

int toggleLatch(std::vector<int32_t>& latched, KeyHolds& holds, int key)
{
    const auto found = std::find(latched.begin(), latched.end(), key);
    if (found == latched.end())
    {
        latched.push_back(key);
        return holds.hold(key) ? 1 : 0;
    }
    latched.erase(found);
    return holds.letGo(key) ? -1 : 0;
}

void releaseLatches(std::vector<int32_t>& latched, KeyHolds& holds,
                    const std::function<void(int key)>& released)
{
    // The callback must not change latched, which is being iterated and is cleared only
    // afterwards.
    for (const int key : latched)
        if (holds.letGo(key))
            released(key);
    latched.clear();
}

}
