#include "SettingsFile.h"

namespace zentom14
{

SettingsFile::~SettingsFile()
{
    // Before juce::PropertiesFile's destructor, whose save would write every key.
    saveIfNeeded();
}

bool SettingsFile::save()
{
    const juce::ScopedLock lock(getLock());
    juce::StringPairArray& keys = getAllProperties();
    const juce::StringPairArray mine = keys;
    for (int i = 0; i < mine.size(); ++i)
    {
        const juce::String& key = mine.getAllKeys()[i];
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
    if (saved)
        lastSynced = keys;
    return saved;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock lock(getLock());
    return !needsToBeSaved() || save();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

} // namespace zentom14
