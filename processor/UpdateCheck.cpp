/*
 * Asks an endpoint for the newest version on a worker thread and publishes the answer on the
 * message thread. The constructor loads the last stored answer, checkAsync decides whether a new
 * request is due, and runCheckJob fetches and parses the reply without touching the settings. It
 * leaves a result and triggers an async update, whose handler stores and saves the answer, runs
 * the callback and lets the next check start. The answer, the time stamp and the owner pointer sit
 * in one shared block under its mutex, and a separate cancellation object lets the destructor
 * break off a fetch before joining.
 */
#include "UpdateCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zentom14
{

namespace
{

const char* const httpsPrefix = "https://";

// ASCII only: digits of other scripts fail isValidVersion and never reach the digit arithmetic in
// readStamp.
bool isAsciiDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Characters RFC 3986 allows in a URI, less the ones a shell or a quoted
// command line could take for syntax (' and $); the rest of the forbidden set
// (space, controls, " ` \ < > | ^ { }) is outside RFC 3986 already.
bool isAllowedUrlCharacter(juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c))
        return true;
    return c != 0 && juce::CharPointer_ASCII("-._~:/?#[]@!&()*+,;=%").indexOf(c) >= 0;
}

// A version field's value as its leading digits without leading zeros, so that
// fields of any length compare without overflowing an integer.
juce::String fieldDigits(const juce::String& field)
{
    int end = 0;
    while (end < field.length() && isAsciiDigit(field[end]))
        ++end;
    int start = 0;
    while (start < end && field[start] == '0')
        ++start;
    // "007" gives "7" and "10rc1" gives "10", while "0" and a field without leading digits both
    // give an empty string.
    return field.substring(start, end);
}

// Takes what fieldDigits returns. Without leading zeros the longer string is the larger number, so
// "10" beats "9"; at equal length the character order is the numeric order.
int compareFields(const juce::String& a, const juce::String& b)
{
    if (a.length() != b.length())
        return a.length() > b.length() ? 1 : -1;
    const int order = a.compare(b);
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

// "updateChecked" as a 64-bit integer: leading blanks, an optional minus and the
// digits, saturating where the framework's reader would overflow on a hand-edited
// file.
int64_t readStamp(const juce::String& text)
{
    auto c = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *c == '-';
    if (negative)
        ++c;
    int64_t value = 0;
    for (; isAsciiDigit(*c); ++c)
    {
        const int digit = int(*c - '0');
        // The test comes before the multiplication, so value * 10 + digit cannot overflow. Once
        // saturated, the value stays at INT64_MAX however many digits follow. Text without digits
        // gives 0, which checkAsync treats as a check long past.
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

juce::String withoutLeadingVs(const juce::String& version)
{
    auto text = version.trim();
    int start = 0;
    while (start < text.length() && (text[start] == 'v' || text[start] == 'V'))
        ++start;
    return text.substring(start);
}

}

bool UpdateCheck::Cancellation::isCancelled() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
}

// The canceller runs with the mutex held, so it must not call back into this object. In return,
// setCanceller cannot replace it halfway through a call. The flag is never reset: later fetches
// with this object count as cancelled too.
void UpdateCheck::Cancellation::cancel()
{
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    if (canceller)
        canceller();
}

void UpdateCheck::Cancellation::setCanceller(std::function<void()> stop)
{
    std::lock_guard<std::mutex> lock(mutex);
    canceller = std::move(stop);
    if (cancelled && canceller)
        canceller();
}

UpdateCheck::UpdateCheck(SettingsFile* settingsFile, const juce::String& version,
                         const juce::String& endpoint)
    : shared(std::make_shared<Shared>()), settings(settingsFile), currentVersion(version),
      endpointUrl(endpoint)
{
    shared->fetchFunction = &UpdateCheck::fetchUrlAsText;
    if (settings == nullptr)
        return;

    // The settings file is shared with every instance and may have been edited by
    // hand: keep a stored answer only when it would pass as a fresh one.
    UpdateInfo stored{ settings->getValue("updateVersion"), settings->getValue("updateUrl"),
                       settings->getValue("updateNotes") };
    if (isValidVersion(stored.version) && isValidDownloadUrl(stored.url))
    {
        shared->latestVersion = stored.version;
        shared->latestUrl = stored.url;
        shared->latestNotes = cleanNotes(stored.notes);
    }
    // Read even when the stored answer was rejected; without a settings file the stamp stays 0 and
    // the first check is due at once.
    shared->lastCheckedMs = readStamp(settings->getValue("updateChecked"));
}

// The owner is cleared first, so a worker that finishes from now on drops its result. The lock
// must be released before the join, because the worker needs the same mutex to end. An update
// queued before the owner was cleared is removed last, when no thread can trigger another.
UpdateCheck::~UpdateCheck()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->owner = nullptr;
    }
    stopWorker();
    cancelPendingUpdate();
}

void UpdateCheck::stopWorker()
{
    cancellation.cancel();
    if (worker.joinable())
        worker.join();
}

void UpdateCheck::setFetchFunction(FetchFunction fetch)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->fetchFunction = std::move(fetch);
}

void UpdateCheck::checkAsync(std::function<void()> callback)
{
    if (endpointUrl.isEmpty() || !endpointUrl.startsWith(httpsPrefix))
        return;
    // The count falls only at the end of publishCheckResult, so a call made while a result still
    // waits for the message thread is dropped as well.
    if (shared->runningChecks.load() >= 1)
        return;

    int64_t lastChecked;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        lastChecked = shared->lastCheckedMs;
    }
    const int64_t now = juce::Time::currentTimeMillis();
    // A stamp below zero or in the future (a clock set back, a hand-edited file)
    // would otherwise hold the check back for ever.
    const bool stale = lastChecked < 0 || lastChecked > now;
    // With an interval of 86,400,000 ms, a check made ten hours ago (36,000,000 ms) still blocks a
    // new one.
    if (!stale && now - lastChecked < checkIntervalMs)
        return;

    // The previous worker has posted its result and ended by now; join it before
    // its slot is reused.
    if (worker.joinable())
        worker.join();

    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->owner = this;
    }
    shared->runningChecks.fetch_add(1);
    // The job holds a plain pointer to the cancellation member; it stays valid because the
    // destructor joins the worker before members are destroyed.
    worker = std::thread(&UpdateCheck::runCheckJob,
                         CheckJob{ shared, endpointUrl, std::move(callback), &cancellation });
}

void UpdateCheck::runCheckJob(CheckJob job)
{
    FetchFunction fetch;
    {
        std::lock_guard<std::mutex> lock(job.shared->mutex);
        // Copied under the lock and called outside it, so getUpdateInfo does not wait for the
        // network.
        fetch = job.shared->fetchFunction;
    }
    const juce::String body = fetch ? fetch(job.endpoint, *job.cancellation) : juce::String();

    auto result = std::make_unique<Result>();
    result->info = parseAnswer(body, result->valid);
    result->callback = std::move(job.callback);

    // Held until the update is triggered: the destructor needs this mutex to clear the owner, so
    // the object cannot go away between the test and the last use of the pointer. An invalid
    // answer is posted too, or the running count would never fall.
    std::lock_guard<std::mutex> lock(job.shared->mutex);
    if (job.shared->owner == nullptr)
        return; // the check object is going away and joins this thread
    job.shared->owner->pendingResult = std::move(result);
    job.shared->owner->triggerAsyncUpdate();
}

void UpdateCheck::handleAsyncUpdate()
{
    publishCheckResult();
}

void UpdateCheck::publishCheckResult()
{
    std::unique_ptr<Result> result;
    UpdateCheck* owner;
    int64_t checkedMs;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        result = std::move(pendingResult);
        owner = shared->owner;
        if (result == nullptr)
            return;
        // Stamped for a failed check as well, so an unreachable endpoint is asked again only after
        // the full interval. The earlier answer then stays in place.
        shared->lastCheckedMs = juce::Time::currentTimeMillis();
        checkedMs = shared->lastCheckedMs;
        if (result->valid)
        {
            shared->latestVersion = result->info.version;
            shared->latestUrl = result->info.url;
            shared->latestNotes = result->info.notes;
        }
    }

    if (owner != nullptr)
    {
        if (settings != nullptr)
        {
            // getUpdateInfo locks the shared mutex itself, so this must come after the block above
            // has released it.
            const auto info = getUpdateInfo();
            settings->setValue("updateVersion", info.version);
            settings->setValue("updateUrl", info.url);
            settings->setValue("updateNotes", info.notes);
            settings->setValue("updateChecked", juce::String(checkedMs));
            settings->saveIfNeeded();
        }
        // Called for valid and invalid answers alike. The running count is still up, so a
        // checkAsync made from inside the callback returns without starting anything.
        if (result->callback)
            result->callback();
    }
    shared->runningChecks.fetch_sub(1);
}

UpdateCheck::UpdateInfo UpdateCheck::getUpdateInfo() const
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    return { shared->latestVersion, shared->latestUrl, shared->latestNotes };
}

bool UpdateCheck::isUpdateAvailable() const
{
    if (endpointUrl.isEmpty())
        return false;
    const auto latest = getUpdateInfo().version;
    if (latest.isEmpty() || compareVersions(latest, currentVersion) <= 0)
        return false;
    // A skipped version is matched by its exact text, so any other newer version is offered again.
    return settings == nullptr || settings->getValue("updateSkipped") != latest;
}

// Missing fields count as zero: "1.2" equals "1.2.0". "v1.10" is above "1.9.3", since the second
// fields compare as 10 against 9.
int UpdateCheck::compareVersions(const juce::String& first, const juce::String& second)
{
    juce::StringArray a, b;
    a.addTokens(withoutLeadingVs(first), ".", "");
    b.addTokens(withoutLeadingVs(second), ".", "");
    const int fields = std::max(a.size(), b.size());
    for (int i = 0; i < fields; ++i)
    {
        const auto x = i < a.size() ? fieldDigits(a[i]) : juce::String();
        const auto y = i < b.size() ? fieldDigits(b[i]) : juce::String();
        if (const int order = compareFields(x, y); order != 0)
            return order;
    }
    return 0;
}

bool UpdateCheck::isValidVersion(const juce::String& version)
{
    if (version.isEmpty() || version.length() > maxVersionLength)
        return false;
    int fieldLength = 0;
    for (auto c : version)
    {
        // Each dot starts a new digit run; a tenth digit in one run fails, and so does a leading
        // "v".
        if (c == '.')
            fieldLength = 0;
        else if (!isAsciiDigit(c) || ++fieldLength > maxVersionFieldDigits)
            return false;
    }
    return true;
}

bool UpdateCheck::isValidDownloadUrl(const juce::String& url)
{
    if (url.length() > maxUrlLength || !url.startsWith(httpsPrefix) ||
        url.length() <= (int)strlen(httpsPrefix))
        return false;
    for (auto c : url)
        if (!isAllowedUrlCharacter(c))
            return false;
    return true;
}

juce::String UpdateCheck::cleanNotes(const juce::String& notes)
{
    juce::String cleaned;
    // A UTF-8 character takes at most four bytes, so at most 16,000 bytes are reserved however
    // long the input is.
    cleaned.preallocateBytes((size_t)std::min(notes.getNumBytesAsUTF8(), (size_t)maxNotesLength * 4));
    int length = 0;
    for (auto c : notes)
    {
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (control && c != '\n')
            continue;
        // Only kept characters count towards the limit. Dropped ones, such as tabs and the
        // carriage return of a CRLF pair, do not.
        if (length++ == maxNotesLength)
            break;
        cleaned += juce::String::charToString(c);
    }
    return cleaned;
}

// Runs before the JSON parser, which recurses for each nested level. Brackets inside strings do
// not count, and an escaped quote does not end a string. With a limit of 8, the ninth open bracket
// fails.
bool UpdateCheck::jsonNestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

UpdateCheck::UpdateInfo UpdateCheck::parseAnswer(const juce::String& body, bool& valid)
{
    valid = false;
    if (body.getNumBytesAsUTF8() > (size_t)maxBodyBytes || !jsonNestingWithin(body, maxJsonNesting))
        return {};

    const juce::var reply = juce::JSON::parse(body);
    if (!reply.isObject())
        return {};

    UpdateInfo info;
    info.version = reply.getProperty("version", {}).toString().trim();
    // The Windows address wins; the general one is used only when it is missing or empty. A
    // missing property reads as empty text, which the validity test below rejects.
    info.url = reply.getProperty("url_windows", {}).toString();
    if (info.url.isEmpty())
        info.url = reply.getProperty("url", {}).toString();
    info.notes = cleanNotes(reply.getProperty("notes", {}).toString());

    valid = isValidVersion(info.version) && isValidDownloadUrl(info.url);
    return valid ? info : UpdateInfo{};
}

juce::String UpdateCheck::fetchUrlAsText(const juce::String& url, Cancellation& cancellation)
{
    if (!url.startsWith(httpsPrefix))
        return {};

    juce::WebInputStream stream(juce::URL(url), false);
    stream.withConnectionTimeout(8000).withNumRedirectsToFollow(5);
    // The canceller refers to the local stream, so it is registered before the blocking connect
    // and removed before the stream is destroyed.
    cancellation.setCanceller([&stream] { stream.cancel(); });

    juce::MemoryBlock body;
    bool tooLong = false;
    if (!cancellation.isCancelled() && stream.connect(nullptr))
    {
        char buffer[4096];
        while (!stream.isExhausted() && !cancellation.isCancelled())
        {
            const int got = stream.read(buffer, (int)sizeof(buffer));
            if (got <= 0)
                break;
            // Tested before appending, so the body never exceeds the limit: sixteen full reads of
            // 4,096 bytes fit exactly. A longer reply is discarded whole, not cut short.
            if (body.getSize() + (size_t)got > (size_t)maxBodyBytes)
            {
                tooLong = true;
                break;
            }
            body.append(buffer, (size_t)got);
        }
    }
    // Waits for a cancel() in progress, because both take the same mutex; afterwards nothing can
    // reach the stream.
    cancellation.setCanceller({});

    if (tooLong || cancellation.isCancelled())
        return {};
    return juce::String::fromUTF8((const char*)body.getData(), (int)body.getSize());
}

bool UpdateCheck::openDownloadPage(const juce::String& url)
{
    if (!isValidDownloadUrl(url))
        return false;
#if JUCE_LINUX || JUCE_BSD
    juce::ChildProcess browser;
    // The flags of 0 ask for none of the child's output. The result tells only whether xdg-open
    // started, not whether a page opened.
    return browser.start(juce::StringArray{ "xdg-open", url }, 0);
#else
    return juce::URL(url).launchInDefaultBrowser();
#endif
}

}
