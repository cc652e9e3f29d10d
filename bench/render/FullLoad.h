#pragma once

// The whole sound chip at full load: 21 sounding voices spread over the MIDI channels
// with effect sends, both effect units, the equaliser on all twelve channels and every
// part on its own output, rendered at 44,100 Hz in 512-sample calls.

#include <chrono>
#include <cmath>
#include <vector>

#include "ChipFixture.h"
#include "DspImage.h"

namespace fullload
{
using namespace chipfixture;

inline std::unique_ptr<SoundChip> fullyLoadedChip()
{
    FirmwareImage fw;
    fw.dsp.resize(11000, 0);
    dsp::Image programs(fw.dsp);
    dsp::writeStudioPrograms(programs);
    fw.dsp = programs.table;
    // A looping waveform with some harmonics.
    for (uint32_t a = 0x18000; a <= 0x18400; ++a)
    {
        const double t = double(a - 0x18000) / 64.0 * 2.0 * 3.14159265358979;
        fw.setSampleWord(a, int16_t(9000.0 * std::sin(t) + 3000.0 * std::sin(3.0 * t)));
    }
    ZoneDefinition zone;
    zone.start = 0x18000;
    zone.loop = 0x18040;
    zone.end = 0x18400;
    fw.setProgram(1, fw.instrument({ { .zone = fw.zone(zone) } }));
    auto chip = loadedChip(fw);
    chip->fxOn = 1;
    chip->eqOn = 1;

    // Every equaliser stage in use.
    const int eq[][2] = { { 0, 90 }, { 1, 100 }, { 2, 30 }, { 3, 80 } };
    for (const auto& p : eq)
    {
        send(*chip, { 0xB0, 99, 55 });
        send(*chip, { 0xB0, 98, uint8_t(p[0]) });
        send(*chip, { 0xB0, 6, uint8_t(p[1]) });
    }
    int voices = 0;
    for (int round = 0; voices < SoundChip::numVoices; ++round)
        for (uint8_t c = 0; c < 16 && voices < SoundChip::numVoices; ++c)
        {
            if (c == 3) // MIDI channel 4 plays drum kits
                continue;
            send(*chip, { uint8_t(0xC0 | c), 1 });
            const uint8_t controllers[][2] = {
                { 91, 90 }, { 93, 70 }, { 28, uint8_t(40 + c) }, { 27, uint8_t(c % 5) }
            };
            for (const auto& cc : controllers)
                send(*chip, { uint8_t(0xB0 | c), cc[0], cc[1] });
            send(*chip, { uint8_t(0x90 | c), uint8_t(48 + 7 * round + c), 100 });
            ++voices;
        }
    return chip;
}

struct Run
{
    double elapsed = 0.0; // seconds of wall time
    int blocks = 0;
    int sounding = 0; // voices still sounding at the end
    double checksum = 0.0;
};

// Renders `seconds` of the full load from a fresh chip.
inline Run renderFullLoad(double seconds)
{
    setFlushToZero();
    std::unique_ptr<SoundChip> chip = fullyLoadedChip();
    constexpr int kBlock = 512;
    Run run;
    run.blocks = int(seconds * 44100.0 / kBlock);

    std::vector<float> out(12 * kBlock);
    float* left[5];
    float* right[5];
    for (int k = 0; k < 5; ++k)
    {
        left[k] = out.data() + (2 + 2 * k) * kBlock;
        right[k] = out.data() + (3 + 2 * k) * kBlock;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < run.blocks; ++b)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        chip->render(out.data(), out.data() + kBlock, left, right, 0x1F, kBlock);
        run.checksum += out[100] + out[5 * kBlock + 7];
    }
    run.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const SoundChip::Voice& v : chip->voice)
        run.sounding += v.active;
    return run;
}
} // namespace fullload
