// Writes the flat-colour stand-ins for the panel images (SyntheticImages.h) into a
// folder, under the real images' file names and at their sizes.

#include "SyntheticImages.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{

// The file is touched only if encoding succeeded, and an existing one is overwritten. False covers
// both kinds of failure.
bool write(const juce::File& folder, const char* name, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    return juce::PNGImageFormat().writeImageToStream(image, out) &&
        folder.getChildFile(name).replaceWithData(out.getData(), out.getDataSize());
}

juce::Image flat(int width, int height, uint32_t colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), juce::Colour(colour));
    return image;
}

}

// Takes the output folder as its first argument. Returns 2 without one, 1 if a picture could not
// be written and 0 on success.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    // A relative argument is resolved against the working directory, while an absolute path is
    // taken as it is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();
    // Once a write fails, ok stays false and the && skips the remaining writes.
    bool ok = true;
    const char* faceplates[3] = { "panel_tessamor.png", "panel_tessamor_dark.png", "panel.png" };
    for (int f = 0; f < 3; ++f)
        ok = ok && write(folder, faceplates[f], flat(1448, 891, synthetic::faceplateColour(f)));
    const char* knobs[5] = { "knob_large.png", "knob_black.png", "knob_blue.png", "knob_red.png",
                             "knob_grey.png" };
    for (int i = 0; i < 5; ++i)
    {
        // These counts give the real strip widths, 192 x 72 = 13824 and 192 x 128 = 24576. The
        // highest frame number, 127, still fits the red channel that carries it.
        const int frames = i == 0 ? 72 : 128;
        juce::Image strip(juce::Image::ARGB, 192 * frames, 192, true);
        for (int k = 0; k < frames; ++k)
            strip.clear({ 192 * k, 0, 192, 192 }, juce::Colour(synthetic::knobFrameColour(i, k)));
        ok = ok && write(folder, knobs[i], strip);
    }
    // The position here is the number coded into the colour, so reordering changes which colour
    // each file gets.
    const char* buttons[8] = { "btn_off_h.png",       "btn_on_h.png",        "btn_off_v.png",
                               "btn_on_v.png",        "btn_clear_off_h.png", "btn_clear_on_h.png",
                               "btn_clear_off_v.png", "btn_clear_on_v.png" };
    for (int v = 0; v < 8; ++v)
    {
        // Bit 1 is set for 2, 3, 6 and 7, the places of the _v names in the list above, which are
        // 192 wide and 390 high.
        const bool vertical = (v & 2) != 0;
        ok = ok &&
            write(folder, buttons[v],
                  flat(vertical ? 192 : 390, vertical ? 390 : 192, synthetic::buttonColour(v)));
    }
    if (!ok)
        std::fprintf(stderr, "cannot write the images\n");
    return ok ? 0 : 1;
}
