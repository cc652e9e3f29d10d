// The render's effect rebuilds reuse the memory sized when the tables load and the
// rate is set: switching macros on the audio thread allocates nothing.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ChipFixture.h"
#include "DspImage.h"

using namespace chipfixture;

namespace
{
// Image maps address 512 to index 0, so this many words reach address 11511, well past the last
// program, which starts at 9400 + 30 * 7 = 9610. Image's setters do no range check of their own.
constexpr int kDspWords = 11000;
constexpr int kBlock = 64;

// Reverb and chorus programs whose memory grows with the macro, so that every switch
// needs a different amount of it.
std::vector<uint16_t> withGrowingPrograms(std::vector<uint16_t> table)
{
    using namespace dsp;
    table.resize(kDspWords, 0);
    Image image(std::move(table));
    for (int macro = 0; macro < 8; ++macro)
    {
        // Counting from 1 keeps macro 0's memories from having zero length; the comb grows from
        // 200 units for macro 0 to 1600 for macro 7.
        const int m = macro + 1;
        // A program takes 27 words including its three-word header and end mark, so a spacing of
        // 40 keeps neighbours apart; the chorus programs below take 21 of their 30.
        image.setProgram(kReverbStartTable, macro, 9000 + 40 * macro,
                         { { 0, { memory(0, 0, 0, 30 * m), stageFeedback(77) } },
                           { 1, { memory(100, 0, 100, 100 + 200 * m, 0x800), gain(3, 27, 25) } },
                           { 2, { memory(100, 0, 150, 0), gain(2, 25, 0) } } });
        image.setRecord(kReverbRecordTable, macro, 6, 0x0060);
        image.setRecord(kReverbRecordTable, macro, 8, 0x00C0);
        image.setProgram(kChorusStartTable, macro, 9400 + 30 * macro,
                         { { 0, { memory(0, 0, 0, 60 * m) } },
                           { 3, { memory(0, 0, 20, 50 * m), gain(2, 29, 25) } },
                           { 3, { gain(2, 25, 29) } } });
        image.setRecord(kChorusRecordTable, macro, 5, uint16_t((28 << 8) | 20));
    }
    return image.table;
}

// The pointer arrays refer to this object's own storage, so a copied Buffers would still point
// into the source.
struct Buffers
{
    float main[2][kBlock] = {};
    float part[5][2][kBlock] = {};
    float* left[5];
    float* right[5];

    Buffers()
    {
        for (int k = 0; k < 5; ++k)
        {
            left[k] = part[k][0];
            right[k] = part[k][1];
        }
    }
};

// Called while allocations are counted, so the bytes go through a stack array. It holds 16 bytes
// without a check; the longest message here has 11.
void message(SoundChip& chip, std::initializer_list<uint8_t> bytes)
{
    uint8_t data[16];
    int n = 0;
    for (uint8_t b : bytes)
        data[n++] = b;
    chip.handleMidi(data, n);
}

void gsEffect(SoundChip& chip, uint8_t address, uint8_t value)
{
    message(chip, { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, address, value, 0x00, 0xF7 });
}
} // namespace

TEST(EffectMemory, MacroSwitchesInTheRenderAllocateNothing)
{
    setFlushToZero();
    FirmwareImage fw;
    // The programs have to be in the image before the chip loads it, because effect memory is
    // sized from them at that point.
    fw.dsp = withGrowingPrograms(fw.dsp);
    setConstantLoopProgram(fw, 1);
    auto chip = loadedChip(fw);

    for (const double rate : { 44100.0, 8000.0, 96000.0 })
    {
        chip->setSampleRate(rate);
        Buffers out;
        message(*chip, { 0xC0, 1 });
        message(*chip, { 0x90, 60, 100 });
        message(*chip, { 0xB0, 91, 127 });
        message(*chip, { 0xB0, 93, 127 });
        // One render before counting keeps any first-use work after the rate change out of the
        // measured window.
        chip->render(out.main[0], out.main[1], out.left, out.right, 0, kBlock);

        // What each switch built, checked after counting.
        int reverbProgram[9], chorusProgram[9];
        size_t reverbCombs[9], chorusStages[9];
        const size_t before = allocation::count();
        // Value 8 is one past the last macro. The chorus runs the other way, from 8 down to 0, so
        // its memory shrinks while the reverb's grows.
        for (int macro = 0; macro <= 8; ++macro)
        {
            message(*chip, { 0xB0, 80, uint8_t(macro) });
            message(*chip, { 0xB0, 81, uint8_t(8 - macro) });
            chip->render(out.main[0], out.main[1], out.left, out.right, 0, kBlock);
            reverbProgram[macro] = chip->reverb.program;
            chorusProgram[macro] = chip->chorus.program;
            reverbCombs[macro] = chip->reverb.combs.size();
            chorusStages[macro] = chip->chorus.allpassStages.size();
        }
        gsEffect(*chip, 0x34, 0); // reverb time
        gsEffect(*chip, 0x3E, 30); // chorus depth
        chip->render(out.main[0], out.main[1], out.left, out.right, 0, kBlock);
        chip->fxOn = 0;
        chip->render(out.main[0], out.main[1], out.left, out.right, 0, kBlock);
        chip->fxOn = 1;
        chip->render(out.main[0], out.main[1], out.left, out.right, 0, kBlock);
        const size_t allocations = allocation::count() - before;

        EXPECT_EQ(allocations, 0u) << "rate " << rate;
        for (int macro = 0; macro <= 8; ++macro)
        {
            // The out-of-range 8 falls back to reverb macro 4, and to chorus macro 2 on the first
            // pass, where 8 - 0 is sent.
            EXPECT_EQ(reverbProgram[macro], macro == 8 ? 4 : macro) << rate;
            EXPECT_EQ(chorusProgram[macro], macro == 0 ? 2 : 8 - macro) << rate;
            // A unit left empty would allocate nothing either, so these counts prove that each
            // switch really built its network.
            EXPECT_EQ(reverbCombs[macro], 1u) << rate << " reverb " << macro;
            EXPECT_EQ(chorusStages[macro], 1u) << rate << " chorus " << macro;
        }
        EXPECT_EQ(chip->chorus.modulated, 1) << rate;
    }
}
