#pragma once

// How the panel writes numbers, for the painted display, the Sound menus and the
// help cards alike.

#include <string>

namespace zentom14::panel
{

// A Sound's or list item's number: three digits at least ("007", "130").
inline std::string threeDigits(int n)
{
    std::string text = std::to_string(n);
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    return text;
}

} // namespace zentom14::panel
