#pragma once

#include "ProcessorFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A host's play head as a test scripts it: what it reports for the next block.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    bool playing = false;
    std::optional<double> ppq = 0.0;
    std::optional<double> bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        if (ppq)
            info.setPpqPosition(*ppq);
        if (bpm)
            info.setBpm(*bpm);
        return info;
    }
};

// One MIDI message as the host sends or receives it.
struct HostEvent
{
    int sample = 0;
    std::vector<uint8_t> bytes;
};

// A host around one processor: it calls processBlock with its own buffer, MIDI and
// play head, and, when it plays, moves the play head on by each block's length.
class Host
{
public:
    explicit Host(ZentoM14Processor& p, double rate = 48000.0, int channels = 2, int maxBlock = 4096)
        : processor(p), sampleRate(rate), buffer(channels, maxBlock)
    {
        processor.stopTimer(); // the tests run the idle tick themselves
        processor.setPlayHead(&head);
        processor.prepareToPlay(rate, maxBlock);
        midi.ensureSize(65536);
    }

    ~Host() { processor.setPlayHead(nullptr); }

    // Runs one block; returns what the processor sent back to the host.
    std::vector<HostEvent> block(int numSamples, const std::vector<HostEvent>& in = {})
    {
        midi.clear();
        for (const HostEvent& e : in)
            midi.addEvent(e.bytes.data(), int(e.bytes.size()), e.sample);
        buffer.setSize(buffer.getNumChannels(), numSamples, false, false, true);
        processor.processBlock(buffer, midi);
        std::vector<HostEvent> out;
        for (const juce::MidiMessageMetadata m : midi)
            out.push_back({ m.samplePosition, std::vector<uint8_t>(m.data, m.data + m.numBytes) });
        if (head.playing && head.ppq && head.bpm)
            *head.ppq += double(numSamples) * *head.bpm / (60.0 * sampleRate);
        return out;
    }

    // Runs blocks until `samples` have passed; the events out carry their sample from
    // the first block's start.
    std::vector<HostEvent> run(int64_t samples, int blockSize)
    {
        std::vector<HostEvent> all;
        for (int64_t done = 0; done < samples; done += blockSize)
            for (HostEvent& e : block(int(std::min<int64_t>(blockSize, samples - done))))
            {
                e.sample += int(done);
                all.push_back(std::move(e));
            }
        return all;
    }

    ZentoM14Processor& processor;
    double sampleRate;
    ScriptedPlayHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// Holds a processor's machine lock on a thread of its own, as a reset on the message
// thread would, until it is destroyed.
class LockHolder
{
public:
    explicit LockHolder(juce::CriticalSection& lock)
        : thread([this, &lock] {
              const juce::ScopedLock held(lock);
              taken.signal();
              release.wait();
          })
    {
        taken.wait();
    }

    ~LockHolder()
    {
        release.signal();
        thread.join();
    }

private:
    juce::WaitableEvent taken;
    juce::WaitableEvent release;
    std::thread thread;
};

inline std::vector<uint8_t> readImage(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef ZM14_FIXTURE_SERIAL_ECHO
// A processor running the serial echo firmware: every MIDI IN byte comes back on MIDI
// OUT and on the sound chip's port, so the host sees when and how its bytes reached
// the machine.
class EchoProcessorTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZentoM14Processor>();
        ASSERT_EQ(processor->installFirmware(readImage(ZM14_FIXTURE_SERIAL_ECHO)), "");
    }

    std::unique_ptr<ZentoM14Processor> processor;
};
#endif
