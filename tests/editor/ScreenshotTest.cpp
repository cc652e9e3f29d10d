// The whole editor with the real panel images and the built-in firmware after boot,
// written as PNG files to build/screenshots/ for looking at.

#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace
{

class ScreenshotTest : public EditorFixture
{
};

TEST_F(ScreenshotTest, EditorOnEveryFaceplateAndButtonStyle)
{
    const juce::File folder(ZM14_SCREENSHOT_DIR);
    ASSERT_TRUE(folder.createDirectory());
    // Called by hand so that the checks below do not depend on the timer firing.
    editor->timerCallback();
    ASSERT_EQ(editor->knobs.size(), 36u);
    ASSERT_EQ(editor->buttons.size(), 41u);
    EXPECT_TRUE(editor->snapshot.firmwareLoaded != 0);
    const char* faces[3] = { "light", "dark", "plain" };
    const char* styles[2] = { "blue", "clear" };
    struct Shot
    {
        int faceplate, style, layout;
    };
    // All six faceplate and style pairs in layout 0, then two in layout 1. Neighbours must differ
    // in at least one setting, because each picture is compared with the one before it.
    const Shot shots[] = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 },
                           { 2, 0, 0 }, { 2, 1, 0 }, { 0, 0, 1 }, { 1, 1, 1 } };
    juce::Image previous;
    for (const Shot& shot : shots)
    {
        processor->faceplate = shot.faceplate;
        processor->buttonStyle = shot.style;
        processor->layout = shot.layout;
        const juce::Image image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        ASSERT_EQ(image.getWidth(), 1160);
        ASSERT_EQ(image.getHeight(), 747);
        // Every shot differs from the one before it in the panel's pixels.
        if (previous.isValid())
        {
            int differing = 0;
            // Starting at row 40 leaves out the bar at the top, so a change there cannot pass for
            // a change of panel. The grid has 101 x 166 = 16766 points, of which more than 20 must
            // differ.
            for (int y = 40; y < 747; y += 7)
                for (int x = 0; x < 1160; x += 7)
                    differing += image.getPixelAt(x, y) != previous.getPixelAt(x, y) ? 1 : 0;
            EXPECT_GT(differing, 20);
        }
        // Assigning a juce::Image shares its pixels; the copy gives the next comparison pixels of
        // its own.
        previous = image.createCopy();
        const juce::String name = juce::String("editor_") + faces[shot.faceplate] + "_" + styles[shot.style] +
            (shot.layout == 1 ? "_enhanced" : "") + ".png";
        // Encoding in memory first means the file is replaced only once a complete PNG exists.
        juce::MemoryOutputStream out;
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        ASSERT_TRUE(folder.getChildFile(name).replaceWithData(out.getData(), out.getDataSize()));
    }
}

}
