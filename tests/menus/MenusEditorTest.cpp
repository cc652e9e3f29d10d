// The About panel and the update menu's results in the editor, headless.

#include "AboutPanel.h"
#include "AboutText.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

using MenusEditorTest = EditorFixture;

TEST_F(MenusEditorTest, AboutTextIsReadOnlyWithoutACaret)
{
    zentom14::AboutPanel panel;
    EXPECT_EQ(panel.getWidth(), 560);
    EXPECT_EQ(panel.getHeight(), 590);
    EXPECT_TRUE(panel.aboutText.isReadOnly());
    EXPECT_FALSE(panel.aboutText.isCaretVisible());
    EXPECT_TRUE(panel.aboutText.isMultiLine());
    EXPECT_EQ(panel.aboutText.getText(), juce::String(buildAboutText("")));
    EXPECT_EQ(panel.aboutText.getBounds(), juce::Rectangle<int>(18, 180, 524, 354));
    EXPECT_EQ(panel.closeButton.getBounds(), juce::Rectangle<int>(452, 544, 90, 28));
    panel.closeButton.onClick(); // no dialog around it: nothing happens
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(MenusEditorTest, SkipRecordsTheVersionTheMenuShowed)
{
    ASSERT_NE(processor->settings, nullptr);
    const zentom14::UpdateCheck::UpdateInfo shown{ "1.3.0", "https://example.org/m14", "" };
    ZentoM14Editor::updateMenuResult(editor.get(), shown, 3);
    EXPECT_EQ(processor->settings->getValue("updateSkipped"), "1.3.0");
    EXPECT_FALSE(editor->updateButton.isVisible());
    EXPECT_FALSE(processor->settings->needsToBeSaved());
}

TEST_F(MenusEditorTest, ResultsDoNothingOnceTheEditorIsGone)
{
    const zentom14::UpdateCheck::UpdateInfo shown{ "1.3.0", "https://example.org/m14", "notes" };
    juce::Component::SafePointer<ZentoM14Editor> gone(editor.get());
    editor.reset();
    for (int result : { 0, 1, 2, 3 })
        ZentoM14Editor::updateMenuResult(gone, shown, result);
    EXPECT_EQ(processor->settings->getValue("updateSkipped"), "");
}
