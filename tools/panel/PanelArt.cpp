/*
 * Pairs each output file name with a captureless lambda that draws its image, and encodes drawn
 * images as PNG bytes in memory. Building the table draws nothing: a caller takes an entry, calls
 * its draw function and passes the result to encodePng.
 */
#include "PanelArt.h"

namespace zentom14::art
{

const std::array<PanelImageEntry, 16>& panelImages()
{
    // The order matters, as the preview code picks images by index: strips start at 3 and caps at
    // 8, with 4 added for clear, 2 for vertical and 1 for lit. So btn_clear_on_v sits at 8 + 4 + 2
    // + 1 = 15.
    static const std::array<PanelImageEntry, 16> entries = { {
        { "panel_tessamor.png", [] { return drawFaceplate(Faceplate::light); } },
        { "panel_tessamor_dark.png", [] { return drawFaceplate(Faceplate::dark); } },
        { "panel.png", [] { return drawFaceplate(Faceplate::plain); } },
        { "knob_large.png", [] { return drawWheelStrip(); } },
        { "knob_black.png", [] { return drawKnobStrip(KnobStyle::black); } },
        { "knob_blue.png", [] { return drawKnobStrip(KnobStyle::blue); } },
        { "knob_red.png", [] { return drawKnobStrip(KnobStyle::red); } },
        { "knob_grey.png", [] { return drawKnobStrip(KnobStyle::grey); } },
        { "btn_off_h.png", [] { return drawButtonCap(false, false, false); } },
        { "btn_on_h.png", [] { return drawButtonCap(false, true, false); } },
        { "btn_off_v.png", [] { return drawButtonCap(false, false, true); } },
        { "btn_on_v.png", [] { return drawButtonCap(false, true, true); } },
        { "btn_clear_off_h.png", [] { return drawButtonCap(true, false, false); } },
        { "btn_clear_on_h.png", [] { return drawButtonCap(true, true, false); } },
        { "btn_clear_off_v.png", [] { return drawButtonCap(true, false, true); } },
        { "btn_clear_on_v.png", [] { return drawButtonCap(true, true, true); } },
    } };
    return entries;
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

}
