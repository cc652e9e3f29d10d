// The sound engine measured against a plain SoundFont player on the same machine, in
// the same process: FluidSynth holding 21 voices of GM program 81 (reverb and chorus
// on, one core, 44.1 kHz), the chip's 21-voice scene and the whole chip at full load,
// each run three times in turn. Absolute speeds differ between machines; the ratios
// of the medians do not, or much less.

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "FullLoad.h"
#include "VoiceLoad.h"

namespace
{
constexpr int kSeconds = 60;
constexpr int kRounds = 3;
constexpr int kVoices = 21;

// FluidSynth with 21 sounding voices: every note of this preset takes two voices, so
// eleven notes meet a polyphony of 21 and the last note gets one.
class Peer
{
public:
    explicit Peer(const char* soundfont)
    {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        fluid_settings_setint(settings, "synth.polyphony", kVoices);
        fluid_settings_setint(settings, "synth.reverb.active", 1);
        fluid_settings_setint(settings, "synth.chorus.active", 1);
        synth = new_fluid_synth(settings);
        loaded = fluid_synth_sfload(synth, soundfont, 1) != FLUID_FAILED;
        fluid_synth_program_change(synth, 0, 80); // GM program 81
        for (int n = 0; n < 11; ++n)
            fluid_synth_noteon(synth, 0, 48 + 2 * n, 100);
    }

    ~Peer()
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool loaded = false;

    int activeVoices() const { return fluid_synth_get_active_voice_count(synth); }

    // Seconds of wall time for `seconds` of output in 512-sample calls.
    double render(int seconds, double& checksum)
    {
        constexpr int kBlock = 512;
        std::vector<float> left(kBlock), right(kBlock);
        const int blocks = seconds * 44100 / kBlock;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
            checksum += left[17] + right[300];
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};

double median(std::vector<double> x)
{
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
}
} // namespace

// An optional argument names another soundfont file.
int main(int argc, char** argv)
{
    const char* soundfont = argc > 1 ? argv[1] : ZM14_PEER_SOUNDFONT;
    std::vector<double> peer, voices, render;
    for (int round = 0; round < kRounds; ++round)
    {
        Peer synth(soundfont);
        if (!synth.loaded)
        {
            std::fprintf(stderr, "peer: cannot load the soundfont %s\n", soundfont);
            return 1;
        }
        double checksum = 0.0;
        const int before = synth.activeVoices();
        const double elapsed = synth.render(kSeconds, checksum);
        const int after = synth.activeVoices();
        std::printf("# fluidsynth: %d voices at the start, %d at the end, %.3f s, checksum %g\n", before,
                    after, elapsed, checksum);
        if (before != kVoices || after != kVoices)
        {
            std::fprintf(stderr, "peer: FluidSynth plays %d and %d voices, not %d\n", before, after, kVoices);
            return 1;
        }
        peer.push_back(kSeconds / elapsed);

        const voiceload::Run scene = voiceload::renderVoiceScene(kSeconds);
        std::printf("# voices: %d sounding at the end, %.3f s, checksum %g\n", scene.sounding, scene.elapsed,
                    double(scene.checksum));
        voices.push_back(kSeconds / scene.elapsed);

        const fullload::Run full = fullload::renderFullLoad(kSeconds);
        std::printf("# render: %d sounding at the end, %.3f s, checksum %.6f\n", full.sounding, full.elapsed,
                    full.checksum);
        if (scene.sounding != kVoices || full.sounding != kVoices)
        {
            std::fprintf(stderr, "peer: the chip's scenes lost voices\n");
            return 1;
        }
        render.push_back(kSeconds / full.elapsed);
    }
    const double peerFactor = median(peer);
    std::printf("RESULT fluidsynth_21_voice_rt=%.2f\n", peerFactor);
    std::printf("RESULT voices_rt=%.2f\n", median(voices));
    std::printf("RESULT render_rt=%.2f\n", median(render));
    std::printf("RESULT voices_vs_fluidsynth=%.2f\n", median(voices) / peerFactor);
    std::printf("RESULT render_vs_fluidsynth=%.2f\n", median(render) / peerFactor);
    return 0;
}
