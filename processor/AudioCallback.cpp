/*
 * Produces one host audio block by running the emulated machine and then rendering its sound chip.
 * With the machine lock held, processBlock fixes the block's span in machine cycles, feeds host
 * MIDI to the firmware at the matching cycles and runs the machine to the block's end. Only then
 * does it render audio in chunks, applying the queued sound chip messages at their frames and
 * resampling to the host rate. If the lock or the firmware is not to be had, skipBlock fades the
 * output out and keeps short MIDI messages for the next block that runs.
 */
#include "ZentoM14Processor.h"

#include "HostTime.h"
#include "MidiRules.h"

#include <algorithm>
#include <cstring>

using namespace zentom14;

namespace
{
constexpr int renderChunkSamples = 1024;
constexpr uint64_t resyncDistance =
    100000; // cycles the machine may run ahead before a block restarts from it
constexpr size_t minimumFirmwareBytes = 65536;
constexpr int hostSyncRamByte = 6531;
constexpr int fadeSamples = 64;
}

void ZentoM14Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    lastProcessBlockMs.exchange(juce::Time::getMillisecondCounterHiRes());

    bool locked = machineLock.tryEnter();
    if (!locked)
    {
        // Retries for at most 0.3 ms, spinning rather than sleeping, so a brief holder of the lock
        // does not cost a whole block.
        const int64_t deadline = juce::Time::getHighResolutionTicks() +
            int64_t(0.0003 * double(juce::Time::getHighResolutionTicksPerSecond()));
        while (!(locked = machineLock.tryEnter()) && juce::Time::getHighResolutionTicks() < deadline)
        {
        }
    }
    // The firmware size is read only once the lock is held, which the order of the two tests
    // ensures.
    if (!locked || machine.board.firmware.size() < minimumFirmwareBytes)
    {
        skipBlock(buffer, midi);
        if (locked)
            machineLock.exit();
        return;
    }

    applyPanelEvents();

    // Machine time of this block.
    const double perSample = cyclesPerSample(hostSampleRate);
    const uint64_t n = blockCycles(perSample, numSamples, cycleFraction);
    const uint64_t cycles = machine.cpu.cycles;
    // Normally a block begins exactly where the last one ended, even if the machine ran slightly
    // past that point, so block times do not drift. A new boot, a cycle counter behind the block
    // start or one more than 100000 cycles ahead makes the block start from the machine's own time
    // instead.
    if (bootCount != blockBootCount || cycles < blockStartCycle || cycles > blockStartCycle + resyncDistance)
    {
        blockStartCycle = cycles;
        blockBootCount = bootCount;
    }
    const BlockTime block{ blockStartCycle, blockStartCycle + n, perSample, numSamples };
    blockStartCycle = block.end;

    for (const juce::MidiMessageMetadata event : midi)
        if (event.numBytes >= 1 && event.data[0] < 0xF8)
            midiInCount.fetch_add(1);

    const bool sync = hostSync.load();
    if (sync)
    {
        // Written in every block while sync is on, but cleared just once when it goes off; after
        // that this code leaves the byte alone.
        machine.board.writeRamA(hostSyncRamByte, 1);
        hostSyncActive = true;
        syncToHostTransport(midi, numSamples);
    }
    else if (hostSyncActive)
    {
        machine.board.writeRamA(hostSyncRamByte, 0);
        hostSyncActive = false;
        transportPlaying = false;
    }

    soundChip.fxOn = fxOn.load() ? 1 : 0;
    if (loopFadeParam != nullptr)
    {
        // Squaring gives a fader-like curve: 127 is full gain, while 64 gives about 0.50 squared,
        // or 0.25.
        const float v = float(loopFadeParam->get()) / 127.0f;
        soundChip.gain = v * v;
    }
    else
        soundChip.gain = 1.0f;
    soundChip.eqOn = eqOn.load() ? 1 : 0;

    playPanelNotes(block.start);

    // Held messages enter MIDI IN before any cycle of this block runs.
    for (const uint32_t entry : deferredHostMidi)
    {
        uint8_t bytes[3];
        const int size = unpackHeldMessage(entry, bytes);
        queueHostMessage(bytes, size);
    }
    deferredHostMidi.clear();

    for (const juce::MidiMessageMetadata event : midi)
    {
        // The machine first catches up with the event's sample position, so the firmware receives
        // the bytes at the cycle that matches their place in the block.
        runMachineUntil(block.cycleAtSample(event.samplePosition));
        queueHostMessage(event.data, event.numBytes);
    }
    // Runs what is left after the last event, so the machine's part of the block is complete
    // before any audio is rendered.
    runMachineUntil(block.end);

    endAuditions(numSamples, block.end);

    // Destinations: the main pair, and each part's own bus while separate outputs are on.
    float* destinations[OutputResampler::kChannels] = {};
    const int mainChannels = getBusCount(false) > 0 ? getChannelCountOfBus(false, 0) : 0;
    const int bufferChannels = buffer.getNumChannels();
    if (mainChannels >= 1 && bufferChannels >= 1)
        destinations[0] = buffer.getWritePointer(0);
    if (mainChannels >= 2 && bufferChannels >= 2)
        destinations[1] = buffer.getWritePointer(1);
    else
    {
        // Without a second main channel the right side still needs somewhere to go: the mono mix
        // further down reads it from here.
        renderScratch.assign(size_t(numSamples), 0.0f);
        destinations[1] = renderScratch.data();
    }
    activePartMask = 0;
    if (separateOuts.load())
        for (int k = 0; k < numParts && k + 1 < getBusCount(false); ++k)
        {
            const auto* bus = getBus(false, k + 1);
            if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() < 2)
                continue;
            const int first = getChannelIndexInProcessBlockBuffer(false, k + 1, 0);
            if (first < 0 || first + 1 >= bufferChannels)
                continue;
            // Slots 0 and 1 are the main pair and part k uses 2 + 2k and 3 + 2k, so part 1 has 4
            // and 5. renderUpTo lays out the fifos the same way, and the two must stay in step.
            destinations[2 + 2 * k] = buffer.getWritePointer(first);
            destinations[3 + 2 * k] = buffer.getWritePointer(first + 1);
            activePartMask |= 1u << k;
        }

    // Render in chunks, each message applied at its frame. A block of no samples keeps
    // its messages for the next one, so no note is lost.
    sortQueuedMidi(soundChipMidi);
    size_t next = 0;
    for (int w = 0; w < numSamples; w += renderChunkSamples)
    {
        // A block of 2500 samples becomes chunks of 1024, 1024 and 452.
        const int len = std::min(numSamples - w, renderChunkSamples);
        const bool lastChunk = w + len >= numSamples;
        const uint64_t chunkStart = block.chunkStart(w);
        const uint64_t chunkEnd = block.chunkEnd(w, len);

        // Limited to the room left in the fifos, so the fill and the rendering below cannot run
        // past their capacity.
        const int frames =
            std::max(0, std::min(resampler.framesNeeded(len), resampler.fifoCapacity - resampler.fill));
        // Cleared beforehand because renderUpTo writes nothing while the sound is off; those
        // frames then stay silent.
        for (std::vector<float>& fifo : resampler.fifos)
            std::fill_n(fifo.data() + resampler.fill, frames, 0.0f);
        resampler.pendingFrames = frames;
        chunkFill = resampler.fill;
        chunkRendered = 0;

        // Relies on the messages being sorted by cycle. The last chunk also takes those stamped at
        // or beyond the block's end, since the queue is emptied afterwards.
        while (next < soundChipMidi.size() && (lastChunk || soundChipMidi[next].cycle < chunkEnd))
        {
            const QueuedMidiMessage& m = soundChipMidi[next++];
            // Everything before the message's frame is rendered first, so the message affects only
            // the frames that follow it.
            renderUpTo(chunkFrame(m.cycle, chunkStart, chunkEnd, frames));
            soundChip.handleMidi(m.message.bytes.data(), int(m.message.bytes.size));
        }
        renderUpTo(frames);
        // The new frames count as filled only now, because renderUpTo places its output relative
        // to the fill level saved in chunkFill.
        resampler.fill += resampler.pendingFrames;
        resampler.pendingFrames = 0;

        float* at[OutputResampler::kChannels];
        for (int c = 0; c < OutputResampler::kChannels; ++c)
            at[c] = destinations[c] != nullptr ? destinations[c] + w : nullptr;
        resampler.consume(resampler.produce(at, len));
    }
    if (numSamples > 0)
        soundChipMidi.clear();

    // A mono bus gets the average of both sides: 0.8 left and 0.4 right give 0.6.
    if (mainChannels == 1 && destinations[0] != nullptr)
        for (int i = 0; i < numSamples; ++i)
            destinations[0][i] = 0.5f * (destinations[0][i] + renderScratch[size_t(i)]);

    updateLevelMeters(numSamples);

    if (numSamples >= 1 && bufferChannels >= 1)
    {
        // Kept for skipBlock, which fades from these values if the next block cannot run.
        lastOutput[0] = buffer.getSample(0, numSamples - 1);
        lastOutput[1] = buffer.getSample(bufferChannels >= 2 ? 1 : 0, numSamples - 1);
    }

    // The buffer serves both ways: the host's events have been consumed by now, and the machine's
    // own output takes their place.
    midi.clear();
    sortQueuedMidi(hostMidiOut);
    for (const QueuedMidiMessage& m : hostMidiOut)
        if (m.message.bytes.size > 0)
            midi.addEvent(m.message.bytes.data(), int(m.message.bytes.size), block.sampleAtCycle(m.cycle));
    hostMidiOut.clear();

    publishPanelSnapshot();
    machineLock.exit();
}

void ZentoM14Processor::skipBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Longer messages do not fit a held entry, which unpacks into three bytes, and are dropped, as
    // is anything beyond the capacity.
    for (const juce::MidiMessageMetadata event : midi)
        if (event.numBytes >= 1 && event.numBytes <= 3 &&
            deferredHostMidi.size() < size_t(deferredHostMidiCapacity))
            deferredHostMidi.push_back(packHeldMessage(event.data, event.numBytes));
    midi.clear();

    const int m = std::min(buffer.getNumSamples(), fadeSamples);
    for (int ch = 0; ch < std::min(buffer.getNumChannels(), 2); ++ch)
    {
        float* out = buffer.getWritePointer(ch);
        // Falls in a straight line to exactly zero: over 64 samples the factors run from 63/64
        // down to 0, which avoids a click.
        for (int i = 0; i < m; ++i)
            out[i] = lastOutput[ch] * (1.0f - float(i + 1) / float(m));
    }
    // A second skipped block in a row then stays silent instead of repeating the fade.
    lastOutput[0] = 0.0f;
    lastOutput[1] = 0.0f;
    blockSkipped = true;
}

void ZentoM14Processor::queueHostMessage(const uint8_t* bytes, int size)
{
    uint8_t mapped[3];
    if (size == 3 && drumMap.load() && mapDrumNote(bytes, mapped))
        bytes = mapped;
    // Whole or not at all: a message cut off by a full queue would reach the firmware
    // as a different one.
    if (size > 0 && size_t(size) <= machine.board.serialIn.room())
        machine.board.queueSerialInput(bytes, size_t(size));
}

void ZentoM14Processor::runMachineUntil(uint64_t cycle)
{
    // The machine may already be past the target, and the unsigned subtraction would then wrap to
    // an enormous run.
    if (machine.cpu.cycles < cycle)
        machine.run(cycle - machine.cpu.cycles);
}

void ZentoM14Processor::renderUpTo(int frames)
{
    if (soundOn.load() && frames > chunkRendered)
    {
        // With 10 frames already in the fifo and 40 of this chunk rendered, a call for 100 writes
        // 60 frames from index 50.
        const size_t at = size_t(chunkFill + chunkRendered);
        auto& fifos = resampler.fifos;
        float* partLeft[numParts];
        float* partRight[numParts];
        for (int k = 0; k < numParts; ++k)
        {
            partLeft[k] = fifos[2 + 2 * k].data() + at;
            partRight[k] = fifos[3 + 2 * k].data() + at;
        }
        soundChip.render(fifos[0].data() + at, fifos[1].data() + at, partLeft, partRight, activePartMask,
                         frames - chunkRendered);
    }
    // Advances even with the sound off, so switching it on mid-chunk does not go back over the
    // silent frames, and never moves backwards for a smaller frame number.
    chunkRendered = std::max(chunkRendered, frames);
}
