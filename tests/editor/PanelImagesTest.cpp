/*
 * Checks the panel pictures compiled into the program against their agreed sizes, their look and
 * the generator's output. The first four tests fetch pictures by resource name, decode them and
 * then read the size or probe single pixels, so they test what is drawn without reference
 * pictures. The last test compares raw file bytes instead and runs the generator as a separate
 * process. The tests share only constants and helpers, so they can run in any order.
 */
#include "PanelArt.h"
#include "PanelImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

// Decodes from memory under the resource name, which has an underscore where the file name has its
// dot. An unknown name gives a null image, which isValid() reports as false.
juce::Image embedded(const char* name)
{
    int size = 0;
    const char* data = PanelImages::getNamedResource(name, size);
    if (data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

struct Expected
{
    const char* name;
    int width, height;
};

// Sizes and frame layouts the editor relies on.
const Expected expected[] = {
    { "panel_tessamor_png", 1448, 891 }, { "panel_tessamor_dark_png", 1448, 891 },
    { "panel_png", 1448, 891 },          { "knob_large_png", 13824, 192 },
    { "knob_black_png", 24576, 192 },    { "knob_blue_png", 24576, 192 },
    { "knob_red_png", 24576, 192 },      { "knob_grey_png", 24576, 192 },
    { "btn_off_h_png", 390, 192 },       { "btn_on_h_png", 390, 192 },
    { "btn_off_v_png", 192, 390 },       { "btn_on_v_png", 192, 390 },
    { "btn_clear_off_h_png", 390, 192 }, { "btn_clear_on_h_png", 390, 192 },
    { "btn_clear_off_v_png", 192, 390 }, { "btn_clear_on_v_png", 192, 390 },
};

// The weights add up to 1, so the result stays between 0 and 1 and the pointer test's margin of
// 0.3 is almost a third of the full range. Alpha plays no part.
float luminance(juce::Colour c)
{
    return 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue();
}

TEST(PanelImages, EveryImageHasItsSizeAndIsRgba)
{
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const juce::Image image = embedded(e.name);
        // A null image ends the whole test here, before its size is compared.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), e.width);
        EXPECT_EQ(image.getHeight(), e.height);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(PanelImages, KnobFramesAreOpaqueBodiesOnAClearSurround)
{
    for (const char* name :
         { "knob_large_png", "knob_black_png", "knob_blue_png", "knob_red_png", "knob_grey_png" })
    {
        SCOPED_TRACE(name);
        const juce::Image strip = embedded(name);
        // Frames are square and lie side by side, so width over height counts them: 13824 / 192 =
        // 72 for the large knob, 24576 / 192 = 128 for the others.
        const int frames = strip.getWidth() / strip.getHeight();
        for (int k : { 0, frames / 2, frames - 1 })
        {
            const int x0 = k * 192;
            // The body fills 78 % of the frame; its shadow fades out before the corners.
            EXPECT_EQ(strip.getPixelAt(x0 + 96, 96).getAlpha(), 255);
            // 78 % of 192 is about 150, a radius of about 75, so points 70 pixels from the centre
            // lie just inside the edge.
            EXPECT_EQ(strip.getPixelAt(x0 + 96 - 70, 96).getAlpha(), 255);
            EXPECT_EQ(strip.getPixelAt(x0 + 96 + 70, 96 + 10).getAlpha(), 255);
            EXPECT_EQ(strip.getPixelAt(x0 + 2, 2).getAlpha(), 0);
            EXPECT_EQ(strip.getPixelAt(x0 + 189, 189).getAlpha(), 0);
            EXPECT_EQ(strip.getPixelAt(x0 + 96, 1).getAlpha(), 0);
            // The soft shadow falls to the lower right.
            const int below = strip.getPixelAt(x0 + 96 + 3, 96 + 80).getAlpha();
            EXPECT_GT(below, 0);
            EXPECT_LT(below, 255);
            // Both points are about 80 pixels from the centre, outside the body, so their alpha
            // comes from the shadow alone. An even glow would make them equal and fail here.
            EXPECT_GT(below, strip.getPixelAt(x0 + 96 - 3, 96 - 80).getAlpha());
        }
    }
}

TEST(PanelImages, KnobPointerTurnsFromMinus140ToPlus140Degrees)
{
    struct Case
    {
        const char* name;
        bool lightPointer;
    };
    for (const Case c : { Case{ "knob_black_png", true }, Case{ "knob_blue_png", true },
                          Case{ "knob_red_png", true }, Case{ "knob_grey_png", false } })
    {
        const juce::Image strip = embedded(c.name);
        for (int k : { 0, 32, 64, 96, 127 })
        {
            SCOPED_TRACE(juce::String(c.name) + " frame " + juce::String(k));
            // Frame 0 gives -140 and frame 127 gives +140. No frame stands exactly upright: frame
            // 64 is at about +1.1 degrees.
            const double degrees = -140.0 + 280.0 * k / 127.0;
            // The pointer against the opposite side of the cap, 22 pixels out.
            auto at = [&](double a) {
                // Zero degrees points up and angles grow clockwise, hence sine for x and a
                // subtracted cosine for y. Frame 0 at -140 degrees reads pixel (82, 113), to the
                // lower left of the centre at (96, 96).
                const double rad = a * juce::MathConstants<double>::pi / 180.0;
                return luminance(
                    strip.getPixelAt(k * 192 + 96 + static_cast<int>(std::lround(22 * std::sin(rad))),
                                     96 - static_cast<int>(std::lround(22 * std::cos(rad)))));
            };
            // The sample 60 degrees aside demands a narrow mark: a cap merely shaded from one side
            // to the other could pass on the opposite point alone.
            const float pointer = at(degrees), opposite = at(degrees + 180), aside = at(degrees + 60);
            if (c.lightPointer)
            {
                EXPECT_GT(pointer, opposite + 0.3f);
                EXPECT_GT(pointer, aside + 0.3f);
            }
            else
            {
                EXPECT_LT(pointer, opposite - 0.3f);
                EXPECT_LT(pointer, aside - 0.3f);
            }
        }
    }
}

TEST(PanelImages, ButtonCapsAreOutlinedByAlphaAndLitCapsGlowRed)
{
    const char* pairs[4][2] = { { "btn_off_h_png", "btn_on_h_png" },
                                { "btn_off_v_png", "btn_on_v_png" },
                                { "btn_clear_off_h_png", "btn_clear_on_h_png" },
                                { "btn_clear_off_v_png", "btn_clear_on_v_png" } };
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(pair[0]);
        // Sums for the unlit cap at index 0 and the lit one at index 1, matching the order within
        // each pair.
        double red[2] = { 0, 0 };
        for (int lit = 0; lit < 2; ++lit)
        {
            const juce::Image cap = embedded(pair[lit]);
            const int w = cap.getWidth(), h = cap.getHeight();
            EXPECT_EQ(cap.getPixelAt(w / 2, h / 2).getAlpha(), 255);
            EXPECT_EQ(cap.getPixelAt(0, 0).getAlpha(), 0);
            EXPECT_EQ(cap.getPixelAt(w - 1, 0).getAlpha(), 0);
            EXPECT_LT(cap.getPixelAt(w / 2, h - 2).getAlpha(), 128);
            for (int y = 0; y < h; y += 2)
                for (int x = 0; x < w; x += 2)
                {
                    const auto p = cap.getPixelAt(x, y);
                    // Red counts only as far as it exceeds the mean of green and blue, so a grey
                    // pixel adds nothing however bright it is. Alpha keeps colour hidden in
                    // transparent pixels out of the sum.
                    red[lit] +=
                        (p.getFloatRed() - 0.5 * (p.getFloatGreen() + p.getFloatBlue())) * p.getFloatAlpha();
                }
        }
        // Every second pixel both ways makes 195 x 96 = 18720 samples, so 500 means an average
        // excess of about 0.027 per sample.
        EXPECT_GT(red[1], red[0] + 500);
    }
}

TEST(PanelImages, EmbeddedImagesAreTheGeneratorsFilesAndARerunGivesTheSameBytes)
{
    const juce::File built(ZM14_PANEL_IMAGE_DIR);
    // Supplies an unused path, which the generator receives as its output folder.
    const juce::TemporaryFile rerun;
    const juce::File again = rerun.getFile();
    const juce::String command =
        juce::String("\"") + ZM14_PANEL_GENERATOR + "\" \"" + again.getFullPathName() + "\"";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0);
    for (const auto& image : zentom14::art::panelImages())
    {
        SCOPED_TRACE(image.fileName);
        juce::MemoryBlock first, second;
        ASSERT_TRUE(built.getChildFile(image.fileName).loadFileAsData(first));
        ASSERT_TRUE(again.getChildFile(image.fileName).loadFileAsData(second));
        // The built file is the common reference. A failure here means that drawing is not
        // repeatable; a failure of the last comparison means that the embedded data differs from
        // the built file.
        EXPECT_TRUE(first == second);
        int size = 0;
        const char* data = PanelImages::getNamedResource(
            juce::String(image.fileName).replaceCharacter('.', '_').toRawUTF8(), size);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(juce::MemoryBlock(data, static_cast<size_t>(size)) == first);
    }
    // The path holds a folder with files in it, so a plain file deletion would not remove it.
    again.deleteRecursively();
}

}
