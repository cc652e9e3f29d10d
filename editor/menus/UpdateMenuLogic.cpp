/*
 * Builds the update menu top to bottom as plain entries, so the caller draws it and acts on the id
 * of the chosen one.
 */
#include "UpdateMenuLogic.h"

std::vector<OptionsEntry> updateMenuEntries(const std::string& version, const std::string& currentVersion,
                                            bool hasNotes, bool downloadable)
{
    const auto entry = [](OptionsEntry::Kind kind, int id, std::string text) {
        OptionsEntry e;
        e.kind = kind;
        e.id = id;
        e.text = std::move(text);
        return e;
    };
    std::vector<OptionsEntry> menu;
    menu.push_back(entry(OptionsEntry::header, 0,
                         "Version " + version + " is available (this is " + currentVersion + ")"));
    // Ids stay fixed when an item is left out: without a download, "What's new" is still 2 and
    // "Skip this version" still 3.
    if (downloadable)
        menu.push_back(entry(OptionsEntry::item, 1, "Download version " + version + "..."));
    if (hasNotes)
        menu.push_back(entry(OptionsEntry::item, 2, "What's new"));
    menu.push_back(entry(OptionsEntry::separator, 0, {}));
    menu.push_back(entry(OptionsEntry::item, 3, "Skip this version"));
    return menu;
}
