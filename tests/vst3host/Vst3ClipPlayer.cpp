// A console VST3 host: plays a four-bar MIDI clip into the built bundle and writes
// what comes out as a WAV file, and reads such a file back to check its level.
//
//   vst3_clip_player play <bundle> <out.wav>
//   vst3_clip_player check <in.wav>
//
// The clip plays the parts on the channels the firmware takes them on (Kick 1,
// Snare 2, HiHat 3, Perc 4 with notes 36-47, Bass 5) at 120 BPM, 48 kHz.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int bars = 4;
// A beat at 120 BPM lasts half a second, 24000 samples at 48 kHz, and a quarter of that is 6000.
constexpr int sixteenth = 6000; // samples at 120 BPM
constexpr int barLength = 16 * sixteenth;
constexpr int tail = 24000; // half a second for the last notes to ring
// 4 * 96000 + 24000 = 408000 frames.
constexpr int length = bars * barLength + tail;

// The level a rendering must show: something in every bar, well below full scale.
constexpr float quietestBarPeak = 0.01f; // -40 dBFS
constexpr float loudestPeak = 0.9f; // about -1 dBFS

// Event positions count samples from the start of the clip; play() turns them into positions
// within a block.
juce::MidiBuffer clip()
{
    juce::MidiBuffer midi;
    const auto note = [&](int channel, int number, int at, int steps) {
        midi.addEvent(juce::MidiMessage::noteOn(channel, number, juce::uint8(100)), at);
        // The note ends one sample before the step that follows it, so it is off before that
        // step's notes start: a one-step note at 0 ends at 5999, and the next step begins at 6000.
        midi.addEvent(juce::MidiMessage::noteOff(channel, number), at + steps * sixteenth - 1);
    };
    // Indexed by bar, so it needs at least as many entries as there are bars.
    const int bassLine[] = { 36, 36, 43, 41 };
    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < 16; ++step)
        {
            const int at = bar * barLength + step * sixteenth;
            if (step % 4 == 0)
                note(1, 36, at, 1);
            if (step == 4 || step == 12)
                note(2, 38, at, 1);
            if (step % 2 == 0)
                note(3, step == 14 ? 46 : 42, at, 1);
            // The remainder keeps the number within 36 to 47: bar 3, step 15 gives 36 + 18 % 12 =
            // 42.
            if (step == 6 || step == 15)
                note(4, 36 + (bar + step) % 12, at, 1);
            // Bass notes fall on steps 2, 6, 10 and 14, with the one on step 10 an octave higher.
            // Each lasts two steps, so the last one ends with its bar.
            if (step % 4 == 2)
                note(5, bassLine[bar] + (step == 10 ? 12 : 0), at, 2);
        }
    return midi;
}

int play(const juce::String& bundle, const juce::File& out)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle);
    // Insisting on exactly one type also makes getFirst() below certain to return a description.
    if (types.size() != 1)
    {
        std::fprintf(stderr, "%d plug-ins in %s\n", types.size(), bundle.toRawUTF8());
        return 1;
    }
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin =
        format.createInstanceFromDescription(*types.getFirst(), rate, blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
        return 1;
    }
    plugin->setRateAndBufferSizeDetails(rate, blockSize);
    plugin->prepareToPlay(rate, blockSize);

    const juce::MidiBuffer notes = clip();
    juce::AudioBuffer<float> rendered(2, length);
    juce::AudioBuffer<float> block(plugin->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        // The clip is not a whole number of blocks: 796 blocks cover 407552 frames, and the last
        // one has 448.
        const int n = std::min(blockSize, length - start);
        midi.clear();
        for (const auto event : notes)
            if (event.samplePosition >= start && event.samplePosition < start + n)
                midi.addEvent(event.getMessage(), event.samplePosition - start);
        // The last argument lets the buffer shrink for the short final block without a new
        // allocation.
        block.setSize(block.getNumChannels(), n, false, false, true);
        block.clear();
        plugin->processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            rendered.copyFrom(c, start, block, std::min(c, block.getNumChannels() - 1), 0, n);
    }
    plugin->releaseResources();

    // A JUCE file stream opened on an existing file continues at its end, so an older rendering
    // has to go first.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = out.createOutputStream();
    juce::WavAudioFormat wav;
    // JUCE writes 32-bit WAV as floating point, so levels above full scale reach the file
    // unclipped and check() can find them.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    // createWriterFor takes the stream over only when it succeeds, so until here the unique_ptr
    // frees it on failure.
    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer(rendered, 0, rendered.getNumSamples()))
        return 1;
    std::printf("wrote %s: %d frames\n", out.getFullPathName().toRawUTF8(), length);
    return 0;
}

int check(const juce::File& in)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(in.createInputStream().release(), true));
    // The four bars, 384000 frames, are required because the loop below reads all of them. The
    // tail may be missing.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < bars * barLength)
    {
        std::fprintf(stderr, "%s is not a rendering of the clip\n", in.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::AudioBuffer<float> audio(int(reader->numChannels), int(reader->lengthInSamples));
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    // From here on faults are gathered in ok instead of returning, so the levels of every bar are
    // printed even when one fails.
    bool ok = reader->sampleRate == rate;
    float peak = 0.0f;
    for (int bar = 0; bar < bars; ++bar)
    {
        float barPeak = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            barPeak = std::max(barPeak, audio.getMagnitude(c, bar * barLength, barLength));
        std::printf("bar %d: peak %.1f dBFS\n", bar + 1, juce::Decibels::gainToDecibels(barPeak));
        ok = ok && barPeak >= quietestBarPeak;
        peak = std::max(peak, barPeak);
    }
    // Comparisons with a NaN are false, so a peak can miss one. Each sample is therefore looked at
    // by itself.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ok = ok && std::isfinite(audio.getSample(c, i));
    // The bars leave out the tail, so the peak is taken once more over the whole file.
    peak = std::max(peak, audio.getMagnitude(0, audio.getNumSamples()));
    std::printf("peak %.1f dBFS, %s\n", juce::Decibels::gainToDecibels(peak),
                ok && peak <= loudestPeak ? "ok" : "out of range");
    return ok && peak <= loudestPeak ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "play" && argc == 4)
    {
        // The plug-in's settings file goes to a folder of the player's own.
        const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getNonexistentChildFile("zm14-clip-home", "", false);
        home.createDirectory();
        // Set before play() loads the bundle, so the plug-in sees the new folder from its first
        // look at HOME.
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        // getChildFile takes an absolute path as it is and resolves a relative one against the
        // working directory.
        const int result = play(argv[2], juce::File::getCurrentWorkingDirectory().getChildFile(argv[3]));
        // The plug-in instance lives inside play(), so it is already destroyed when its folder is
        // removed.
        home.deleteRecursively();
        return result;
    }
    if (mode == "check" && argc == 3)
        return check(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));
    std::fprintf(stderr, "usage: %s play <bundle> <out.wav> | check <in.wav>\n", argv[0]);
    // Exit code 2 marks a wrong command line, apart from 1 for a failed run.
    return 2;
}
