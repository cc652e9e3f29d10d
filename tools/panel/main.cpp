// Draws the sixteen panel images into a folder as PNG files:
//     zm14_panel_generator <folder> [<preview folder>]
// With a preview folder it also writes, for looking at them, the faceplates with
// their knobs and buttons put in place, and a sheet of knob frames and button caps.

#include "PanelArt.h"
#include "PanelTables.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using namespace zentom14;

bool writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

juce::Image frameOf(const juce::Image& strip, int frame)
{
    const int h = strip.getHeight();
    return strip.getClippedImage({ frame * h, 0, h, h });
}

// The faceplate with every knob at `value`, the wheel at frame 0 and the buttons of
// one style, every other button lit.
juce::Image composePreview(const std::vector<juce::Image>& images, int faceplate, bool clear, int value)
{
    juce::Image out = images[static_cast<size_t>(faceplate)].createCopy();
    juce::Graphics g(out);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    int n = 0;
    auto button = [&](const panel::ButtonRow& b) {
        const bool lit = b.lightByte >= 0 && (n++ % 2 == 0);
        const int index = 8 + (clear ? 4 : 0) + (b.vertical ? 2 : 0) + (lit ? 1 : 0);
        g.drawImage(images[static_cast<size_t>(index)],
                    juce::Rectangle<float>(static_cast<float>(b.x), static_cast<float>(b.y),
                                           static_cast<float>(b.width), static_cast<float>(b.height)));
    };
    for (const auto& b : panel::buttonTable)
        button(b);
    for (int pad = 1; pad <= 16; ++pad)
        button(panel::padRow(pad));
    auto knob = [&](const panel::KnobRow& k) {
        const float s = static_cast<float>(k.size + panel::knobFrameMargin);
        g.drawImage(frameOf(images[static_cast<size_t>(3 + k.image)], value),
                    juce::Rectangle<float>(k.x - s / 2, k.y - s / 2, s, s));
    };
    for (const auto& k : panel::knobTable)
        knob(k);
    knob(panel::loopFadeKnob);
    const float w = panel::wheelSize;
    g.drawImage(frameOf(images[3], 0),
                juce::Rectangle<float>(panel::wheelX - w / 2, panel::wheelY - w / 2, w, w));
    return out;
}

// Knob frames 0, 32, 64, 96, 127 of every strip, wheel frames 0, 9, 18, 27, 36, and the caps.
juce::Image composeSheet(const std::vector<juce::Image>& images)
{
    const int side = art::frameSide;
    juce::Image out(juce::Image::ARGB, side * 5, side * 5 + art::capLength * 2, true);
    juce::Graphics g(out);
    g.fillAll(juce::Colour(0xffc9cbcd));
    const int frames[5] = { 0, 32, 64, 96, 127 };
    for (int row = 0; row < 5; ++row)
        for (int i = 0; i < 5; ++i)
            g.drawImageAt(frameOf(images[static_cast<size_t>(3 + row)], row == 0 ? i * 9 : frames[i]),
                          i * side, row * side);
    for (int i = 0; i < 8; ++i)
    {
        const auto& cap = images[static_cast<size_t>(8 + i)];
        const bool vertical = cap.getHeight() > cap.getWidth();
        const int x = (i % 4) * (side * 5 / 4), y = side * 5 + (i / 4) * art::capLength;
        g.drawImage(cap,
                    juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y),
                                           vertical ? side * 0.6f : side * 1.2f,
                                           vertical ? art::capLength * 0.6f : side * 0.6f));
    }
    return out;
}

}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <folder> [<preview folder>]\n", argv[0]);
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory())
    {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // The faceplates are drawn here, the strips and caps meanwhile by two workers;
    // each image is drawn on one thread only, so the result does not depend on timing.
    const auto& entries = art::panelImages();
    std::vector<juce::Image> images(entries.size());
    std::vector<juce::MemoryBlock> files(entries.size());
    auto draw = [&](size_t i) {
        images[i] = entries[i].draw();
        files[i] = art::encodePng(images[i]);
    };
    const size_t faceplates = 3;
    std::atomic<size_t> nextImage{ faceplates };
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            for (size_t i = nextImage++; i < entries.size(); i = nextImage++)
                draw(i);
        });
    for (size_t i = 0; i < faceplates; ++i)
        draw(i);
    for (auto& w : workers)
        w.join();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!writeFile(folder.getChildFile(entries[i].fileName), files[i]))
        {
            std::fprintf(stderr, "cannot write %s\n", entries[i].fileName);
            return 1;
        }
    }
    if (argc > 2)
    {
        const juce::File previews = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
        previews.createDirectory();
        const char* faces[3] = { "light", "dark", "plain" };
        for (int f = 0; f < 3; ++f)
            for (int clear = 0; clear < 2; ++clear)
                writeFile(previews.getChildFile(juce::String("panel_preview_") + faces[f] +
                                                (clear ? "_clear" : "_blue") + ".png"),
                          art::encodePng(composePreview(images, f, clear != 0, 64 + 40 * clear)));
        writeFile(previews.getChildFile("panel_parts_preview.png"), art::encodePng(composeSheet(images)));
    }
    return 0;
}
