/*
 * Seeds settings files under the fixture's temporary HOME, builds a processor, which reads them
 * while it is constructed, and compares six of its options with what the file should yield. The
 * setter tests go the other way: they change options, let the processor save, and read the file
 * back with a fresh object. Destroying the processor is a working step here, because a change
 * still unsaved is written at that moment, so scopes and reset() calls fix the order of the
 * writes. The last two tests let several objects hold the same file and check whose keys survive.
 */
#include "ProcessorFixture.h"

namespace
{
// The parent folder is created first because the temporary HOME starts out empty. ASSERT_TRUE
// requires a function returning void, and a failure leaves only this helper, not the test that
// called it.
void writeSettings(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithText(text));
}

// Builds by hand the XML form that juce::PropertiesFile reads. Keys and values go in unescaped, so
// they must not hold quotes, ampersands or angle brackets.
juce::String settingsXml(const juce::StringPairArray& values)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (const auto& key : values.getAllKeys())
        xml << "  <VALUE name=\"" << key << "\" val=\"" << values[key] << "\"/>\n";
    return xml + "</PROPERTIES>\n";
}

// The tests fill this by position, so the order of the fields matters: { 0, 0, 1, 0, 1, 7 } means
// layout 1, faceplate 1 and expansions 7.
struct Options
{
    int knobMode, wheelMode, layout, buttonStyle, faceplate, expansions;
};

Options optionsOf(const ZentoM14Processor& p)
{
    return { p.knobMode.load(),    p.wheelMode.load(), p.layout.load(),
             p.buttonStyle.load(), p.faceplate.load(), p.expansions.load() };
}

// EXPECT rather than ASSERT, so one failing case reports all the options that differ; what names
// the case.
void expectOptions(const Options& actual, const Options& expected, const char* what)
{
    EXPECT_EQ(actual.knobMode, expected.knobMode) << what;
    EXPECT_EQ(actual.wheelMode, expected.wheelMode) << what;
    EXPECT_EQ(actual.layout, expected.layout) << what;
    EXPECT_EQ(actual.buttonStyle, expected.buttonStyle) << what;
    EXPECT_EQ(actual.faceplate, expected.faceplate) << what;
    EXPECT_EQ(actual.expansions, expected.expansions) << what;
}
}

TEST_F(ProcessorTest, SettingsLiveWhereTheDesktopKeepsThem)
{
    const juce::File config = home.getChildFile(".config");
    EXPECT_EQ(settingsFile(), config.getChildFile("Brennamatic M14/Brennamatic M14.settings"));
    EXPECT_EQ(legacyFile(), config.getChildFile("ZentoM14Emulator/ZentoM14Emulator.settings"));
}

TEST_F(ProcessorTest, SettingsReadWithTheirRules)
{
    // An unreadable file counts as no file and gives the defaults, with expansions at 7. Five
    // options are clamped to their range: faceplate 9 becomes 2 and wheelMode -2 becomes 0.
    // Expansions keeps its low three bits instead: 12 is 1100 in binary and comes back as 4, where
    // a clamp would give 7. A stored 0 is a valid value there, not a request for the default.
    const struct
    {
        const char* what;
        const char* file; // null: no file at all
        Options expected;
    } cases[] = {
        { "no file", nullptr, { 0, 0, 0, 0, 0, 7 } },
        { "not XML", "this is { not xml", { 0, 0, 0, 0, 0, 7 } },
        { "empty", "", { 0, 0, 0, 0, 0, 7 } },
        { "in range",
          "knobMode=1 wheelMode=1 layout=1 buttonStyle=1 faceplate=2 expansions=3",
          { 1, 1, 1, 1, 2, 3 } },
        { "out of range",
          "knobMode=5 wheelMode=-2 layout=9 buttonStyle=2 faceplate=9 expansions=12",
          { 1, 0, 1, 0, 2, 4 } },
        { "below range", "knobMode=-1 faceplate=-3 expansions=0", { 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // The previous case's file has to go, or "no file" and the cases that leave keys out would
        // depend on the order of the table.
        settingsFile().deleteFile();
        if (c.file != nullptr)
        {
            juce::StringPairArray values;
            const juce::String text(c.file);
            // Text with an equals sign is a list of key=value pairs separated by spaces and is
            // turned into XML; other text, the empty one included, is written as it stands.
            if (text.contains("="))
                for (const auto& pair : juce::StringArray::fromTokens(text, " ", ""))
                    values.set(pair.upToFirstOccurrenceOf("=", false, false),
                               pair.fromFirstOccurrenceOf("=", false, false));
            writeSettings(settingsFile(), values.size() > 0 ? settingsXml(values) : text);
        }
        // Lives only for this pass of the loop, so whatever it saves on destruction is on disk
        // before the next case deletes the file.
        auto p = makeProcessor();
        expectOptions(optionsOf(*p), c.expected, c.what);
        EXPECT_FALSE(p->helpMode.load()) << c.what;
    }
}

TEST_F(ProcessorTest, LegacySettingsAreCopiedOnlyWhenNoneExist)
{
    juce::StringPairArray legacy;
    legacy.set("faceplate", "1");
    legacy.set("layout", "1");
    writeSettings(legacyFile(), settingsXml(legacy));
    {
        // The scope ends the processor before the current file is overwritten below; a later save
        // from it could otherwise mix into that file.
        auto p = makeProcessor();
        expectOptions(optionsOf(*p), { 0, 0, 1, 0, 1, 7 }, "legacy copied");
    }
    EXPECT_TRUE(settingsFile().existsAsFile());
    // The old file is copied, not moved.
    EXPECT_TRUE(legacyFile().existsAsFile());

    // Leaves layout out on purpose: the legacy file still says 1, so reading 0 below shows that
    // missing keys are not filled in from it.
    juce::StringPairArray current;
    current.set("faceplate", "2");
    writeSettings(settingsFile(), settingsXml(current));
    auto p = makeProcessor();
    expectOptions(optionsOf(*p), { 0, 0, 0, 0, 2, 7 }, "legacy ignored");
}

TEST_F(ProcessorTest, OptionSettersStoreAndWriteTheirKeys)
{
    {
        auto p = makeProcessor();
        p->setKnobMode(1);
        p->setWheelMode(1);
        p->setLayout(1);
        p->setButtonStyle(1);
        p->setFaceplate(5);
        EXPECT_EQ(p->faceplate.load(), 2);
        // 13 is 1101 in binary; its low three bits give the 5 expected after reading back.
        p->setExpansions(13);
        p->setHelpMode(true);
        EXPECT_TRUE(p->helpMode.load());
        // Help mode lasts only as long as the processor and gets no key.
        EXPECT_FALSE(p->settings->containsKey("helpMode"));
        p->setFaceplate(-4);
        EXPECT_EQ(p->faceplate.load(), 0);
        // The fallback of -1 tells a stored 0 from a missing key.
        EXPECT_EQ(p->settings->getIntValue("faceplate", -1), 0);
    } // the settings file is saved when the processor goes

    std::unique_ptr<juce::XmlElement> xml = juce::parseXML(settingsFile());
    // parseXML returns null for a missing or malformed file, so this shows that the save took
    // place and left valid XML.
    ASSERT_NE(xml, nullptr);
    auto p = makeProcessor();
    expectOptions(optionsOf(*p), { 1, 1, 1, 1, 0, 5 }, "written and read back");
    EXPECT_FALSE(p->helpMode.load());
}

// The standalone wrapper's settings object may hold the same file (it does on
// Windows), and other instances hold it too: each save writes back only the keys
// its writer changed, so nobody's keys are reverted by a copy loaded earlier.
TEST_F(ProcessorTest, SavesMergeTheKeysTheyChangedIntoTheFileAsItIsNow)
{
    // One key for each kind of change: the processor sets knobMode and removes updateSkipped, the
    // wrapper sets windowX and removes filterState.
    juce::StringPairArray seeded;
    seeded.set("knobMode", "0");
    seeded.set("windowX", "5");
    seeded.set("filterState", "old");
    seeded.set("updateSkipped", "1.0");
    writeSettings(settingsFile(), settingsXml(seeded));

    juce::PropertiesFile::Options manual = ZentoM14Processor::settingsOptions();
    // A negative delay turns off the timed save, so these objects write only when told to and the
    // test decides the order.
    manual.millisecondsBeforeSaving = -1;
    const auto reread = [&] { return juce::PropertiesFile(settingsFile(), manual); };

    // The processor and the wrapper both load the seeded file before anyone writes, so each holds
    // a copy that the other's save makes out of date.
    auto p = makeProcessor();
    juce::PropertiesFile wrapper(settingsFile(), manual);
    wrapper.setValue("windowX", 20);
    wrapper.setValue("audioSetup", "devices");
    wrapper.removeValue("filterState");
    ASSERT_TRUE(wrapper.save());
    zentom14::SettingsFile otherInstance(settingsFile(), manual);
    otherInstance.setValue("faceplate", 2);
    ASSERT_TRUE(otherInstance.save());

    // The processor's copy still has windowX at 5 and filterState present; its save must write
    // neither back.
    p->setKnobMode(1);
    p->settings->removeValue("updateSkipped");
    ASSERT_TRUE(p->settings->saveIfNeeded());
    {
        const auto file = reread();
        EXPECT_EQ(file.getIntValue("knobMode"), 1) << "our change";
        EXPECT_FALSE(file.containsKey("updateSkipped")) << "our removal";
        EXPECT_EQ(file.getIntValue("windowX"), 20) << "the wrapper's change";
        EXPECT_EQ(file.getValue("audioSetup"), juce::String("devices"));
        EXPECT_FALSE(file.containsKey("filterState")) << "the wrapper's removal";
        EXPECT_EQ(file.getIntValue("faceplate"), 2) << "another instance's change";
    }

    // The wrapper writes its whole key set, with the others' keys as it loaded them,
    // and another instance writes again; the processor's unsaved change goes at its
    // destruction and puts its own keys right again.
    wrapper.setValue("windowX", 30);
    ASSERT_TRUE(wrapper.save());
    // Confirms the setup: the wrapper's old copy has put knobMode back to 0, so the 1 found later
    // must come from the processor.
    ASSERT_EQ(reread().getIntValue("knobMode"), 0);
    otherInstance.setValue("wheelMode", 1);
    ASSERT_TRUE(otherInstance.save());
    // Gives the destructor something unsaved to write. That save must also repeat knobMode and the
    // removal of updateSkipped, although both were saved once already.
    p->setLayout(1);
    p.reset();
    {
        const auto file = reread();
        EXPECT_EQ(file.getIntValue("layout"), 1);
        EXPECT_EQ(file.getIntValue("wheelMode"), 1);
        EXPECT_EQ(file.getIntValue("knobMode"), 1);
        EXPECT_FALSE(file.containsKey("updateSkipped"));
        EXPECT_EQ(file.getIntValue("windowX"), 30);
    }

    // The delayed save after a change merges as well.
    juce::PropertiesFile::Options soon = manual;
    // The delay runs on a JUCE timer, which fires only while messages are dispatched; hence the
    // 300 ms loop below.
    soon.millisecondsBeforeSaving = 10;
    zentom14::SettingsFile delayed(settingsFile(), soon);
    // Written after delayed has loaded the file, so its own copy of faceplate is out of date when
    // the timer saves.
    otherInstance.setValue("faceplate", 1);
    ASSERT_TRUE(otherInstance.save());
    delayed.setValue("buttonStyle", 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_FALSE(delayed.needsToBeSaved());
    const auto file = reread();
    EXPECT_EQ(file.getIntValue("buttonStyle"), 1);
    EXPECT_EQ(file.getIntValue("faceplate"), 1);
    EXPECT_EQ(file.getIntValue("layout"), 1);
}

// In the standalone program the wrapper saves its whole key set after the processor
// is gone; the processor's keys are written once more when JUCE shuts down.
TEST_F(ProcessorTest, StandaloneKeysOutliveTheWrappersSaveAtQuit)
{
    juce::StringPairArray seeded;
    seeded.set("knobMode", "0");
    seeded.set("faceplate", "1");
    writeSettings(settingsFile(), settingsXml(seeded));
    juce::PropertiesFile::Options manual = ZentoM14Processor::settingsOptions();
    manual.millisecondsBeforeSaving = -1;
    // Loaded before the processor changes anything, so it keeps knobMode 0 and faceplate 1 for its
    // save at the end.
    juce::PropertiesFile wrapper(settingsFile(), manual);

    // JUCE reads this setting while an AudioProcessor is constructed. It is put back right after,
    // so that later processors do not become standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ(p->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    p->setKnobMode(1);
    p->settings->removeValue("faceplate");
    p.reset();

    wrapper.setValue("windowX", 12);
    ASSERT_TRUE(wrapper.save());
    // The wrapper has undone the processor's key, as expected at this point; only the write at
    // shutdown can bring it back.
    ASSERT_EQ(juce::PropertiesFile(settingsFile(), manual).getIntValue("knobMode"), 0);

    // Does by hand what JUCE does on shutdown, while the test can still look at the file.
    juce::DeletedAtShutdown::deleteAll();
    const juce::PropertiesFile file(settingsFile(), manual);
    EXPECT_EQ(file.getIntValue("knobMode"), 1);
    EXPECT_FALSE(file.containsKey("faceplate"));
    // The last write merges too: the wrapper's windowX stays.
    EXPECT_EQ(file.getIntValue("windowX"), 12);
}
