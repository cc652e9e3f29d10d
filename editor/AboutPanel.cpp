/*
 * Fills a small panel with a title, version line, scrollable read-only text and a Close button,
 * and shows it in a dialog of its own. launch creates the panel and hands it to the dialog; the
 * constructor fixes the size last, which makes resized place widgets that are already set up.
 */
#include "AboutPanel.h"

#include "AboutText.h"
#include "ThisBuild.h"

namespace zentom14
{
namespace
{
// No contact address is configured for this build.
const char* const contactAddress = "";
}

AboutPanel::AboutPanel() : closeButton("Close")
{
    titleLabel.setText("Brennamatic M14", juce::dontSendNotification);
    titleLabel.setFont(juce::Font(22.0f, juce::Font::bold));
    versionLabel.setText(juce::String("Version ") + thisVersion + "   (build " + thisBuildStamp + ")",
                         juce::dontSendNotification);
    versionLabel.setColour(juce::Label::textColourId, juce::Colour(0xffd3d3d3));

    aboutText.setMultiLine(true, true);
    aboutText.setReadOnly(true);
    aboutText.setScrollbarsShown(true);
    aboutText.setCaretVisible(false);
    aboutText.applyFontToAllText(juce::Font(13.5f, juce::Font::plain));
    aboutText.setFont(juce::Font(13.5f, juce::Font::plain));
    aboutText.setText(juce::String(buildAboutText(contactAddress)), false);

    addAndMakeVisible(titleLabel);
    addAndMakeVisible(versionLabel);
    addAndMakeVisible(aboutText);
    addAndMakeVisible(closeButton);

    // The dialog is looked up at click time because the panel has no parent while it is being
    // constructed. Outside a DialogWindow the click does nothing.
    closeButton.onClick = [this] {
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(0);
    };
    setSize(560, 590);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    titleLabel.setBounds(18, 18, w - 36, 30);
    versionLabel.setBounds(18, 48, w - 36, 22);
    // At 560 by 590 the text spans y 180 to 534 and the button below 544 to 572, both ending at x
    // 542.
    aboutText.setBounds(18, 180, w - 36, h - 236);
    closeButton.setBounds(w - 108, h - 46, 90, 28);
}

void AboutPanel::launch(juce::Component* around)
{
    auto* panel = new AboutPanel();
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About";
    options.dialogBackgroundColour = juce::Colour(0xff26282c);
    options.content.setOwned(panel);
    options.componentToCentreAround = around;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.launchAsync();
}

}
