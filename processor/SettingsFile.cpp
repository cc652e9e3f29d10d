/*
 * Lets several instances and programs share one settings file without undoing each other's
 * changes. A save works out which keys this object changed, reloads the file and puts just those
 * keys on top. A standalone program can also register its changed keys, which are then written
 * once more while JUCE shuts down.
 */
#include "SettingsFile.h"

#include <map>
#include <optional>

namespace zentom14
{
namespace
{
// The keys to write again when JUCE shuts down, for each settings file: a value, or
// none for a key to remove.
class ShutdownSave : public juce::DeletedAtShutdown
{
public:
    // Created on first use. DeletedAtShutdown registers the object, and JUCE deletes it at
    // shutdown, so nothing here owns it.
    static ShutdownSave& instance()
    {
        if (current == nullptr)
            current = new ShutdownSave();
        return *current;
    }

    struct Keys
    {
        juce::PropertiesFile::Options options;
        std::map<juce::String, std::optional<juce::String>> values;
    };
    // Keyed by full path, so objects for the same file share one entry and a later value for a key
    // replaces the earlier one.
    std::map<juce::String, Keys> files;

private:
    ShutdownSave() = default;

    ~ShutdownSave() override
    {
        current = nullptr;
        for (auto& [path, keys] : files)
        {
            // A negative delay turns off the automatic saving, so the loop below leads to a single
            // write.
            keys.options.millisecondsBeforeSaving = -1;
            SettingsFile file(juce::File(path), keys.options);
            for (const auto& [key, value] : keys.values)
            {
                if (value.has_value())
                    file.setValue(key, *value);
                else
                    file.removeValue(key);
            }
            // Setting a value the file already holds does not mark it as changed, so the save is
            // forced.
            file.setNeedsToBeSaved(true);
            file.save();
        }
    }

    static inline ShutdownSave* current = nullptr;
};
}

SettingsFile::SettingsFile(const Options& fileOptions)
    : juce::PropertiesFile(fileOptions), options(fileOptions)
{
}

SettingsFile::SettingsFile(const juce::File& file, const Options& fileOptions)
    : juce::PropertiesFile(file, fileOptions), options(fileOptions)
{
}

SettingsFile::~SettingsFile()
{
    // Before juce::PropertiesFile's destructor, whose save would write every key.
    saveIfNeeded();
}

bool SettingsFile::save()
{
    const juce::ScopedLock lock(getLock());
    juce::StringPairArray& keys = getAllProperties();
    // A real copy is needed, because `keys` refers to the live properties, which are cleared and
    // reloaded below.
    const juce::StringPairArray mine = keys;
    for (int i = 0; i < mine.size(); ++i)
    {
        const juce::String& key = mine.getAllKeys()[i];
        // New and altered keys are found here, removed ones in the next loop. If a=1, b=2 was last
        // synced, this object holds a=5 and the file now has b=3, only a counts as changed and the
        // result is a=5, b=3.
        if (!lastSynced.containsKey(key) || lastSynced[key] != mine.getAllValues()[i])
            changedKeys.addIfNotAlreadyThere(key);
    }
    for (const juce::String& key : lastSynced.getAllKeys())
        if (!mine.containsKey(key))
            changedKeys.addIfNotAlreadyThere(key);

    // Unreadable now: what this object holds is written as it stands.
    keys.clear();
    if (!reload())
        keys = mine;
    else
        for (const juce::String& key : changedKeys)
        {
            if (mine.containsKey(key))
                keys.set(key, mine[key]);
            else
                keys.remove(juce::StringRef(key));
        }

    const bool saved = juce::PropertiesFile::save();
    // Updated only on success, so after a failed write the same differences are found again.
    // changedKeys is kept either way, as saveAgainAtShutdown needs it.
    if (saved)
        lastSynced = keys;
    return saved;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock lock(getLock());
    // True also when there was nothing to save.
    return !needsToBeSaved() || save();
}

void SettingsFile::saveAgainAtShutdown()
{
    const juce::ScopedLock lock(getLock());
    // Saving first brings changedKeys up to date before it is read below.
    saveIfNeeded();
    auto& keys = ShutdownSave::instance().files[getFile().getFullPathName()];
    keys.options = options;
    // A changed key that no longer exists is recorded without a value, so the shutdown save
    // removes it from the file.
    for (const juce::String& key : changedKeys)
        keys.values[key] = containsKey(key) ? std::optional<juce::String>(getValue(key)) : std::nullopt;
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

} // namespace zentom14
