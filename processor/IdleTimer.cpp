#include "ZentoM14Processor.h"

#include "HostTime.h"

namespace
{
constexpr size_t renderScratchReserve = 16384;
constexpr double idleAfterMs = 200.0;
constexpr uint64_t idleTickCycles = 10000; // 10 ms of machine time per 10 ms tick
constexpr size_t minimumFirmwareBytes = 65536;
}

void ZentoM14Processor::prepareToPlay(double sampleRate, int)
{
    const juce::ScopedLock lock(machineLock);
    // Set under the lock: the audio thread reads both while it holds it.
    hostSampleRate = zentom14::usableHostRate(sampleRate);
    cycleFraction = 0.0;

    soundChip.setSampleRate(chipRate);
    if (!(resamplerHostRate == hostSampleRate))
    {
        resampler.prepare(chipRate, hostSampleRate);
        resamplerHostRate = hostSampleRate;
    }
    const int latency = resampler.latency();
    if (latency != getLatencySamples())
        setLatencySamples(latency);
    if (renderScratch.capacity() < renderScratchReserve)
        renderScratch.reserve(renderScratchReserve);
}

void ZentoM14Processor::hiResTimerCallback()
{
    if (juce::Time::getMillisecondCounterHiRes() - lastProcessBlockMs.load() < idleAfterMs)
        return;
    if (!machineLock.tryEnter())
        return;
    if (machine.board.firmware.size() < minimumFirmwareBytes)
    {
        machineLock.exit();
        return;
    }

    applyPanelEvents();
    releasePanelNotes(machine.cpu.cycles);
    machine.run(idleTickCycles);
    hostMidiOut.clear();
    // The chip follows the MIDI, so notes and controllers are where the firmware left
    // them when audio resumes; nothing is rendered.
    for (const QueuedMidiMessage& m : soundChipMidi)
        soundChip.handleMidi(m.message.bytes.data(), int(m.message.bytes.size));
    soundChipMidi.clear();
    publishPanelSnapshot();
    machineLock.exit();
}
