/*
 * Sets bytes and counters on the machine's side, publishes a panel snapshot and checks the copy
 * that a reader gets. A change shows only after publishPanelSnapshot(), so it comes before
 * copyPanelSnapshot() each time. Publishing also carries state from call to call: whether an
 * example Sound is playing, and the table of the Sounds' instruments. The later tests therefore
 * depend on the order of their steps, and check when that state is kept, dropped or read again.
 */
#include "ProcessorFixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace
{
// The Bass part's current Sound number, the synth board's example flag and its example Sound.
constexpr size_t bassSound = 37560;
constexpr size_t exampleFlag = 181;
constexpr size_t exampleSound = 2289;

// The instrument byte of stored Sound s of part p.
constexpr size_t instrumentByte(int p, int s)
{
    // A Sound takes 32 bytes and a part 128 Sounds, which makes the 4096 between parts. Part 1,
    // Sound 1 gives 7981 + 4096 + 32 + 2 = 12111, the address of the "Snare Sound 1" row below.
    return 7981 + 4096 * size_t(p) + 32 * size_t(s) + 2;
}
}

// One RAM A byte per row, and where the snapshot shows it.
TEST_F(ProcessorTest, SnapshotShowsTheFirmwaresMemoryWhereItKeepsThePanel)
{
    auto p = makeProcessor();
    const struct
    {
        const char* field;
        size_t address;
        std::function<int(const PanelSnapshot&)> read;
    } rows[] = {
        { "knob 0", 405, [](const PanelSnapshot& s) { return s.knobValues[0]; } },
        { "knob 34", 439, [](const PanelSnapshot& s) { return s.knobValues[34]; } },
        { "Kick's Sound", 37432, [](const PanelSnapshot& s) { return s.partSound[0]; } },
        { "Perc's Sound", 37432 + 96, [](const PanelSnapshot& s) { return s.partSound[3]; } },
        { "Kick's instrument", 37433, [](const PanelSnapshot& s) { return s.partInstrument[0]; } },
        { "Bass's instrument", 37433 + 128, [](const PanelSnapshot& s) { return s.partInstrument[4]; } },
        { "Kick Sound 0", 7983, [](const PanelSnapshot& s) { return s.soundInstrument[0][0]; } },
        { "Snare Sound 1", 7983 + 4096 + 32, [](const PanelSnapshot& s) { return s.soundInstrument[1][1]; } },
        { "Bass Sound 127", 7983 + 4096 * 4 + 32 * 127,
          [](const PanelSnapshot& s) { return s.soundInstrument[4][127]; } },
    };

    for (const auto& row : rows)
    {
        // The two values are each other's complement, so each bit is seen both set and clear, and
        // a value left from the previous publish cannot pass.
        for (uint8_t value : { uint8_t(0x5A), uint8_t(0xA5) })
        {
            p->machine.board.writeRamA(static_cast<uint16_t>(row.address), value);
            p->publishPanelSnapshot();
            EXPECT_EQ(row.read(p->copyPanelSnapshot()), value) << row.field;
        }
    }
}

TEST_F(ProcessorTest, SnapshotCarriesLampsKeysCountersAndTime)
{
    auto p = makeProcessor();
    // The four lamp bytes come from the CPU's internal RAM at 0x19 to 0x1C.
    for (int i = 0; i < 4; ++i)
        p->machine.cpu.internalRam[0x19 + i] = uint8_t(0x10 + i);
    p->machine.board.keyStates[Board::footswitchKey] = 1;
    p->machine.board.keyStates[20] = 1;
    p->midiInCount = 12;
    p->midiOutCount = 34;
    // 0.5 and 0.75 are exact in binary, so they can be compared with EXPECT_EQ. Different values
    // at different indices make a swapped field show.
    p->level[2] = 0.5f;
    p->peak[4] = 0.75f;
    *p->loopFadeParam = 100;
    p->publishPanelSnapshot();

    const PanelSnapshot s = p->copyPanelSnapshot();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.ledBytes[i], 0x10 + i) << i;
    EXPECT_EQ(s.keyStates[Board::footswitchKey], 1);
    EXPECT_EQ(s.keyStates[20], 1);
    EXPECT_EQ(s.midiInCount, 12);
    EXPECT_EQ(s.midiOutCount, 34);
    EXPECT_EQ(s.level[2], 0.5f);
    EXPECT_EQ(s.peak[4], 0.75f);
    EXPECT_EQ(s.loopFade, 100);
    // One million cycles make a second. The machine does not run between the publish and this
    // line, so the two agree exactly.
    EXPECT_EQ(s.machineSeconds, p->machine.cpu.cycles / 1e6);
    EXPECT_EQ(std::memcmp(s.lcdCgram, p->machine.board.lcdCgram, sizeof s.lcdCgram), 0);
}

TEST_F(ProcessorTest, SynthBoardExampleSoundsShowAbove128)
{
    auto p = makeProcessor();
    auto& ram = p->machine.board.ramA;
    // Publishes on each call, so each call also moves the remembered example state on by one step.
    const auto partSound4 = [&] {
        p->publishPanelSnapshot();
        return static_cast<int>(p->copyPanelSnapshot().partSound[4]);
    };

    // The rows run in order on one processor. An example starts when the flag is nonzero and the
    // example byte is 128 plus the current Sound, for Sounds below 32: Sound 5 with 0x85 shows
    // 133. Once started it needs only the flag and the same Sound, which is why the second row
    // still shows 133 with an example byte of 0. In the last row 0x88 belongs to Sound 8, not 7.
    const struct
    {
        const char* what;
        uint8_t sound, flag, example;
        int shown;
    } cases[] = {
        { "example 5 playing", 5, 1, 0x85, 133 },
        { "still playing while the flag stays set", 5, 9, 0x00, 133 },
        { "flag cleared", 5, 0, 0x85, 5 },
        { "example 31", 31, 1, 0x9F, 159 },
        { "another Sound chosen", 30, 1, 0x9F, 30 },
        { "Sound 32 has no example", 32, 1, 0xA0, 32 },
        { "no example bit", 6, 1, 0x06, 6 },
        { "example of another Sound", 7, 1, 0x88, 7 },
    };
    for (const auto& c : cases)
    {
        // 37560 is 37432 + 4 * 32: the Kick's Sound address moved on by four parts.
        ram[bassSound] = c.sound;
        ram[exampleFlag] = c.flag;
        ram[exampleSound] = c.example;
        EXPECT_EQ(partSound4(), c.shown) << c.what;
    }

    // Forgotten when the machine restarts: what only keeps it no longer starts it.
    ram[bassSound] = 5;
    ram[exampleFlag] = 1;
    ram[exampleSound] = 0x85;
    ASSERT_EQ(partSound4(), 133);
    // Takes the cycle counter far enough that, after the reset, it stands below the cycle of the
    // last snapshot, as asserted further down.
    p->machine.run(5000000);
    ram[exampleSound] = 0x00;
    ASSERT_EQ(partSound4(), 133);
    p->resetMachine();
    ASSERT_LT(p->machine.cpu.cycles, p->lastSnapshotCycle);
    // Set again so that the result does not hang on what the restart left in RAM A. The example
    // byte of 0 could only keep an example going, so 5 shows that the earlier one was forgotten.
    ram[bassSound] = 5;
    ram[exampleFlag] = 1;
    ram[exampleSound] = 0x00;
    EXPECT_EQ(partSound4(), 5);

    // Never without the synth board.
    p->setExpansions(5);
    p->resetMachine();
    ram[bassSound] = 5;
    ram[exampleFlag] = 1;
    ram[exampleSound] = 0x85;
    EXPECT_EQ(partSound4(), 5);
}

// The snapshot keeps the Sounds' instruments from one call to the next; each way RAM A is
// written has to make the next call read them again.
TEST_F(ProcessorTest, SnapshotFollowsEveryWayRamAIsWritten)
{
    auto p = makeProcessor();
    Board& board = p->machine.board;
    const struct
    {
        const char* path;
        std::function<void(uint16_t address, uint8_t value)> write;
    } paths[] = {
        { "a byte set from outside the CPU", [&](uint16_t a, uint8_t v) { board.writeRamA(a, v); } },
        { "a restored RAM image",
          [&](uint16_t a, uint8_t v) {
              // A copy of the whole RAM with one byte changed, so the image has the right size and
              // nothing else moves. An empty string from loadRamA means success.
              std::vector<uint8_t> image = board.ramA;
              image[a] = v;
              ASSERT_EQ(board.loadRamA(image.data(), image.size()), "");
          } },
        { "a reset",
          [&](uint16_t a, uint8_t v) {
              // The byte goes straight into the array, so it is the reset that has to make the
              // snapshot read the instruments again.
              board.ramA[a] = v;
              p->resetMachine();
          } },
        // Last, as it leaves a firmware of its own: MOV P1,#08h (RAM A); MOV DPTR,#a;
        // MOV A,#v; MOVX @DPTR,A; SJMP $.
        { "the CPU's MOVX",
          [&](uint16_t a, uint8_t v) {
              std::vector<uint8_t> image(65536, 0x00);
              // The address goes in high byte first. As the fourth path this writes part 3, Sound
              // 7, at 20495, so the bytes are 0x50 and 0x0F. The final jump to itself keeps the
              // CPU from running on into the zeros.
              const uint8_t code[] = { 0x75, 0x90, 0x08, 0x90, uint8_t(a >> 8), uint8_t(a), 0x74,
                                       v,    0xF0, 0x80, 0xFE };
              std::memcpy(image.data(), code, sizeof code);
              ASSERT_EQ(p->machine.installFirmware(image), "");
              p->machine.run(100);
          } },
    };

    // Part by part and Sound by Sound, the same order as soundInstrument in memory, so the two
    // lists can be compared directly.
    const auto instrumentsInRam = [&] {
        std::vector<uint8_t> bytes;
        for (int q = 0; q < ZentoM14Processor::numParts; ++q)
            for (int k = 0; k < 128; ++k)
                bytes.push_back(board.ramA[instrumentByte(q, k)]);
        return bytes;
    };
    const auto instrumentsShown = [&] {
        const PanelSnapshot s = p->copyPanelSnapshot();
        return std::vector<uint8_t>(&s.soundInstrument[0][0],
                                    &s.soundInstrument[0][0] + sizeof s.soundInstrument);
    };

    int part = 0;
    for (const auto& path : paths)
    {
        // Each path gets a place of its own: part 0 Sound 127, then part 1 Sound 87, part 2 Sound
        // 47 and part 3 Sound 7.
        const auto address = static_cast<uint16_t>(instrumentByte(part, 127 - 40 * part));
        // Brings the kept table up to date first; otherwise the publish after the write might read
        // it again for an older reason and hide a path that goes unnoticed.
        p->publishPanelSnapshot();
        const std::vector<uint8_t> before = instrumentsShown();
        ASSERT_EQ(before, instrumentsInRam()) << path.path;
        // The complement always differs from the byte already there.
        path.write(address, static_cast<uint8_t>(~board.ramA[address]));
        // Guards the check below: had a reset or a new firmware put the old byte back, an outdated
        // table would pass as well.
        ASSERT_NE(instrumentsInRam(), before) << path.path << " changed no instrument";
        p->publishPanelSnapshot();
        EXPECT_EQ(instrumentsShown(), instrumentsInRam()) << path.path;
        part = (part + 1) % ZentoM14Processor::numParts;
    }
}
