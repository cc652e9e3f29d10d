/*
 * Keeps the user's interface choices and expansion mask in a settings file shared by the instances
 * of this user. Opening first brings over a file from the legacy folder if there is no current
 * one, then readSettings copies the values into members within their ranges. The setters update
 * the member first and then write it to the file object, which saves after a delay.
 */
#include "ZentoM14Processor.h"

#include <algorithm>

namespace
{
constexpr const char* productName = "Brennamatic M14";
constexpr const char* legacyName = "ZentoM14Emulator";
constexpr const char* settingsSuffix = "settings";
constexpr int saveDelayMs = 3000;

void writeSetting(zentom14::SettingsFile* settings, const char* key, int value)
{
    if (settings != nullptr)
        settings->setValue(key, value);
}
}

juce::PropertiesFile::Options ZentoM14Processor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = settingsSuffix;
#if JUCE_LINUX || JUCE_BSD
    // The desktop's convention for a user's settings.
    options.folderName = juce::String("~/.config/") + productName;
#else
    options.folderName = productName;
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // The delay gathers a burst of changes, such as clicking through layouts, into one write.
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// Swaps both the folder and the file name beside the current folder: "Brennamatic M14/Brennamatic
// M14.settings" leads to "ZentoM14Emulator/ZentoM14Emulator.settings". No file in gives no file
// out.
juce::File ZentoM14Processor::legacySettingsFile(const juce::File& settingsFile)
{
    if (settingsFile == juce::File())
        return {};
    return settingsFile.getParentDirectory()
        .getSiblingFile(legacyName)
        .getChildFile(legacyName)
        .withFileExtension(settingsSuffix);
}

void ZentoM14Processor::openSettings()
{
    const auto options = settingsOptions();
    const juce::File file = options.getDefaultFile();
    // Copied only while no current file exists, so newer settings are not overwritten, and before
    // SettingsFile is constructed, because it loads the file at that point. The legacy file stays
    // in place.
    if (file == juce::File() || !file.existsAsFile())
    {
        const juce::File legacy = legacySettingsFile(file);
        if (legacy != juce::File() && legacy.existsAsFile() && file.getParentDirectory().createDirectory())
            legacy.copyFileTo(file);
    }
    settings = std::make_unique<zentom14::SettingsFile>(options);
}

void ZentoM14Processor::readSettings()
{
    if (settings == nullptr)
        return;
    knobMode = std::clamp(settings->getIntValue("knobMode", 0), 0, 1);
    wheelMode = std::clamp(settings->getIntValue("wheelMode", 0), 0, 1);
    layout = std::clamp(settings->getIntValue("layout", 0), 0, 1);
    // Unlike a clamp, this turns an unknown style such as 2 into 0 rather than 1.
    buttonStyle = settings->getIntValue("buttonStyle", 0) == 1 ? 1 : 0;
    faceplate = std::clamp(settings->getIntValue("faceplate", 0), 0, 2);
    // Without a saved value all three expansion bits are set. Higher bits are dropped, so 12
    // becomes 4.
    expansions = settings->getIntValue("expansions", 7) & 7;
}

// Stores the mode as given; the range 0 to 1 is applied when the file is next read, so callers
// pass a value within it.
void ZentoM14Processor::setKnobMode(int mode)
{
    knobMode = mode;
    writeSetting(settings.get(), "knobMode", knobMode.load());
}

void ZentoM14Processor::setWheelMode(int mode)
{
    wheelMode = mode;
    writeSetting(settings.get(), "wheelMode", wheelMode.load());
}

void ZentoM14Processor::setLayout(int newLayout)
{
    layout = newLayout;
    writeSetting(settings.get(), "layout", layout.load());
}

void ZentoM14Processor::setButtonStyle(int style)
{
    buttonStyle = style;
    writeSetting(settings.get(), "buttonStyle", buttonStyle.load());
}

void ZentoM14Processor::setFaceplate(int plate)
{
    faceplate = std::clamp(plate, 0, 2);
    writeSetting(settings.get(), "faceplate", faceplate.load());
}

// Changes the wish only. The boards stay as fitted until the next installExpansions, for example
// through resetMachine.
void ZentoM14Processor::setExpansions(int mask)
{
    expansions = mask & 7;
    writeSetting(settings.get(), "expansions", expansions.load());
}

// Kept for this session only, as nothing is written to the settings.
void ZentoM14Processor::setHelpMode(bool on)
{
    helpMode = on;
}
