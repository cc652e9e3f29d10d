// What the pointer rests on: the help cards explain it once it has rested there.

#include "PointerInput.h"
#include "ZentoM14Editor.h"

PanelHit ZentoM14Editor::hitTestPanel(juce::Point<int> p) const
{
    return zentom14::input::hitTestPanel({ p.x, p.y }, knobs, buttons, titleBarsActive());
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
