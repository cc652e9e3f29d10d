/*
 * Builds the lists of knobs and buttons that the pointer code tests against, and reads names and
 * knob values for display. rebuildControls and getFirmwareCopy each compare the processor's
 * firmware generation with the one they last handled, and work only when it has changed. Knob ids
 * come from the firmware image, so the knob list depends on what is loaded.
 */
#include "PointerInput.h"
#include "ZentoM14Editor.h"
#include "image_map.h"

namespace
{

using namespace zentom14::panel;

constexpr size_t nameRecordsOffset = ZM14_NAME_TABLE_OFFSET;
constexpr int nameRecords = 413;
constexpr size_t nameRecordSize = 9;
// First record of each part's names: value 5 of part 1 is record 45. Part 3 returns before this is
// used.
constexpr int nameBase[5] = { 0, 40, 76, 0, 92 };

ButtonControl controlOf(const ButtonRow& row)
{
    return { row.key, row.x, row.y, row.width, row.height, row.lightByte, row.lightBit, row.vertical != 0 };
}

}

void ZentoM14Editor::rebuildControls()
{
    const int32_t generation = audioProcessor.firmwareGeneration.load();
    if (generation == controlsGeneration)
        return;
    controlsGeneration = generation;
    knobs.clear();
    buttons.clear();
    const std::vector<uint8_t>& firmware = getFirmwareCopy();
    for (const KnobRow& row : knobTable)
    {
        const int32_t id = firmwareKnobId(firmware, row.section, row.kind);
        // A pot the firmware does not have gets no knob, so positions in the list and knob ids can
        // differ.
        if (id >= 0)
            knobs.push_back({ id, row.x, row.y, row.size, row.image, row.kind == kindTune });
    }
    knobs.push_back(
        { loopFadeId, loopFadeKnob.x, loopFadeKnob.y, loopFadeKnob.size, loopFadeKnob.image, false });
    for (const ButtonRow& row : buttonTable)
        buttons.push_back(controlOf(row));
    for (int pad = 1; pad <= 16; ++pad)
        buttons.push_back(controlOf(padRow(pad)));
}

const std::vector<uint8_t>& ZentoM14Editor::getFirmwareCopy()
{
    // Read before the copy: if a new image arrives in between, the stored generation is the older
    // one and the next call copies again.
    const int32_t generation = audioProcessor.firmwareGeneration.load();
    if (generation != firmwareCopyGeneration)
    {
        std::vector<uint8_t> copy;
        {
            // The lock covers only the copying, so the machine is not held up longer than needed.
            const juce::ScopedLock lock(audioProcessor.machineLock);
            copy = audioProcessor.getFirmwareImage();
        }
        firmwareCopy = std::move(copy);
        firmwareCopyGeneration = generation;
    }
    return firmwareCopy;
}

juce::String ZentoM14Editor::instrumentName(const std::vector<uint8_t>& firmware, int part, int value)
{
    if (part < 0 || part > 4 || value < 0)
        return {};
    if (part == 3)
        return "Set " + juce::String(value);
    const int record = value + nameBase[part];
    // Only 8 of a record's 9 bytes are read, so record 412 needs the image to reach 3708 + 8 =
    // 3716 bytes past the table's start.
    if (record >= nameRecords ||
        firmware.size() < nameRecordsOffset + nameRecordSize * static_cast<size_t>(record) + 8)
        return {};
    juce::String name;
    for (size_t k = 0; k < 8; ++k)
    {
        const uint8_t c = firmware[nameRecordsOffset + nameRecordSize * static_cast<size_t>(record) + k];
        if (c < 32 || c > 126)
            break;
        name += juce::String::charToString(static_cast<juce::juce_wchar>(c));
    }
    return name.trimEnd();
}

int32_t ZentoM14Editor::getControlValue(int knob) const
{
    if (knob < 0 || knob > loopFadeId)
        return 0;
    // draggedKnob is a list position while knob is an id, so the two are compared through the
    // list.
    const bool dragged = draggedKnob >= 0 && static_cast<size_t>(draggedKnob) < knobs.size() &&
        knobs[static_cast<size_t>(draggedKnob)].id == knob;
    const int machineValue = knob == loopFadeId ? snapshot.loopFade : snapshot.knobValues[knob];
    return zentom14::input::shownKnobValue(localKnobValue, localKnobTime, knob, dragged, clock(),
                                           machineValue);
}
