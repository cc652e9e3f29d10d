#pragma once

// Builds synthetic DSP word tables in the firmware's format: start-address tables,
// nine-word parameter records and programs of blocks and instructions.

#include <cstdint>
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
    std::vector<uint16_t> table = std::vector<uint16_t>(12000, 0);

    void set(int address, uint16_t value)
    {
        table[size_t(address - 512)] = value;
    }

    uint16_t& entry(int index)
    {
        return table[size_t(index)];
    }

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

// An impulse followed by silence, run through a unit; returns the left and right outputs.
struct Response
{
    std::vector<float> left;
    std::vector<float> right;
};

inline Response impulseResponse(EffectUnit& unit, int length)
{
    Response r { std::vector<float>(size_t(length), 0.0f), std::vector<float>(size_t(length), 0.0f) };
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
