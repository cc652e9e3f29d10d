/*
 * Works out what the help card says, how large it is and where it goes, using only its arguments
 * and the callbacks in HelpSource. describeHit chooses the texts and sends knobs through
 * describeKnob and knobValueText; helpCardSize measures the result, and placeCard sets it beside
 * the control, whose pixel bounds hoveredPixels can supply. No state is kept between calls.
 */
#include "HelpCardLogic.h"

#include "FirmwareKnobs.h"
#include "PanelTables.h"
#include "PanelText.h"

#include <algorithm>
#include <cmath>

using namespace zentom14::panel;

namespace
{
// The comparison in helpCardWanted is strict: at exactly 350 ms there is still no card.
constexpr double restMs = 350.0;

HelpTexts describeKnob(int listIndex, const HelpSource& source)
{
    // The list may have been rebuilt for another firmware since the hover was taken.
    if (listIndex < 0 || (size_t)listIndex >= source.knobIds.size())
        return {};
    const int id = source.knobIds[(size_t)listIndex];
    // These starting values serve the loop fade knob, which skips the firmware lookup below.
    int fieldKind = loopFadeFieldKind, section = 0;
    if (id != loopFadeId)
    {
        // Without a firmware, or with an id it does not know, the result is an empty set of texts.
        const auto knob = source.firmware != nullptr ? firmwareKnob(*source.firmware, id) : std::nullopt;
        if (!knob)
            return {};
        fieldKind = knob->kind;
        section = knob->section;
    }
    const int value = source.knobValue ? source.knobValue(id) : 0;
    // Kinds from kindMasterVolume upwards belong to no section, so the help gets -1 for them.
    return knobHelp(fieldKind < kindMasterVolume ? section : -1, fieldKind,
                    knobValueText(section, fieldKind, value, source));
}
} // namespace

std::string knobValueText(int section, int fieldKind, int value, const HelpSource& source)
{
    const bool part = section >= 0 && section < 5;
    // 64 is the centre: 70 reads "+6", 64 reads "+0" and 60 reads "-4", its minus sign coming from
    // to_string.
    if (fieldKind == kindTune)
        return (value >= 64 ? "+" : "") + std::to_string(value - 64);
    // Scales 0-127 to 0-15, rounding down: 100 gives 1600 / 128, shown as 12.
    if (fieldKind == kindOverblast)
        return std::to_string(value * 16 / 128);
    // Shows the Sound the part holds, not the knob's value, for example "007 " followed by the
    // name. Without the part data the plain number at the end is used.
    if (fieldKind == kindSound && part && source.partSound != nullptr)
    {
        const int sound = source.partSound[section];
        const int instrument = source.partInstrument != nullptr ? source.partInstrument[section] : 0;
        return threeDigits(sound) + " " +
            (source.soundName ? source.soundName(section, sound, instrument) : "");
    }
    if (fieldKind == kindInstrument && part && source.partInstrument != nullptr)
        return source.instrumentName ? source.instrumentName(section, source.partInstrument[section]) : "";
    return std::to_string(value);
}

int padIndexOfKey(int panelKey)
{
    // Keys run against the pads, and the result counts from 0: key 55 gives 0 and 48 gives 7, then
    // 63 gives 8 and 56 gives 15.
    if (panelKey >= 48 && panelKey <= 55)
        return 55 - panelKey; // pads 1-8
    if (panelKey >= 56 && panelKey <= 63)
        return 71 - panelKey; // pads 9-16
    return -1;
}

// The meaning of index depends on the kind: a position in knobIds for a knob, a panel key for a
// button.
HelpTexts describeHit(int kind, int index, const HelpSource& source)
{
    switch (kind)
    {
        case hitKind::knob: return describeKnob(index, source);
        case hitKind::button:
        {
            const int pad = padIndexOfKey(index);
            return pad >= 0 ? padHelp(pad) : buttonHelp(index, source.spaceBarPlays);
        }
        case hitKind::display:
            if (source.lcdDdram == nullptr)
                return {};
            return displayHelp(displayLineText(source.lcdDdram, 0), displayLineText(source.lcdDdram, 1));
        case hitKind::dataWheel: return areaHelp("wheel");
        case hitKind::meters: return areaHelp("meters");
        case hitKind::titleBar: return areaHelp("titlebar");
        case hitKind::footswitch: return areaHelp("footswitch");
        case hitKind::midiLights: return areaHelp("midi");
    }
    return {};
}

std::string displayLineText(const uint8_t* lcdDdram, int line)
{
    std::string text(16, ' ');
    // The second line starts at offset 64 of the display memory, so the buffer must hold at least
    // 80 bytes. Codes outside 32-126 stay blanks, which keeps the text at 16 characters.
    const uint8_t* row = lcdDdram + (line == 0 ? 0 : 64);
    for (int i = 0; i < 16; ++i)
        if (row[i] >= 32 && row[i] <= 126)
            text[(size_t)i] = (char)row[i];
    return text;
}

bool helpCardWanted(bool helpMode, int hoverKind, int draggedKnob, bool wheelDragging, double nowMs,
                    double hoverSinceMs)
{
    return helpMode && hoverKind != hitKind::none && draggedKnob < 0 && !wheelDragging &&
        nowMs - hoverSinceMs > restMs;
}

std::vector<std::string> bodyLines(const std::string& body)
{
    std::vector<std::string> lines;
    if (body.empty())
        return lines;
    size_t start = 0;
    for (size_t brk; (brk = body.find('\n', start)) != std::string::npos; start = brk + 1)
        lines.push_back(body.substr(start, brk - start));
    // Whatever follows the last break is a line too, even when empty: "a\n" gives two lines, which
    // helpCardSize counts in the height.
    lines.push_back(body.substr(start));
    return lines;
}

CardSize helpCardSize(const HelpTexts& texts,
                      const std::function<float(const std::string& text, float height, bool bold)>& textWidth)
{
    const std::vector<std::string> lines = bodyLines(texts.body);
    float widest = textWidth(texts.title, 15.5f, true);
    for (const auto& line : lines)
        widest = std::max(widest, textWidth(line, 13.5f, false));
    if (!texts.gesture.empty())
        widest = std::max(widest, textWidth(texts.gesture, 12.0f, false));
    const int n = (int)lines.size();
    // The width is rounded up so that the widest line still fits. Two body lines with a gesture
    // give a height of 68 + 36 = 104.
    return { (int)std::ceil(widest) + 28, (texts.gesture.empty() ? 46 : 68) + 18 * n };
}

CardBox hoveredPixels(int x, int y, int width, int height, double panelScale, float offsetX, float offsetY)
{
    // The editor rounds halves to even, which is lrint's default mode.
    return { (int)std::lrint(x * panelScale + offsetX), (int)std::lrint(y * panelScale + offsetY),
             (int)std::lrint(width * panelScale), (int)std::lrint(height * panelScale) };
}

CardBox placeCard(const CardBox& control, CardSize card, int editorWidth, int editorHeight)
{
    constexpr int inset = 6, areaTop = 34 + inset;
    const int areaBottom = areaTop + std::max(0, editorHeight - 34 - 2 * inset);

    // Where the bounds cross in a tiny editor, the lower one wins.
    int x = control.x + control.width / 2 - card.width / 2;
    // The inner maximum keeps the upper bound from falling below the inset, so a card wider than
    // the editor starts at 6. With an editor 800 wide and a card of 200, x stays within 6-594.
    x = std::max(inset,
                 std::min(x, std::max(inset, inset + std::max(editorWidth - 2 * inset, 0) - card.width)));

    // Below the control is preferred, above is the fallback. In an editor 600 high areaBottom is
    // 594; a control at y 500, 40 high, would put a card of 104 at 550-654, so it moves up to 386.
    const int below = control.y + control.height + 10;
    int y = below + card.height > areaBottom ? control.y - 10 - card.height : below;
    y = std::max(areaTop, std::min(y, std::max(areaTop, areaBottom - card.height)));
    return { x, y, card.width, card.height };
}
