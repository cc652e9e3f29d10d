// Help mode: the card that explains the control under the pointer.

#include "ZentoM14Editor.h"

#include "HelpCardLogic.h"

namespace
{
// The size goes along with the pointer, so the reading is bounded by the string's own length.
juce::String text(const std::string& s)
{
    return juce::String::fromUTF8(s.c_str(), (int)s.size());
}

// helpCardSize hands this over as its text measure. It builds the same kind of juce::Font that
// paint draws with, so a measured width matches the drawn one.
float lineWidth(const std::string& line, float height, bool bold)
{
    return juce::Font(height, bold ? juce::Font::bold : juce::Font::plain).getStringWidthFloat(text(line));
}
// The status line in the help colours while a card shows, in its own otherwise.
void dressStatusLabel(juce::Label& label, uint32_t background, uint32_t textColour,
                      juce::Justification justification)
{
    label.setColour(juce::Label::backgroundColourId, juce::Colour(background));
    label.setColour(juce::Label::textColourId, juce::Colour(textColour));
    // placeHelpCard comes through here again each time it shows a card, so a justification already
    // in place asks for no further repaint.
    if (label.getJustificationType() != justification)
    {
        label.setJustificationType(justification);
        label.repaint();
    }
}
} // namespace

// Takes only the texts. The bounds come from placeHelpCard, which also rewrites these members
// whenever it shows a card.
ZentoM14Editor::HelpCard::HelpCard(const HelpTexts& texts)
    : titleText(text(texts.title)), bodyText(text(texts.body)), gestureText(text(texts.gesture)),
      statusText(text(texts.status))
{
}

void ZentoM14Editor::HelpCard::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The outline is 2 pixels thick and centred on the box edge, so the 1.5 inset keeps it inside
    // the component: at width 200 the box runs from 1.5 to 198.5 and the stroke from 0.5 to 199.5.
    // The max calls keep a card with no size yet from giving a negative box.
    const juce::Rectangle<float> box(1.5f, 1.5f, (float)std::max(w - 3, 0), (float)std::max(h - 3, 0));
    g.setColour(juce::Colour(0xf2161719));
    g.fillRoundedRectangle(box, 9.0f);
    g.setColour(juce::Colour(0xffd6a014));
    g.drawRoundedRectangle(box, 9.0f, 2.0f);

    const int textWidth = w - 28;
    g.setColour(juce::Colour(0xffffd65a));
    g.setFont(juce::Font(15.5f, juce::Font::bold));
    g.drawText(titleText, 14, 12, textWidth, 20, juce::Justification::centredLeft, false);

    const auto lines = bodyLines(bodyText.toStdString());
    g.setColour(juce::Colour(0xffececec));
    g.setFont(juce::Font(13.5f));
    // Body lines are 18 pixels apart from y 38. With three of them at 38, 56 and 74, the gesture
    // line below lands at 38 + 54 + 4 = 96.
    for (size_t i = 0; i < lines.size(); ++i)
        g.drawText(text(lines[i]), 14, 38 + 18 * (int)i, textWidth, 18, juce::Justification::centredLeft,
                   false);

    if (gestureText.isNotEmpty())
    {
        g.setColour(juce::Colour(0xffa0a6af));
        g.setFont(juce::Font(12.0f));
        g.drawText(gestureText, 14, 38 + 18 * (int)lines.size() + 4, textWidth, 16,
                   juce::Justification::centredLeft, false);
    }
}

juce::String ZentoM14Editor::displayLineText(int line) const
{
    // The leading :: picks the free function; without it the lookup would stop at this member of
    // the same name.
    return text(::displayLineText(snapshot.lcdDdram, line));
}

HelpTexts ZentoM14Editor::describeHit(const PanelHit& hit)
{
    HelpSource source;
    const std::vector<uint8_t>& firmware = getFirmwareCopy();
    source.firmware = &firmware;
    for (const auto& knob : knobs)
        source.knobIds.push_back(knob.id);
    source.knobValue = [this](int id) { return (int)getControlValue(id); };
    source.partSound = snapshot.partSound;
    source.partInstrument = snapshot.partInstrument;
    // The name list is built once, when the lambda is made, and kept inside it, so repeated
    // lookups don't scan the firmware again.
    source.soundName = [names = browserNames(firmware)](int part, int sound, int instrument) {
        return soundDisplayName(part, sound, instrument, names);
    };
    source.instrumentName = [&firmware](int part, int instrument) {
        return instrumentName(firmware, part, instrument).toStdString();
    };
    source.lcdDdram = snapshot.lcdDdram;
    // Only the standalone program takes the space bar as PLAY.
    source.spaceBarPlays = audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
    return ::describeHit(hit.kind, hit.index, source);
}

CardSize ZentoM14Editor::helpCardSize(const HelpTexts& texts)
{
    return ::helpCardSize(texts, lineWidth);
}

void ZentoM14Editor::placeHelpCard()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const bool wanted = helpCardWanted(audioProcessor.helpMode.load(), hover.kind, draggedKnob, wheelDragging,
                                       now, hoverSince);
    // An unwanted card gets empty texts, so the title test below covers both that case and a
    // control with nothing to explain.
    const HelpTexts texts = wanted ? describeHit(hover) : HelpTexts{};

    if (texts.title.empty())
    {
        helpCard.setVisible(false);
        // The mouse handlers and applyHelpMode hide the card without touching this flag. It
        // therefore still tells that the status label wears the help colours, and they are taken
        // off here once.
        if (helpCardShown)
        {
            helpCardShown = false;
            dressStatusLabel(statusLabel, 0x00000000, 0xffd3d3d3, juce::Justification::centredRight);
        }
        return;
    }

    helpCardShown = true;
    dressStatusLabel(statusLabel, 0xffaac834, 0xff18220a, juce::Justification::centredLeft);
    statusLabel.setText(text(texts.status), juce::dontSendNotification);

    helpCard.titleText = text(texts.title);
    helpCard.bodyText = text(texts.body);
    helpCard.gestureText = text(texts.gesture);
    helpCard.statusText = text(texts.status);

    const CardSize size = helpCardSize(texts);
    // The hover box is in panel units; it must become window pixels before placeCard can set the
    // card against it within the editor's size.
    const CardBox control =
        hoveredPixels(hover.x, hover.y, hover.width, hover.height, panelScale, panelOffsetX, panelOffsetY);
    const CardBox box = placeCard(control, size, getWidth(), getHeight());
    helpCard.setBounds(box.x, box.y, box.width, box.height);
    helpCard.setVisible(true);
    helpCard.repaint();
}

void ZentoM14Editor::applyHelpMode(bool on)
{
    audioProcessor.helpMode.exchange(on);
    helpButton.setToggleState(on, juce::dontSendNotification);
    if (!on)
        helpCard.setVisible(false);
    // The resting time starts again at the switch, so time the pointer spent on a control
    // beforehand does not count towards its card.
    hoverSince = juce::Time::getMillisecondCounterHiRes();
}
