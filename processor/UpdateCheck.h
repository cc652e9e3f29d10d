#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include "SettingsFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zentom14
{

// Asks an update endpoint, at most once a day, whether a newer version exists and
// keeps the answer in the settings file. The reply is outside input: it is bounded,
// pre-scanned and validated before anything of it is kept. The worker thread is
// owned here and joined (its fetch cancelled) by the destructor, and the result
// reaches the message thread through an updater that dies with this object, so no
// thread or queued call outlives it.
class UpdateCheck : private juce::AsyncUpdater
{
public:
    // Lets the message thread stop a fetch that is blocked on the network.
    class Cancellation
    {
    public:
        bool isCancelled() const;
        void cancel();
        // Runs `stop` at once when already cancelled, else on cancel(); cleared by
        // passing an empty function once the thing it stops is gone.
        void setCanceller(std::function<void()> stop);

    private:
        mutable std::mutex mutex;
        bool cancelled = false;
        std::function<void()> canceller;
    };

    using FetchFunction = std::function<juce::String(const juce::String& url, Cancellation& cancellation)>;

    struct UpdateInfo
    {
        juce::String version;
        juce::String url;
        juce::String notes;
    };

    struct Shared
    {
        std::mutex mutex;
        UpdateCheck* owner = nullptr;
        FetchFunction fetchFunction;
        juce::String latestVersion;
        juce::String latestUrl;
        juce::String latestNotes;
        int64_t lastCheckedMs = 0;
        std::atomic<int32_t> runningChecks{ 0 };
    };

    static constexpr int64_t checkIntervalMs = 86'400'000;
    static constexpr int maxBodyBytes = 65'536;
    static constexpr int maxJsonNesting = 8;
    static constexpr int maxVersionLength = 32;
    static constexpr int maxVersionFieldDigits = 9;
    static constexpr int maxNotesLength = 4'000;
    static constexpr int maxUrlLength = 2'048;

    UpdateCheck(SettingsFile* settings, const juce::String& currentVersion, const juce::String& endpointUrl);
    ~UpdateCheck() override;
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Message thread. Starts a check when the gates allow it; otherwise the
    // callback is dropped without being called.
    void checkAsync(std::function<void()> callback);
    UpdateInfo getUpdateInfo() const;
    bool isUpdateAvailable() const;
    void setFetchFunction(FetchFunction fetch);

    static int compareVersions(const juce::String& first, const juce::String& second);
    static juce::String fetchUrlAsText(const juce::String& url, Cancellation& cancellation);

    // The answer-validity rules, also applied to what the settings file holds.
    static bool isValidVersion(const juce::String& version);
    static bool isValidDownloadUrl(const juce::String& url);
    static juce::String cleanNotes(const juce::String& notes);
    static bool jsonNestingWithin(const juce::String& text, int maxDepth);
    static UpdateInfo parseAnswer(const juce::String& body, bool& valid);

    // Opens the download page in the user's browser after checking the address
    // again; on Linux xdg-open is started with an argument list, never a shell.
    static bool openDownloadPage(const juce::String& url);

private:
    struct Result
    {
        bool valid = false;
        UpdateInfo info;
        std::function<void()> callback;
    };

    struct CheckJob
    {
        std::shared_ptr<Shared> shared;
        juce::String endpoint;
        std::function<void()> callback;
        Cancellation* cancellation;
    };

    static void runCheckJob(CheckJob job);
    void publishCheckResult();
    void handleAsyncUpdate() override;
    void stopWorker();

    std::shared_ptr<Shared> shared;
    SettingsFile* settings;
    juce::String currentVersion;
    juce::String endpointUrl;

    // Handed from the worker to the message thread under shared->mutex; the worker
    // reaches it only through shared->owner, which the destructor clears first.
    std::unique_ptr<Result> pendingResult;
    Cancellation cancellation;
    std::thread worker;
};

}
