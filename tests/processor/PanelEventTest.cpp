/*
 * Follows panel events from the thread that posts them to the machine. postPanelEvent() appends to
 * pendingPanelEvents, and applyPanelEvents() empties that queue and turns its entries into pot
 * readings, key states, audition requests, keyboard notes or waiting wheel steps. Wheel steps are
 * spread over time: an apply releases at most one, and only when enough machine cycles have passed
 * since the last pulse, so the wheel tests run the machine between applies to see the rest.
 */
#include "ProcessorFixture.h"

#include <atomic>
#include <thread>

namespace
{
// Indices into the board's keyStates: the first key is pulsed for a step, the second tells the
// direction, 1 for back.
constexpr int wheelKey = 35;
constexpr int wheelDirectionKey = 43;
constexpr int posters = 4;
}

// Run under ThreadSanitizer too (ZM14_TSAN): four threads post while the machine's
// side applies.
TEST_F(ProcessorTest, PanelEventThreadsDeliverEveryEventInOrder)
{
    auto p = makeProcessor();
    for (int t = 0; t < posters; ++t)
        p->machine.board.pots[t] = 1023; // above any reading a knob value gives
    std::atomic<int> running{ posters };
    std::vector<std::thread> threads;
    // Each thread posts 128 knob values, 8 keys and 8 steps. That makes 576 events in all, below
    // the queue's limit of 1024 even if nothing is applied meanwhile. Keys 0 to 31 leave the
    // wheel's own keys alone.
    for (int t = 0; t < posters; ++t)
        threads.emplace_back([&p, &running, t] {
            for (int v = 0; v < 128; ++v)
            {
                p->postPanelEvent(PanelEvent::knobValue, t, v);
                if (v % 16 == 0)
                {
                    p->postPanelEvent(PanelEvent::keyDown, 8 * t + v / 16, 0);
                    p->postPanelEvent(PanelEvent::wheelSteps, 1, 0);
                }
            }
            --running;
        });

    // A thread's knob values rise, so the pot readings the machine sees may only fall.
    int lowest[posters] = { 1023, 1023, 1023, 1023 };
    bool ordered = true;
    do
    {
        const juce::ScopedLock lock(p->machineLock);
        p->applyPanelEvents();
        for (int t = 0; t < posters; ++t)
        {
            const int pot = p->machine.board.pots[t];
            // A reading that rises would mean an older value was applied after a newer one.
            ordered = ordered && pot <= lowest[t];
            lowest[t] = std::min(lowest[t], pot);
        }
    } while (running > 0);
    for (auto& thread : threads)
        thread.join();
    // Events posted between the loop's last apply and its check of running are still waiting.
    p->applyPanelEvents();

    EXPECT_TRUE(ordered);
    for (int t = 0; t < posters; ++t)
    {
        EXPECT_EQ(p->machine.board.pots[t], 1020 - 8 * 127) << t;
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(p->machine.board.keyStates[8 * t + k], 1) << 8 * t + k;
    }
    // 32 steps: one pulse at the first apply (the machine does not run here), the
    // rest waiting.
    EXPECT_EQ(p->pendingWheelSteps, 31);
    EXPECT_EQ(p->machine.board.keyStates[wheelKey], 1);
}

TEST_F(ProcessorTest, PanelEventsTakeEffectAsTheirKindSays)
{
    auto p = makeProcessor();
    // A reading is 1020 - 8 * value, with the value first brought into 0 to 127: 200 counts as 127
    // and gives 4, -5 counts as 0 and gives 1020, and 64 gives 1020 - 512 = 508.
    const struct
    {
        int value;
        uint16_t pot;
    } knobs[] = { { 200, 4 }, { -5, 1020 }, { 64, 508 }, { 0, 1020 }, { 127, 4 } };
    for (const auto& k : knobs)
    {
        p->postPanelEvent(PanelEvent::knobValue, 34, k.value);
        p->applyPanelEvents();
        EXPECT_EQ(p->machine.board.pots[34], k.pot) << k.value;
    }

    p->postPanelEvent(PanelEvent::keyDown, 64, 0);
    p->postPanelEvent(PanelEvent::auditionPart, 3, 0);
    // The value carries the note in its low byte and the velocity above it: 60 + 256 * 100 is note
    // 60 at velocity 100. 0x7FFF has 255 in the low byte, which comes out as note 127.
    p->postPanelEvent(PanelEvent::keyboardNote, 4, 60 + 256 * 100);
    p->postPanelEvent(PanelEvent::keyboardNote, 3, 60);
    p->postPanelEvent(PanelEvent::keyboardNote, 1, 0x7FFF);
    // Ignored: kind 2, unknown kinds, indices out of range.
    const auto pots = std::vector<uint16_t>(p->machine.board.pots, p->machine.board.pots + Board::potCount);
    p->postPanelEvent(2, 5, 0);
    p->postPanelEvent(9, 5, 0);
    p->postPanelEvent(PanelEvent::knobValue, 35, 0);
    p->postPanelEvent(PanelEvent::knobValue, -1, 0);
    p->postPanelEvent(PanelEvent::auditionPart, 5, 0);
    p->postPanelEvent(PanelEvent::keyboardNote, 5, 60);
    p->postPanelEvent(PanelEvent::keyDown, 65, 0);
    p->applyPanelEvents();

    EXPECT_EQ(p->machine.board.keyStates[Board::footswitchKey], 1);
    const bool auditions[] = { false, false, false, true, false };
    for (int part = 0; part < 5; ++part)
        EXPECT_EQ(p->auditionRequest[part], auditions[part]) << part;
    ASSERT_EQ(p->keyboardNotes.size(), 3u);
    const int notes[][3] = { { 4, 60, 100 }, { 3, 60, 0 }, { 1, 127, 127 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(p->keyboardNotes[i].part, notes[i][0]) << i;
        EXPECT_EQ(p->keyboardNotes[i].note, notes[i][1]) << i;
        EXPECT_EQ(p->keyboardNotes[i].velocity, notes[i][2]) << i;
    }
    EXPECT_EQ(std::vector<uint16_t>(p->machine.board.pots, p->machine.board.pots + Board::potCount), pots);

    p->postPanelEvent(PanelEvent::keyUp, 64, 0);
    p->applyPanelEvents();
    EXPECT_EQ(p->machine.board.keyStates[Board::footswitchKey], 0);
}

TEST_F(ProcessorTest, PanelQueuesStopAtTheirLimits)
{
    auto p = makeProcessor();
    for (int i = 0; i < 1025; ++i)
        p->postPanelEvent(PanelEvent::keyboardNote, 0, 36 + 256 * 64);
    EXPECT_EQ(p->pendingPanelEvents.size(), 1024u);
    EXPECT_GE(p->pendingPanelEvents.capacity(), 1024u);
    p->applyPanelEvents();
    // A second limit follows the first: the queue took 1024 of the 1025 notes, and the apply
    // passes on 256 and drops the others, as the queue is empty afterwards.
    EXPECT_EQ(p->keyboardNotes.size(), 256u);
    EXPECT_TRUE(p->pendingPanelEvents.empty());
    EXPECT_GE(p->keyboardNotes.capacity(), 256u);
}

TEST_F(ProcessorTest, DataWheelPulsesAtMostOncePer35000Cycles)
{
    auto p = makeProcessor();
    // In the first case three steps forward are waiting when the step back arrives; they are
    // dropped, and one pulse with key 43 at 1 remains. With 20,000 cycles between applies, the
    // first apply after a pulse is too early and the next, 40,000 cycles on, may pulse again.
    struct Case
    {
        int forward;
        int back;
        uint64_t runCycles; // between applies
        int pulses; // expected
        int lastDirection; // key 43 at the last pulse
    } cases[] = {
        { 3, 1, 40000, 1, 1 }, // turning back drops what waits
        { 70, 0, 40000, 64, 0 }, // at most 64 wait
        { 5, 0, 46440, 5, 0 }, // 2,048-sample blocks: one step a block
        { 5, 0, 20000, 5, 0 }, // short blocks: every other one
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.forward; ++i)
            p->postPanelEvent(PanelEvent::wheelSteps, 1, 0);
        for (int i = 0; i < c.back; ++i)
            p->postPanelEvent(PanelEvent::wheelSteps, 0, 0);

        std::vector<uint64_t> pulses;
        // The cases share one processor, so the last pulse of the case before must not count for
        // this one.
        uint64_t last = p->lastWheelPulseCycle;
        for (int apply = 0; apply < 200; ++apply)
        {
            p->applyPanelEvents();
            if (p->lastWheelPulseCycle != last)
            {
                last = p->lastWheelPulseCycle;
                pulses.push_back(last);
                EXPECT_EQ(p->machine.board.keyStates[wheelKey], 1);
                // The pulse presses the key and leaves its release to the machine, 6000 cycles
                // later.
                EXPECT_EQ(p->machine.wheelKeyReleaseCycle, last + 6000);
            }
            p->machine.run(c.runCycles);
        }
        EXPECT_EQ(static_cast<int>(pulses.size()), c.pulses) << c.forward << "/" << c.runCycles;
        EXPECT_EQ(p->machine.board.keyStates[wheelDirectionKey], c.lastDirection) << c.forward;
        for (size_t i = 1; i < pulses.size(); ++i)
            EXPECT_GE(pulses[i] - pulses[i - 1], 35000u) << c.forward << "/" << c.runCycles;
        EXPECT_EQ(p->pendingWheelSteps, 0);
    }
}

TEST_F(ProcessorTest, DataWheelAfterAResetStartsAgain)
{
    auto p = makeProcessor();
    p->postPanelEvent(PanelEvent::wheelSteps, 1, 0);
    p->applyPanelEvents();
    const uint64_t first = p->lastWheelPulseCycle;
    ASSERT_GT(first, 0u);

    p->resetMachine();
    // The machine's counter now stands below the last pulse.
    p->postPanelEvent(PanelEvent::wheelSteps, -1, 0);
    p->applyPanelEvents();
    // The pulse from before the reset must not hold this step back: it is due at once, at the
    // current cycle.
    EXPECT_EQ(p->lastWheelPulseCycle, p->machine.cpu.cycles);
    EXPECT_EQ(p->machine.board.keyStates[wheelDirectionKey], 1);
}
