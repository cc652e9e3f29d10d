/*
 * Runs the processor's save and restore against real sessions, edited trees, damaged streams and
 * arbitrary RAM. The tests share one pattern: save a state, change the processor or the tree,
 * observe, restore, observe again and compare the two observations. Work on the machine happens
 * under machineLock and advances by an explicit number of cycles, so a key, note or knob change
 * takes effect in the firmware when the machine is next run. Most expectations compare whole
 * observations, so an unexpected side effect, an extra boot included, fails a test as surely as a
 * wrong value.
 */
#include "StateRig.h"

#include <chrono>

using namespace staterig;

namespace
{

// Panel keys of the built-in firmware.
constexpr int playKey = 16, recordKey = 17, stopKey = 23;
// Select keys count down as parts count up: part 0 is key 15 and part 3 is key 12.
constexpr int selectKey(int part)
{
    return 15 - part;
}
// Pads are numbered from 1 and lie in two descending runs of eight: pads 1 to 8 are keys 55 down
// to 48, pads 9 to 16 are keys 63 down to 56. Pad 6, for example, is key 50.
constexpr int padKey(int n)
{
    return n <= 8 ? 56 - n : 72 - n;
}

// Works the machine the way the panel does, under the machine lock.
void click(ZentoM14Processor& p, int key)
{
    // The lock is held across press, release and run, so nothing else that takes it can come
    // between the key events and the cycles in which the firmware handles them.
    const juce::ScopedLock lock(p.machineLock);
    p.machine.pressKey(key);
    p.machine.releaseKey(key);
    p.machine.run(150000);
}

// Takes the lock itself and lets go on return, so callers can queue input under their own lock
// between two runs.
void runMachine(ZentoM14Processor& p, uint64_t cycles)
{
    const juce::ScopedLock lock(p.machineLock);
    p.machine.run(cycles);
}

// Some pots have no parameter, so tests that need a restorable pot look one up here. The result is
// -1 when there is none, which callers must rule out before using it as an index.
int firstPotWithParameter(ZentoM14Processor& p)
{
    for (int i = 0; i < ZentoM14Processor::numPots; ++i)
        if (p.potParams[i] != nullptr)
            return i;
    return -1;
}

// Builds the saved form of the pots: decimal numbers with commas between them and none at the end,
// so {5, 5} gives "5,5". An empty vector gives an empty string.
juce::String potsOf(const std::vector<int>& values)
{
    juce::StringArray pieces;
    for (int v : values)
        pieces.add(juce::String(v));
    return pieces.joinIntoString(",");
}

class PluginState : public ProcessorTest
{
};

// A session worked through the panel: a pattern recorded, a Sound edited with a
// knob, names, options, pots and Loop Fade changed; then restored elsewhere.
TEST_F(PluginState, BusySessionComesBackExactly)
{
    auto saved = makeProcessor();
    auto& p = *saved;
    const int knob = firstPotWithParameter(p);
    // The knob indexes board.pots further down, so a result of -1 has to end the test here.
    ASSERT_GE(knob, 0);

    click(p, padKey(6));
    click(p, selectKey(3));
    click(p, recordKey);
    click(p, playKey);
    runMachine(p, 200000);
    {
        const juce::ScopedLock lock(p.machineLock);
        // A MIDI note-on: 0x9 is the message, the low nibble 3 the zero-based channel, 38 the note
        // and 100 the velocity.
        const uint8_t note[] = { 0x93, 38, 100 };
        p.machine.board.queueSerialInput(note, sizeof note);
    }
    // The queued note needs machine time to be received and recorded before the stop key ends the
    // take.
    runMachine(p, 2000000);
    click(p, stopKey);
    {
        const juce::ScopedLock lock(p.machineLock);
        // Pot positions run downwards in steps of 8 from 1020, so value 17 is 1020 - 136 = 884.
        // The position is written straight to the board, which makes this a knob turn the firmware
        // sees and not a parameter change.
        p.machine.board.pots[knob] = 1020 - 8 * 17;
        p.machine.run(400000);
    }

    p.midiOutputMode = 2;
    p.passClock = true;
    p.drumMap = true;
    p.soundOn = false;
    p.hostSync = true;
    p.fxOn = true;
    p.eqOn = false;
    p.separateOuts = true;
    // Multiplying by the odd number 41 gives the pots distinct values within 0 to 127: pot 0 gets
    // 3, pot 1 gets 44, and pot 4 wraps from 167 to 39. A restore that mixed up two pots would
    // therefore show.
    for (int i = 0; i < ZentoM14Processor::numPots; ++i)
        if (p.potParams[i] != nullptr)
            *p.potParams[i] = (i * 41 + 3) % 128;
    *p.loopFadeParam = 33;
    {
        // The parameters' knob events reach the firmware, which keeps them in RAM.
        const juce::ScopedLock lock(p.machineLock);
        // Applying the events has to come before the run; otherwise the firmware would spend these
        // cycles without seeing the new knob values.
        p.applyPanelEvents();
        p.machine.run(400000);
    }
    {
        const juce::ScopedLock lock(p.nameLock);
        p.soundNames[0][0] = "Boom";
        // The name goes in the last Sound slot of its part and ends in a two-byte UTF-8 character,
        // which covers both the table's edge and text outside ASCII.
        p.soundNames[2][159] = juce::String::fromUTF8("Hi\xc3\xa9");
        p.soundNames[4][80] = "Acid line";
    }

    // Observed before saving, with the machine not run in between, so the observation and the
    // saved bytes describe the same moment.
    const auto before = observe(p);
    const auto state = saveState(p);
    // A genuine save has to pass the same stream check that guards against malformed input.
    ASSERT_TRUE(zentom14::isSafeStateStream(state.data(), state.size()));

    auto fresh = makeProcessor();
    // The blank observation serves twice: it shows that the session really changed the RAM, and it
    // gives the boot count from which the restore is measured.
    const auto blank = observe(*fresh);
    // RAM B from 0x8000 up is the firmware's scratch memory, cleared at start-up.
    const size_t scratch = 0x8000;
    // Without these two assertions the RAM comparisons after the restore could pass on a session
    // that had recorded and edited nothing.
    ASSERT_NE(blank.ramA, before.ramA) << "the session left no Sound edit";
    ASSERT_FALSE(std::equal(blank.ramB.begin(), blank.ramB.begin() + scratch, before.ramB.begin()))
        << "the session recorded no pattern";
    restore(*fresh, state);
    const auto after = observe(*fresh);

    EXPECT_EQ(after.ramA, before.ramA);
    // Only the part below 0x8000 can be compared with the running session, since the boot clears
    // the scratch memory above it.
    EXPECT_TRUE(std::equal(before.ramB.begin(), before.ramB.begin() + scratch, after.ramB.begin()));
    EXPECT_EQ(after.output, 2);
    EXPECT_TRUE(after.passClock && after.drumMap && after.hostSync && after.fxOn && after.separateOuts);
    EXPECT_FALSE(after.soundOn || after.eqOn);
    EXPECT_EQ(after.parameters, before.parameters);
    EXPECT_EQ(after.boardPots, before.boardPots);
    EXPECT_EQ(after.loopFade, 33);
    EXPECT_EQ(after.names, before.names);
    // Both processors start with the same expansions mask, so loading the RAM costs a single boot.
    EXPECT_EQ(after.bootCount, blank.bootCount + 1);
    EXPECT_TRUE(onMainScreen(*fresh)) << displayLine(*fresh, 0) << "|" << displayLine(*fresh, 1);

    // The saving instrument restarted from its own state is the same instrument,
    // scratch memory included.
    restore(p, state);
    const auto restarted = observe(p);
    EXPECT_EQ(restarted.ramA, after.ramA);
    EXPECT_EQ(restarted.ramB, after.ramB);
    // Both instruments have now booted from the same bytes, so even their new saves must match
    // byte for byte.
    EXPECT_EQ(saveState(p), saveState(*fresh));
}

TEST_F(PluginState, WrittenInTheFormatsOrder)
{
    auto p = makeProcessor();
    const auto tree = saveTree(*p);
    const char* order[] = { "version", "output",   "passClock", "drumMap", "expansions",
                            "soundOn", "hostSync", "fxOn",      "eqOn",    "separateOuts",
                            "pots",    "loopFade", "ram" };
    // Must stop the test on a mismatch, because the loop below indexes order by the tree's
    // property count.
    ASSERT_EQ(tree.getNumProperties(), (int)std::size(order));
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ(tree.getPropertyName(i).toString(), juce::String(order[i]));
    EXPECT_EQ((int)tree["version"], 1);
    // 131072 bytes is 128 KiB, the one size the reader accepts; the reader cases try one byte less
    // and one byte more.
    EXPECT_EQ(tree["ram"].getBinaryData()->getSize(), 131072u);
    ASSERT_EQ(tree.getNumChildren(), 1);
    EXPECT_TRUE(tree.getChild(0).hasType("names"));
    // The "names" child is written even when no Sound has a name, and then has no entries.
    EXPECT_EQ(tree.getChild(0).getNumChildren(), 0);
}

// The reader's rules, one case each on the same processor, starting from its
// own saved state.
TEST_F(PluginState, ReaderRules)
{
    auto owner = makeProcessor();
    auto& p = *owner;
    const int pot = firstPotWithParameter(p);
    ASSERT_GE(pot, 0);
    const auto base = saveTree(p);

    // edit turns a copy of the start state into the tree to restore; check compares what was
    // observed on either side of that restore. The lambdas capture the processor by reference, so
    // they see its state at the time they are called.
    struct Case
    {
        const char* name;
        std::function<void(juce::ValueTree&)> edit;
        std::function<void(const Observed& before, const Observed& after)> check;
    };
    auto potValues = [&](int count, int value) {
        std::vector<int> values((size_t)count, value);
        return potsOf(values);
    };
    // The expectation is taken by value: change alters a private copy of the earlier observation,
    // and then every field is compared. A case thus names what may differ and implicitly forbids
    // everything else.
    auto sameExcept = [](Observed expected, const Observed& after, auto&& change) {
        change(expected);
        EXPECT_EQ(after, expected);
    };
    // The board position for parameter value 0. Value v sits at 1020 - 8 * v, so 5 is 980 and 127
    // is 4.
    const uint16_t atZero = 1020;

    const Case cases[] = {
        { "20 pot pieces restore pots 0-19",
          [&](juce::ValueTree& t) { t.setProperty("pots", potValues(20, 5), nullptr); },
          [&](const Observed& b, const Observed& a) {
              for (int i = 0; i < ZentoM14Processor::numPots; ++i)
              {
                  // Pots 20 to 34 have no piece in the text, and pots without a parameter ignore
                  // theirs; both kinds must keep their earlier values.
                  const bool restored = i < 20 && p.potParams[i] != nullptr;
                  EXPECT_EQ(a.parameters[(size_t)i], restored ? 5 : b.parameters[(size_t)i]) << i;
                  EXPECT_EQ(a.boardPots[(size_t)i], restored ? atZero - 40 : b.boardPots[(size_t)i]) << i;
              }
          } },
        { "40 pot pieces restore the 35 pots",
          [&](juce::ValueTree& t) { t.setProperty("pots", potValues(40, 6), nullptr); },
          [&](const Observed& b, const Observed& a) {
              for (int i = 0; i < ZentoM14Processor::numPots; ++i)
                  EXPECT_EQ(a.parameters[(size_t)i], p.potParams[i] != nullptr ? 6 : b.parameters[(size_t)i]);
          } },
        { "a piece of -1 leaves its pot alone",
          [&](juce::ValueTree& t) { t.setProperty("pots", potValues(35, -1), nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "letters, a blank piece and 999",
          [&](juce::ValueTree& t) {
              // Every other piece is -1, so the pot under test alone may move. Letters read as 0.
              std::vector<juce::String> pieces(35, "-1");
              pieces[(size_t)pot] = "abc";
              t.setProperty("pots", juce::StringArray(pieces.data(), 35).joinIntoString(","), nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [&](Observed& e) {
                  e.parameters[(size_t)pot] = 0;
                  e.boardPots[(size_t)pot] = atZero;
              });
          } },
        { "a blank piece reads 0",
          [&](juce::ValueTree& t) {
              // The blank lands at index pot: for pot 2 the text is "-1,-1, ,-1". A piece holding
              // a space still counts as a piece, unlike the empty ones between adjacent commas in
              // a later case.
              t.setProperty("pots", juce::String::repeatedString("-1,", pot) + " ,-1", nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [&](Observed& e) {
                  e.parameters[(size_t)pot] = 0;
                  e.boardPots[(size_t)pot] = atZero;
              });
          } },
        { "999 and a huge piece stop at 127",
          [&](juce::ValueTree& t) {
              // The 34 long pieces do not fit a 64-bit integer, so this also covers overflow while
              // reading digits. Together with 999 they fill the 35 pots.
              t.setProperty("pots", juce::String::repeatedString("99999999999999999999,", 34) + "999",
                            nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              for (int i = 0; i < ZentoM14Processor::numPots; ++i)
              {
                  const bool restored = p.potParams[i] != nullptr;
                  EXPECT_EQ(a.parameters[(size_t)i], restored ? 127 : b.parameters[(size_t)i]) << i;
                  EXPECT_EQ(a.boardPots[(size_t)i], restored ? atZero - 8 * 127 : b.boardPots[(size_t)i])
                      << i;
              }
          } },
        { "empty pots restore nothing", [&](juce::ValueTree& t) { t.setProperty("pots", "", nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "empty pieces between commas are skipped",
          [&](juce::ValueTree& t) { t.setProperty("pots", juce::String::repeatedString(",", 40), nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "output 7 routes as 2", [&](juce::ValueTree& t) { t.setProperty("output", 7, nullptr); },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.output = 2; });
          } },
        { "output -4 routes as 0", [&](juce::ValueTree& t) { t.setProperty("output", -4, nullptr); },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.output = 0; });
          } },
        { "absent options take their defaults",
          [&](juce::ValueTree& t) {
              // The base state comes from a new processor, so the options already hold their
              // defaults. Loop Fade, started at 64, is the one value that visibly moves; absent
              // pots, expansions and RAM leave theirs as they were.
              for (const char* name : { "output", "passClock", "drumMap", "soundOn", "hostSync", "fxOn",
                                        "eqOn", "separateOuts", "pots", "loopFade", "expansions", "ram" })
                  t.removeProperty(name, nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.loopFade = 127; });
          } },
        { "the same mask with RAM boots once",
          [&](juce::ValueTree& t) { t.setProperty("ram", base["ram"], nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a.bootCount, b.bootCount + 1); } },
        { "another mask with RAM boots twice",
          [&](juce::ValueTree& t) {
              // Flips the three low mask bits, so the result always differs from the installed
              // mask: 3 becomes 4, and 7 becomes 0. It is read when the edit runs, after the start
              // state has been restored.
              t.setProperty("expansions", 7 & ~p.installedExpansions.load(), nullptr);
              t.setProperty("ram", base["ram"], nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              // One boot for the new mask and one for the RAM, as the neighbouring cases show for
              // each alone.
              EXPECT_EQ(a.bootCount, b.bootCount + 2);
              EXPECT_EQ(a.expansions, 7 & ~b.expansions);
          } },
        { "another mask without RAM boots once",
          [&](juce::ValueTree& t) {
              // Bit 3 lies outside the mask of 7 and must be dropped: with 3 installed, 8 | 4 = 12
              // is written and 4 is expected.
              t.setProperty("expansions", 8 | (7 & ~p.installedExpansions.load()), nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              EXPECT_EQ(a.bootCount, b.bootCount + 1);
              EXPECT_EQ(a.expansions, 7 & ~b.expansions);
          } },
        { "RAM of 131,071 bytes is skipped",
          [&](juce::ValueTree& t) { t.setProperty("ram", juce::MemoryBlock(131071, true), nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "RAM of 131,073 bytes is skipped",
          [&](juce::ValueTree& t) { t.setProperty("ram", juce::MemoryBlock(131073, true), nullptr); },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "RAM as a string is skipped, the rest applies",
          [&](juce::ValueTree& t) {
              t.setProperty("ram", juce::String::repeatedString("A", 1000), nullptr);
              // Inverting an option shows that bad RAM does not stop the rest of the state from
              // being applied.
              t.setProperty("fxOn", !p.fxOn.load(), nullptr);
          },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.fxOn = !e.fxOn; });
          } },
        { "type ZentoM15 changes nothing",
          [&](juce::ValueTree& t) {
              juce::ValueTree other("ZentoM15");
              other.copyPropertiesAndChildrenFrom(t, nullptr);
              // Output 2 differs from the start state, so a tree that was wrongly accepted would
              // be noticed. The version cases below use the same marker.
              other.setProperty("output", 2, nullptr);
              t = other;
          },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "version 2 changes nothing",
          [&](juce::ValueTree& t) {
              t.setProperty("version", 2, nullptr);
              t.setProperty("output", 2, nullptr);
          },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "no version changes nothing",
          [&](juce::ValueTree& t) {
              t.removeProperty("version", nullptr);
              t.setProperty("output", 2, nullptr);
          },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "version \"1\" as text changes nothing",
          [&](juce::ValueTree& t) {
              // The version has to be a number in the tree; text that merely converts to 1 is
              // refused.
              t.setProperty("version", "1", nullptr);
              t.setProperty("output", 2, nullptr);
          },
          [&](const Observed& b, const Observed& a) { EXPECT_EQ(a, b); } },
        { "Loop Fade is clamped", [&](juce::ValueTree& t) { t.setProperty("loopFade", 1000, nullptr); },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.loopFade = 127; });
          } },
        { "Loop Fade below 0 is 0", [&](juce::ValueTree& t) { t.setProperty("loopFade", -1e300, nullptr); },
          [&](const Observed& b, const Observed& a) {
              sameExcept(b, a, [](Observed& e) { e.loopFade = 0; });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from the saved state, Loop Fade halfway, and edits
        // it without its RAM unless the case is about the RAM.
        auto start = base.createCopy();
        // 64 is away from both limits and from the default of 127, so clamping to 0 or 127 and
        // falling back to the default all show as a change.
        start.setProperty("loopFade", 64, nullptr);
        start.removeProperty("ram", nullptr);
        // The processor is shared by the cases, so this restore undoes what the previous one left
        // behind.
        restore(p, start);
        // A ValueTree is a handle to shared data; without a deep copy the edit would change start
        // as well.
        auto tree = start.createCopy();
        c.edit(tree);
        const auto before = observe(p);
        restore(p, tree);
        c.check(before, observe(p));
    }
}

TEST_F(PluginState, NamesTable)
{
    auto p = makeProcessor();
    auto tree = saveTree(*p);
    // This is a handle to the child inside tree, so entries appended to it become part of the tree
    // that is restored.
    auto names = tree.getChildWithName("names");
    auto entry = [&](const juce::var& part, const juce::var& sound, const juce::String& name) {
        juce::ValueTree n("n");
        n.setProperty("part", part, nullptr);
        n.setProperty("sound", sound, nullptr);
        n.setProperty("name", name, nullptr);
        names.appendChild(n, nullptr);
    };
    entry(0, 0, "first");
    entry(0, 0, "second"); // a later entry wins
    entry(4, 159, "last slot");
    entry(5, 0, "no part 5");
    entry(-1, 3, "no part -1");
    entry(1, 160, "no Sound 160");
    entry(1, -1, "no Sound -1");
    entry("2", "7", "numbers as text");
    // 74 characters, ten more than a name may keep.
    entry(3, 3, juce::String::repeatedString("x", 70) + "tail");
    {
        juce::ValueTree n("n");
        n.setProperty("name", "no part or Sound", nullptr);
        names.appendChild(n, nullptr);
    }
    // Names do not depend on the RAM, and leaving it out spares a boot on each restore.
    tree.removeProperty("ram", nullptr);
    restore(*p, tree);

    const auto o = observe(*p);
    // Counting over the whole table catches a rejected entry that ended up in some other slot,
    // which looking up the expected names would miss.
    int set = 0;
    for (const auto& name : o.names)
        set += name.isNotEmpty();
    // The four are slots 0/0, 4/159, 2/7 and 3/3; the two entries for 0/0 count once.
    EXPECT_EQ(set, 4);
    EXPECT_EQ(p->getSoundName(0, 0), juce::String("second"));
    EXPECT_EQ(p->getSoundName(4, 159), juce::String("last slot"));
    EXPECT_EQ(p->getSoundName(2, 7), juce::String("numbers as text"));
    EXPECT_EQ(p->getSoundName(3, 3), juce::String::repeatedString("x", 64));

    // Without a "names" child every name is cleared.
    tree.removeChild(tree.getChildWithName("names"), nullptr);
    restore(*p, tree);
    for (const auto& name : observe(*p).names)
        EXPECT_TRUE(name.isEmpty());
}

TEST_F(PluginState, NewerVersionIsLogged)
{
    struct Capture : juce::Logger
    {
        juce::StringArray lines;
        void logMessage(const juce::String& message) override { lines.add(message); }
    } capture;
    // The logger is a local object that JUCE does not own, so it has to be detached before this
    // function returns. That happens ahead of the assertions, since a failing ASSERT returns
    // early.
    juce::Logger::setCurrentLogger(&capture);
    auto p = makeProcessor();
    auto tree = saveTree(*p);
    tree.setProperty("version", 2, nullptr);
    restore(*p, tree);
    juce::Logger::setCurrentLogger(nullptr);
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_TRUE(capture.lines[0].contains("version 2"));
}

// Outside bytes: each hostile stream, and every truncation of a real state,
// changes nothing at all and returns quickly.
TEST_F(PluginState, HostileStreamsChangeNothing)
{
    auto owner = makeProcessor();
    auto& p = *owner;
    // Away from every default, so that a stream read as a tree of defaults shows.
    p.midiOutputMode = 2;
    p.passClock = true;
    p.soundOn = false;
    p.eqOn = false;
    *p.loopFadeParam = 10;
    {
        const juce::ScopedLock lock(p.nameLock);
        p.soundNames[1][1] = "kept";
    }
    const auto before = observe(p);
    // The saved bytes are kept as well, as a second check that does not depend on which fields an
    // observation covers.
    const auto savedBefore = saveState(p);
    // A hostile stream must be refused before anything is parsed at length: each
    // one returns in well under 100 ms alone. The bound is generous because the
    // tests share the machine; it catches a hang or a parse of the claimed sizes.
    const auto hangBound = std::chrono::seconds(2);

    for (const auto& c : hostile::hostileStreams())
    {
        const auto start = std::chrono::steady_clock::now();
        restore(p, c.bytes);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, hangBound) << c.name;
        EXPECT_EQ(observe(p), before) << c.name;
    }

    // A real state unlike this processor's, cut at every length. Only the cheap
    // parts are compared per cut; the whole state once at the end.
    const auto other = hostile::writeTree(hostile::sampleStateTree(true));
    auto slowest = std::chrono::steady_clock::duration::zero();
    // Starts at length 0, the empty stream, and stops one byte short of the full state.
    for (size_t length = 0; length < other.size(); ++length)
    {
        const auto start = std::chrono::steady_clock::now();
        // Called directly so that a prefix can be passed without copying it into a new vector for
        // every length.
        p.setStateInformation(other.data(), (int)length);
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        // The sample state carries output 1 against the 2 set above, so an applied cut shows at
        // once in the first comparison.
        if (p.midiOutputMode.load() != before.output || p.passClock.load() != before.passClock)
            FAIL() << "a state cut to " << length << " bytes was applied";
    }
    EXPECT_LT(slowest, hangBound);
    EXPECT_EQ(observe(p), before);
    EXPECT_EQ(saveState(p), savedBefore);

    // The whole of it does apply: the cuts failed for being cut.
    restore(p, other);
    EXPECT_EQ(p.midiOutputMode.load(), 1);
}

// Hostile RAM is still the musician's RAM: it is loaded, the firmware comes up
// on its main screen, and the host side that reads the RAM stays in bounds.
TEST_F(PluginState, AnyRamBootsToTheMainScreen)
{
    auto owner = makeProcessor();
    auto& p = *owner;
    const auto base = saveTree(p);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> rams = {
        { "all 0xFF", std::vector<uint8_t>(131072, 0xFF) },
        { "all 0x80", std::vector<uint8_t>(131072, 0x80) },
        { "random 1", hostile::randomBytes(11, 131072) },
        { "random 2", hostile::randomBytes(12, 131072) },
    };
    for (const auto& [name, ram] : rams)
    {
        SCOPED_TRACE(name);
        auto tree = base.createCopy();
        tree.setProperty("ram", juce::MemoryBlock(ram.data(), ram.size()), nullptr);
        // Each RAM replaces the one before it in full, so the cases can share a processor.
        restore(p, tree);
        EXPECT_TRUE(onMainScreen(p)) << displayLine(p, 0) << "|" << displayLine(p, 1);
        {
            // Publishing reads the machine and needs its lock; the copy below is taken after the
            // lock is released.
            const juce::ScopedLock lock(p.machineLock);
            p.publishPanelSnapshot();
        }
        const auto snapshot = p.copyPanelSnapshot();
        EXPECT_EQ(snapshot.firmwareLoaded, 1);
    }
}

}
