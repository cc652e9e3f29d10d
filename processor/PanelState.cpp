/*
 * Carries panel input to the machine and the machine's visible state back. postPanelEvent queues
 * events under a short lock, and applyPanelEvents turns them into key presses, pot readings, wheel
 * steps and note requests. In the other direction publishPanelSnapshot fills one shared snapshot,
 * which copyPanelSnapshot hands out under the same lock. updateLevelMeters prepares the levels and
 * peaks that go into it. Applying and publishing touch the machine directly, so the idle timer
 * holds machineLock around both.
 */
#include "ZentoM14Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Where the firmware keeps the panel's state in RAM A.
constexpr size_t knobValueBase = 405;
// Byte b of Sound k of part p lies at 7981 + 4096p + 32k + b. As 128 records of 32 bytes fill
// 4096, the parts follow each other without a gap.
constexpr size_t soundRecordBase = 7981;
constexpr size_t soundRecordPartStride = 4096;
constexpr size_t soundRecordSize = 32;
// One 32-byte record per part; byte 1 holds the Sound number and byte 2 the instrument. For Bass
// the number is at 37431 + 128 + 1 = 37560.
constexpr size_t currentSoundBase = 37431;
constexpr size_t synthExampleFlag = 181;
constexpr size_t synthExampleSound = 2289;
constexpr int synthExampleCount = 32;
constexpr int storedSounds = 128;

constexpr uint8_t ledLatchBase = 0x19;
constexpr int wheelDirectionKey = 43;
// In cycles of a microsecond: pulses start at least 35 ms apart and last 6 ms, so the key is up
// between two steps.
constexpr uint64_t wheelPulseSpacing = 35000;
constexpr uint64_t wheelPulseLength = 6000;
// At 35 ms a step, a full backlog takes a little over two seconds to play out.
constexpr int maxPendingWheelSteps = 64;

constexpr float meterFullScale = 0.33f;
constexpr double meterFallDbPerSecond = 26.0;
constexpr double peakHoldSeconds = 1.0;

// Value 0 reads 1020 and 127 reads 4, in steps of 8. createParameters inverts this for its
// defaults, so the two must change together.
int potReading(int value)
{
    return std::min(1020 - 8 * std::clamp(value, 0, 127), 1023);
}
}

void ZentoM14Processor::postPanelEvent(int kind, int index, int value)
{
    const juce::SpinLock::ScopedLockType lock(panelEventLock);
    // Beyond the limit an event is dropped, which keeps the queue bounded when nothing is emptying
    // it.
    if (pendingPanelEvents.size() < static_cast<size_t>(panelEventLimit))
        pendingPanelEvents.push_back({ kind, index, value });
}

void ZentoM14Processor::applyPanelEvents()
{
    {
        const juce::SpinLock::ScopedLockType lock(panelEventLock);
        // Swapping keeps the lock brief, so whoever posts never waits while events are applied.
        // The other vector was cleared at the end of the last call, so the queue restarts empty.
        std::swap(pendingPanelEvents, appliedPanelEvents);
    }

    for (const PanelEvent& event : appliedPanelEvents)
    {
        const int index = event.index;
        switch (event.kind)
        {
            case PanelEvent::keyDown:
                if (index >= 0 && index < Board::keyCount)
                    machine.pressKey(index);
                break;
            case PanelEvent::keyUp:
                if (index >= 0 && index < Board::keyCount)
                    machine.releaseKey(index);
                break;
            case PanelEvent::wheelSteps:
            {
                // Only the sign of the index counts: 5 is still one step.
                const int step = index > 0 ? 1 : -1;
                // Turning back discards the steps still waiting: with 10 pending, one step the
                // other way leaves -1, not 9.
                if (pendingWheelSteps != 0 && (pendingWheelSteps > 0) != (step > 0))
                    pendingWheelSteps = 0;
                pendingWheelSteps =
                    std::clamp(pendingWheelSteps + step, -maxPendingWheelSteps, maxPendingWheelSteps);
                break;
            }
            case PanelEvent::knobValue:
                if (index >= 0 && index < numPots)
                    machine.board.pots[index] = static_cast<uint16_t>(potReading(event.value));
                break;
            case PanelEvent::auditionPart:
                if (index >= 0 && index < numParts)
                    auditionRequest[index] = true;
                break;
            case PanelEvent::keyboardNote:
                // The value packs the note in its low 7 bits and the velocity from bit 8 up: 25660
                // is velocity 100, note 60.
                if (index >= 0 && index < numParts &&
                    keyboardNotes.size() < static_cast<size_t>(keyboardNoteLimit))
                    keyboardNotes.push_back({ index, event.value & 0x7F, (event.value >> 8) & 0x7F });
                break;
            default: break;
        }
    }
    appliedPanelEvents.clear();
    // Runs even when no event came in, since steps from earlier calls may still be waiting.
    stepDataWheel();
}

void ZentoM14Processor::stepDataWheel()
{
    const uint64_t now = machine.cpu.cycles;
    // After a reset the old time lies ahead, and the unsigned subtraction below would wrap to a
    // huge gap and let a pulse out at once.
    if (now < lastWheelPulseCycle)
        lastWheelPulseCycle = 0;
    if (pendingWheelSteps == 0 || now - lastWheelPulseCycle < wheelPulseSpacing)
        return;

    machine.board.keyStates[Machine::wheelPulseKey] = 1;
    machine.board.keyStates[wheelDirectionKey] = pendingWheelSteps < 0 ? 1 : 0;
    machine.wheelKeyReleaseCycle = now + wheelPulseLength;

    lastWheelPulseCycle = now;
    // One step nearer zero from either side, so each call sends at most one pulse.
    pendingWheelSteps += pendingWheelSteps > 0 ? -1 : 1;
}

void ZentoM14Processor::publishPanelSnapshot()
{
    // The clock is read only while a hold may still run: a deadline once passed stays passed,
    // and on this path a reading of the clock costs about a microsecond after the idle
    // timer's sleep.
    const double freezeUntil = lcdFreezeUntilMs.load();
    bool lcdFrozen = false;
    if (freezeUntil != lcdThawedAt)
    {
        lcdFrozen = freezeUntil > juce::Time::getMillisecondCounterHiRes();
        if (!lcdFrozen)
            lcdThawedAt = freezeUntil;
    }

    // Filled in place, every field each time, except the 640 scattered bytes of the
    // Sounds' instruments: those are gathered again only when RAM A may have changed.
    const juce::SpinLock::ScopedLockType lock(snapshotLock);
    PanelSnapshot& s = snapshot;
    const Board& board = machine.board;
    const uint8_t* ramA = board.ramA.data();
    const bool drumBoard = machine.expansionFitted(0);
    const bool synthBoard = machine.expansionFitted(1);

    std::memcpy(s.lcdDdram, lcdFrozen ? frozenLcd : board.lcdDdram, sizeof s.lcdDdram);
    // frozenLcd holds the display bytes first and the character shapes straight after them.
    std::memcpy(s.lcdCgram, lcdFrozen ? frozenLcd + sizeof s.lcdDdram : board.lcdCgram, sizeof s.lcdCgram);
    std::memcpy(s.ledBytes, machine.cpu.internalRam + ledLatchBase, sizeof s.ledBytes);
    for (int i = 0; i < numPots; ++i)
        s.knobValues[i] = ramA[knobValueBase + static_cast<size_t>(i)];
    s.loopFade = loopFadeParam != nullptr ? loopFadeParam->get() : 127;

    std::memcpy(s.keyStates, board.keyStates, sizeof s.keyStates);
    s.midiInCount = midiInCount.load();
    s.midiOutCount = midiOutCount.load();
    std::copy(std::begin(level), std::end(level), s.level);
    std::copy(std::begin(peak), std::end(peak), s.peak);

    // The boards that count are those whose sockets an image really filled.
    s.drumBoard = drumBoard ? 1 : 0;
    s.synthBoard = synthBoard ? 1 : 0;

    // The cycle count went backwards, so the machine restarted and the remembered example no
    // longer applies.
    if (machine.cpu.cycles < lastSnapshotCycle)
        exampleSound = -1;
    lastSnapshotCycle = machine.cpu.cycles;
    const int bassSound = ramA[currentSoundBase + 1 + soundRecordSize * 4];
    const int example = ramA[synthExampleSound];
    const bool exampleAvailable = synthBoard && ramA[synthExampleFlag] != 0;
    // Bit 7 marks an example and the low bits name its Sound: 0x85 with Bass on Sound 5 sets
    // example 5. It is then remembered even if the mark goes away, until Bass changes Sound or
    // examples become unavailable.
    if (exampleAvailable && (example & 0x80) != 0 && (example & 0x7F) == bassSound &&
        bassSound < synthExampleCount)
        exampleSound = bassSound;
    else if (exampleSound >= 0 && (!exampleAvailable || bassSound != exampleSound))
        exampleSound = -1;

    const bool gatherInstruments = board.ramAWrites != instrumentsRamAWrites;
    for (int p = 0; p < numParts; ++p)
    {
        const size_t current = currentSoundBase + soundRecordSize * static_cast<size_t>(p);
        s.partSound[p] = ramA[current + 1];
        s.partInstrument[p] = ramA[current + 2];
        if (gatherInstruments)
            for (int k = 0; k < storedSounds; ++k)
                s.soundInstrument[p][k] =
                    ramA[soundRecordBase + soundRecordPartStride * static_cast<size_t>(p) +
                         soundRecordSize * static_cast<size_t>(k) + 2];
        s.soundCount[p] = (p == 4 || drumBoard) ? 128 : 64;
    }
    instrumentsRamAWrites = board.ramAWrites;
    // Examples are published as 128 to 159, above the stored Sounds 0 to 127, so a reader can tell
    // them apart.
    if (exampleSound >= 0)
        s.partSound[4] = static_cast<uint8_t>(128 + exampleSound);

    s.firmwareLoaded = board.firmware.size() >= SoundChip::minimumFirmwareBytes ? 1 : 0;
    s.initializing = machine.bootAutomationState != Machine::bootIdle ? 1 : 0;
    s.machineSeconds = static_cast<double>(machine.cpu.cycles) / 1000000.0;
}

PanelSnapshot ZentoM14Processor::copyPanelSnapshot() const
{
    const juce::SpinLock::ScopedLockType lock(snapshotLock);
    return snapshot;
}

void ZentoM14Processor::updateLevelMeters(int numSamples)
{
    float in[numParts];
    for (int k = 0; k < numParts; ++k)
    {
        in[k] = soundChip.meter[k] / meterFullScale;
        // Cleared after reading, so that a level already counted isn't seen again on the next
        // call.
        soundChip.meter[k] = 0.0f;
    }

    const double dt = numSamples / hostSampleRate;
    // The factor comes from elapsed time, so meters fall equally fast at any block size: 480
    // samples at 48 kHz are 10 ms, or 0.26 dB, a factor of about 0.97.
    const float fall = static_cast<float>(std::pow(10.0, -meterFallDbPerSecond * dt / 20.0));
    for (int k = 0; k < numParts; ++k)
    {
        // A louder input shows at once, while a quieter one lets the level sink gradually.
        level[k] = std::max(level[k] * fall, in[k]);
        if (in[k] >= peak[k])
        {
            peak[k] = in[k];
            peakAge[k] = 0.0;
        }
        else
        {
            peakAge[k] += dt;
            // After a second without a new maximum the peak sinks at the level's rate, but never
            // below the level itself.
            if (peakAge[k] > peakHoldSeconds)
                peak[k] = std::max(peak[k] * fall, level[k]);
        }
    }
}
