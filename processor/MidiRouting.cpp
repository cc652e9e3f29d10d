/*
 * Collects the MIDI the firmware sends on two ports, adds the panel's own notes, and queues the
 * messages for the sound chip and the host. Each port has its own parser, which gathers bytes into
 * a message before routeMessage chooses the queues. Panel notes are built whole in auditionNote
 * and follow the same rules. A part's audition is timed by auditionSamplesLeft: playPanelNotes
 * starts the count, and endAuditions or releasePanelNotes ends the note.
 */
#include "ZentoM14Processor.h"

#include "MidiRules.h"

#include <utility>

namespace
{
constexpr size_t soundChipQueueLimit = 65536;
constexpr int auditionVelocity = 110;
constexpr double auditionSeconds = 0.4;

QueuedMidiMessage queued(const TimedMidiMessage& message)
{
    return QueuedMidiMessage{ message.cycle, message };
}
}

void ZentoM14Processor::connectMachineCallbacks()
{
    machine.board.soundChipMidiOut = [this](uint8_t byte, uint64_t cycle) {
        soundChipPortCallback(byte, cycle);
    };
    machine.board.serialOut = [this](uint8_t byte, uint64_t cycle) { serialOutCallback(byte, cycle); };
}

void ZentoM14Processor::soundChipPortCallback(uint8_t byte, uint64_t cycle)
{
    // The board hands over every byte written to the port's data address; only those
    // written in UART mode are MIDI.
    if (machine.board.soundChipUartMode == 0)
        return;
    TimedMidiMessage message;
    if (!soundChipPortParser.push(byte, cycle, message))
        return;
    const zentom14::MidiRoute route =
        zentom14::routeMessage(zentom14::MidiStream::soundChipPort, midiOutputMode.load(), passClock.load(),
                               message.bytes.data(), message.bytes.size);
    // A full chip queue drops the message for the chip only; the host can still receive it.
    if (route.toChip && soundChipMidi.size() < soundChipQueueLimit)
        soundChipMidi.push_back(queued(message));
    if (route.toHost)
        hostMidiOut.push_back(queued(message));
}

void ZentoM14Processor::serialOutCallback(uint8_t byte, uint64_t cycle)
{
    TimedMidiMessage message;
    if (!serialOutParser.push(byte, cycle, message))
        return;
    // Counted before routing, so the counter moves even when the output mode keeps the message
    // from the host.
    if (zentom14::countsAsMidiOut(message.bytes.data(), message.bytes.size))
        midiOutCount.fetch_add(1);
    const zentom14::MidiRoute route =
        zentom14::routeMessage(zentom14::MidiStream::serialOut, midiOutputMode.load(), passClock.load(),
                               message.bytes.data(), message.bytes.size);
    if (route.toHost)
        hostMidiOut.push_back(queued(message));
}

bool ZentoM14Processor::shouldForwardRealtime(const TimedMidiMessage& message) const
{
    return zentom14::shouldForwardRealtime(message.bytes.data(), message.bytes.size, passClock.load());
}

bool ZentoM14Processor::mapDrumNote(const uint8_t* in, uint8_t* out)
{
    return zentom14::mapDrumNote(in, out);
}

// Starts and ends notes alike, since a note-on with velocity 0 is a note-off in MIDI. Part 4, note
// 48, velocity 110 becomes 0x94, 48, 110.
void ZentoM14Processor::auditionNote(int part, int note, int velocity, uint64_t cycle)
{
    QueuedMidiMessage m;
    m.cycle = cycle;
    m.message.cycle = cycle;
    const uint8_t bytes[3] = { uint8_t(0x90 + part), uint8_t(note & 0x7F), uint8_t(velocity & 0x7F) };
    m.message.bytes.assign(bytes, bytes + 3);
    const zentom14::MidiRoute route = zentom14::routeMessage(
        zentom14::MidiStream::panelNotes, midiOutputMode.load(), passClock.load(), bytes, 3);
    // The host's copy has to come first, because the push to the chip queue moves the message
    // away.
    if (route.toHost)
        hostMidiOut.push_back(m);
    soundChipMidi.push_back(std::move(m));
}

void ZentoM14Processor::sortQueuedMidi(std::vector<QueuedMidiMessage>& queue)
{
    zentom14::sortQueuedMidi(queue);
}

void ZentoM14Processor::playPanelNotes(uint64_t cycle)
{
    for (const KeyboardNote& k : keyboardNotes)
        if (k.part >= 0 && k.part < numParts)
            auditionNote(k.part, zentom14::keyboardNoteFor(k.part, k.note), k.velocity, cycle);
    keyboardNotes.clear();

    for (int p = 0; p < numParts; ++p)
    {
        if (!auditionRequest[p])
            continue;
        auditionRequest[p] = false;
        // A part still sounding is released first, at the same cycle. The stable sort keeps that
        // release ahead of the new note.
        if (auditionSamplesLeft[p] >= 1)
            auditionNote(p, auditionNoteNumber[p], 0, cycle);
        int note = zentom14::fixedAuditionNote(p);
        if (p == 3)
        {
            // Each request plays the next of the notes 1 to 12: a counter of 11 plays 12 and wraps
            // to 0.
            note = percAuditionCounter + 1;
            percAuditionCounter = (percAuditionCounter + 1) % 12;
        }
        auditionNoteNumber[p] = note;
        // At 48 kHz this is 19,200 samples.
        auditionSamplesLeft[p] = int32_t(hostSampleRate * auditionSeconds);
        auditionNote(p, note, auditionVelocity, cycle);
    }
}

void ZentoM14Processor::endAuditions(int numSamples, uint64_t cycle)
{
    for (int p = 0; p < numParts; ++p)
    {
        if (auditionSamplesLeft[p] < 1)
            continue;
        // The count falls a whole block at a time, so the note ends with the block that uses it
        // up: 19,200 samples in blocks of 512 take 38 calls.
        auditionSamplesLeft[p] -= numSamples;
        if (auditionSamplesLeft[p] <= 0)
        {
            auditionSamplesLeft[p] = 0;
            auditionNote(p, auditionNoteNumber[p], 0, cycle);
        }
    }
}

void ZentoM14Processor::releasePanelNotes(uint64_t cycle)
{
    // Without audio nothing new may start, but what the user let go of must end, or
    // it would hang until the host plays again.
    for (const KeyboardNote& k : keyboardNotes)
        if (k.velocity == 0 && k.part >= 0 && k.part < numParts)
            auditionNote(k.part, zentom14::keyboardNoteFor(k.part, k.note), 0, cycle);
    keyboardNotes.clear();
    for (int p = 0; p < numParts; ++p)
    {
        // A request made without audio is dropped, or it would sound unexpectedly once audio
        // resumes.
        auditionRequest[p] = false;
        if (auditionSamplesLeft[p] >= 1)
        {
            auditionSamplesLeft[p] = 0;
            auditionNote(p, auditionNoteNumber[p], 0, cycle);
        }
    }
}
