// The editor headless, with flat-colour stand-ins for the panel images: at
// 1448 x 925 one panel unit is one pixel, so a probe at a control's panel point
// shows which image, frame or variant was painted there.

#include "EditorFixture.h"
#include "SyntheticImages.h"
#include "PanelImages.h"
#include "SyntheticPanelImages.h"
#include "image_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace zentom14::panel;

// Boots the editor on the synthetic images and gives the tests two ways in. Painting tests write
// the editor's own snapshot, or the processor's options, and probe the pixels of paint() through
// at(). Timer tests publish a snapshot to the processor and tick timerCallback by hand, then read
// the editor's fields. The image lookup is static, so it is swapped before the editor is built and
// put back after the editor is gone.
class EditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // This must come before the base SetUp, which constructs the editor, so that the editor is
        // built with the synthetic lookup in place.
        ZentoM14Editor::imageLookup = &SyntheticPanelImages::getNamedResource;
        EditorFixture::SetUp();
        // The top bar takes 34 pixels, which leaves 925 - 34 = 891 for the panel, a scale of
        // exactly 1.
        editor->setSize(1448, 925);
        editor->snapshot.firmwareLoaded = 1;
    }

    void TearDown() override
    {
        // The editor is destroyed here, while the synthetic lookup it was built with is still set.
        EditorFixture::TearDown();
        ZentoM14Editor::imageLookup = &PanelImages::getNamedResource;
    }

    juce::Image paint()
    {
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(image);
        editor->paint(g);
        return image;
    }

    // The painted colour at a panel point (one unit is one pixel, below the top bar).
    static uint32_t at(const juce::Image& image, float x, float y)
    {
        // The coordinates are truncated to a pixel, and 34 skips the top bar. This holds only at
        // scale 1 with no horizontal offset; tests at other sizes compute their own pixel.
        return image.getPixelAt(static_cast<int>(x), static_cast<int>(y) + 34).getARGB();
    }

    static int red(uint32_t argb) { return static_cast<int>((argb >> 16) & 255); }
};

TEST_F(EditorTest, StatusLineTakesTheFirstCaseThatApplies)
{
    struct Case
    {
        bool firmware, initializing, expansionsPending, soundOn;
        int sampleRoms;
        const char* text;
    };
    // The rows run in order of precedence, and the earlier ones also set conditions further down:
    // the first has initializing and pending expansions set, yet the missing ROM wins.
    const Case cases[] = {
        { false, true, true, false, 0, "No ROM loaded" },
        { true, true, true, false, 0, "Initializing..." },
        { true, false, true, false, 0, "Reset to apply expansions" },
        { true, false, false, false, 2, "Sound off" },
        { true, false, false, true, 2, "" },
        { true, false, false, true, 1, "Sound: one sample ROM missing" },
        { true, false, false, true, 0, "Sound: firmware samples only" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        PanelSnapshot s{};
        s.firmwareLoaded = c.firmware ? 1 : 0;
        s.initializing = c.initializing ? 1 : 0;
        // Flipping the lowest bit makes the chosen expansions differ from the installed ones,
        // which is what counts as pending; XOR with 0 leaves them equal.
        processor->expansions = processor->installedExpansions.load() ^ (c.expansionsPending ? 1 : 0);
        processor->soundOn = c.soundOn;
        processor->sampleRomStatus = c.sampleRoms;
        // The text is checked twice: straight from the static function, then through publish and a
        // timer tick as it reaches the label.
        EXPECT_EQ(ZentoM14Editor::statusText(s, *processor), juce::String(c.text));
        publish(s);
        editor->timerCallback();
        EXPECT_EQ(editor->statusLabel.getText(), juce::String(c.text));
    }
    // While a help card shows, the label keeps the card's line.
    editor->helpCardShown = true;
    editor->statusLabel.setText("card", juce::dontSendNotification);
    editor->timerCallback();
    EXPECT_EQ(editor->statusLabel.getText(), "card");
    editor->helpCardShown = false;
    editor->timerCallback();
    // The last row of the table left the sample ROM status at 0 with sound on, so its text comes
    // back once the card is gone.
    EXPECT_EQ(editor->statusLabel.getText(), "Sound: firmware samples only");
}

TEST_F(EditorTest, MidiLightsShowFor120MillisecondsAfterACounterChanges)
{
    // Starts from the processor's own snapshot, so the first tick sees no counter change and both
    // times stay 0.
    PanelSnapshot s = processor->copyPanelSnapshot();
    editor->timerCallback();
    EXPECT_EQ(editor->midiInLightUntilMs, 0);
    EXPECT_EQ(editor->midiOutLightUntilMs, 0);

    s.midiInCount += 1;
    publish(s);
    // The tick reads the clock somewhere between these two readings, so the end time must lie
    // between before + 120 and after + 120.
    const double before = juce::Time::getMillisecondCounterHiRes();
    editor->timerCallback();
    const double after = juce::Time::getMillisecondCounterHiRes();
    EXPECT_GE(editor->midiInLightUntilMs, before + 120);
    EXPECT_LE(editor->midiInLightUntilMs, after + 120);
    EXPECT_EQ(editor->midiOutLightUntilMs, 0);

    // An unchanged counter leaves the time alone; OUT follows its own counter.
    const double inUntil = editor->midiInLightUntilMs;
    s.midiOutCount += 3;
    publish(s);
    editor->timerCallback();
    EXPECT_EQ(editor->midiInLightUntilMs, inUntil);
    // The earlier reading still serves as a lower bound, since this tick came after it.
    EXPECT_GE(editor->midiOutLightUntilMs, before + 120);
}

TEST_F(EditorTest, LastChangedPartIsTheHighestPartWhoseSoundChangedWithFirmwareBefore)
{
    PanelSnapshot s{};
    publish(s);
    editor->timerCallback();
    // The tick in which firmware first shows sets nothing, whatever changed.
    s.firmwareLoaded = 1;
    s.partSound[2] = 9;
    publish(s);
    editor->timerCallback();
    // -1 means that no part has changed its Sound yet.
    EXPECT_EQ(editor->lastChangedPart, -1);

    struct Step
    {
        std::vector<std::pair<int, int>> changes; // part, new Sound
        int expected;
    };
    // The changes build up in s, so each step is compared with the one before. An empty step keeps
    // the last answer, and when parts 0 and 3 change in one tick, 3 wins.
    const Step steps[] = {
        { { { 1, 4 } }, 1 },           { {}, 1 },           { { { 0, 7 }, { 3, 2 } }, 3 },
        { { { 4, 1 }, { 2, 1 } }, 4 }, { { { 0, 8 } }, 0 },
    };
    for (const Step& step : steps)
    {
        for (const auto& [part, sound] : step.changes)
            s.partSound[part] = static_cast<uint8_t>(sound);
        publish(s);
        editor->timerCallback();
        EXPECT_EQ(editor->lastChangedPart, step.expected);
    }
    // Without firmware the part is not followed.
    s.firmwareLoaded = 0;
    s.partSound[1] = 99;
    publish(s);
    editor->timerCallback();
    // Part 1 did change, but the answer stays at 0 from the last step with firmware.
    EXPECT_EQ(editor->lastChangedPart, 0);
}

TEST_F(EditorTest, ResizedLaysOutTheTopBarAndScalesThePanel)
{
    editor->setSize(640, 427);
    EXPECT_EQ(editor->resetButton.getBounds(), juce::Rectangle<int>(4, 4, 64, 26));
    // The left buttons are packed 4 pixels apart: Reset ends at 4 + 64 = 68, so this one starts at
    // 72. Help and About are placed from the right edge, and the status label takes the space
    // between.
    EXPECT_EQ(editor->initializeAllButton.getBounds(), juce::Rectangle<int>(72, 4, 100, 26));
    EXPECT_EQ(editor->optionsButton.getBounds(), juce::Rectangle<int>(176, 4, 80, 26));
    EXPECT_EQ(editor->aboutButton.getBounds(), juce::Rectangle<int>(572, 4, 64, 26));
    EXPECT_EQ(editor->helpButton.getBounds(), juce::Rectangle<int>(496, 4, 70, 26));
    EXPECT_EQ(editor->statusLabel.getBounds(), juce::Rectangle<int>(264, 4, 224, 26));
    // The smaller of the two ratios sets the scale: the height gives (427 - 34) / 891 = 0.4411,
    // the width 640 / 1448 = 0.4420.
    EXPECT_FLOAT_EQ(static_cast<float>(editor->panelScale), 393.0f / 891.0f);

    // 1816 - 34 = 1782 is twice 891 and 2896 twice 1448, so the panel fills the area and no
    // centring offset is left.
    editor->setSize(2896, 1816);
    EXPECT_FLOAT_EQ(static_cast<float>(editor->panelScale), 2.0f);
    EXPECT_FLOAT_EQ(editor->panelOffsetX, 0.0f);
    EXPECT_FLOAT_EQ(editor->panelOffsetY, 34.0f);

    // A short bar leaves every element what is left, in order.
    editor->setSize(100, 20);
    EXPECT_EQ(editor->resetButton.getWidth(), 64);
    // With 4 pixels of margin on each side 92 remain; Reset and its gap take 68, which leaves 24
    // here and nothing for the elements after it.
    EXPECT_EQ(editor->initializeAllButton.getWidth(), 24);
    EXPECT_EQ(editor->optionsButton.getWidth(), 0);
    EXPECT_EQ(editor->statusLabel.getWidth(), 0);
    EXPECT_EQ(editor->resetButton.getHeight(), 12);

    // The keyboard strip takes 74 pixels below the panel.
    editor->keyboardShown = true;
    // 501 - 34 - 74 = 393 pixels remain for the panel, the same height as in the first case, so
    // the scale is the same again.
    editor->setSize(1000, 501);
    EXPECT_EQ(editor->keyboard.getBounds(), juce::Rectangle<int>(160, 430, 836, 68));
    EXPECT_EQ(editor->keyboardSectionBox.getBounds(), juce::Rectangle<int>(4, 451, 150, 26));
    EXPECT_FLOAT_EQ(static_cast<float>(editor->panelScale), 393.0f / 891.0f);
    // The key width follows the strip's width, 836 / 36 or about 23.2 pixels, so that the keys
    // fill it.
    EXPECT_FLOAT_EQ(editor->keyboard.getKeyWidth(), 836.0f / 36.0f);

    // Resizing drops every pre-scaled image.
    paint();
    EXPECT_FALSE(editor->frameCache.empty());
    editor->setSize(1448, 925);
    EXPECT_TRUE(editor->frameCache.empty());
    EXPECT_FALSE(editor->scaledFaceplate.isValid());
}

TEST_F(EditorTest, ScreenToPanelMapsPixelsAndRejectsADegenerateScale)
{
    // The integer division gives 446 pixels of panel height, slightly more than half of 891, so
    // the width decides and the scale is exactly 0.5.
    editor->setSize(1448 / 2, 34 + 891 / 2 + 1);
    const auto p = editor->screenToPanel({ 100.4f, 34.0f + 50.2f });
    ASSERT_TRUE(p.has_value());
    // Points are rounded, not truncated: 100.4 / 0.5 = 200.8 becomes 201.
    EXPECT_EQ(*p, juce::Point<int>(201, 100));
    for (double scale : { 0.0, -1.0, std::nan("") })
    {
        editor->panelScale = scale;
        EXPECT_FALSE(editor->screenToPanel({ 10, 40 }).has_value());
    }
    // A valid scale is restored so that the next two rejections can come only from the point: one
    // is not a number, the other is too large for an int.
    editor->panelScale = 1.0;
    EXPECT_FALSE(editor->screenToPanel({ std::nanf(""), 40 }).has_value());
    EXPECT_FALSE(editor->screenToPanel({ 1.0e30f, 40 }).has_value());
}

TEST_F(EditorTest, ControlsComeFromTheFirmwaresKnobTable)
{
    // An empty copy matches no pot: only Loop Fade, the 25 buttons and the 16 pads.
    editor->firmwareCopy.clear();
    // Marking the copy as current keeps rebuildControls working on the emptied one, and -1 for the
    // controls matches no generation, which forces the rebuild.
    editor->firmwareCopyGeneration = processor->firmwareGeneration.load();
    editor->controlsGeneration = -1;
    editor->rebuildControls();
    ASSERT_EQ(editor->knobs.size(), 1u);
    EXPECT_EQ(editor->knobs[0].id, loopFadeId);
    EXPECT_EQ(editor->knobs[0].x, 1231);
    // The 25 panel buttons come first, at indices 0 to 24, and the 16 pads follow from 25, so pad
    // n is buttons[24 + n].
    ASSERT_EQ(editor->buttons.size(), 41u);
    EXPECT_EQ(editor->buttons[24].key, 26);
    const ButtonControl& pad1 = editor->buttons[25];
    const ButtonControl& pad9 = editor->buttons[33];
    EXPECT_EQ(pad1.key, 55);
    EXPECT_EQ(pad1.lightByte, 27);
    EXPECT_EQ(pad1.lightBit, 0);
    EXPECT_EQ(pad9.key, 63);
    EXPECT_EQ(pad9.lightByte, 28);
    // The second pad row does not carry on the first row's bit order: pad 1 has bit 0 of its byte,
    // pad 9 bit 7 of the next.
    EXPECT_EQ(pad9.lightBit, 7);
    EXPECT_EQ(editor->buttons[40].x, 1233);

    // A table in another order: every knob still turns the pot of its section and kind.
    std::vector<uint8_t> firmware(524288, 0xee);
    for (int i = 0; i < 35; ++i)
    {
        // 11 and 35 share no factor, so the 35 records take each row exactly once in a shuffled
        // order: record 0 holds row 3, record 1 row 14.
        const KnobRow& row = knobTable[static_cast<size_t>((i * 11 + 3) % 35)];
        const size_t at = ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * static_cast<size_t>(i);
        firmware[at] = row.section;
        firmware[at + 1] = row.kind;
    }
    editor->firmwareCopy = firmware;
    editor->controlsGeneration = -1;
    editor->rebuildControls();
    ASSERT_EQ(editor->knobs.size(), 36u);
    for (size_t row = 0; row < knobTable.size(); ++row)
    {
        const KnobControl& k = editor->knobs[row];
        // The knobs keep the order of knobTable while the id is the index of the firmware record,
        // so applying the shuffle to the id must lead back to the row.
        EXPECT_EQ((k.id * 11 + 3) % 35, static_cast<int>(row));
        EXPECT_EQ(k.x, knobTable[row].x);
        EXPECT_EQ(k.image, knobTable[row].image);
        EXPECT_EQ(k.bipolar, knobTable[row].kind == kindTune);
    }

    // A record whose kind byte lies outside the copy does not count.
    firmware.resize(ZM14_KNOB_TABLE_OFFSET + ZM14_KNOB_RECORD_SIZE * 34 + 1);
    EXPECT_EQ(
        firmwareKnobId(firmware, knobTable[(34 * 11 + 3) % 35].section, knobTable[(34 * 11 + 3) % 35].kind),
        -1);
    EXPECT_EQ(firmwareKnobId(firmware, knobTable[3].section, knobTable[3].kind), 0);

    // Rebuilt only when the firmware generation changes.
    editor->knobs.clear();
    editor->rebuildControls();
    EXPECT_TRUE(editor->knobs.empty());
}

TEST(PanelLegends, EveryKnobLegendIsItsHostParametersFieldName)
{
    // The faceplate prints fieldName under each knob; the host shows the parameter
    // by the processor's name for the same pot.
    const char* parts[5] = { "Kick", "Snare", "HiHat", "Perc", "Bass" };
    for (const KnobRow& row : knobTable)
    {
        const char* legend = fieldName(row.section, row.kind);
        ASSERT_NE(legend, nullptr);
        // Kinds from kindMasterVolume upwards belong to no part, so their name is the bare legend;
        // the others carry the part's name in front. The test also keeps parts from being indexed
        // for those kinds.
        const juce::String expected = row.kind >= kindMasterVolume
            ? juce::String(legend)
            : juce::String(parts[row.section]) + " " + legend;
        EXPECT_EQ(ZentoM14Processor::potParameterName(row.section, row.kind), expected);
    }
    // Goes through the part kinds by number, whether or not knobTable has a row for them, so names
    // without a knob on the panel must agree too.
    for (int section = 0; section < 5; ++section)
        for (int kind = 0; kind < 254; ++kind)
            if (fieldName(section, kind) != nullptr)
            {
                EXPECT_EQ(ZentoM14Processor::potParameterName(section, static_cast<uint8_t>(kind)),
                          juce::String(parts[section]) + " " + fieldName(section, kind));
            }
}

TEST_F(EditorTest, InstrumentNamesComeFromTheFirmwaresNameRecords)
{
    std::vector<uint8_t> firmware(524288, 0);
    // Writes at most the eight characters of a name; a shorter text leaves the zero bytes behind
    // it in place.
    auto name = [&](int record, const char* text) {
        for (size_t k = 0; k < 8 && text[k] != 0; ++k)
            firmware[ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * static_cast<size_t>(record) + k] =
                static_cast<uint8_t>(text[k]);
    };
    // The records of the parts follow one another, so the record is the part's first one plus the
    // value: Snare starts at 40, HiHat at 76 and Bass at 92, hence 92 + 320 = 412 for the last.
    name(5, "Kick 909"); // Kick 5
    name(40, "Snare   "); // Snare 0
    name(77, "Ho\x01t"); // HiHat 1, cut at the unprintable byte
    name(412, "Last one"); // Bass 320
    struct Case
    {
        int part, value;
        const char* text;
    };
    // Covers trimmed trailing spaces, a record of zeros, Perc, which has numbered sets instead of
    // name records, and values or parts out of range on both sides, which give an empty text.
    const Case cases[] = {
        { 0, 5, "Kick 909" }, { 1, 0, "Snare" },   { 2, 1, "Ho" },         { 2, 0, "" },
        { 3, 0, "Set 0" },    { 3, 17, "Set 17" }, { 4, 320, "Last one" }, { 4, 321, "" },
        { 0, -1, "" },        { 3, -2, "" },       { 5, 0, "" },           { -1, 0, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZentoM14Editor::instrumentName(firmware, c.part, c.value), juce::String(c.text))
            << c.part << " " << c.value;
    // A copy too short for the record gives nothing.
    firmware.resize(ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * 5 + 7);
    EXPECT_EQ(ZentoM14Editor::instrumentName(firmware, 0, 5), "");
}

TEST_F(EditorTest, KnobsShowTheFrameOfTheirValue)
{
    editor->rebuildControls();
    // These references point into editor->knobs, so a rebuild that replaces the list before their
    // last use would leave them dangling.
    const KnobControl& level = knobWithId(findPot(0, kindLevel));
    const KnobControl& loopFade = knobWithId(loopFadeId);
    struct Case
    {
        int value;
        bool firmware;
        int frame;
    };
    // The frame is the value clamped to 0..127: -5 shows frame 0 and 200 shows 127. Without
    // firmware the value is ignored and the knob rests at the middle frame, 64.
    for (const Case c : { Case{ 0, true, 0 }, Case{ -5, true, 0 }, Case{ 127, true, 127 },
                          Case{ 200, true, 127 }, Case{ 77, true, 77 }, Case{ 3, false, 64 } })
    {
        SCOPED_TRACE(c.value);
        editor->snapshot.firmwareLoaded = c.firmware ? 1 : 0;
        editor->snapshot.knobValues[level.id] = c.value;
        // Loop Fade is not one of the firmware's pots; its value has a field of its own in the
        // snapshot instead of a place in knobValues.
        editor->snapshot.loopFade = c.value;
        const juce::Image image = paint();
        EXPECT_EQ(at(image, static_cast<float>(level.x), static_cast<float>(level.y)),
                  synthetic::knobFrameColour(level.image, c.frame));
        EXPECT_EQ(at(image, static_cast<float>(loopFade.x), static_cast<float>(loopFade.y)),
                  synthetic::knobFrameColour(loopFade.image, c.frame));
    }
}

TEST_F(EditorTest, DataWheelShowsTheFrameOfItsAngle)
{
    editor->rebuildControls();
    // There are 72 frames of 5 degrees, rounded to the nearest and wrapped: -15 is 345 degrees,
    // frame 69, and 357.6 / 5 = 71.52 rounds to 72, which is frame 0 again.
    for (const auto& [angle, frame] : { std::pair{ 0.0f, 0 },
                                        { -15.0f, 69 },
                                        { 360.0f, 0 },
                                        { 5.0f, 1 },
                                        { 2.4f, 0 },
                                        { 2.6f, 1 },
                                        { 357.6f, 0 },
                                        { 725.0f, 1 } })
    {
        SCOPED_TRACE(angle);
        editor->wheelAngle = angle;
        EXPECT_EQ(at(paint(), wheelX, wheelY), synthetic::knobFrameColour(0, frame));
    }
}

TEST_F(EditorTest, ButtonsShowTheirLampHeldAndLatchedStates)
{
    editor->rebuildControls();
    const ButtonControl& mute = editor->buttons[0]; // key 7, lamp 25 bit 5
    const ButtonControl& play = editor->buttons[13]; // vertical, lamp 26 bit 5
    const ButtonControl& exit = editor->buttons[16]; // no lamp
    const juce::Point<float> muteCentre(mute.x + mute.width / 2.0f, mute.y + mute.height / 2.0f);
    const juce::Point<float> playCentre(play.x + play.width / 2.0f, play.y + play.height / 2.0f);
    const juce::Point<float> exitCentre(exit.x + exit.width / 2.0f, exit.y + exit.height / 2.0f);
    struct Case
    {
        uint8_t led25, led26;
        int style;
        int mute, play, exit; // expected image variants
    };
    // A lamp is lit when its bit is 0: 0xdf clears bit 5. The variant adds 1 for a lit lamp, 2 for
    // a vertical button and 4 for style 1, so a lit vertical button in style 1 is 7. The row with
    // 0x20 leaves just bit 5 set and must still read as unlit.
    const Case cases[] = {
        { 0xff, 0xff, 0, 0, 2, 0 }, { 0xdf, 0xff, 0, 1, 2, 0 }, { 0xff, 0xdf, 0, 0, 3, 0 },
        { 0x00, 0x00, 0, 1, 3, 0 }, { 0x20, 0xff, 1, 4, 6, 4 }, { 0xdf, 0xdf, 1, 5, 7, 4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.led25) << " " << int(c.led26) << " " << c.style);
        editor->snapshot.ledBytes[0] = c.led25;
        editor->snapshot.ledBytes[1] = c.led26;
        processor->buttonStyle = c.style;
        const juce::Image image = paint();
        EXPECT_EQ(at(image, muteCentre.x, muteCentre.y), synthetic::buttonColour(c.mute));
        EXPECT_EQ(at(image, playCentre.x, playCentre.y), synthetic::buttonColour(c.play));
        EXPECT_EQ(at(image, exitCentre.x, exitCentre.y), synthetic::buttonColour(c.exit));
    }

    // A key the machine holds darkens its button; a latched one gets a yellow dot.
    processor->buttonStyle = 0;
    editor->snapshot.ledBytes[0] = 0xff;
    editor->snapshot.ledBytes[1] = 0xff;
    editor->snapshot.keyStates[mute.key] = 1;
    editor->latchedKeys = { play.key };
    const juce::Image image = paint();
    const juce::Colour held(at(image, muteCentre.x, muteCentre.y));
    const juce::Colour plain(synthetic::buttonColour(0));
    // A held key is covered with black at opacity 0x69 / 255, about 0.41, so some 59 percent of
    // each colour channel remains.
    const float keep = 1.0f - 0x69 / 255.0f;
    EXPECT_NEAR(held.getFloatRed(), plain.getFloatRed() * keep, 0.01f);
    EXPECT_NEAR(held.getFloatGreen(), plain.getFloatGreen() * keep, 0.01f);
    // The middle of a latched button keeps its normal colour, since the dot sits in the corner.
    EXPECT_EQ(at(image, playCentre.x, playCentre.y), synthetic::buttonColour(2));
    const float c = 9;
    // The dot is c pixels wide and lies 0.1 c inside the top right corner, so its centre is 5.4
    // pixels from both edges. The second probe, 0.8 pixels left of the dot, falls on its dark rim.
    EXPECT_EQ(at(image, play.x + play.width - 1.1f * c + c / 2, play.y + 0.1f * c + c / 2), 0xffffd966u);
    EXPECT_EQ(at(image, play.x + play.width - 1.1f * c - 0.8f, play.y + 0.1f * c + c / 2), 0xff101010u);
}

TEST_F(EditorTest, MeterSegmentsCountThreeDecibelSteps)
{
    struct Case
    {
        float level;
        int segments;
    };
    // Full scale lights all 14 segments and each 3 dB below takes one away: 0.5 is about -6 dB and
    // gives 12, 0.25 about -12 dB and gives 10. Anything above full scale stops at 14, and zero,
    // negative levels and NaN give 0.
    const Case cases[] = {
        { 1.0f, 14 },
        { 4.0f, 14 },
        { 0.5f, 12 },
        { 0.25f, 10 },
        { 0.0f, 0 },
        { -1.0f, 0 },
        { 1.0e-9f, 0 },
        { std::nanf(""), 0 },
        { std::numeric_limits<float>::infinity(), 14 },
        { -std::numeric_limits<float>::infinity(), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZentoM14Editor::meterSegments(c.level), c.segments) << c.level;
}

TEST_F(EditorTest, MetersLightTheirSegmentsAndPeak)
{
    // Segment j of column i: centre at (1329 + 14.5 i + 5, 330 - 8 j - 4).
    auto segment = [](int part, int j) {
        return juce::Point<float>(1329 + 14.5f * part + 5, 330 - 8.0f * j - 4);
    };
    editor->snapshot.level[0] = 1.0f; // all 14
    editor->snapshot.level[1] = 0.5f; // 12
    // A peak of 0.5 points at segment 11, already lit by the bar, so it must add nothing.
    editor->snapshot.peak[1] = 0.5f; // nothing beyond the bar
    editor->snapshot.level[2] = 0.0f;
    // A level of 0.25 counts 10 segments, and the peak lights the last of them, index 9, with the
    // bar itself empty.
    editor->snapshot.peak[2] = 0.25f; // segment 9 alone
    juce::Image image = paint();
    auto isOn = [&](int part, int j) {
        const auto p = segment(part, j);
        return juce::Colour(at(image, p.x, p.y)).getBrightness() > 0.6f;
    };
    for (int j = 0; j < 14; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_TRUE(isOn(0, j));
        EXPECT_EQ(isOn(1, j), j < 12);
        EXPECT_EQ(isOn(2, j), j == 9);
        EXPECT_FALSE(isOn(3, j));
    }
    // Without firmware the meters stay dark.
    editor->snapshot.firmwareLoaded = 0;
    image = paint();
    EXPECT_FALSE(isOn(0, 0));
}

TEST_F(EditorTest, DisplayDrawsFontAndCharacterGeneratorGlyphs)
{
    // The dot grid of the 284 x 103 window at panel (379, 516).
    const float gx = 379 + 0.065f * 284, gy = 516 + 0.15f * 103, gw = 0.87f * 284, gh = 0.7f * 103;
    const float m = 0.09f * gw;
    // The grid is 16 x 5 = 80 dots wide and two lines of 8 plus a blank row, 17, high. The smaller
    // pitch makes both directions fit, and left and top centre the grid in what remains.
    const float p = std::min((gw - m) / 80, (gh - m) / 17);
    const float left = gx + (gw - 80 * p) / 2, top = gy + (gh - 17 * p) / 2;
    auto dot = [&](int line, int k, int j, int r) {
        return juce::Point<float>(left + (5 * k + j) * p + 0.39f * p, top + (9 * line + r) * p + 0.39f * p);
    };
    // At twice the size every dot covers whole pixels.
    editor->setSize(2896, 1816);
    auto isOn = [&](const juce::Image& image, int line, int k, int j, int r) {
        const auto q = dot(line, k, j, r) * 2.0f;
        return image.getPixelAt(static_cast<int>(q.x), static_cast<int>(q.y) + 34).getBrightness() < 0.4f;
    };

    // Codes 8-31 and 128-255 draw the blank, like code 32.
    for (int code : { 8, 31, 128, 200, 255 })
    {
        SCOPED_TRACE(code);
        std::fill(std::begin(editor->snapshot.lcdDdram), std::end(editor->snapshot.lcdDdram), uint8_t(code));
        // With the character generator filled solid, a code wrongly taken from it would show as a
        // full block instead of a blank.
        std::fill(std::begin(editor->snapshot.lcdCgram), std::end(editor->snapshot.lcdCgram), uint8_t(0xff));
        const juce::Image image = paint();
        for (int line = 0; line < 2; ++line)
            for (int j = 0; j < 5; ++j)
                for (int r = 0; r < 8; ++r)
                    EXPECT_FALSE(isOn(image, line, 3, j, r));
    }

    // 'A' on line 1, column 0 from the font; CGRAM character 2 on line 2, column 15,
    // its row 7 included.
    std::fill(std::begin(editor->snapshot.lcdDdram), std::end(editor->snapshot.lcdDdram), uint8_t(' '));
    std::fill(std::begin(editor->snapshot.lcdCgram), std::end(editor->snapshot.lcdCgram), uint8_t(0));
    editor->snapshot.lcdDdram[0] = 'A';
    // The second line starts at display address 64, not 16 or 40, so column 15 is 64 + 15.
    editor->snapshot.lcdDdram[64 + 15] = 2;
    editor->snapshot.lcdDdram[20] = 'A'; // outside the 16 shown columns
    const uint8_t glyph[8] = { 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x00, 0x1f };
    // Each character takes eight bytes, so character 2 starts at byte 16.
    std::copy(glyph, glyph + 8, editor->snapshot.lcdCgram + 16);
    const juce::Image image = paint();
    for (int j = 0; j < 5; ++j)
    {
        for (int r = 0; r < 8; ++r)
        {
            SCOPED_TRACE(testing::Message() << j << "," << r);
            // The two sources are stored differently: the font has one byte per column with bit r
            // for row r, starting at code 32, while a character generator byte is a row with bit 4
            // as the leftmost dot.
            EXPECT_EQ(isOn(image, 0, 0, j, r), ((ZentoM14Editor::displayFont['A' - 32][j] >> r) & 1) != 0);
            EXPECT_EQ(isOn(image, 1, 15, j, r), ((glyph[r] >> (4 - j)) & 1) != 0);
            // Address 20 is 16 + 4, so a display that ran the second 16 addresses into the first
            // line would show the extra 'A' here.
            EXPECT_FALSE(isOn(image, 0, 4, j, r));
        }
    }

    // Without firmware the display shows the two error lines.
    editor->snapshot.firmwareLoaded = 0;
    const auto codes = editor->displayCharacters();
    EXPECT_EQ(std::string(codes.begin(), codes.begin() + 16), " Firmware error ");
    EXPECT_EQ(std::string(codes.begin() + 16, codes.end()), "  Reinstall app ");
}

TEST_F(EditorTest, EnhancedLayoutReplacesTheSoundLine)
{
    std::vector<uint8_t> firmware(524288, 0);
    const char* name = "Deep Sub";
    // Bass names start at record 92, so this is the name of Bass instrument 3, the one set in
    // partInstrument below.
    std::copy(name, name + 8, firmware.begin() + ZM14_NAME_TABLE_OFFSET + ZM14_NAME_RECORD_SIZE * (92 + 3));
    editor->firmwareCopy = firmware;
    // Marks the hand-made copy as current, so that it is not taken for stale and replaced by the
    // processor's firmware.
    editor->firmwareCopyGeneration = processor->firmwareGeneration.load();
    editor->snapshot.partSound[4] = 12;
    editor->snapshot.partInstrument[4] = 3;
    editor->lastChangedPart = 4;
    processor->layout = 1;
    struct Case
    {
        const char* line;
        bool replaced;
    };
    // The line is replaced if, after leading spaces, it reads Sound: and a number equal to the
    // part's Sound, 12; padding and leading zeros do not matter. A letter, a gap between the
    // digits, another number or a lower-case s leaves the line as it is.
    const Case cases[] = {
        { "Sound: 012      ", true },  { "   Sound:12     ", true },   { "Sound:    12    ", true },
        { "Sound: 0000012  ", true },  { "Sound: 12a      ", false },  { "Sound: 13       ", false },
        { "Sound: 1 2      ", false }, { "Sound:99999999999", false }, // longer than any integer: compared as digits
        { "Tempo 120       ", false }, { "sound: 12       ", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::fill(std::begin(editor->snapshot.lcdDdram), std::end(editor->snapshot.lcdDdram), uint8_t(' '));
        std::copy(c.line, c.line + std::min<size_t>(16, strlen(c.line)), editor->snapshot.lcdDdram);
        const auto codes = editor->displayCharacters();
        const std::string line1(codes.begin(), codes.begin() + 16);
        EXPECT_EQ(line1, c.replaced ? std::string("Snd 012 Deep Sub") : std::string(c.line).substr(0, 16));
    }
    // An empty number reads as Sound 0.
    editor->snapshot.partSound[4] = 0;
    std::copy_n("Sound:          ", 16, editor->snapshot.lcdDdram);
    auto codes = editor->displayCharacters();
    EXPECT_EQ(std::string(codes.begin(), codes.begin() + 16), "Snd 000 Deep Sub");
    // Only in the Enhanced layout, and only once a part has changed its Sound.
    processor->layout = 0;
    codes = editor->displayCharacters();
    EXPECT_EQ(std::string(codes.begin(), codes.begin() + 16), "Sound:          ");
    processor->layout = 1;
    editor->lastChangedPart = -1;
    codes = editor->displayCharacters();
    EXPECT_EQ(std::string(codes.begin(), codes.begin() + 16), "Sound:          ");
}

TEST_F(EditorTest, LightsShowInTheEnhancedLayoutAndTheFootswitchAlways)
{
    auto brightness = [&](const juce::Image& image, float x) {
        return juce::Colour(at(image, x, 40)).getBrightness();
    };
    processor->layout = 0;
    // Ten seconds ahead, so the light cannot go out between the paints below.
    editor->midiInLightUntilMs = juce::Time::getMillisecondCounterHiRes() + 10000;
    juce::Image image = paint();
    // In the standard layout the light is not drawn even while its time runs, and the bare
    // faceplate shows at its place.
    EXPECT_EQ(at(image, midiInLightX + 2, 42), synthetic::faceplateColour(0));
    processor->layout = 1;
    image = paint();
    EXPECT_GT(brightness(image, midiInLightX + 2), 0.8f); // lit green
    // THRU has no time of its own here; it lights together with IN.
    EXPECT_GT(brightness(image, midiThruLightX + 2), 0.8f);
    EXPECT_LT(brightness(image, midiOutLightX + 2), 0.3f); // dark
    // The footswitch light is drawn only while key 64 is held, so until then the faceplate shows
    // through.
    EXPECT_EQ(at(image, footswitchLightX + 2, 42), synthetic::faceplateColour(0));
    editor->snapshot.keyStates[64] = 1;
    processor->layout = 0;
    image = paint();
    EXPECT_GT(brightness(image, footswitchLightX + 2), 0.8f);
}

TEST_F(EditorTest, FaceplateFollowsTheOption)
{
    // Going back to 0 at the end shows that the scaled copy is made anew at each change and not
    // kept from the first paint.
    for (int f : { 0, 1, 2, 0 })
    {
        processor->faceplate = f;
        EXPECT_EQ(at(paint(), 100, 300), synthetic::faceplateColour(f));
        EXPECT_EQ(editor->scaledFaceplateIndex, f);
    }
    // Outside the panel the background shows.
    editor->setSize(1600, 925);
    EXPECT_EQ(paint().getPixelAt(20, 300).getARGB(), 0xff1c1c1eu);
}

}
