#pragma once

// The Update button's menu, without a window.

#include "OptionsMenuLogic.h"

#include <string>
#include <vector>

// The download item is left out when the address is not one the update check would open.
std::vector<OptionsEntry> updateMenuEntries(const std::string& version, const std::string& currentVersion,
                                            bool hasNotes, bool downloadable);
