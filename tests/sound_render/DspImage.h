#pragma once

// Builds synthetic DSP word tables in the firmware's format: start-address tables,
// nine-word parameter records and programs of blocks and instructions.

#include <cstdint>
#include <utility>
#include <vector>

#include "EffectUnit.h"

namespace dsp
{
using Instruction = std::vector<uint16_t>;

// Opcode 4: a memory declaration; `flags` carries bit 11 (time-controlled).
inline Instruction memory(int start, int fraction, int read, int end, uint16_t flags = 0)
{
    return { uint16_t(0x4000 | flags), uint16_t(start), uint16_t(fraction), uint16_t(read), uint16_t(end) };
}

// Opcode 0 with bit 2: a gain instruction; `flags` selects the target (bits 0-1) and
// the level byte (bits 8-11); l and r are the two 5-bit attenuations.
inline Instruction gain(uint16_t flags, int l, int r)
{
    return { uint16_t(0x0004 | flags), uint16_t((l << 9) | (r << 4)) };
}

inline Instruction stageOutputGain(int v)
{
    return { uint16_t(0x1000 | v) };
}

inline Instruction stageInputGain(int v)
{
    return { uint16_t(0x6300 | v) };
}

inline Instruction stageFeedback(int v)
{
    return { uint16_t(0x6100 | v) };
}

struct Block
{
    int kind;
    std::vector<Instruction> instructions;
};

class Image
{
public:
    explicit Image(std::vector<uint16_t> words = std::vector<uint16_t>(12000, 0)) : table(std::move(words)) {}

    std::vector<uint16_t> table;

    void set(int address, uint16_t value) { table[size_t(address - 512)] = value; }

    uint16_t& entry(int index) { return table[size_t(index)]; }

    // Record word w of `macro` in the given record table.
    void setRecord(int recordTable, int macro, int w, uint16_t value)
    {
        set(recordTable + 9 * macro + w, value);
    }

    // Places a program for `macro` at `address` and points the start table at it.
    void setProgram(int startTable, int macro, int address, const std::vector<Block>& blocks)
    {
        set(startTable + macro, uint16_t(address));
        int a = address + 3;
        for (const Block& block : blocks)
        {
            set(a++, uint16_t((block.kind << 8) | int(block.instructions.size())));
            for (const Instruction& instruction : block.instructions)
                for (uint16_t w : instruction)
                    set(a++, w);
        }
        set(a, 0xFFFF);
    }

    EffectProgramSource source(bool chorus = false) const
    {
        EffectProgramSource s;
        s.dspTable = table;
        s.chorus = chorus;
        return s;
    }
};

// A reverb network (two all-pass stages, four time-controlled combs, two taps) for
// every reverb macro, and a modulated chorus for every chorus macro, at DSP addresses
// from 9000 on; the table must reach past address 9200.
inline void writeStudioPrograms(Image& image)
{
    for (int macro = 0; macro < 8; ++macro)
    {
        image.setProgram(
            kReverbStartTable, macro, 9000,
            { { 0, { memory(0, 0, 0, 30), stageFeedback(77) } },
              { 0, { memory(40, 0, 40, 62), stageFeedback(77) } },
              { 1,
                { memory(100, 0, 100, 400, 0x800), gain(3, 27, 25), memory(400, 0, 400, 750, 0x800),
                  gain(3, 25, 27), memory(750, 1, 750, 1150, 0x800), gain(3, 26, 24),
                  memory(1150, 2, 1150, 1600, 0x800), gain(3, 24, 26) } },
              { 2, { memory(100, 0, 250, 0), memory(400, 0, 600, 0), gain(2, 25, 0), gain(3, 0, 25) } } });
        image.setRecord(kReverbRecordTable, macro, 4, 0x0020);
        image.setRecord(kReverbRecordTable, macro, 6, 0x0060);
        image.setRecord(kReverbRecordTable, macro, 8, 0x00C0);

        image.setProgram(kChorusStartTable, macro, 9120,
                         { { 0, { memory(0, 0, 0, 120) } },
                           { 3, { memory(0, 0, 20, 100), gain(2, 29, 25) } },
                           { 3, { gain(2, 25, 29) } } });
        image.setRecord(kChorusRecordTable, macro, 5, uint16_t((28 << 8) | 20));
        image.setRecord(kChorusRecordTable, macro, 8, 0xC000);
        image.setRecord(kChorusRecordTable, macro, 2, 0xF000);
    }
}

// An impulse followed by silence, run through a unit; returns the left and right outputs.
struct Response
{
    std::vector<float> left;
    std::vector<float> right;
};

inline Response impulseResponse(EffectUnit& unit, int length)
{
    Response r{ std::vector<float>(size_t(length), 0.0f), std::vector<float>(size_t(length), 0.0f) };
    for (int i = 0; i < length; ++i)
        unit.process(i == 0 ? 0.5f : 0.0f, 1.0f, r.left[size_t(i)], r.right[size_t(i)]);
    return r;
}

// Sample positions whose magnitude exceeds `threshold`.
inline std::vector<int> peaks(const std::vector<float>& x, float threshold = 1e-6f)
{
    std::vector<int> out;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] > threshold || x[i] < -threshold)
            out.push_back(int(i));
    return out;
}
} // namespace dsp
