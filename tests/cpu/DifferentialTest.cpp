// The core against SDCC's simulator s51, a second and independent 8051: the
// same programs from reset with cleared memories, then the whole visible
// state compared.

#include "CpuCore.h"
#include "FlatBus.h"
#include "RandomProgram.h"
#include "S51Runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct CoreRun
{
    FlatBus bus;
    CpuCore cpu{};
    uint64_t instructions = 0;

    explicit CoreRun(const std::vector<uint8_t>& code)
    {
        bus.code = code;
        bus.code.resize(65536, 0);
        cpu.bus = &bus;
        for (auto& level : cpu.interruptLevels)
            level = -1;
        cpu.reset();
    }

    void run(uint64_t count)
    {
        for (uint64_t n = 0; n < count; ++n)
            cpu.step();
        instructions += count;
    }

    // Runs until an instruction jumps to itself (the halt loop), that
    // instruction included; false when `limit` instructions pass first.
    bool runToHalt(uint64_t limit)
    {
        while (instructions < limit)
        {
            const uint16_t before = cpu.pc;
            cpu.step();
            ++instructions;
            if (cpu.pc == before)
                return true;
        }
        return false;
    }
};

std::string hex(unsigned v, int digits = 2)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%0*X", digits, v);
    return text;
}

// Every difference between the two machines, at most a few per memory.
std::vector<std::string> differences(const CoreRun& core, const S51State& s51)
{
    std::vector<std::string> found;
    auto compare = [&found](const std::string& what, uint64_t ours, uint64_t theirs) {
        if (ours != theirs)
            found.push_back(what + ": core " + std::to_string(ours) + ", s51 " + std::to_string(theirs));
    };
    compare("instructions", core.instructions, s51.instructions);
    compare("cycles", core.cpu.cycles, s51.cycles);
    compare("pc", core.cpu.pc, s51.pc);
    const struct
    {
        const char* name;
        uint8_t address;
    } registers[] = { { "ACC", CpuCore::ACC }, { "B", CpuCore::B },     { "PSW", CpuCore::PSW },
                      { "SP", CpuCore::SP },   { "DPL", CpuCore::DPL }, { "DPH", CpuCore::DPH } };
    for (const auto& r : registers)
        compare(r.name, core.cpu.sfrByte(r.address), s51.sfrByte(r.address));

    int reported = 0;
    for (int a = 0; a < 256 && reported < 8; ++a)
        if (core.cpu.internalRam[a] != s51.internalRam[(size_t)a])
        {
            compare("iram " + hex((unsigned)a), core.cpu.internalRam[a], s51.internalRam[(size_t)a]);
            ++reported;
        }
    reported = 0;
    for (size_t a = 0; a < 65536 && reported < 8; ++a)
        if (core.bus.xdata[a] != s51.xdata[a])
        {
            compare("xdata " + hex((unsigned)a, 4), core.bus.xdata[a], s51.xdata[a]);
            ++reported;
        }
    return found;
}

std::string describe(const std::vector<std::string>& found)
{
    std::string text;
    for (const auto& line : found)
        text += "  " + line + "\n";
    return text;
}

void expectSameAsS51(const CoreRun& core, const std::vector<uint8_t>& code)
{
    ASSERT_TRUE(S51Runner::available()) << "s51 (package sdcc-ucsim) is needed";
    S51State s51;
    std::string error;
    ASSERT_TRUE(S51Runner::run(code, core.instructions, s51, error)) << error;
    const auto found = differences(core, s51);
    EXPECT_TRUE(found.empty()) << describe(found);
}

std::vector<uint8_t> loadProgram(const std::string& name)
{
    std::ifstream in(std::string(ZM14_FIXTURE_DIR) + "/cpu_" + name + ".bin", std::ios::binary);
    std::vector<uint8_t> image{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    image.resize(65536, 0xFF);
    return image;
}

// ---------------------------------------------------------------------------

constexpr uint16_t verdictAddress = 0xF000; // the programs' own check: 0xA5 when it held

class CompiledProgram : public testing::TestWithParam<const char*>
{
};

TEST_P(CompiledProgram, RunsToItsHaltLikeS51)
{
    const auto code = loadProgram(GetParam());
    ASSERT_EQ(code[0], 0x02) << "the program was not built (no LJMP at the reset vector)";
    CoreRun core(code);
    ASSERT_TRUE(core.runToHalt(5'000'000)) << "no halt loop reached";
    EXPECT_EQ(core.bus.xdata[verdictAddress], 0xA5) << "the program's own checks failed on the core";
    expectSameAsS51(core, code);
}

INSTANTIATE_TEST_SUITE_P(CpuCoreVersusS51, CompiledProgram,
                         testing::Values("arith", "bcd", "sort", "recurse", "pointers"),
                         [](const auto& info) { return std::string(info.param); });

// Short hand-written programs for what the random ones reach only by chance,
// each ending in its halt loop (SJMP $).
struct ShortProgram
{
    const char* name;
    std::vector<uint8_t> code;
};

class ShortPrograms : public testing::TestWithParam<ShortProgram>
{
};

TEST_P(ShortPrograms, RunToTheirHaltLikeS51)
{
    std::vector<uint8_t> code = GetParam().code;
    code.insert(code.end(), { 0x80, 0xFE });
    CoreRun core(code);
    ASSERT_TRUE(core.runToHalt(1000));
    expectSameAsS51(core, core.bus.code);
}

INSTANTIATE_TEST_SUITE_P(
    CpuCoreVersusS51, ShortPrograms,
    testing::Values(
        // MOV A,#02h; MOV B,#00h; MOV PSW,#00h; DIV AB: P is the parity of A
        ShortProgram{ "DivideByZeroAfterMovPsw", { 0x74, 0x02, 0x75, 0xF0, 0x00, 0x75, 0xD0, 0x00, 0x84 } },
        // MOV A,#01h; MOV PSW,#19h; MOV R0,#55h: a byte write selects bank 3
        ShortProgram{ "MovPswSelectsTheBank", { 0x74, 0x01, 0x75, 0xD0, 0x19, 0x78, 0x55 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Straight programs run to their halt loop; looping ones for a fixed count,
// whether or not their counted loops ever end.
struct RandomCase
{
    uint32_t firstSeed;
    bool looping;
};

class RandomPrograms : public testing::TestWithParam<RandomCase>
{
};

TEST_P(RandomPrograms, MatchS51)
{
    const RandomCase c = GetParam();
    for (uint32_t seed = c.firstSeed; seed < c.firstSeed + 6; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomProgramOptions options;
        options.looping = c.looping;
        const auto code = makeRandomProgram(seed, options);
        CoreRun core(code);
        if (c.looping)
            core.run(20'000);
        else
            ASSERT_TRUE(core.runToHalt(100'000));
        expectSameAsS51(core, code);
    }
}

INSTANTIATE_TEST_SUITE_P(CpuCoreVersusS51, RandomPrograms,
                         testing::Values(RandomCase{ 1, false }, RandomCase{ 101, false },
                                         RandomCase{ 201, false }, RandomCase{ 301, false },
                                         RandomCase{ 1001, true }, RandomCase{ 1101, true },
                                         RandomCase{ 1201, true }, RandomCase{ 1301, true }),
                         [](const auto& info) {
                             return std::string(info.param.looping ? "Looping" : "Straight") +
                                 std::to_string(info.param.firstSeed);
                         });

// Where the two simulators part on purpose. The first is this core's own
// decision; the others are s51's departures from the published 8051, which
// the random programs therefore keep clear of.
struct KnownDifference
{
    const char* name;
    std::vector<uint8_t> code;
    uint64_t instructions;
    std::function<std::string(const CoreRun&)> core; // empty when the core is right
    std::function<std::string(const S51State&)> s51; // empty when s51 does as recorded
};

std::string expectByte(const char* what, unsigned value, unsigned expected)
{
    return value == expected ? std::string()
                             : std::string(what) + " is " + hex(value) + ", not " + hex(expected);
}

TEST(CpuCoreVersusS51, KnownDifferences)
{
    const KnownDifference cases[] = {
        { "A5 is MOV @R1,direct here, a one-byte no-op in s51",
          { 0x79, 0x40, 0x75, 0x30, 0x77, 0xA5, 0x30 }, // MOV R1,#40h; MOV 30h,#77h; A5 30h
          3,
          [](const CoreRun& c) {
              return expectByte("pc", c.cpu.pc, 7) + expectByte("@R1", c.cpu.internalRam[0x40], 0x77);
          },
          [](const S51State& s) {
              return expectByte("pc", s.pc, 6) + expectByte("@R1", s.internalRam[0x40], 0x00);
          } },
        { "MOVC A,@A+DPTR wraps past 0xFFFF; s51 reads nothing there",
          { 0x90, 0xFF, 0xF0, 0x74, 0x20, 0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77 },
          3,
          [](const CoreRun& c) { return expectByte("A", c.cpu.sfrByte(CpuCore::ACC), 0x77); },
          [](const S51State& s) { return expectByte("A", s.sfrByte(CpuCore::ACC), 0x00); } },
        { "A byte written to PSW leaves P the parity of A; s51 keeps the written bit 0",
          { 0x74, 0x02, 0x75, 0xD0, 0x00, 0x00 }, // MOV A,#02h; MOV PSW,#00h; NOP
          3,
          [](const CoreRun& c) { return expectByte("PSW", c.cpu.sfrByte(CpuCore::PSW), 0x01); },
          [](const S51State& s) { return expectByte("PSW", s.sfrByte(CpuCore::PSW), 0x00); } },
        { "XCH A,PSW leaves P the parity of the new A; s51 keeps the old A's",
          { 0x74, 0x81, 0xC5, 0xD0 }, // MOV A,#81h; XCH A,PSW
          2,
          [](const CoreRun& c) { return expectByte("PSW", c.cpu.sfrByte(CpuCore::PSW), 0x80); },
          [](const S51State& s) { return expectByte("PSW", s.sfrByte(CpuCore::PSW), 0x81); } },
        { "SETB PSW.3 selects bank 1; s51 keeps using bank 0",
          { 0xD2, 0xD3, 0x78, 0x55 }, // SETB RS0; MOV R0,#55h
          2,
          [](const CoreRun& c) { return expectByte("R0 of bank 1", c.cpu.internalRam[0x08], 0x55); },
          [](const S51State& s) { return expectByte("R0 of bank 0", s.internalRam[0x00], 0x55); } },
    };
    ASSERT_TRUE(S51Runner::available()) << "s51 (package sdcc-ucsim) is needed";
    for (const auto& c : cases)
    {
        CoreRun core(c.code);
        core.run(c.instructions);
        S51State s51;
        std::string error;
        ASSERT_TRUE(S51Runner::run(core.bus.code, c.instructions, s51, error)) << error;
        EXPECT_EQ(c.core(core), "") << c.name;
        EXPECT_EQ(c.s51(s51), "") << c.name << " (has s51 changed?)";
        EXPECT_EQ(core.cpu.cycles, s51.cycles) << c.name;
    }
}
} // namespace
