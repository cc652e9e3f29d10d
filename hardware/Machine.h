#pragma once

#include "Board.h"
#include "CpuCore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The emulated instrument: the main board and the CPU core, the keys the panel
// holds down, the data wheel's pulse release, and the automation that steps the
// firmware's own factory reset through its confirmation. Between instructions it
// does what the microcontroller's peripherals do: interrupts, timers 0, 1 and 2,
// the serial transmit flag and the board's serial timing.
class Machine
{
public:
    struct HeldKey
    {
        int32_t key;
        uint64_t pressCycle;
        uint64_t releaseCycle; // 0 while held
    };

    static constexpr uint64_t sliceCycles = 256;
    static constexpr uint64_t minimumHoldCycles = 60000;
    static constexpr size_t heldKeyCapacity = 64;
    static constexpr int writeKey = 8;
    static constexpr int f1Key = 24;
    static constexpr int wheelPulseKey = 35;

    enum BootAutomation : int32_t
    {
        bootIdle = 0,
        bootAwaitingQuestion = 1,
        bootAwaitingConfirm = 2,
        bootAwaitingMainScreen = 3
    };

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void run(uint64_t cycles);
    void reset();
    void pressKey(int key);
    void releaseKey(int key);
    std::string installFirmware(const std::vector<uint8_t>& image);
    std::string installExpansion(int socket, const std::vector<uint8_t>& image);
    // Fits the boards an expansions mask names: bit 0 the drum board (socket 0), bit 1
    // the synth board (socket 1), bit 2 the I/O board. imageOfKind gives the image of
    // a board kind (1 drum, 2 synth) and is asked only for the boards in the mask; a
    // socket whose image is missing or refused stays empty.
    void fitExpansions(int mask, const std::function<std::vector<uint8_t>(int kind)>& imageOfKind);
    // A board is there when its socket holds an image.
    bool expansionFitted(int socket) const { return !board.expansionImages[socket].empty(); }
    void startInitializeAll();

    Board board;
    CpuCore cpu;
    std::vector<HeldKey> heldKeys;
    uint64_t wheelKeyReleaseCycle = 0;
    int32_t bootAutomationState = bootIdle;
    uint64_t bootAutomationStartCycle = 0;
    // Runs the firmware's wait for a flag in one step up to the next timer, serial or
    // slice event, with the same result as instruction by instruction (which a test
    // compares by turning it off).
    bool skipIdlePolls = true;
    // Counts the timers and the serial timing only at the instructions where one of them
    // acts (an overflow, the timer-2 compare, a transmission's end, a received byte) or
    // that name their registers, with the same result as after every instruction (which
    // a test compares by turning it off).
    bool batchPeripherals = true;

private:
    void runSliceStepwise(uint64_t sliceEnd);
    void runSliceBatched(uint64_t sliceEnd);
    bool touchesPeripherals(uint8_t op) const;
    void syncTimers();
    void countPeripherals();
    uint64_t nextPeripheralEvent() const;
    bool idlePollWaiting() const;
    uint64_t idlePollCycles(uint64_t sliceEnd, uint64_t eventCycle) const;
    void runInstruction();
    void countAfterInstruction(uint64_t elapsed);
    bool startsIdlePoll() const;
    bool skipIdlePoll(uint64_t sliceEnd);
    uint8_t enabledRequests() const;
    bool interruptDue(uint8_t pending, int& source, int32_t& priority);
    void dispatchInterrupt(uint8_t pending);
    void enterInterrupt(int source, int32_t priority);
    void countTimers(uint64_t elapsed);
    void countTimer2(uint64_t elapsed);
    void sliceWork();
    void releaseDueKeys();
    void stepBootAutomation();
    bool lineContains(int line, const char* literal) const;
    HeldKey* findHeldKey(int key);

    // Batched counting: the cycle up to which the timers have counted (every cycle since
    // is an instruction's), and the first cycle at which a peripheral acts.
    uint64_t timerSyncCycle = 0;
    uint64_t nextEventCycle = 0;
};
