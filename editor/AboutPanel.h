#pragma once

#include "JuceCompat.h"

namespace zentom14
{

// Which version and build runs, and whose work the instrument and this recreation are.
class AboutPanel : public juce::Component
{
public:
    AboutPanel();
    ~AboutPanel() override;
    void resized() override;

    // Opens a new panel in a modal dialog centred on `around`; the dialog owns the
    // panel and deletes itself when dismissed.
    static void launch(juce::Component* around);

    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::TextEditor aboutText;
    juce::TextButton closeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutPanel)
};

}
