#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace zentom14
{

// The settings file is shared: by every instance on the computer and, where the two
// name the same file, by the standalone wrapper's own settings object. A plain
// juce::PropertiesFile writes its whole key set, so the last writer would revert
// everyone else's keys. This one reads the file again before it saves and writes
// back only the keys it has changed (set or removed) in its life, the other keys
// as the file holds them; so a key of ours that a plain writer reverted meanwhile
// is put right at our next save.
class SettingsFile : public juce::PropertiesFile
{
public:
    explicit SettingsFile(const Options& options);
    SettingsFile(const juce::File& file, const Options& options);
    ~SettingsFile() override;

    // These hide juce::PropertiesFile's own, which write the whole key set: call them
    // through this class. The delayed save after a change and the one at destruction
    // merge too.
    bool save();
    bool saveIfNeeded();

    // The standalone wrapper writes its whole key set as the program quits, after the
    // processor is gone, with our keys as it loaded them: this writes the keys this
    // object changed once more when JUCE shuts down, after the wrapper. Keys changed
    // by several objects take the value of the one that asked last.
    void saveAgainAtShutdown();

private:
    void timerCallback() override;

    Options options;

    // The key set as the file held it when this object last read or wrote it (a copy
    // compares keys as the properties do).
    juce::StringPairArray lastSynced{ getAllProperties() };
    juce::StringArray changedKeys;
};

} // namespace zentom14
