/*
 * Drives UpdateCheck in two ways: directly, through its functions for version strings, replies and
 * download addresses, and as whole checks against a fake endpoint. In a whole check a worker
 * thread calls the fetch and posts the result as a message, so nothing is stored or reported until
 * the test thread runs the JUCE message loop. The settings file is the shared state: it holds the
 * last answer, the time of the last check and a skipped version, and a new UpdateCheck starts from
 * it. A check must be gone before the settings and the message manager are torn down.
 */
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using zentom14::UpdateCheck;

namespace
{

const juce::String endpoint = "https://updates.example.org/m14.json";
const juce::String goodAnswer =
    R"({"version": "1.3.0", "url_windows": "https://example.org/m14-win.zip", "notes": "Faster."})";
constexpr int64_t hourMs = 3'600'000;

// ---------------------------------------------------------------------------
// Versions and answers

TEST(UpdateVersions, CompareVersionsOrdersFieldByField)
{
    struct Case
    {
        const char* first;
        const char* second;
        int expected;
    };
    const Case cases[] = {
        { "V1.3", "1.2.150", 1 },
        { "1.2.150", "1.2.150.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.2", "1.2.1", -1 },
        { "  vv1.2.150 ", "1.2.150", 0 },
        { "1.2.150", "1.2.151", -1 },
        { "1.02", "1.2", 0 },
        { "1.2a", "1.2", 0 }, // a field is its leading digits
        { "1.x", "1.0", 0 }, // a field without digits counts 0
        { "", "0.0", 0 },
        { "99999999999999999999", "9", 1 }, // no overflow on long fields
        { "1.99999999999999999998", "1.99999999999999999999", -1 },
    };
    for (const auto& c : cases)
    {
        // Each pair is compared in both orders, so the sign has to flip with the arguments: 1.10
        // against 1.9 gives 1, 1.9 against 1.10 gives -1, and equal versions give 0 both ways.
        EXPECT_EQ(UpdateCheck::compareVersions(c.first, c.second), c.expected)
            << c.first << " vs " << c.second;
        EXPECT_EQ(UpdateCheck::compareVersions(c.second, c.first), -c.expected)
            << c.second << " vs " << c.first;
    }
}

TEST(UpdateAnswers, ValidityOfReplies)
{
    // The prefix is 20 characters long, so 2028 letters bring the address to exactly 2048, the
    // longest that passes. The case with one more letter, 2049, must fail.
    const juce::String longUrl = "https://example.org/" + juce::String::repeatedString("a", 2048 - 20);
    ASSERT_EQ(longUrl.length(), 2048);
    struct Case
    {
        juce::String body;
        bool valid;
        // One case points this into the buffer of longUrl, which therefore has to stay alive and
        // unchanged as long as the cases are used.
        const char* url; // expected download address when valid
    };
    // Several cases stand in pairs on either side of a limit. A version of 32 characters passes
    // and one of 33 fails; a field of nine digits passes and one of ten fails. Seven arrays inside
    // the outer object, eight levels in all, pass, and one more level fails. When a limit changes
    // in parseAnswer, both cases of its pair have to move.
    const Case cases[] = {
        { goodAnswer, true, "https://example.org/m14-win.zip" },
        { R"({"version": "1.3", "url": "https://example.org/a"})", true, "https://example.org/a" },
        { R"({"version": "1.3", "url_windows": "", "url": "https://example.org/a"})", true,
          "https://example.org/a" },
        { R"({"version": " 1.3\n", "url": "https://example.org/a"})", true, "https://example.org/a" },
        { R"({"version": "1.3", "url": "https://example.org/a?b=c&d=%20#e"})", true,
          "https://example.org/a?b=c&d=%20#e" },
        { R"({"version": "1.3", "url": ")" + longUrl + R"("})", true, longUrl.toRawUTF8() },
        { R"({"version": "1.3", "url": ")" + longUrl + R"(b"})", false, "" },
        { R"({"version": "1.3b", "url": "https://example.org/a"})", false, "" },
        { R"({"version": "", "url": "https://example.org/a"})", false, "" },
        { R"({"url": "https://example.org/a"})", false, "" },
        { R"({"version": "1.2.3.4.5.6.7.8.9.10.11.12.13.145", "url": "https://example.org/a"})", false, "" },
        { R"({"version": "1.2.3.4.5.6.7.8.9.10.11.12.13.14", "url": "https://example.org/a"})", true,
          "https://example.org/a" },
        { R"({"version": "1.1234567890", "url": "https://example.org/a"})", false, "" },
        { R"({"version": "1.123456789", "url": "https://example.org/a"})", true, "https://example.org/a" },
        { R"({"version": "1.3", "url": "http://example.org/a"})", false, "" },
        { R"({"version": "1.3", "url": "HTTPS://example.org/a"})", false, "" },
        { R"({"version": "1.3", "url": "ftp://example.org/a"})", false, "" },
        { R"({"version": "1.3", "url": "https://"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a\"b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a'b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a`b"})", false, "" },
        { R"j({"version": "1.3", "url": "https://example.org/$(id)"})j", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a\\b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/<a>"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a|b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a^b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/{a}"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a\tb"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a\u0001b"})", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/\u00e9"})", false, "" },
        { "not json", false, "" },
        { "", false, "" },
        { R"(["1.3", "https://example.org/a"])", false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a", "x": [[[[[[[1]]]]]]]})", true,
          "https://example.org/a" },
        { R"({"version": "1.3", "url": "https://example.org/a", "x": [[[[[[[[1]]]]]]]]})", false, "" },
        // Brackets inside strings are not nesting.
        { R"({"version": "1.3", "url": "https://example.org/a", "notes": "[[[[[[[[[[{{{{{{{{"})", true,
          "https://example.org/a" },
        { juce::String::repeatedString("[", 100000), false, "" },
        { R"({"version": "1.3", "url": "https://example.org/a", "notes": ")" +
              juce::String::repeatedString("x", 65536) + "\"}",
          false, "" },
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of what a rejected reply must give, so a parseAnswer that leaves
        // the flag alone fails those cases.
        bool valid = true;
        const auto info = UpdateCheck::parseAnswer(c.body, valid);
        // Some bodies run to 100000 characters, so a failure message shows just the first 120.
        const auto shown = c.body.substring(0, 120);
        EXPECT_EQ(valid, c.valid) << shown;
        // A rejected reply must leave all three fields empty, even when its version or notes were
        // fine by themselves, so a caller cannot pick up half an answer.
        if (c.valid)
            EXPECT_EQ(info.url, juce::String(c.url)) << shown;
        else
            EXPECT_TRUE(info.version.isEmpty() && info.url.isEmpty() && info.notes.isEmpty()) << shown;
    }
}

TEST(UpdateAnswers, NotesLoseControlCharactersAndAreCut)
{
    bool valid = false;
    // In a raw string the backslashes reach the JSON parser as they stand, and it is the parser
    // that turns them into control characters.
    auto info = UpdateCheck::parseAnswer(
        R"({"version": "1.3", "url": "https://e.org/a", "notes": "one\r\ntwo\u0007\tthree\u001b[2J\u0085"})",
        valid);
    ASSERT_TRUE(valid);
    // The line feed is the one control character here that stays. Carriage return, bell, tab,
    // escape and U+0085 go, and the printable rest of the escape sequence, [2J, is left as plain
    // text.
    EXPECT_EQ(info.notes, juce::String("one\ntwothree[2J"));

    // The notes are 6000 characters long. Notes over the limit are shortened to 4000, and the
    // reply stays valid.
    info = UpdateCheck::parseAnswer(R"({"version": "1.3", "url": "https://e.org/a", "notes": ")" +
                                        juce::String::repeatedString("ab", 3000) + "\"}",
                                    valid);
    ASSERT_TRUE(valid);
    EXPECT_EQ(info.notes.length(), 4000);
}

TEST(UpdateAnswers, DownloadPageOpensOnlyCheckedAddresses)
{
    // Apart from the empty address and the plain http one, each holds a space, a quote, a backtick
    // or a $(...), which a shell would act on if the address ever became part of a command line.
    const char* refused[] = { "",
                              "http://example.org/a",
                              "https://example.org/a b",
                              "https://e.org/$(touch x)",
                              "https://e.org/a;`id`",
                              "https://e.org/a\"; rm -rf ~" };
    for (auto* url : refused)
        EXPECT_FALSE(UpdateCheck::openDownloadPage(url)) << url;
}

// ---------------------------------------------------------------------------
// Checks against a fake endpoint, with the test thread as the message thread

// A fetch that records its calls and, when asked to, blocks until it is
// released or cancelled.
struct FakeEndpoint
{
    // The worker runs the fetch while the test thread waits or releases, so the functions below
    // touch the fields only with this mutex held and announce each change through the condition
    // variable.
    std::mutex mutex;
    std::condition_variable changed;
    juce::String body = goodAnswer;
    // While this is false the wait in the fetch is satisfied at once and the answer comes back
    // without a pause.
    bool block = false;
    bool released = false;
    int calls = 0;
    bool sawCancel = false;

    // The function it returns captures this, so the endpoint must outlive every UpdateCheck that
    // was given it. The fixture owns the endpoint and the tests keep their checks in local
    // variables, which are destroyed first.
    UpdateCheck::FetchFunction function()
    {
        return [this](const juce::String&, UpdateCheck::Cancellation& cancellation) {
            // Set before the lock is taken, because the canceller locks the same mutex, and that
            // mutex is not recursive: a canceller called on this thread with the lock held would
            // deadlock.
            cancellation.setCanceller([this] {
                std::lock_guard<std::mutex> lock(mutex);
                sawCancel = true;
                changed.notify_all();
            });
            std::unique_lock<std::mutex> lock(mutex);
            // Counted before the wait, so that waitForCall returns while the fetch is still
            // blocked and the test can act in the middle of it.
            ++calls;
            changed.notify_all();
            // Bounded, so that a check that fails to cancel fails the test
            // instead of hanging it.
            changed.wait_for(lock, std::chrono::seconds(3), [&] { return !block || released || sawCancel; });
            // The body is returned after a cancel too. It is then up to UpdateCheck to drop a good
            // answer that arrives too late, which the destruction test relies on.
            const auto answer = body;
            // Released before the canceller is withdrawn, so a canceller running at that moment
            // can get the mutex and finish.
            lock.unlock();
            cancellation.setCanceller({});
            return answer;
        };
    }

    // Returns at once if n calls have already been made, and false if they have not come within
    // five seconds. It does not run the message loop, so results that are posted meanwhile stay
    // queued.
    bool waitForCall(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= n; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

class UpdateCheckFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread that creates the MessageManager becomes the message thread, which makes the
        // test thread the one that receives posted results.
        juce::MessageManager::getInstance();
        file = juce::File::createTempFile(".settings");
        juce::PropertiesFile::Options options;
        // A negative delay in these options turns off the timed save that would follow a change.
        options.millisecondsBeforeSaving = -1;
        settings = std::make_unique<zentom14::SettingsFile>(file, options);
    }

    void TearDown() override
    {
        // The settings go before their file is deleted, so nothing they write on destruction can
        // bring the file back. The message manager goes last, after everything that may still use
        // it.
        settings.reset();
        file.deleteFile();
        juce::MessageManager::deleteInstance();
    }

    // Runs the message loop until `done` holds or the time is up.
    template <typename Predicate>
    bool pumpUntil(Predicate done, int timeoutMs = 5000)
    {
        // The limit is tested between slices of the loop, so a wait can overrun it by about one
        // slice of 5 ms.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    // Gives something that must not happen the time to happen, before a test checks that it did
    // not.
    void pumpFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // The fake fetch is put in before the check is handed out, so no test that uses makeCheck goes
    // to the network.
    std::unique_ptr<UpdateCheck> makeCheck(const juce::String& url = endpoint)
    {
        auto check = std::make_unique<UpdateCheck>(settings.get(), "1.2.150", url);
        check->setFetchFunction(fake.function());
        return check;
    }

    juce::File file;
    std::unique_ptr<zentom14::SettingsFile> settings;
    FakeEndpoint fake;
};

TEST_F(UpdateCheckFixture, EndpointsThatStartNothing)
{
    // A stored answer newer than 1.2.150 is in place, so when isUpdateAvailable is false for the
    // empty endpoint, the reason is the endpoint and not the lack of an answer.
    settings->setValue("updateVersion", "9.9");
    settings->setValue("updateUrl", "https://example.org/a");
    for (const juce::String url : { "", "http://updates.example.org/m14.json", "file:///etc/passwd" })
    {
        auto check = makeCheck(url);
        bool called = false;
        check->checkAsync([&] { called = true; });
        pumpFor(50);
        EXPECT_EQ(fake.calls, 0) << url;
        EXPECT_FALSE(called) << url;
        if (url.isEmpty())
        {
            EXPECT_FALSE(check->isUpdateAvailable());
        }
    }
}

TEST_F(UpdateCheckFixture, ValidAnswerIsStoredAndOffered)
{
    auto check = makeCheck();
    bool called = false;
    // Taken before the check starts, so the stamp it stores cannot be smaller.
    const auto before = juce::Time::currentTimeMillis();
    check->checkAsync([&] { called = true; });
    ASSERT_TRUE(pumpUntil([&] { return called; }));

    EXPECT_EQ(fake.calls, 1);
    EXPECT_TRUE(check->isUpdateAvailable());
    EXPECT_EQ(check->getUpdateInfo().url, juce::String("https://example.org/m14-win.zip"));
    // A second PropertiesFile on the same path reads from disk, which shows that the answer was
    // saved and not just set in memory.
    juce::PropertiesFile reread(file, {});
    EXPECT_EQ(reread.getValue("updateVersion"), juce::String("1.3.0"));
    EXPECT_EQ(reread.getValue("updateUrl"), juce::String("https://example.org/m14-win.zip"));
    EXPECT_EQ(reread.getValue("updateNotes"), juce::String("Faster."));
    EXPECT_GE(reread.getValue("updateChecked").getLargeIntValue(), before);

    // The same check object is asked again, so the skipped version has to take effect without a
    // reload or another fetch.
    settings->setValue("updateSkipped", "1.3.0");
    EXPECT_FALSE(check->isUpdateAvailable());
}

TEST_F(UpdateCheckFixture, SecondCheckWhileOneRunsDoesNothing)
{
    // Holds the first fetch open, so the second call is sure to arrive while a check is running.
    fake.block = true;
    auto check = makeCheck();
    int firstCalls = 0, secondCalls = 0;
    check->checkAsync([&] { ++firstCalls; });
    ASSERT_TRUE(fake.waitForCall(1));
    check->checkAsync([&] { ++secondCalls; });
    fake.release();
    ASSERT_TRUE(pumpUntil([&] { return firstCalls == 1; }));
    // The first callback has come by now. The extra time would let a second fetch or a second
    // callback show itself.
    pumpFor(50);
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(UpdateCheckFixture, StampDecidesWhetherToAsk)
{
    struct Case
    {
        const char* name;
        juce::String stamp;
        bool asks;
    };
    // All stamps are offsets from this one reading of the clock, and the limit between them is one
    // day.
    const auto now = juce::Time::currentTimeMillis();
    // The second stamp is 86,340,000 ms old, one minute short of a day, and that minute keeps a
    // slow run from crossing the limit. Stamps that are ahead of the clock, negative or not
    // numbers must lead to a new check, or a wrong clock or a damaged file could put off checks
    // for good. The lowest 64-bit value is there because now minus that value overflows.
    const Case cases[] = {
        { "an hour ago", juce::String(now - hourMs), false },
        { "23 h 59 min ago", juce::String(now - 24 * hourMs + 60'000), false },
        { "25 hours ago", juce::String(now - 25 * hourMs), true },
        { "never", juce::String(), true },
        { "not a number", "soon", true },
        { "a day ahead", juce::String(now + 24 * hourMs), true },
        { "below zero", juce::String(-5), true },
        { "far below zero", juce::String(std::numeric_limits<int64_t>::min()), true },
        { "past the 64-bit range", "99999999999999999999999", true },
    };
    for (const auto& c : cases)
    {
        // The endpoint is shared by all cases, so its count starts again at zero for each of them.
        fake.calls = 0;
        settings->setValue("updateChecked", c.stamp);
        auto check = makeCheck();
        bool called = false;
        check->checkAsync([&] { called = true; });
        if (c.asks)
            EXPECT_TRUE(pumpUntil([&] { return called; })) << c.name;
        else
            pumpFor(50);
        EXPECT_EQ(fake.calls, c.asks ? 1 : 0) << c.name;
    }
}

TEST_F(UpdateCheckFixture, FailedCheckKeepsAnswerAndStillStamps)
{
    settings->setValue("updateVersion", "1.4");
    settings->setValue("updateUrl", "https://example.org/old");
    // Three ways to fail: no body, a body that is not JSON, and proper JSON whose version 2.0 is
    // newer than the stored 1.4 but whose address is plain http. The last one shows that a newer
    // version alone does not replace the stored answer.
    for (const juce::String body :
         { "", "<html>busy</html>", R"({"version": "2.0", "url": "http://x.org/a"})" })
    {
        // The turn before left a fresh stamp, which would keep this check from asking at all.
        settings->setValue("updateChecked", juce::String());
        fake.body = body;
        fake.calls = 0;
        auto check = makeCheck();
        bool called = false;
        check->checkAsync([&] { called = true; });
        ASSERT_TRUE(pumpUntil([&] { return called; })) << body;
        EXPECT_EQ(check->getUpdateInfo().version, juce::String("1.4")) << body;
        EXPECT_EQ(settings->getValue("updateUrl"), juce::String("https://example.org/old")) << body;
        // Ten seconds of tolerance cover a slow run. The stamp has to be about now although the
        // fetch brought nothing usable.
        EXPECT_NEAR((double)settings->getValue("updateChecked").getLargeIntValue(),
                    (double)juce::Time::currentTimeMillis(), 10'000.0)
            << body;
        // Stamped: the next attempt waits a day.
        check->checkAsync({});
        pumpFor(30);
        EXPECT_EQ(fake.calls, 1) << body;
    }
}

TEST_F(UpdateCheckFixture, StoredAnswerIsCheckedWhenLoaded)
{
    struct Case
    {
        const char* version;
        const char* url;
        bool kept;
    };
    // Version and address stand or fall together: with 1.4b the good address is dropped as well.
    // In the kept case 1.4 is newer than the running 1.2.150, so it is also offered.
    const Case cases[] = {
        { "1.4", "https://example.org/a", true },
        { "1.4", "https://example.org/a\"&calc", false },
        { "1.4", "http://example.org/a", false },
        { "1.4b", "https://example.org/a", false },
        { "1.4", "", false },
    };
    for (const auto& c : cases)
    {
        settings->setValue("updateVersion", c.version);
        settings->setValue("updateUrl", c.url);
        // Built without the fake fetch, as no check is started here and the constructor alone
        // loads the stored answer.
        UpdateCheck check(settings.get(), "1.2.150", endpoint);
        const auto info = check.getUpdateInfo();
        EXPECT_EQ(info.url, juce::String(c.kept ? c.url : "")) << c.url;
        EXPECT_EQ(check.isUpdateAvailable(), c.kept) << c.version << " " << c.url;
    }
}

TEST_F(UpdateCheckFixture, DestructionDuringBlockedFetchStopsEverything)
{
    fake.block = true;
    bool called = false;
    auto check = makeCheck();
    check->checkAsync([&] { called = true; });
    ASSERT_TRUE(fake.waitForCall(1));

    const auto start = std::chrono::steady_clock::now();
    check.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    // One second is well below the three seconds the fake fetch would wait by itself, so a
    // destructor that sits out the fetch instead of cancelling it fails here.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(fake.sawCancel);

    // Runs the loop after the object is gone, so that a message still in the queue would be
    // delivered now.
    pumpFor(100);
    EXPECT_FALSE(called);
    // The fake returned a good answer after the cancel, yet neither the stamp nor the version may
    // reach the settings.
    EXPECT_TRUE(settings->getValue("updateChecked").isEmpty());
    EXPECT_TRUE(settings->getValue("updateVersion").isEmpty());
}

// The result posted by a worker that finished just before destruction must
// not be delivered to a dead object.
TEST_F(UpdateCheckFixture, DestructionWithResultPendingDeliversNothing)
{
    bool called = false;
    auto check = makeCheck();
    check->checkAsync([&] { called = true; });
    ASSERT_TRUE(fake.waitForCall(1));
    juce::Thread::sleep(50); // the worker posts its result; the loop has not run
    check.reset();
    pumpFor(100);
    EXPECT_FALSE(called);
    // The worker had its answer, but the stamp is still missing: it is written when the result is
    // delivered on the message thread, not by the worker.
    EXPECT_TRUE(settings->getValue("updateChecked").isEmpty());
}

}
