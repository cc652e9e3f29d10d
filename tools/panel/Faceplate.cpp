/*
 * Paints the whole static front panel into one image: brushed plate, top band, printing, recesses,
 * screws and side cheeks. drawFaceplate turns the variant into a Palette, lets drawPlate fill the
 * pixels directly, then opens a Graphics on the same image and passes it from helper to helper.
 * Each helper paints over what is already there, so the order of calls is the stacking order.
 * Positions come from shared panel tables and constants, which keeps the printing tied to the
 * controls they describe. The helpers share the Graphics' current colour and font, so a colour
 * must be set again after a helper that changes it.
 */
#include "PanelArt.h"
#include "PanelTables.h"
#include "Shading.h"

#include <cmath>

namespace zentom14::art
{

namespace
{

using namespace zentom14::panel;

constexpr float pi = 3.14159265358979f;

// Plate zones: the dark top band, the upper plate with the five sections, a seam,
// and the lower plate with transport, display, wheel and pads.
constexpr int cheek = 20;
constexpr int bandBottom = 66;
constexpr int seamY = 487;

// Colours are plain RRGGBB with no alpha; colourOf adds it. paletteOf fills this struct by
// position, so adding or moving a field means changing the three initialiser lists as well.
struct Palette
{
    // Ends of the vertical plate gradient. drawMasterColumn also mixes them to match the metal
    // behind its LEVEL legend.
    uint32_t plateTop, plateBottom;
    uint32_t band;
    uint32_t legend; // printing on the plate
    uint32_t bandLegend; // printing on the top band
    uint32_t accent;
    uint32_t bar, barText; // the section bars
    // Scales the noise in drawPlate; at 0 the brushing vanishes but the sheen and the darker side
    // edges stay.
    float grain; // brushed-metal grain strength
    // Controls just the two names on the top band; the model block on the plate is printed either
    // way.
    bool brand;
};

// The light palette shares its case with default, so a value outside the enum still gives a
// complete palette.
Palette paletteOf(Faceplate variant)
{
    switch (variant)
    {
        case Faceplate::dark:
            return { 0x2c2d31, 0x1f2023, 0x0e0e10, 0xe4e4de, 0xe4e4de,
                     0xff7b2c, 0xe8e9e5, 0x1d1e21, 0.022f,   true };
        case Faceplate::plain:
            return { 0xc4c1b9, 0xbab7af, 0x47484b, 0x1b1b1b, 0xe8e6e0,
                     0xa8431f, 0x161616, 0xf4f4f0, 0.0f,     false };
        case Faceplate::light:
        default:
            return { 0xd2d4d6, 0xb9bcbf, 0x28292c, 0x141414, 0xecece8,
                     0xe0541c, 0x121212, 0xf6f6f2, 0.03f,    true };
    }
}

// The top byte is filled first because juce::Colour reads it as alpha; withAlpha then replaces it.
// For example, 0x141414 with 0.7 becomes 0xff141414 and then 70 % opaque.
juce::Colour colourOf(uint32_t rgb, float alpha = 1.0f)
{
    return juce::Colour(0xff000000 | rgb).withAlpha(alpha);
}

// A repeatable pseudo-random sequence for the metal grain.
struct Noise
{
    // Must start non-zero: the shifts and XORs map 0 to 0, and next() would then return -1
    // forever.
    uint32_t state;
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low 24 bits, which a float holds exactly, and maps them to -1 up to just below
        // 1: 0 gives -1, 0x800000 gives 0 and 0xffffff almost 1.
        return static_cast<float>(state & 0xffffff) / static_cast<float>(0x800000) - 1.0f;
    }
};

struct Fonts
{
    // Either pointer is null when its file could not be loaded; fontOf copes with that.
    juce::Typeface::Ptr condensed, bold;
};

// Returns null for a missing, unreadable or empty file, leaving the fallback to fontOf.
juce::Typeface::Ptr loadTypeface(const char* file)
{
    juce::MemoryBlock data;
    if (juce::File(file).loadFileAsData(data) && data.getSize() > 0)
        return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    return nullptr;
}

const Fonts& fonts()
{
    // A function-local static, so the files are read once, on the first call, and later calls
    // reuse the typefaces. A failed load is remembered too and is not tried again.
    static const Fonts f{ loadTypeface("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"),
                          loadTypeface("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") };
    return f;
}

// Falls back to the bold default sans-serif when the face is null, so text is still printed,
// though its widths may differ. Tracking is extra letter spacing as a fraction of the font height.
juce::Font fontOf(const juce::Typeface::Ptr& face, float height, float tracking)
{
    juce::Font font = face != nullptr
        ? juce::Font(face)
        : juce::Font(juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
    // A font built from a typeface alone has a default height, so the size is applied here for
    // both branches.
    font.setHeight(height);
    font.setExtraKerningFactor(tracking);
    return font;
}

juce::Font legendFont(float height = 10.5f)
{
    return fontOf(fonts().condensed, height, 0.06f);
}

// Centres text on a point by measuring it first. It prints in the colour currently set on g, so
// the caller chooses the ink beforehand, and it leaves its font selected.
void printCentred(juce::Graphics& g, const juce::String& text, float cx, float cy, const juce::Font& font)
{
    g.setFont(font);
    // The 4 extra pixels give the text slack in its box, so rounding does not squeeze it.
    const float w = font.getStringWidthFloat(text) + 4;
    g.drawText(text, juce::Rectangle<float>(cx - w / 2, cy - font.getHeight() / 2, w, font.getHeight()),
               juce::Justification::centred, false);
}

// The base metal: a gradient from top to bottom, a soft sheen from the upper left and
// horizontal brushing.
void drawPlate(juce::Image& image, const Palette& p)
{
    const Vec3 top = rgb(p.plateTop), bottom = rgb(p.plateBottom);
    // The fixed seed makes the grain identical on every call; variants differ in its strength, not
    // in its pattern.
    Noise noise{ 0x5eed1234u };
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    std::vector<float> streak(static_cast<size_t>(panelWidth));
    for (int y = 0; y < panelHeight; ++y)
    {
        // One value for the whole row makes that row lighter or darker as a unit.
        const float row = noise.next();
        // Streaks run along the brushing: a slowly wandering value per row.
        float wander = noise.next();
        for (int x = 0; x < panelWidth; ++x)
        {
            // A leaky running sum: each step keeps 96 % of the old value and adds up to 0.12 of
            // new noise, so neighbouring pixels stay similar and form streaks. The value cannot
            // run away, since 0.12 / 0.04 limits it to about 3 either way.
            wander = wander * 0.96f + noise.next() * 0.04f * 3.0f;
            streak[static_cast<size_t>(x)] = wander;
        }
        const float fy = static_cast<float>(y) / panelHeight;
        for (int x = 0; x < panelWidth; ++x)
        {
            const float fx = static_cast<float>(x) / panelWidth;
            Vec3 c = lerp(top, bottom, fy);
            // The highlight peaks at 0.05 a quarter of the way across the top edge and fades with
            // distance; straight below, at the bottom, about 0.004 is left.
            const float sheen = 0.05f * std::exp(-((fx - 0.25f) * (fx - 0.25f) * 3.0f + fy * fy * 2.5f));
            // The sixth power keeps the middle flat and darkens just the sides: a quarter of the
            // way in the loss is under 0.1 %, at the left border it is 5 %.
            const float edge = 1.0f - 0.05f * (std::pow(std::fabs(fx - 0.5f) * 2, 6.0f));
            const float grain = p.grain * (0.45f * row + 0.55f * streak[static_cast<size_t>(x)]);
            // Grain and edge scale the metal's own colour, while the sheen is added equally to the
            // three channels and so pulls towards white.
            c = c * ((1 + grain) * edge) + Vec3{ 1, 1, 1 } * sheen;
            // Clamping comes before the conversion because sheen and grain can push a channel
            // outside 0 to 1, which would wrap in 8 bits.
            auto to8 = [](float v) { return static_cast<juce::uint8>(std::lround(clamp01(v) * 255)); };
            data.setPixelColour(x, y, juce::Colour(to8(c.x), to8(c.y), to8(c.z)));
        }
    }
}

// An engraved line: a dark groove with a light edge below or right of it.
void engraveLine(juce::Graphics& g, float x0, float y0, float x1, float y1, bool darkPlate)
{
    // On a dark plate the groove needs more black to show and the highlight much less white; on a
    // light plate it is the other way round.
    g.setColour(juce::Colours::black.withAlpha(darkPlate ? 0.55f : 0.28f));
    g.drawLine(x0, y0, x1, y1, 1.4f);
    g.setColour(juce::Colours::white.withAlpha(darkPlate ? 0.07f : 0.45f));
    // The longer extent decides which way the light edge moves: 1.3 pixels right for a vertical
    // line, 1.3 down for a horizontal one.
    const bool vertical = std::fabs(x1 - x0) < std::fabs(y1 - y0);
    g.drawLine(x0 + (vertical ? 1.3f : 0), y0 + (vertical ? 0 : 1.3f), x1 + (vertical ? 1.3f : 0),
               y1 + (vertical ? 0 : 1.3f), 1.0f);
}

// A recess in the plate: shadowed at its upper left, lit at its lower right, dark inside.
void drawRecess(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour inside)
{
    // Three stacked shapes: the light one sticks out at the lower right, the dark one at the upper
    // left, and the fill hides the rest of both. Changing the order would cover the rims.
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillRoundedRectangle(r.translated(0.8f, 1.0f).expanded(0.6f), corner);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillRoundedRectangle(r.translated(-0.5f, -0.6f).expanded(0.4f), corner);
    // The shadow under the upper rim fades over at most 12 pixels, or over the full height of a
    // shallower recess; below that the inside colour is flat.
    juce::ColourGradient fill(inside.darker(0.5f), r.getX(), r.getY(), inside, r.getX(),
                              r.getY() + std::min(r.getHeight(), 12.0f), false);
    g.setGradientFill(fill);
    g.fillRoundedRectangle(r, corner);
}

// A countersunk cross-head screw centred at (cx, cy).
void drawScrew(juce::Graphics& g, float cx, float cy, float radius)
{
    // The tile leaves 3 pixels around the head for the ring: radius 6.5 gives a side of 19 and a
    // centre at 9.5, while the ring ends at 7.7.
    const int side = static_cast<int>(std::ceil(radius * 2 + 6));
    juce::Image screw(juce::Image::ARGB, side, side, true);
    const float c = static_cast<float>(side) * 0.5f;
    const Material steel{ rgb(0x9a9ea4), 0.7f, 22, 0.3f, true };
    renderPixels(screw, 0, 0, side, side, 4, [&](float x, float y) -> Rgba {
        const float dx = x - c, dy = y - c;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > radius + 1.2f)
            return {};
        if (r > radius)
            return { { 0, 0, 0 }, 0.45f }; // the countersink's dark ring
        // At the exact centre there is no direction, so a zero vector replaces a division by zero.
        const float ux = r > 0 ? dx / r : 0, uy = r > 0 ? dy / r : 0;
        // The tilt grows from 0 at the centre to 38 degrees at the rim, giving a domed head.
        Vec3 n = tiltedNormal(ux, uy, 38 * (r / radius) * pi / 180);
        float occlusion = 1;
        // The cross slot, turned a little so the screws do not look printed.
        const float a = 0.35f;
        // Coordinates are turned into the slot's own axes, by 0.35 radians or about 20 degrees, so
        // the cross can be tested as two upright bars.
        const float sx = dx * std::cos(a) + dy * std::sin(a), sy = -dx * std::sin(a) + dy * std::cos(a);
        const float slot = radius * 0.16f, arm = radius * 0.72f;
        // Slot is half the width of a bar and arm half its length. At radius 6.5 each bar is about
        // 2.1 by 9.4 pixels.
        if ((std::fabs(sx) < slot && std::fabs(sy) < arm) || (std::fabs(sy) < slot && std::fabs(sx) < arm))
        {
            n = normalise({ sx > 0 ? -0.3f : 0.3f, sy > 0 ? -0.3f : 0.3f, 1 });
            occlusion = 0.35f;
        }
        return { shade(steel, n, occlusion), 1.0f };
    });
    // The tile lands on whole pixels, so the screw may sit up to half a pixel off: cx 34 less 9.5
    // is 24.5, which rounds to 25 and puts the centre at 34.5.
    g.drawImageAt(screw, static_cast<int>(std::lround(cx - c)), static_cast<int>(std::lround(cy - c)));
}

// The scale printed around a knob: eleven ticks over the knob's 280 degrees.
void drawKnobScale(juce::Graphics& g, const KnobRow& k, bool bipolar, juce::Colour ink)
{
    // The frame includes the shadow margin, and 0.78 is the share of it that the knob strip's body
    // fills. Both must agree, or the ticks run under the knob or float away from it.
    const float frame = static_cast<float>(k.size + knobFrameMargin);
    const float body = frame * 0.78f * 0.5f;
    for (int i = 0; i <= 10; ++i)
    {
        // Steps of 28 degrees from -140 to 140, the same sweep as the knob strip: i = 0 is -140, 5
        // is straight up, 10 is 140. Angles run clockwise from up, hence plus sine for x and minus
        // cosine for y.
        const float a = (-140.0f + 28.0f * static_cast<float>(i)) * pi / 180;
        // The end ticks are long and bold; the middle one joins them on a bipolar scale to mark
        // the zero position.
        const bool major = i == 0 || i == 10 || (bipolar && i == 5);
        const float r0 = body + 2.2f, r1 = body + (major ? 7.5f : 5.0f);
        g.setColour(ink.withMultipliedAlpha(major ? 1.0f : 0.8f));
        g.drawLine(k.x + r0 * std::sin(a), k.y - r0 * std::cos(a), k.x + r1 * std::sin(a),
                   k.y - r1 * std::cos(a), major ? 1.6f : 1.1f);
    }
    if (bipolar)
    {
        const juce::Font f = legendFont(10);
        const float r = body + 8.0f;
        // The cosine of 140 degrees is negative, so subtracting it puts both signs below the
        // knob's centre, beside the end ticks.
        const float a = 140.0f * pi / 180;
        // The bytes are not ASCII, so they go through fromUTF8; juce::String's plain char
        // constructor expects ASCII.
        printCentred(g, juce::String::fromUTF8("\xe2\x88\x92"), k.x - r * std::sin(a) - 4,
                     k.y - r * std::cos(a) + 3, f);
        printCentred(g, "+", k.x + r * std::sin(a) + 4, k.y - r * std::cos(a) + 3, f);
    }
}

void drawKnobLegend(juce::Graphics& g, const KnobRow& k, const char* name, juce::Colour ink)
{
    // Same body radius as in drawKnobScale, so the name keeps its distance from the knob's edge at
    // any knob size.
    const float frame = static_cast<float>(k.size + knobFrameMargin);
    const float body = frame * 0.78f * 0.5f;
    g.setColour(ink);
    printCentred(g, juce::String(name).toUpperCase(), static_cast<float>(k.x), k.y + body + 13.5f,
                 legendFont());
}

// Returns a reference into the table. A key that is not found yields the first row, so a mistyped
// key in the legend tables shows up as a legend printed at that button.
const ButtonRow& buttonWithKey(int key)
{
    for (const auto& b : buttonTable)
        if (b.key == key)
            return b;
    return buttonTable[0];
}

juce::Rectangle<float> areaOf(const ButtonRow& b)
{
    return { static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
             static_cast<float>(b.height) };
}

// A printed arrow head pointing left (-1) or right (+1), centred at (cx, cy).
void drawArrow(juce::Graphics& g, float cx, float cy, int direction)
{
    juce::Path p;
    const float d = static_cast<float>(direction);
    // The sign mirrors the triangle: with +1 the base is at cx - 4 and the tip at cx + 4, with -1
    // they swap. It is filled in the current colour.
    p.addTriangle(cx - 4 * d, cy - 4, cx - 4 * d, cy + 4, cx + 4 * d, cy);
    g.fillPath(p);
}

enum class Place
{
    above,
    below
};

struct ButtonLegend
{
    // Matched against ButtonRow::key, not a position in the table.
    int key;
    // Ignored when arrow is non-zero.
    const char* text;
    Place place;
    int arrow; // -1 back, +1 forward, 0 none
};

// Legends of the buttons; a pair of back/forward buttons carries arrows and one
// group legend (below).
constexpr ButtonLegend buttonLegends[] = {
    { 7, "MUTE", Place::above, 0 },
    { 6, "MUTE", Place::above, 0 },
    { 5, "MUTE", Place::above, 0 },
    { 4, "MUTE", Place::above, 0 },
    { 3, "MUTE", Place::above, 0 },
    { 15, "SELECT", Place::below, 0 },
    { 14, "SELECT", Place::below, 0 },
    { 13, "SELECT", Place::below, 0 },
    { 12, "SELECT", Place::below, 0 },
    { 11, "SELECT", Place::below, 0 },
    { 0, "VCA-GATE", Place::below, 0 },
    { 8, "WRITE", Place::below, 0 },
    { 17, "RECORD", Place::below, 0 },
    { 16, "PLAY", Place::below, 0 },
    { 23, "STOP", Place::below, 0 },
    { 21, "EDIT", Place::above, 0 },
    { 20, "EXIT", Place::above, 0 },
    { 29, "", Place::below, -1 },
    { 28, "", Place::below, 1 },
    { 27, "", Place::above, -1 },
    { 25, "", Place::above, 1 },
    { 24, "F1", Place::above, 0 },
    { 31, "F2", Place::above, 0 },
    { 30, "F3", Place::above, 0 },
    { 26, "TAP / SHIFT", Place::below, 0 },
};

// A legend shared by two buttons, `row` legend lines away from them.
struct GroupLegend
{
    // The legend is centred between both buttons, but its height comes from the first alone, so
    // the pair should stand in one row.
    int firstKey, secondKey;
    const char* text;
    Place place;
    // Each row adds 12 pixels. Row 1 lies 20 pixels from the button's edge, clear of the arrows at
    // 8.
    int row;
};

constexpr GroupLegend groupLegends[] = {
    { 29, 28, "PAGE", Place::below, 0 },
    { 27, 25, "SONG / PATTERN", Place::above, 1 },
};

// Measured from the button's edge to the middle of the text, not to its nearest side.
constexpr float legendGap = 8.0f;

void drawButtonsAndLegends(juce::Graphics& g, const Palette& p, bool darkPlate)
{
    const juce::Colour ink = colourOf(p.legend);
    const juce::Colour well = darkPlate ? juce::Colour(0xff0a0a0b) : juce::Colour(0xff2a2b2e);
    auto recess = [&](const ButtonRow& b) { drawRecess(g, areaOf(b).expanded(2.5f), 5.0f, well); };
    // Recesses for buttons and pads are finished before any legend, so a neighbour's rim cannot
    // cover printing.
    for (const auto& b : buttonTable)
        recess(b);
    for (int pad = 1; pad <= 16; ++pad)
        recess(padRow(pad));

    // drawRecess leaves its gradient as the current fill, and neither drawArrow nor printCentred
    // sets a colour, so the ink must be chosen here.
    g.setColour(ink);
    for (const auto& l : buttonLegends)
    {
        const auto r = areaOf(buttonWithKey(l.key));
        const float cy = l.place == Place::above ? r.getY() - legendGap : r.getBottom() + legendGap;
        if (l.arrow != 0)
            drawArrow(g, r.getCentreX(), cy, l.arrow);
        else
            printCentred(g, l.text, r.getCentreX(), cy, legendFont());
    }
    for (const auto& gl : groupLegends)
    {
        const auto a = areaOf(buttonWithKey(gl.firstKey)), b = areaOf(buttonWithKey(gl.secondKey));
        const float cx = (a.getCentreX() + b.getCentreX()) * 0.5f;
        const float offset = legendGap + 12.0f * static_cast<float>(gl.row);
        const float cy = gl.place == Place::above ? a.getY() - offset : a.getBottom() + offset;
        printCentred(g, gl.text, cx, cy, legendFont());
    }

    // Pad numbers, and the step groups of four underlined in colour.
    const juce::Font numbers = legendFont(11.5f);
    const uint32_t groups[4] = { 0xd8401c, 0xe8862a, 0xe8c53a, darkPlate ? 0xe4e4deu : 0xf2f0e8u };
    for (int pad = 1; pad <= 16; ++pad)
    {
        const auto r = areaOf(padRow(pad));
        // Set inside the loop, though the ink stays the same from pad to pad.
        g.setColour(ink);
        printCentred(g, juce::String(pad), r.getCentreX(), r.getBottom() + 12, numbers);
    }
    for (int group = 0; group < 4; ++group)
    {
        // Pads count from 1, so group 2 runs from pad 9 to pad 12. The bar overhangs the outer
        // pads by 2 pixels on each side.
        const auto first = areaOf(padRow(group * 4 + 1)), last = areaOf(padRow(group * 4 + 4));
        const juce::Rectangle<float> bar(first.getX() - 2, first.getBottom() + 22,
                                         last.getRight() - first.getX() + 4, 3.5f);
        g.setColour(juce::Colours::black.withAlpha(0.25f));
        g.fillRoundedRectangle(bar.translated(0, 0.8f), 1.5f);
        g.setColour(colourOf(groups[group]));
        g.fillRoundedRectangle(bar, 1.5f);
    }
}

void drawSections(juce::Graphics& g, const Palette& p, bool darkPlate)
{
    const juce::Font barFont = fontOf(fonts().condensed, 15.5f, 0.14f);
    // Indexed by the section's part number, not by its place in sectionTable, so part must stay
    // within 0 to 4.
    const char* legends[5] = { "KICK", "SNARE", "HIHAT", "PERC", "BASS - LEAD" };
    for (const auto& s : sectionTable)
    {
        const juce::Rectangle<float> bar(static_cast<float>(s.x0 + sectionBarInset), sectionBarY,
                                         static_cast<float>(s.x1 - s.x0 - 2 * sectionBarInset),
                                         sectionBarHeight);
        g.setColour(juce::Colours::black.withAlpha(0.3f));
        g.fillRoundedRectangle(bar.translated(0.6f, 1.0f), 6);
        g.setColour(colourOf(p.bar));
        g.fillRoundedRectangle(bar, 6);
        g.setColour(colourOf(p.barText));
        g.setFont(barFont);
        g.drawText(legends[s.part], bar, juce::Justification::centred, false);
    }
    // Grooves between the sections and before the master column.
    for (size_t i = 0; i + 1 < sectionTable.size(); ++i)
    {
        // Each groove lies midway between one section's right edge and the next one's left edge,
        // which relies on the table being in left-to-right order.
        const float x = (sectionTable[i].x1 + sectionTable[i + 1].x0) * 0.5f;
        engraveLine(g, x, sectionBarY, x, seamY - 10, darkPlate);
    }
    engraveLine(g, 1290, sectionBarY, 1290, seamY - 10, darkPlate);
}

void drawKnobPrint(juce::Graphics& g, const Palette& p)
{
    const juce::Colour ink = colourOf(p.legend);
    for (const auto& k : knobTable)
    {
        // Tune knobs get the bipolar scale with the centre tick and the signs; the other kinds get
        // the plain one.
        drawKnobScale(g, k, k.kind == kindTune, ink);
        drawKnobLegend(g, k, fieldName(k.section, k.kind), ink);
    }
    // This knob is handled outside the table loop because its name is given here rather than by
    // fieldName.
    drawKnobScale(g, loopFadeKnob, false, ink);
    drawKnobLegend(g, loopFadeKnob, "Loop Fade", ink);
}

void drawDisplayBezel(juce::Graphics& g)
{
    const juce::Rectangle<float> window(displayX, displayY, displayWidth, displayHeight);
    // The frame extends 12 pixels beyond the window and the recess below 4, so a rim 8 pixels wide
    // stays visible.
    const auto outer = window.expanded(12);
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(outer.translated(1.2f, 2.0f), 10);
    juce::ColourGradient frame(juce::Colour(0xff3a3c40), outer.getX(), outer.getY(), juce::Colour(0xff17181a),
                               outer.getX(), outer.getBottom(), false);
    g.setGradientFill(frame);
    g.fillRoundedRectangle(outer, 10);
    g.setColour(juce::Colours::white.withAlpha(0.16f));
    g.drawRoundedRectangle(outer.reduced(0.7f), 10, 1.0f);
    drawRecess(g, window.expanded(4), 4, juce::Colour(0xff08080a));
}

void drawWheelWell(juce::Graphics& g, const Palette& p)
{
    // The wheel's body fills 0.78 of its frame, as in the wheel strip. Here wheelSize is already
    // the frame size, so no margin is added.
    const float body = wheelSize * 0.78f * 0.5f;
    const float r = body + 6;
    const juce::Rectangle<float> well(wheelX - r, wheelY - r, 2 * r, 2 * r);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillEllipse(well.translated(0.8f, 1.2f).expanded(0.8f));
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillEllipse(well.translated(-0.6f, -0.8f).expanded(0.6f));
    juce::ColourGradient fill(juce::Colour(0xff050506), wheelX - r * 0.5f, wheelY - r,
                              juce::Colour(0xff1d1e21), wheelX + r * 0.4f, wheelY + r, false);
    g.setGradientFill(fill);
    g.fillEllipse(well);
    // A ring of dots around the well, like a jog dial's scale.
    g.setColour(colourOf(p.legend, 0.7f));
    // 24 dots at 15 degrees close the circle exactly; changing the count means changing the step
    // too.
    for (int i = 0; i < 24; ++i)
    {
        const float a = static_cast<float>(i) * 15.0f * pi / 180;
        const float d = r + 6;
        g.fillEllipse(wheelX + d * std::sin(a) - 1.1f, wheelY - d * std::cos(a) - 1.1f, 2.2f, 2.2f);
    }
    g.setColour(colourOf(p.legend));
    const juce::Font f = legendFont();
    printCentred(g, "VALUE", wheelX, wheelY + r + 18, f);
    printCentred(g, juce::String::fromUTF8("\xe2\x88\x92"), wheelX - r - 12, wheelY + r - 6, legendFont(13));
    printCentred(g, "+", wheelX + r + 12, wheelY + r - 6, legendFont(13));
}

void drawLightsAndBand(juce::Graphics& g, const Palette& p)
{
    // The top band.
    const juce::Rectangle<float> band(cheek, 0, panelWidth - 2 * cheek, bandBottom);
    juce::ColourGradient fill(colourOf(p.band).brighter(0.15f), 0, 0, colourOf(p.band).darker(0.2f), 0,
                              bandBottom, false);
    g.setGradientFill(fill);
    g.fillRect(band);
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRect(band.getX(), bandBottom - 1.0f, band.getWidth(), 1.5f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillRect(band.getX(), bandBottom + 0.5f, band.getWidth(), 1.0f);

    const juce::Colour ink = colourOf(p.bandLegend);
    // Runs parallel to names below; the two must keep the same order.
    const int lights[4] = { midiInLightX, midiOutLightX, midiThruLightX, footswitchLightX };
    const char* names[4] = { "IN", "OUT", "THRU", "FOOTSWITCH" };
    for (int i = 0; i < 4; ++i)
    {
        const float x = static_cast<float>(lights[i]);
        const float r = lightRadius + 3.5f;
        juce::ColourGradient chrome(juce::Colour(0xffd8dadd), x - r, lightY - r, juce::Colour(0xff45474b),
                                    x + r, lightY + r, false);
        g.setGradientFill(chrome);
        g.fillEllipse(x - r, lightY - r, 2 * r, 2 * r);
        g.setColour(juce::Colour(0xff101012));
        // Inset by 1.6 pixels, this leaves a chrome ring and a dark hole 1.9 pixels larger in
        // radius than the light.
        g.fillEllipse(x - r + 1.6f, lightY - r + 1.6f, 2 * r - 3.2f, 2 * r - 3.2f);
        g.setColour(ink);
        printCentred(g, names[i], x, lightY + 17, legendFont(9.5f));
    }
    g.setColour(ink);
    g.setFont(legendFont(12));
    g.drawText("MIDI", juce::Rectangle<float>(240, lightY - 7, 52, 14), juce::Justification::centredRight,
               false);

    if (p.brand)
    {
        g.setColour(ink);
        const juce::Font brand = fontOf(fonts().bold, 21, 0.12f);
        g.setFont(brand);
        g.drawText("BRENNAMATIC", juce::Rectangle<float>(56, 18, 240, 30), juce::Justification::centredLeft,
                   false);
        g.setColour(ink.withAlpha(0.75f));
        g.setFont(legendFont(11));
        g.drawText("TESSAMOR AUDIO", juce::Rectangle<float>(1200, 26, 208, 16),
                   juce::Justification::centredRight, false);
    }
}

void drawModelBlock(juce::Graphics& g, const Palette& p)
{
    // The model name in the empty upper left of the plate, and a line about it.
    g.setColour(colourOf(p.accent));
    g.setFont(fontOf(fonts().bold, 64, 0.02f));
    g.drawText("M14", juce::Rectangle<float>(40, 100, 150, 70), juce::Justification::centredLeft, false);
    g.setColour(colourOf(p.legend));
    g.setFont(legendFont(11.5f));
    g.drawText("DRUM & BASS", juce::Rectangle<float>(44, 170, 150, 14), juce::Justification::centredLeft,
               false);
    g.drawText("GROOVEBOX", juce::Rectangle<float>(44, 184, 150, 14), juce::Justification::centredLeft,
               false);
    g.setColour(colourOf(p.accent));
    g.fillRect(44.0f, 206.0f, 120.0f, 2.5f);
    g.setColour(colourOf(p.legend, 0.8f));
    g.setFont(legendFont(9.5f));
    const char* lines[3] = { "5 PARTS", "16-STEP PATTERNS & SONGS", "21-VOICE SOUND ENGINE" };
    for (int i = 0; i < 3; ++i)
        g.drawText(lines[i], juce::Rectangle<float>(44, 216.0f + 13.0f * static_cast<float>(i), 150, 12),
                   juce::Justification::centredLeft, false);
}

void drawMasterColumn(juce::Graphics& g, const Palette& p)
{
    const juce::Rectangle<float> bar(1296, sectionBarY, 116, sectionBarHeight);
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRoundedRectangle(bar.translated(0.6f, 1.0f), 6);
    g.setColour(colourOf(p.bar));
    g.fillRoundedRectangle(bar, 6);
    g.setColour(colourOf(p.barText));
    g.setFont(fontOf(fonts().condensed, 15.5f, 0.14f));
    g.drawText("MASTER", bar, juce::Justification::centred, false);
    // The meters' window sits in an engraved frame with its legend.
    const juce::Rectangle<float> frame(meterX - 28, meterY - 8, meterWidth + 36, meterHeight + 24);
    // The flag is not passed in, so it is derived from the ink: pale printing such as 0xe4e4de
    // means a dark plate, 0x1b1b1b a light one.
    const bool darkPlate = p.legend > 0x808080;
    g.setColour(juce::Colours::black.withAlpha(darkPlate ? 0.55f : 0.3f));
    g.drawRoundedRectangle(frame, 6, 1.4f);
    g.setColour(juce::Colours::white.withAlpha(darkPlate ? 0.08f : 0.45f));
    g.drawRoundedRectangle(frame.translated(0.9f, 1.1f), 6, 1.0f);
    const juce::Font f = legendFont();
    const float w = f.getStringWidthFloat("LEVEL") + 10;
    const juce::Rectangle<float> tab(frame.getCentreX() - w / 2, frame.getY() - 6, w, 12);
    // The tab interrupts the frame line behind the legend. Its colour is the plate gradient taken
    // at the tab's height, so it blends in apart from grain and sheen.
    g.setColour(
        juce::Colour(0xff000000 | p.plateTop)
            .interpolatedWith(juce::Colour(0xff000000 | p.plateBottom), tab.getCentreY() / panelHeight));
    g.fillRect(tab);
    g.setColour(colourOf(p.legend));
    printCentred(g, "LEVEL", tab.getCentreX(), tab.getCentreY(), f);
}

// Side cheeks of moulded black plastic, rounded towards the viewer.
void drawCheeks(juce::Graphics& g)
{
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 0.0f : static_cast<float>(panelWidth - cheek);
        juce::ColourGradient fill(juce::Colour(0xff0c0c0d), x, 0, juce::Colour(0xff0c0c0d), x + cheek, 0,
                                  false);
        // The highlight is mirrored: 7 pixels from the left border on one cheek and 7 from the
        // right border on the other.
        fill.addColour(side == 0 ? 0.35 : 0.65, juce::Colour(0xff3a3b3f));
        g.setGradientFill(fill);
        g.fillRect(x, 0.0f, static_cast<float>(cheek), static_cast<float>(panelHeight));
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        // The dark line goes on the inner side, where the cheek meets the plate.
        g.fillRect(side == 0 ? x + cheek - 1.0f : x, 0.0f, 1.0f, static_cast<float>(panelHeight));
    }
}

void drawPlateEdges(juce::Graphics& g)
{
    // The plate's bevelled edges: lit along the top, in shadow along the bottom.
    const float l = cheek, r = panelWidth - cheek;
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    g.fillRect(l, 0.0f, r - l, 1.5f);
    // The shadow grows from nothing to 45 % black over the last 10 pixels, and like the lit top
    // edge it stops at the cheeks.
    juce::ColourGradient bottom(juce::Colours::transparentBlack, 0, panelHeight - 10.0f,
                                juce::Colours::black.withAlpha(0.45f), 0, static_cast<float>(panelHeight),
                                false);
    g.setGradientFill(bottom);
    g.fillRect(l, panelHeight - 10.0f, r - l, 10.0f);
}

}

juce::Image drawFaceplate(Faceplate variant)
{
    const Palette p = paletteOf(variant);
    const bool darkPlate = variant == Faceplate::dark;
    juce::Image image(juce::Image::ARGB, panelWidth, panelHeight, true);
    drawPlate(image, p);
    // Created after drawPlate has returned, so its direct pixel access has ended before drawing
    // through the Graphics starts.
    juce::Graphics g(image);
    drawLightsAndBand(g, p);
    engraveLine(g, cheek, seamY, panelWidth - cheek, seamY, darkPlate);
    drawSections(g, p, darkPlate);
    drawModelBlock(g, p);
    drawMasterColumn(g, p);
    drawKnobPrint(g, p);
    drawButtonsAndLegends(g, p, darkPlate);
    drawDisplayBezel(g);
    drawWheelWell(g, p);
    const float screwX[2] = { cheek + 14.0f, panelWidth - cheek - 14.0f };
    // The heights are the middle of the 66-pixel band, the seam, and 22 pixels above the bottom.
    // The screws come after the band and the seam so that they sit on top of both.
    const float screwY[3] = { 33.0f, static_cast<float>(seamY), panelHeight - 22.0f };
    for (float x : screwX)
        for (float y : screwY)
            drawScrew(g, x, y, 6.5f);
    // The plate was painted over the full width, so the cheeks come late to cover its outer 20
    // pixels on each side.
    drawCheeks(g);
    drawPlateEdges(g);
    return image;
}

}
