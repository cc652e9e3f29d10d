// The factory data as the sound chip itself reads it: every instrument the panel
// can select and every kit entry.

#include "LoadedChip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zm14factory;
using namespace chipcheck;

namespace
{

// A zone that plays: a noise generator, or a sample that lies in loaded memory,
// is not silence, loops on itself without a jump and ends a one-shot at zero.
void expectPlayable(const SoundChip& chip, const SoundChip::Zone& z)
{
    // A generated zone has no sample words, so its addresses must not be looked up.
    if (z.generated)
        return;
    uint32_t base = 0;
    const std::vector<int16_t>* memory = memoryOf(chip, z.start, base);
    // The lookup also sets base, the address of the memory's first word, which the offsets below
    // subtract. It has to succeed before memory is read.
    ASSERT_NE(memory, nullptr) << "start " << z.start;
    ASSERT_LT(z.start, z.end);
    // Leaves room for the word at z.end, which is read below as w[length], one past the last
    // sample.
    ASSERT_LT(z.end - base + 1, memory->size());
    const int16_t* w = memory->data() + (z.start - base);
    size_t length = z.end - z.start;
    int loudest = 0;
    for (size_t i = 0; i < length; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(w[i])));
    // Above -12 dBFS: a wave's zones share the gain of its fullest zone, so a zone with
    // few partials of a narrow pulse peaks lower at the same loudness.
    EXPECT_GT(loudest, 8000) << "sample at " << z.start << " is missing or quiet";
    // Nothing marks a loop except its position: a loop start inside the sample means looping, one
    // at or after the end means a one-shot.
    bool looping = z.start <= z.loopStart && z.loopStart < z.end;
    if (looping)
    {
        const int16_t* loop = memory->data() + (z.loopStart - base);
        // Repeats the loop's first word, so a read one past the end meets the same value as the
        // jump back.
        EXPECT_EQ(w[length], loop[0]) << "guard word after the loop";
        int largestStep = 0;
        for (size_t i = 1; z.loopStart - z.start + i < length; ++i)
            largestStep = std::max(largestStep, std::abs(loop[i] - loop[i - 1]));
        // The loop's own steepest step sets the limit, so bright waves may jump further than
        // smooth ones. With a largest step of 500, up to 564 passes.
        EXPECT_LE(std::abs(loop[0] - w[length - 1]), largestStep + 64) << "jump at the loop point";
    }
    else
    {
        // A loop start before z.start also lands in this branch, and this check rejects it.
        EXPECT_GE(z.loopStart, z.end) << "one-shot";
        EXPECT_LT(std::abs(static_cast<int>(w[length - 1])), 64) << "one-shot ends at silence";
    }
}

} // namespace

TEST(ChipDecode, EveryListEntryParsesToZonesInPopulatedMemory)
{
    // Two chips differ in the drum board alone, so built-in entries can be shown to play without
    // it.
    auto bare = loadedChip(false);
    auto boarded = loadedChip(true);
    ASSERT_TRUE(bare->running);
    ASSERT_TRUE(boarded->running);
    for (const auto& list : kLists)
    {
        for (int k = 0; k < list.withBoard; ++k)
        {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            // Built-in entries must play without the drum board; the synth board adds no memory.
            bool needsDrumBoard = k >= list.builtIn && list.partIndex != ZM14_PART_BASS;
            const SoundChip& chip = needsDrumBoard ? *boarded : *bare;
            const auto& inst = selected(chip, ZM14_NAME_RECORD(list.partIndex, k));
            ASSERT_GE(inst.zoneCount, 1);
            for (int z = 0; z < inst.zoneCount; ++z)
                expectPlayable(chip, inst.zone[z]);
        }
    }
}

TEST(ChipDecode, HiHatsHoldClosedAndOpenHatsOnTheirNotes)
{
    auto chip = loadedChip(true);
    for (int k = 0; k < ZM14_HIHAT_COUNT_DRUM_BOARD; ++k)
    {
        const auto& inst = selected(*chip, ZM14_NAME_RECORD(ZM14_PART_HIHAT, k));
        // Both zones are indexed below, so the test must stop here if the count differs.
        ASSERT_EQ(inst.zoneCount, 2);
        // The low key is exclusive unless it is 0, so neighbouring zones can share a boundary:
        // with a boundary of 44, note 44 belongs to the lower zone and 45 to the upper. The
        // exception lets note 0 belong to a zone.
        auto covers = [](const SoundChip::Zone& z, int note) {
            return (note > z.keyLow || z.keyLow == 0) && note <= z.keyHigh;
        };
        EXPECT_TRUE(covers(inst.zone[0], ZM14_HIHAT_CLOSED_NOTE) &&
                    !covers(inst.zone[0], ZM14_HIHAT_OPEN_NOTE));
        EXPECT_TRUE(covers(inst.zone[1], ZM14_HIHAT_OPEN_NOTE) &&
                    !covers(inst.zone[1], ZM14_HIHAT_CLOSED_NOTE));
        EXPECT_LT(inst.zone[0].end - inst.zone[0].start, inst.zone[1].end - inst.zone[1].start);
    }
}

TEST(ChipDecode, EveryKitEntryPlaysAFixedPitchPercussionInstrument)
{
    auto bare = loadedChip(false);
    auto boarded = loadedChip(true);
    for (int k = 0; k < ZM14_KIT_COUNT; ++k)
    {
        // Kits from ZM14_PERC_COUNT upward are checked on the chip with the drum board, the others
        // without it.
        const SoundChip& chip = k >= ZM14_PERC_COUNT ? *boarded : *bare;
        for (int i = 0; i < ZM14_KIT_PADS; ++i)
        {
            SCOPED_TRACE("kit " + std::to_string(k) + " pad " + std::to_string(i));
            // The kit table stores instrument numbers relative to percussionBase, so the base has
            // to be added before indexing.
            const auto& inst = chip.instrument[SoundChip::percussionBase + chip.drumKit[k][i][0]];
            ASSERT_GE(inst.zoneCount, 1);
            EXPECT_TRUE(inst.zone[0].fixedPitch);
            expectPlayable(chip, inst.zone[0]);
        }
    }
}

namespace
{

// Looks at envelope 0 alone and is satisfied by a single stage of type 2 or 4, wherever it stands.
bool holdsUntilRelease(const SoundChip::Zone& z)
{
    for (int s = 0; s < z.stageCount[0]; ++s)
        if (z.stages[0][s].type == 2 || z.stages[0][s].type == 4)
            return true;
    return false;
}

} // namespace

TEST(ChipDecode, DrumsIgnoreNoteOffWhileBassWavesSustain)
{
    auto chip = loadedChip(true);
    for (const auto& list : kLists)
    {
        for (int k = 0; k < list.withBoard; ++k)
        {
            SCOPED_TRACE(std::string(list.part) + " entry " + std::to_string(k));
            const auto& inst = selected(*chip, ZM14_NAME_RECORD(list.partIndex, k));
            for (int z = 0; z < inst.zoneCount; ++z)
            {
                for (int j = 0; j < 3; ++j)
                    EXPECT_GE(inst.zone[z].stageCount[j], 1) << "envelope " << j;
                // Comparing for equality tests both directions: bass zones must hold, and zones of
                // the other parts must not.
                EXPECT_EQ(holdsUntilRelease(inst.zone[z]), list.partIndex == ZM14_PART_BASS);
            }
        }
    }
    // Kit instruments follow one another from percussionBase, one for each pad of each kit, so a
    // flat count reaches them all.
    for (int n = 0; n < ZM14_KIT_COUNT * ZM14_KIT_PADS; ++n)
        EXPECT_FALSE(holdsUntilRelease(chip->instrument[SoundChip::percussionBase + n].zone[0])) << n;
}

TEST(ChipDecode, KitPadsSendNothingToTheEffectsAtSendZero)
{
    auto chip = loadedChip(true);
    const auto& f = factoryImages();
    for (int kit = 0; kit < ZM14_KIT_COUNT; ++kit)
    {
        for (int pad = 0; pad < ZM14_KIT_PADS; ++pad)
        {
            SCOPED_TRACE("kit " + std::to_string(kit) + " pad " + std::to_string(pad));
            // Loaded again for each pad, before any MIDI is sent to the chip.
            chip->loadFirmwareDspTables(f.firmware, f.drumBoard);
            // A control change for controller 0, bank select, whose value picks the kit. It has to
            // precede the note, which would otherwise sound from the kit chosen before.
            uint8_t bank[3] = { 0xB0 | ZM14_PERC_CHANNEL, 0, static_cast<uint8_t>(kit) };
            uint8_t note[3] = { 0x90 | ZM14_PERC_CHANNEL, static_cast<uint8_t>(ZM14_PERC_PAD_NOTE(pad)),
                                127 };
            chip->handleMidi(bank, 3);
            chip->handleMidi(note, 3);
            const SoundChip::Voice* v = nullptr;
            // Without a break, v ends on the last active voice in array order, not necessarily the
            // newest.
            for (const auto& candidate : chip->voice)
                if (candidate.active)
                    v = &candidate;
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(chip->sendGain(*v, 0, 0), 0.0f);
            EXPECT_EQ(chip->sendGain(*v, 1, 0), 0.0f);
            // The counter-check: a gain stuck at 0 would pass the two lines above but fails here,
            // at full send.
            EXPECT_GT(chip->sendGain(*v, 0, 127), 0.5f);
        }
    }
}
