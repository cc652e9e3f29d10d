// What the pointer rests on: the help cards explain it once it has rested there.

#include "ZentoM14Editor.h"

PanelHit ZentoM14Editor::hitTestPanel(juce::Point<int> p) const
{
    const int x = p.x, y = p.y;
    if (audioProcessor.layout.load() == 1 && snapshot.firmwareLoaded != 0 && y >= 76 && y <= 99)
        for (const auto& section : zentom14::panel::sectionTable)
            if (x >= section.x0 && x < section.x1)
                return { hitKind::titleBar, section.part, section.x0, 76, section.x1 - section.x0, 24 };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const KnobControl& k = knobs[i];
        const int r = k.size / 2 + 3, dx = x - k.x, dy = y - k.y;
        if (dx * dx + dy * dy <= r * r)
            return { hitKind::knob, (int32_t)i, k.x - r, k.y - r, 2 * r, 2 * r };
    }
    for (const ButtonControl& b : buttons)
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)
            return { hitKind::button, b.key, b.x, b.y, b.width, b.height };
    if (x >= 379 && x < 663 && y >= 516 && y < 619)
        return { hitKind::display, 0, 379, 516, 284, 103 };
    if ((x - 972) * (x - 972) + (y - 592) * (y - 592) <= 6400)
        return { hitKind::dataWheel, 0, 892, 512, 160, 160 };
    if (x >= 1297 && x < 1403 && y >= 212 && y < 354)
        return { hitKind::meters, 0, 1297, 212, 106, 142 };
    if (x >= 572 && x <= 667 && y >= 2 && y <= 49)
        return { hitKind::footswitch, 0, 572, 2, 96, 48 };
    if (y <= 55 && x >= 278 && x <= 504)
        return { hitKind::midiLights, 0, 278, 0, 226, 56 };
    return {};
}

void ZentoM14Editor::mouseMove(const juce::MouseEvent& event)
{
    const auto point = screenToPanel(event.position);
    const PanelHit hit = point ? hitTestPanel(*point) : PanelHit{};
    // Moving within one control keeps its card, and keeps away a card a click dismissed.
    if (hit.kind == hover.kind && hit.index == hover.index)
        return;
    hover = hit;
    hoverSince = juce::Time::getMillisecondCounterHiRes();
    helpCard.setVisible(false);
}

void ZentoM14Editor::mouseExit(const juce::MouseEvent&)
{
    hover = PanelHit{};
    helpCard.setVisible(false);
}
