/*
 * Tests the timer tick that keeps the machine running while the host sends no blocks, and the rate
 * setup in prepareToPlay. The tests call the tick by hand and fake the host's silence by moving
 * back the time of the last block, so nothing depends on the real timer. Audio blocks and ticks
 * work on the same machine, cycle count and note queues, which is why the tests look at the lock,
 * at requests left over from one to the other, and at the block that follows a run of ticks.
 */
#include "HostRig.h"

#include "HostTime.h"

#include <cmath>
#include <limits>

namespace
{
class IdleTest : public ProcessorTest
{
protected:
    // Host's constructor stops the processor's own timer and prepares it at 48 kHz. The one block
    // run here leaves each test with a processor that has already played audio.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZentoM14Processor>();
        host = std::make_unique<Host>(*processor);
        host->block(512);
    }

    // The host has not called processBlock for `ms` milliseconds.
    void silentFor(double ms)
    {
        processor->lastProcessBlockMs = juce::Time::getMillisecondCounterHiRes() - ms;
    }

    // Counts only voices whose key is still held, so a voice fading out after its note-off no
    // longer counts. Zero means released, not silent.
    int soundingVoices(int channel, int note) const
    {
        int n = 0;
        for (const auto& v : processor->soundChip.voice)
            n += v.active && v.keyHeld && v.channel == channel && v.note == note;
        return n;
    }

    // The host must stay declared after the processor: members are destroyed in reverse order, and
    // Host's destructor still calls the processor.
    std::unique_ptr<ZentoM14Processor> processor;
    std::unique_ptr<Host> host;
};
}

TEST_F(IdleTest, TakesOverOnlyWhenBlocksStop)
{
    struct Case
    {
        double silentMs;
        bool runs;
    };
    // The switch lies somewhere between 150 and 250 ms of silence. A tick then runs 10,000 cycles,
    // 10 ms of chip time, and may overshoot because an instruction is not cut short.
    for (const Case c : { Case{ 0.0, false }, Case{ 150.0, false }, Case{ 250.0, true } })
    {
        silentFor(c.silentMs);
        const uint64_t before = processor->machine.cpu.cycles;
        processor->hiResTimerCallback();
        const uint64_t ran = processor->machine.cpu.cycles - before;
        if (c.runs)
        {
            EXPECT_GE(ran, 10000u);
            EXPECT_LT(ran, 10030u); // one instruction over at most
        }
        else
            EXPECT_EQ(ran, 0u) << c.silentMs;
    }

    // A busy lock skips the tick.
    silentFor(500.0);
    {
        // The lock has to be held by another thread: a juce::CriticalSection can be entered again
        // by its owner, so holding it here would not stop the tick.
        const LockHolder busy(processor->machineLock);
        const uint64_t before = processor->machine.cpu.cycles;
        processor->hiResTimerCallback();
        EXPECT_EQ(processor->machine.cpu.cycles, before);
    }
}

TEST_F(IdleTest, PanelKeysAndTheDisplayKeepWorking)
{
    silentFor(300.0);
    // The key goes through the panel's event queue, and a single tick must both deliver it and
    // bring the display snapshot up to date.
    processor->postPanelEvent(PanelEvent::keyDown, 24, 0);
    processor->hiResTimerCallback();
    EXPECT_EQ(processor->machine.board.keyStates[24], 1);
    EXPECT_TRUE(processor->hostMidiOut.empty());
    EXPECT_TRUE(processor->soundChipMidi.empty());
    EXPECT_EQ(std::memcmp(processor->copyPanelSnapshot().lcdDdram, processor->machine.board.lcdDdram, 80), 0);
}

TEST_F(IdleTest, NotesEndButDoNotStartWithoutAudio)
{
    // A Bass key held while audio ran.
    processor->keyboardNotes.push_back({ 4, 50, 100 });
    host->block(512);
    ASSERT_EQ(soundingVoices(4, 50), 1);

    // Released while the host is stopped: the chip hears the note-off; a new key and an
    // audition asked for meanwhile do not sound.
    silentFor(300.0);
    // Entries are channel, note and velocity, with velocity 0 as the release.
    processor->keyboardNotes.push_back({ 4, 50, 0 });
    processor->keyboardNotes.push_back({ 4, 55, 100 });
    processor->auditionRequest[1] = true;
    processor->hiResTimerCallback();
    EXPECT_EQ(soundingVoices(4, 50), 0);
    EXPECT_EQ(soundingVoices(4, 55), 0);
    EXPECT_EQ(soundingVoices(1, 38), 0);
    // The unplayed key and audition must be used up, not kept, or they would sound late when audio
    // resumes.
    EXPECT_TRUE(processor->keyboardNotes.empty());
    EXPECT_FALSE(processor->auditionRequest[1]);

    // An audition sounding when audio stopped ends too.
    processor->auditionRequest[0] = true;
    host->block(512);
    ASSERT_EQ(soundingVoices(0, 36), 2); // a kick plays on two voices
    silentFor(300.0);
    // The audition's remaining time is counted in samples, so without blocks it would not run out;
    // the tick has to end it and clear the counter.
    processor->hiResTimerCallback();
    EXPECT_EQ(soundingVoices(0, 36), 0);
    EXPECT_EQ(processor->auditionSamplesLeft[0], 0);
}

TEST_F(IdleTest, AudioResumingResynchronises)
{
    silentFor(300.0);
    for (int tick = 0; tick < 11; ++tick)
        processor->hiResTimerCallback();
    const uint64_t cycles = processor->machine.cpu.cycles;
    // Works on a copy, since blockCycles updates the fraction and the processor needs its own
    // unchanged for the real block. A block of 512 samples is 10,666 or 10,667 cycles, depending
    // on the carry.
    double fraction = processor->cycleFraction;
    const uint64_t n = zentom14::blockCycles(zentom14::cyclesPerSample(48000.0), 512, fraction);
    host->block(512);
    // The block counts on from where the ticks left the machine, not from where audio stopped.
    // Otherwise the 110,000 or more idle cycles would put the block's timing behind the machine.
    EXPECT_EQ(processor->blockStartCycle, cycles + n);
}

TEST_F(IdleTest, NothingWithoutFirmware)
{
    // One byte short of 64 KB is enough for the image to count as absent.
    processor->machine.board.firmware.resize(65535);
    silentFor(300.0);
    const uint64_t before = processor->machine.cpu.cycles;
    processor->hiResTimerCallback();
    EXPECT_EQ(processor->machine.cpu.cycles, before);
}

TEST_F(ProcessorTest, LatencyFollowsTheRate)
{
    ZentoM14Processor p;
    p.stopTimer();
    struct Case
    {
        double rate;
        double used;
        int latency;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Order matters: the last case falls back to 44,100, so the 48,000 prepared after the loop is
    // a real change of rate.
    const Case cases[] = { { 0.0, 44100.0, 0 },      { -1.0, 44100.0, 0 },     { nan, 44100.0, 0 },
                           { 44100.0, 44100.0, 0 },  { 48000.0, 48000.0, 35 }, { 22050.0, 22050.0, 32 },
                           { 96000.0, 96000.0, 70 }, { 1.0e6, 44100.0, 0 } };
    for (const Case& c : cases)
    {
        p.prepareToPlay(c.rate, 512);
        EXPECT_EQ(p.hostSampleRate, c.used) << c.rate;
        EXPECT_EQ(p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ(p.cycleFraction, 0.0);
        EXPECT_GE(p.renderScratch.capacity(), 16384u);
    }

    // The same rate again prepares nothing anew.
    p.prepareToPlay(48000.0, 512);
    // The phase serves as a marker: it survives only if the second call, with the same rate but
    // another block size, leaves the resampler alone.
    p.resampler.phase = 0.25;
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.resampler.phase, 0.25);
    EXPECT_EQ(p.getLatencySamples(), 35);
}

TEST_F(ProcessorTest, PrepareToPlaySetsTheRateUnderTheMachineLock)
{
    ZentoM14Processor p;
    p.stopTimer();
    p.prepareToPlay(44100.0, 512);
    p.cycleFraction = 0.5;
    // LockHolder returns only once its thread has the lock, so the prepare started next cannot get
    // in first. The pointer lets the test release it midway.
    std::unique_ptr<LockHolder> busy = std::make_unique<LockHolder>(p.machineLock);
    std::thread prepare([&p] { p.prepareToPlay(96000.0, 512); });
    // Gives the other thread time to reach the lock. Until it is released, the rate and the
    // fraction must both keep their old values, as a block running under the lock would need them
    // to match.
    juce::Thread::sleep(50);
    EXPECT_EQ(p.hostSampleRate, 44100.0);
    EXPECT_EQ(p.cycleFraction, 0.5);
    busy.reset();
    // Joining first makes the reads below see the finished change, and the thread must end before
    // p, which it holds by reference.
    prepare.join();
    EXPECT_EQ(p.hostSampleRate, 96000.0);
    EXPECT_EQ(p.cycleFraction, 0.0);
}
