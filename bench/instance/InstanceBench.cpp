// One instrument instance as a host runs it: 48 kHz, the host's transport playing the
// densest factory pattern (Techno, with the Bass part), effects and equaliser on.
//
//   instance_cpu_share   busy time of 60 s of audio in 256-sample blocks / 60 s
//   worst_block_share    the slowest 64-sample block's time / its period
//   idle_cpu_share       busy time in the idle timer's callback / wall time, with the
//                        host stopped and only the idle timer running
// and where the time goes: the same run with the chip silent (machine, resampler and
// the callback's own work), and with the chip silent at 44.1 kHz (no resampling).
// Beside the idle figure, two process figures (process CPU time / wall time):
//   idle_process_cpu_share  the same idle stretch, the timer thread's wake-ups included
//   idle_timer_floor_share  a bare 10 ms timer with an empty callback: what the kernel's
//                           wake-ups alone cost, which no callback work can lower
// and where an idle tick's time goes, each step of the callback timed on its own after a
// 10 ms sleep, as the timer runs them (median microseconds per tick):
//   idle_step_<step>_us     lock_and_panel_events, release_notes, machine, chip_midi,
//                           snapshot
//   idle_tick_after_sleep_us, idle_tick_back_to_back_us
//                           the whole tick after the sleep, and back to back with warm
//                           caches and branch predictors; idle_tick_sleep_penalty is
//                           their ratio, and control_sleep_penalty the same ratio for a
//                           fixed piece of arithmetic (about 1: the core is not slower)

#include "ZentoM14Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace
{
class PlayingHead : public juce::AudioPlayHead
{
public:
    double ppq = 0.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setPpqPosition(ppq);
        info.setBpm(120.0);
        return info;
    }
};

struct Run
{
    double busySeconds = 0.0;
    double worstBlockSeconds = 0.0;
    double audioSeconds = 0.0;
    std::vector<double> blockSeconds;

    // The block time that 999 blocks in 1,000 stay under: on a shared machine the
    // worst block is often one the scheduler interrupted.
    double percentile999()
    {
        std::sort(blockSeconds.begin(), blockSeconds.end());
        return blockSeconds.empty() ? 0.0 : blockSeconds[size_t(0.999 * double(blockSeconds.size() - 1))];
    }
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The processor with its idle callback timed, the way a block's time is measured.
class TimedProcessor : public ZentoM14Processor
{
public:
    std::atomic<double> callbackSeconds{ 0.0 };

    void hiResTimerCallback() override
    {
        const double start = now();
        ZentoM14Processor::hiResTimerCallback();
        callbackSeconds.store(callbackSeconds.load() + (now() - start));
    }
};

class EmptyTimer : public juce::HighResolutionTimer
{
    void hiResTimerCallback() override {}
};

// A processor ready to play: the Techno pattern chosen, the firmware taking clock.
std::unique_ptr<TimedProcessor> makeInstance(double rate, int blockSize, PlayingHead& head, bool sound)
{
    auto p = std::make_unique<TimedProcessor>();
    p->setPlayHead(&head);
    p->prepareToPlay(rate, blockSize);
    p->hostSync = true;
    p->fxOn = true;
    p->eqOn = true;
    p->soundOn = sound;
    {
        const juce::ScopedLock lock(p->machineLock);
        p->machine.pressKey(49); // pad 7
        p->machine.releaseKey(49);
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100 || !p->transportReady; ++b)
    {
        midi.clear();
        p->processBlock(buffer, midi);
    }
    return p;
}

Run play(double rate, int blockSize, double seconds, bool sound)
{
    PlayingHead head;
    std::unique_ptr<TimedProcessor> p = makeInstance(rate, blockSize, head, sound);
    p->stopTimer();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    head.playing = true;
    const int blocks = int(seconds * rate / blockSize);
    Run run;
    run.blockSeconds.reserve(size_t(blocks));
    run.audioSeconds = double(blocks) * blockSize / rate;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        const double start = now();
        p->processBlock(buffer, midi);
        const double took = now() - start;
        run.busySeconds += took;
        run.worstBlockSeconds = std::max(run.worstBlockSeconds, took);
        run.blockSeconds.push_back(took);
        head.ppq += blockSize * 120.0 / (60.0 * rate);
    }
    p->setPlayHead(nullptr);
    return run;
}

struct Idle
{
    double callbackShare = 0.0;
    double processShare = 0.0;
    double floorShare = 0.0;
};

// Process CPU time / wall time while the calling thread sleeps for the given time.
double processShareOver(int milliseconds)
{
    const double cpu0 = processCpuSeconds();
    const double wall0 = now();
    juce::Thread::sleep(milliseconds);
    return (processCpuSeconds() - cpu0) / (now() - wall0);
}

constexpr int idleStepCount = 5;

// The idle callback's steps, each timed on its own, for a number of ticks: slept 10 ms
// before each, as the timer runs them, or back to back, with every cache and predictor
// warm from the tick before. The processor as the idle timer leaves it, its timer stopped.
std::vector<std::vector<double>> timeIdleTicks(ZentoM14Processor& p, int ticks, bool sleepBetween)
{
    std::vector<std::vector<double>> times(idleStepCount + 1);
    for (auto& t : times)
        t.reserve(size_t(ticks));
    for (int tick = 0; tick < ticks; ++tick)
    {
        if (sleepBetween)
            juce::Thread::sleep(10);
        double at[idleStepCount + 1];
        at[0] = now();
        p.machineLock.enter();
        p.applyPanelEvents();
        at[1] = now();
        p.releasePanelNotes(p.machine.cpu.cycles);
        at[2] = now();
        p.machine.run(10000);
        at[3] = now();
        p.hostMidiOut.clear();
        for (const QueuedMidiMessage& m : p.soundChipMidi)
            p.soundChip.handleMidi(m.message.bytes.data(), int(m.message.bytes.size));
        p.soundChipMidi.clear();
        at[4] = now();
        p.publishPanelSnapshot();
        p.machineLock.exit();
        at[5] = now();
        for (int k = 0; k < idleStepCount; ++k)
            times[size_t(k)].push_back(at[k + 1] - at[k]);
        times[idleStepCount].push_back(at[idleStepCount] - at[0]);
    }
    return times;
}

double medianOf(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A fixed piece of arithmetic, for a control: the core itself runs as fast after the
// sleep as back to back.
[[gnu::noinline]] unsigned fixedArithmetic()
{
    unsigned x = 12345, sum = 0;
    for (int i = 0; i < 20000; ++i)
    {
        x = x * 1103515245u + 12345u;
        sum += ((x >> 16) & 7) != 0 ? x : sum >> 1;
    }
    return sum;
}

double fixedArithmeticMicroseconds(int runs, bool sleepBetween)
{
    [[maybe_unused]] static volatile unsigned sink = 0;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
    {
        if (sleepBetween)
            juce::Thread::sleep(10);
        const double start = now();
        sink = fixedArithmetic();
        times.push_back(now() - start);
    }
    return medianOf(times) * 1e6;
}

// Where an idle tick's time goes, step by step on the timer's schedule; and the whole
// tick after the sleep against back to back, with the control beside it.
void idleSteps(ZentoM14Processor& p)
{
    constexpr int ticks = 300;
    const char* names[idleStepCount] = { "lock_and_panel_events", "release_notes", "machine", "chip_midi",
                                         "snapshot" };
    const auto scheduled = timeIdleTicks(p, ticks, true);
    for (int k = 0; k < idleStepCount; ++k)
        std::printf("RESULT idle_step_%s_us=%.2f\n", names[k], medianOf(scheduled[size_t(k)]) * 1e6);

    const double afterSleep = medianOf(scheduled[idleStepCount]) * 1e6;
    const double backToBack = medianOf(timeIdleTicks(p, 3000, false)[idleStepCount]) * 1e6;
    std::printf("RESULT idle_tick_after_sleep_us=%.2f\n", afterSleep);
    std::printf("RESULT idle_tick_back_to_back_us=%.2f\n", backToBack);
    std::printf("RESULT idle_tick_sleep_penalty=%.2f\n", afterSleep / backToBack);
    std::printf("RESULT control_sleep_penalty=%.2f\n",
                fixedArithmeticMicroseconds(ticks, true) / fixedArithmeticMicroseconds(ticks, false));
}

Idle idleShares()
{
    constexpr int stretchMs = 3000;
    PlayingHead head;
    std::unique_ptr<TimedProcessor> p = makeInstance(48000.0, 256, head, true);
    // No more blocks: after 200 ms the idle timer runs the machine every 10 ms.
    juce::Thread::sleep(300);
    Idle idle;
    const double callback0 = p->callbackSeconds.load();
    const double wall0 = now();
    idle.processShare = processShareOver(stretchMs);
    idle.callbackShare = (p->callbackSeconds.load() - callback0) / (now() - wall0);
    p->stopTimer();
    idleSteps(*p);
    p->setPlayHead(nullptr);

    EmptyTimer bare;
    bare.startTimer(10);
    juce::Thread::sleep(100);
    idle.floorShare = processShareOver(stretchMs);
    bare.stopTimer();
    return idle;
}
}

int main()
{
    // The settings file goes to a folder of the benchmark's own.
    const juce::File home = juce::File::createTempFile("instance-bench");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::ScopedJuceInitialiser_GUI juce;

    const Run full = play(48000.0, 256, 60.0, true);
    const Run silent = play(48000.0, 256, 60.0, false);
    const Run direct = play(44100.0, 256, 60.0, false);
    Run small = play(48000.0, 64, 20.0, true);
    const Idle idle = idleShares();

    std::printf("# 60 s at 48 kHz in 256-sample blocks: %.3f s busy; chip silent %.3f s; chip silent at "
                "44.1 kHz %.3f s\n",
                full.busySeconds, silent.busySeconds, direct.busySeconds);
    std::printf("RESULT instance_cpu_share=%.5f\n", full.busySeconds / full.audioSeconds);
    std::printf("RESULT worst_block_share=%.4f\n", small.worstBlockSeconds / (64.0 / 48000.0));
    std::printf("# 99.9th percentile of the 64-sample blocks: %.4f of the period\n",
                small.percentile999() / (64.0 / 48000.0));
    std::printf("RESULT idle_cpu_share=%.5f\n", idle.callbackShare);
    std::printf("RESULT idle_process_cpu_share=%.5f\n", idle.processShare);
    std::printf("RESULT idle_timer_floor_share=%.5f\n", idle.floorShare);
    std::printf("RESULT chip_share=%.5f\n", (full.busySeconds - silent.busySeconds) / full.audioSeconds);
    std::printf("RESULT resampler_share=%.5f\n",
                (silent.busySeconds - direct.busySeconds) / full.audioSeconds);
    std::printf("RESULT machine_and_callback_share=%.5f\n", direct.busySeconds / direct.audioSeconds);
    home.deleteRecursively();
    return 0;
}
