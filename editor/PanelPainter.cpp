#include "PanelText.h"
#include "PointerInput.h"
#include "ZentoM14Editor.h"

#include <algorithm>
#include <cmath>

namespace
{

using namespace zentom14::panel;

// Pixel sizes round halves to even, as the scale factors make exact halves common.
int roundEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// Where a pre-scaled image goes when it already has its editor rectangle's pixel
// size (no display scaling): on the nearest whole pixel, which spares the renderer a
// resampling of every pixel on every paint. Empty when it must be drawn scaled.
juce::Rectangle<int> wholePixelArea(const juce::Image& image, juce::Rectangle<float> r, double displayScale)
{
    const float w = static_cast<float>(image.getWidth()), h = static_cast<float>(image.getHeight());
    if (displayScale != 1.0 || std::fabs(r.getWidth() - w) > 1.0f || std::fabs(r.getHeight() - h) > 1.0f)
        return {};
    return { juce::roundToInt(r.getX() + (r.getWidth() - w) / 2),
             juce::roundToInt(r.getY() + (r.getHeight() - h) / 2), image.getWidth(), image.getHeight() };
}

// Draws a pre-scaled image into its editor rectangle; with fillAlpha, only the
// image's alpha is used, filled with the current colour.
void drawScaled(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, double displayScale,
                bool fillAlpha = false)
{
    const juce::Rectangle<int> whole = wholePixelArea(image, r, displayScale);
    if (!whole.isEmpty())
        g.drawImageAt(image, whole.getX(), whole.getY(), fillAlpha);
    else
        g.drawImage(image, r, juce::RectanglePlacement::stretchToFit, fillAlpha);
}

uint64_t knobFrameKey(int image, int frame, int side)
{
    return ((uint64_t{ 0x100000 } | static_cast<uint64_t>(image)) << 40) |
        (static_cast<uint64_t>(frame) << 20) | static_cast<uint64_t>(side);
}

uint64_t buttonKey(bool clear, bool vertical, bool lit, int width, int height)
{
    const uint64_t head = (uint64_t{ 0x80000 } | (clear ? 2u : 0u) | (vertical ? 1u : 0u)) << 22;
    return ((head | (uint64_t{ lit ? 1u : 0u } << 21) | static_cast<uint64_t>(width)) << 20) |
        static_cast<uint64_t>(height);
}

// The display line of 16 bytes as text, every byte outside 32-126 shown as '?'.
juce::String lineText(const uint8_t* bytes)
{
    juce::String text;
    for (int i = 0; i < 16; ++i)
        text += juce::String::charToString(bytes[i] >= 32 && bytes[i] <= 126
                                               ? static_cast<juce::juce_wchar>(bytes[i])
                                               : juce::juce_wchar('?'));
    return text;
}

}

const uint8_t ZentoM14Editor::displayFont[96][5] = {
    { 0x00, 0x00, 0x00, 0x00, 0x00 }, { 0x00, 0x00, 0x5f, 0x00, 0x00 }, { 0x00, 0x07, 0x00, 0x07, 0x00 },
    { 0x14, 0x7f, 0x14, 0x7f, 0x14 }, { 0x24, 0x2a, 0x7f, 0x2a, 0x12 }, { 0x23, 0x13, 0x08, 0x64, 0x62 },
    { 0x36, 0x49, 0x55, 0x22, 0x50 }, { 0x00, 0x05, 0x03, 0x00, 0x00 }, { 0x00, 0x1c, 0x22, 0x41, 0x00 },
    { 0x00, 0x41, 0x22, 0x1c, 0x00 }, { 0x14, 0x08, 0x3e, 0x08, 0x14 }, { 0x08, 0x08, 0x3e, 0x08, 0x08 },
    { 0x00, 0x50, 0x30, 0x00, 0x00 }, { 0x08, 0x08, 0x08, 0x08, 0x08 }, { 0x00, 0x60, 0x60, 0x00, 0x00 },
    { 0x20, 0x10, 0x08, 0x04, 0x02 }, { 0x3e, 0x51, 0x49, 0x45, 0x3e }, { 0x00, 0x42, 0x7f, 0x40, 0x00 },
    { 0x42, 0x61, 0x51, 0x49, 0x46 }, { 0x21, 0x41, 0x45, 0x4b, 0x31 }, { 0x18, 0x14, 0x12, 0x7f, 0x10 },
    { 0x27, 0x45, 0x45, 0x45, 0x39 }, { 0x3c, 0x4a, 0x49, 0x49, 0x30 }, { 0x01, 0x71, 0x09, 0x05, 0x03 },
    { 0x36, 0x49, 0x49, 0x49, 0x36 }, { 0x06, 0x49, 0x49, 0x29, 0x1e }, { 0x00, 0x36, 0x36, 0x00, 0x00 },
    { 0x00, 0x56, 0x36, 0x00, 0x00 }, { 0x08, 0x14, 0x22, 0x41, 0x00 }, { 0x14, 0x14, 0x14, 0x14, 0x14 },
    { 0x00, 0x41, 0x22, 0x14, 0x08 }, { 0x02, 0x01, 0x51, 0x09, 0x06 }, { 0x32, 0x49, 0x79, 0x41, 0x3e },
    { 0x7e, 0x11, 0x11, 0x11, 0x7e }, { 0x7f, 0x49, 0x49, 0x49, 0x36 }, { 0x3e, 0x41, 0x41, 0x41, 0x22 },
    { 0x7f, 0x41, 0x41, 0x22, 0x1c }, { 0x7f, 0x49, 0x49, 0x49, 0x41 }, { 0x7f, 0x09, 0x09, 0x09, 0x01 },
    { 0x3e, 0x41, 0x49, 0x49, 0x7a }, { 0x7f, 0x08, 0x08, 0x08, 0x7f }, { 0x00, 0x41, 0x7f, 0x41, 0x00 },
    { 0x20, 0x40, 0x41, 0x3f, 0x01 }, { 0x7f, 0x08, 0x14, 0x22, 0x41 }, { 0x7f, 0x40, 0x40, 0x40, 0x40 },
    { 0x7f, 0x02, 0x0c, 0x02, 0x7f }, { 0x7f, 0x04, 0x08, 0x10, 0x7f }, { 0x3e, 0x41, 0x41, 0x41, 0x3e },
    { 0x7f, 0x09, 0x09, 0x09, 0x06 }, { 0x3e, 0x41, 0x51, 0x21, 0x5e }, { 0x7f, 0x09, 0x19, 0x29, 0x46 },
    { 0x46, 0x49, 0x49, 0x49, 0x31 }, { 0x01, 0x01, 0x7f, 0x01, 0x01 }, { 0x3f, 0x40, 0x40, 0x40, 0x3f },
    { 0x1f, 0x20, 0x40, 0x20, 0x1f }, { 0x3f, 0x40, 0x38, 0x40, 0x3f }, { 0x63, 0x14, 0x08, 0x14, 0x63 },
    { 0x07, 0x08, 0x70, 0x08, 0x07 }, { 0x61, 0x51, 0x49, 0x45, 0x43 }, { 0x00, 0x7f, 0x41, 0x41, 0x00 },
    { 0x02, 0x04, 0x08, 0x10, 0x20 }, { 0x00, 0x41, 0x41, 0x7f, 0x00 }, { 0x04, 0x02, 0x01, 0x02, 0x04 },
    { 0x40, 0x40, 0x40, 0x40, 0x40 }, { 0x00, 0x01, 0x02, 0x04, 0x00 }, { 0x20, 0x54, 0x54, 0x54, 0x78 },
    { 0x7f, 0x48, 0x44, 0x44, 0x38 }, { 0x38, 0x44, 0x44, 0x44, 0x20 }, { 0x38, 0x44, 0x44, 0x48, 0x7f },
    { 0x38, 0x54, 0x54, 0x54, 0x18 }, { 0x08, 0x7e, 0x09, 0x01, 0x02 }, { 0x0c, 0x52, 0x52, 0x52, 0x3e },
    { 0x7f, 0x08, 0x04, 0x04, 0x78 }, { 0x00, 0x44, 0x7d, 0x40, 0x00 }, { 0x20, 0x40, 0x44, 0x3d, 0x00 },
    { 0x7f, 0x10, 0x28, 0x44, 0x00 }, { 0x00, 0x41, 0x7f, 0x40, 0x00 }, { 0x7c, 0x04, 0x18, 0x04, 0x78 },
    { 0x7c, 0x08, 0x04, 0x04, 0x78 }, { 0x38, 0x44, 0x44, 0x44, 0x38 }, { 0x7c, 0x14, 0x14, 0x14, 0x08 },
    { 0x08, 0x14, 0x14, 0x18, 0x7c }, { 0x7c, 0x08, 0x04, 0x04, 0x08 }, { 0x48, 0x54, 0x54, 0x54, 0x20 },
    { 0x04, 0x3f, 0x44, 0x40, 0x20 }, { 0x3c, 0x40, 0x40, 0x20, 0x7c }, { 0x1c, 0x20, 0x40, 0x20, 0x1c },
    { 0x3c, 0x40, 0x30, 0x40, 0x3c }, { 0x44, 0x28, 0x10, 0x28, 0x44 }, { 0x0c, 0x50, 0x50, 0x50, 0x3c },
    { 0x44, 0x64, 0x54, 0x4c, 0x44 }, { 0x00, 0x08, 0x36, 0x41, 0x00 }, { 0x00, 0x00, 0x7f, 0x00, 0x00 },
    { 0x00, 0x41, 0x36, 0x08, 0x00 }, { 0x10, 0x08, 0x08, 0x10, 0x08 }, { 0x00, 0x00, 0x00, 0x00, 0x00 },
};

juce::Rectangle<float> ZentoM14Editor::panelToScreen(float x, float y, float width, float height) const
{
    const float s = static_cast<float>(panelScale);
    return { x * s + panelOffsetX, y * s + panelOffsetY, width * s, height * s };
}

std::optional<juce::Point<int>> ZentoM14Editor::screenToPanel(juce::Point<float> point) const
{
    if (!(panelScale > 0) || !std::isfinite(panelScale))
        return std::nullopt;
    // Far outside the panel (or not a number at all) hits nothing.
    const double limit = 1.0e6;
    const double px = (point.x - panelOffsetX) / panelScale;
    const double py = (point.y - panelOffsetY) / panelScale;
    if (!(std::fabs(px) < limit) || !(std::fabs(py) < limit))
        return std::nullopt;
    // The same point that a press finds, so that hover and press agree at every edge.
    const auto p = zentom14::input::toPanelPoint(point.x, point.y, panelScale, panelOffsetX, panelOffsetY);
    return juce::Point<int>(p.x, p.y);
}

int ZentoM14Editor::stripFrameCount(int image) const
{
    if (image < 0 || image >= 5)
        return 1;
    const juce::Image& strip = knobImages[image];
    if (!strip.isValid() || strip.getHeight() <= 0)
        return 1;
    return strip.getWidth() / strip.getHeight();
}

int ZentoM14Editor::meterSegments(float level)
{
    if (!(level > 0))
        return 0;
    const float v = std::floor(20.0f * std::log10(level) / 3.0f + 14.0f + 0.5f);
    if (!(v > 0))
        return 0;
    return v >= 14 ? 14 : static_cast<int>(v);
}

juce::Image ZentoM14Editor::getScaledImage(const juce::Image& source, juce::Rectangle<int> area, int width,
                                           int height, uint64_t key)
{
    const auto found = frameCache.find(key);
    if (found != frameCache.end())
        return found->second;
    const int w = std::max(width, 1), h = std::max(height, 1);
    juce::Image scaled(juce::Image::ARGB, w, h, true);
    if (source.isValid())
    {
        juce::Graphics g(scaled);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(source, 0, 0, w, h, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }
    frameCache.emplace(key, scaled);
    return scaled;
}

void ZentoM14Editor::paint(juce::Graphics& g)
{
    const juce::Colour background(0xff1c1c1e);
    const float s = static_cast<float>(panelScale);
    const double d = juce::Component::getApproximateScaleFactorForComponent(this);

    const int f = juce::jlimit(0, 2, static_cast<int>(audioProcessor.faceplate.load()));
    if (faceplates[f].isValid())
    {
        const juce::Rectangle<float> area(panelOffsetX, panelOffsetY, panelWidth * s, panelHeight * s);
        const int pw = roundEven(panelWidth * s * d), ph = roundEven(panelHeight * s * d);
        if (!scaledFaceplate.isValid() || scaledFaceplate.getWidth() != pw || scaledFaceplateIndex != f)
        {
            // Flattened onto the background it is painted over, so that painting it
            // is a copy rather than a blend.
            const juce::Image rescaled = faceplates[f].rescaled(std::max(pw, 1), std::max(ph, 1),
                                                                juce::Graphics::highResamplingQuality);
            scaledFaceplate = juce::Image(juce::Image::RGB, rescaled.getWidth(), rescaled.getHeight(), false,
                                          juce::SoftwareImageType());
            juce::Graphics flat(scaledFaceplate);
            flat.fillAll(juce::Colour(0xff1c1c1e));
            flat.drawImageAt(rescaled, 0, 0);
            scaledFaceplateIndex = f;
        }
        // The opaque faceplate covers its area: the background is filled around it.
        const juce::Rectangle<int> covered = wholePixelArea(scaledFaceplate, area, d);
        {
            const juce::Graphics::ScopedSaveState saved(g);
            if (!covered.isEmpty())
                g.excludeClipRegion(covered);
            g.fillAll(background);
        }
        drawScaled(g, scaledFaceplate, area, d);
    }
    else
    {
        g.fillAll(background);
    }

    for (const ButtonControl& b : buttons)
        drawButton(g, b);

    for (const KnobControl& k : knobs)
    {
        const int n = stripFrameCount(k.image);
        const int v = snapshot.firmwareLoaded == 0 ? 64 : juce::jlimit(0, 127, getControlValue(k.id));
        const int frame = n < 2 ? 0 : static_cast<int>((n - 1) * v / 127.0 + 0.5);
        drawStripFrame(g, k.image, frame, static_cast<float>(k.x), static_cast<float>(k.y),
                       static_cast<float>(k.size + knobFrameMargin));
    }

    {
        const int n = stripFrameCount(0);
        int frame = 0;
        if (n >= 1)
        {
            const double t = wheelAngle / 360.0;
            double q = t - std::trunc(t);
            if (q < 0)
                q += 1;
            frame = static_cast<int>(std::trunc(n * q + 0.5)) % n;
        }
        drawStripFrame(g, 0, frame, wheelX, wheelY, wheelSize);
    }

    drawDisplay(g);
    const int layout = audioProcessor.layout.load();
    if (layout == 1 && snapshot.firmwareLoaded != 0)
        drawTitleBars(g);
    drawMeters(g);
    if (layout == 1)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const bool in = now < midiInLightUntilMs;
        drawLight(g, midiInLightX, in, juce::Colour(0xff35e06a));
        drawLight(g, midiOutLightX, now < midiOutLightUntilMs, juce::Colour(0xffff5a36));
        drawLight(g, midiThruLightX, in, juce::Colour(0xff35e06a));
    }
    if (snapshot.keyStates[64] != 0)
        drawLight(g, footswitchLightX, true, juce::Colour(0xffffd966));
}

void ZentoM14Editor::drawStripFrame(juce::Graphics& g, int image, int frame, float x, float y, float size)
{
    if (image < 0 || image >= 5 || !knobImages[image].isValid())
        return;
    const juce::Image& strip = knobImages[image];
    const int h = strip.getHeight();
    const int n = stripFrameCount(image);
    frame = juce::jlimit(0, n - 1, frame);
    const float s = static_cast<float>(panelScale);
    const double d = juce::Component::getApproximateScaleFactorForComponent(this);
    const int t = std::max(1, roundEven(size * s * d));
    const juce::Image scaled =
        getScaledImage(strip, { h * frame, 0, h, h }, t, t, knobFrameKey(image, frame, t));
    g.setOpacity(1.0f);
    drawScaled(g, scaled,
               juce::Rectangle<float>((x - size / 2) * s + panelOffsetX, (y - size / 2) * s + panelOffsetY,
                                      size * s, size * s),
               d);
}

void ZentoM14Editor::drawButton(juce::Graphics& g, const ButtonControl& b)
{
    const bool hasLight = b.lightByte >= 25 && b.lightByte <= 28 && b.lightBit >= 0 && b.lightBit < 8;
    const bool lit = hasLight && ((snapshot.ledBytes[b.lightByte - 25] >> b.lightBit) & 1) == 0;
    const bool clear = audioProcessor.buttonStyle.load() == 1;
    const juce::Image& image = buttonImages[(clear ? 4 : 0) + (b.vertical ? 2 : 0) + (lit ? 1 : 0)];
    if (!image.isValid())
        return;
    const juce::Rectangle<float> r = panelToScreen(static_cast<float>(b.x), static_cast<float>(b.y),
                                                   static_cast<float>(b.width), static_cast<float>(b.height));
    const double d = juce::Component::getApproximateScaleFactorForComponent(this);
    const int pw = roundEven(r.getWidth() * d), ph = roundEven(r.getHeight() * d);
    const juce::Image scaled =
        getScaledImage(image, image.getBounds(), pw, ph, buttonKey(clear, b.vertical, lit, pw, ph));
    g.setOpacity(1.0f);
    drawScaled(g, scaled, r, d);
    if (b.key >= 0 && b.key < 65 && snapshot.keyStates[b.key] != 0)
    {
        // Held down by the machine: darken the cap within its outline.
        g.setColour(juce::Colour(0x69000000));
        drawScaled(g, scaled, r, d, true);
    }
    if (std::find(latchedKeys.begin(), latchedKeys.end(), b.key) != latchedKeys.end())
    {
        const float s = static_cast<float>(panelScale);
        const float c = 9 * s;
        g.setColour(juce::Colour(0xff101010));
        g.fillEllipse(r.getX() + r.getWidth() - 1.1f * c - 1.5f * s, r.getY() + 0.1f * c - 1.5f * s,
                      c + 3 * s, c + 3 * s);
        g.setColour(juce::Colour(0xffffd966));
        g.fillEllipse(r.getX() + r.getWidth() - 1.1f * c, r.getY() + 0.1f * c, c, c);
    }
}

void ZentoM14Editor::drawLight(juce::Graphics& g, float x, bool lit, juce::Colour colour)
{
    const float s = static_cast<float>(panelScale);
    const float r = 5 * s;
    const float cx = x * s + panelOffsetX, cy = lightY * s + panelOffsetY;
    auto disc = [&](float diameter, juce::Colour c, float ox = 0, float oy = 0) {
        g.setColour(c);
        g.fillEllipse(cx + ox - diameter / 2, cy + oy - diameter / 2, diameter, diameter);
    };
    disc(2 * r + 2, juce::Colour(0xff17181a));
    if (lit)
    {
        disc(4 * r, colour.withAlpha(static_cast<juce::uint8>(89)));
        disc(2 * r, colour);
    }
    else
    {
        disc(2 * r,
             juce::Colour::fromHSV(colour.getHue(), colour.getSaturation(), 0.22f, colour.getFloatAlpha()));
    }
    disc(0.7f * r, juce::Colours::white.withAlpha(static_cast<juce::uint8>(lit ? 140 : 31)), -0.3f * r,
         -0.3f * r);
}

void ZentoM14Editor::drawMeters(juce::Graphics& g)
{
    const float s = static_cast<float>(panelScale);
    const bool dark = audioProcessor.faceplate.load() == 1;
    auto area = [&](float x, float y, float w, float h) { return panelToScreen(x, y, w, h); };
    const juce::Rectangle<float> box = area(meterX, meterY, meterWidth, meterHeight);

    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(dark ? 26 : 140)));
    g.fillRoundedRectangle(area(meterX - 0.6f, meterY + 0.2f, meterWidth + 1.2f, meterHeight + 1.2f), 4 * s);
    g.setColour(juce::Colour(0xff050506));
    g.fillRoundedRectangle(box, 4 * s);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(static_cast<juce::uint8>(204)),
                                           box.getX(), box.getY(), juce::Colours::transparentBlack,
                                           box.getX(), box.getY() + 7 * s, false));
    g.fillRoundedRectangle(box, 4 * s);

    const float innerX = 1329, innerBottom = 330, column = 10, pitch = (68.0f - 5 * column) / 4 + column;
    const float q = 112.0f / 14;
    for (int part = 0; part < 5; ++part)
    {
        const int lit = snapshot.firmwareLoaded != 0 ? meterSegments(snapshot.level[part]) : 0;
        const int peak = snapshot.firmwareLoaded != 0 ? meterSegments(snapshot.peak[part]) : 0;
        const float x = innerX + static_cast<float>(part) * pitch;
        for (int j = 0; j < 14; ++j)
        {
            const juce::Colour colour = j <= 8
                ? juce::Colour(60, 240, 106)
                : (j <= 11 ? juce::Colour(255, 194, 26) : juce::Colour(255, 59, 47));
            const juce::Rectangle<float> seg =
                area(x, innerBottom - static_cast<float>(j + 1) * q + 0.9f, column, q - 1.8f);
            const bool on = j < lit || (peak > 0 && j == peak - 1);
            if (on)
            {
                g.setColour(colour.withAlpha(static_cast<juce::uint8>(71)));
                g.fillRoundedRectangle(seg.withX(seg.getX() - 1.6f * s)
                                           .withWidth(seg.getWidth() + 3.2f * s)
                                           .withY(seg.getY() - 1.2f * s)
                                           .withHeight(seg.getHeight() + 2.4f * s),
                                       2 * s);
                g.setColour(colour);
                g.fillRoundedRectangle(seg, 1 * s);
                g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(89)));
                g.fillRect(seg.getX() + 1 * s, seg.getY(), seg.getWidth() - 2 * s,
                           std::max(seg.getHeight() * 0.3f, 1.0f));
            }
            else
            {
                g.setColour(juce::Colour::fromHSV(colour.getHue(), colour.getSaturation() * 0.7f,
                                                  colour.getBrightness() * 0.22f, 1.0f));
                g.fillRoundedRectangle(seg, 1 * s);
            }
        }
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<juce::uint8>(18)),
                                           box.getX(), box.getY(), juce::Colours::white.withAlpha(0.0f),
                                           box.getX(), box.getY() + box.getHeight() / 2, false));
    g.fillRoundedRectangle(box.reduced(1 * s), 4 * s);

    g.setColour(dark ? juce::Colour(229, 233, 232) : juce::Colour(11, 11, 11));
    g.setFont(juce::Font(8.5f * s, juce::Font::bold));
    for (int value : { 0, -12, -24, -36 })
        g.drawText(juce::String(value), area(1301, 218 + (-value / 3.0f) * q - 5, 19, 10),
                   juce::Justification::centredRight, false);
    g.setFont(juce::Font(10.5f * s, juce::Font::bold));
    const char* letters[5] = { "K", "S", "H", "P", "B" };
    for (int part = 0; part < 5; ++part)
        g.drawText(letters[part], area(innerX + static_cast<float>(part) * pitch - 4, 339, 18, 12),
                   juce::Justification::centredTop, false);
}

std::array<uint8_t, 32> ZentoM14Editor::displayCharacters()
{
    std::array<uint8_t, 32> codes{};
    if (snapshot.firmwareLoaded == 0)
    {
        const char* lines = " Firmware error   Reinstall app ";
        std::copy(lines, lines + 32, codes.begin());
        return codes;
    }
    std::copy(snapshot.lcdDdram, snapshot.lcdDdram + 16, codes.begin());
    std::copy(snapshot.lcdDdram + 64, snapshot.lcdDdram + 80, codes.begin() + 16);

    const int p = lastChangedPart;
    if (audioProcessor.layout.load() != 1 || p < 0 || p > 4)
        return codes;
    const juce::String text = lineText(snapshot.lcdDdram).trim();
    if (!text.startsWith("Sound:"))
        return codes;
    const juce::String rest = text.substring(6).trim();
    if (!rest.containsOnly("0123456789"))
        return codes;
    // Compared as digit strings, so that no number is too long to read.
    juce::String digits = rest.trimCharactersAtStart("0");
    if (digits.isEmpty())
        digits = "0";
    const int sound = snapshot.partSound[p];
    if (digits != juce::String(sound))
        return codes;
    const juce::String name =
        juce::String(soundDisplayName(p, sound, snapshot.partInstrument[p], browserNames(getFirmwareCopy())))
            .substring(0, 8);
    const juce::String line =
        ("Snd " + juce::String(threeDigits(sound)) + " " + name).paddedRight(' ', 16).substring(0, 16);
    for (int i = 0; i < 16; ++i)
        codes[static_cast<size_t>(i)] = static_cast<uint8_t>(line[i] & 0xff);
    return codes;
}

void ZentoM14Editor::drawDisplay(juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved(g);
    const juce::Rectangle<float> window = panelToScreen(displayX, displayY, displayWidth, displayHeight);
    g.reduceClipRegion(window.toNearestInt());
    g.setColour(juce::Colour(0xff0b0b0c));
    g.fillRect(window);

    const juce::Rectangle<float> glass(window.getX() + 0.065f * window.getWidth(),
                                       window.getY() + 0.15f * window.getHeight(), 0.87f * window.getWidth(),
                                       0.7f * window.getHeight());
    juce::ColourGradient backlight(juce::Colour(0xffd6f436), glass.getCentreX(), glass.getCentreY(),
                                   juce::Colour(0xffb4d81e), glass.getX(), glass.getY(), true);
    backlight.addColour(0.6, juce::Colour(0xffcaec2c));
    g.setGradientFill(backlight);
    g.fillRect(glass);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x50000000), glass.getX(), glass.getY(),
                                           juce::Colours::transparentBlack, glass.getX(),
                                           glass.getY() + 0.14f * glass.getHeight(), false));
    g.fillRect(glass);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x38000000), glass.getX(), glass.getY(),
                                           juce::Colours::transparentBlack,
                                           glass.getX() + 0.03f * glass.getWidth(), glass.getY(), false));
    g.fillRect(glass);

    const float m = 0.09f * glass.getWidth();
    const float p = std::min((glass.getWidth() - m) / 80.0f, (glass.getHeight() - m) / 17.0f);
    const float left = glass.getX() + (glass.getWidth() - 80 * p) / 2;
    const float top = glass.getY() + (glass.getHeight() - 17 * p) / 2;
    const float dot = 0.78f * p;

    const std::array<uint8_t, 32> codes = displayCharacters();
    juce::RectangleList<float> on, off;
    for (int line = 0; line < 2; ++line)
    {
        for (int k = 0; k < 16; ++k)
        {
            const int c = codes[static_cast<size_t>(16 * line + k)];
            for (int j = 0; j < 5; ++j)
            {
                for (int r = 0; r < 8; ++r)
                {
                    bool lit = false;
                    if (c < 8)
                        lit = ((snapshot.lcdCgram[8 * c + r] >> (4 - j)) & 1) != 0;
                    else if (c >= 32 && c <= 127)
                        lit = ((displayFont[c - 32][j] >> r) & 1) != 0;
                    const juce::Rectangle<float> cell(left + static_cast<float>(5 * k + j) * p,
                                                      top + static_cast<float>(9 * line + r) * p, dot, dot);
                    (lit ? on : off).addWithoutMerging(cell);
                }
            }
        }
    }
    g.setColour(juce::Colour(0x1e506e0a));
    g.fillRectList(off);
    g.setColour(juce::Colour(0xeb16220a));
    g.fillRectList(on);
}

void ZentoM14Editor::drawTitleBars(juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved(g);
    const float s = static_cast<float>(panelScale);
    const bool dark = audioProcessor.faceplate.load() == 1;
    const juce::Colour barColour(dark ? 0xffe8e9e5 : 0xff050505);
    const juce::Colour nameColour(dark ? 0xff1d1e21 : 0xffffffff);
    const juce::Colour markerColour(dark ? 0xffb07a00 : 0xffffd966);
    const juce::Colour soundColour(dark ? 0xff2c4194 : 0xffb7c6f5);
    const juce::Font font(14.5f * s, juce::Font::bold);
    g.setFont(font);
    const BrowserNames names = browserNames(getFirmwareCopy());
    for (const PanelSection& section : sectionTable)
    {
        const int p = section.part;
        const juce::Rectangle<float> bar = panelToScreen(
            static_cast<float>(section.x0 + sectionBarInset), sectionBarY,
            static_cast<float>(section.x1 - section.x0 - 2 * sectionBarInset), sectionBarHeight);
        g.setColour(barColour);
        g.fillRoundedRectangle(bar, 6 * s);
        const float areaLeft = bar.getX() + 9 * s, areaRight = bar.getRight() - 9 * s;
        const float areaWidth = areaRight - areaLeft;
        const float cy = bar.getCentreY();
        const int sound = snapshot.partSound[p];
        const juce::String soundText = juce::String(threeDigits(sound)) + " " +
            juce::String(soundDisplayName(p, sound, snapshot.partInstrument[p], names)).substring(0, 10);
        const float textWidth = font.getStringWidthFloat(soundText);

        juce::Path marker;
        marker.addTriangle(areaLeft, cy - 5 * s, areaLeft, cy + 5 * s, areaLeft + 9 * s, cy);
        g.setColour(markerColour);
        g.fillPath(marker);

        g.setColour(nameColour);
        g.drawText(section.name,
                   juce::Rectangle<float>(areaLeft + 13 * s, bar.getY(),
                                          std::max(areaWidth - 13 * s - (13 * s + textWidth), 0.0f),
                                          bar.getHeight()),
                   juce::Justification::centredLeft, false);
        g.setColour(soundColour);
        g.drawText(
            soundText,
            juce::Rectangle<float>(areaLeft, bar.getY(), std::max(areaWidth - 12 * s, 0.0f), bar.getHeight()),
            juce::Justification::centredRight, false);
        juce::Path down;
        down.addTriangle(areaRight - 8 * s, cy - 2.5f * s, areaRight, cy - 2.5f * s, areaRight - 4 * s,
                         cy + 2.5f * s);
        g.fillPath(down);
    }
}
