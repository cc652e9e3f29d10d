/*
 * Drives the firmware through its menus with key clicks and wheel steps and checks that the help
 * made from the two display lines fits what they show. expectSettingCard works out the label and
 * value from the lower line by itself, then compares them with the title and body that displayHelp
 * returns. Each menu's walk has to start and end on the main screen, because the clicks that open
 * the next menu count from there.
 */
#include "FirmwareRig.h"
#include "HelpCardLogic.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::string trimmedText(const std::string& s)
{
    // Blanks alone give an empty string. Otherwise the length runs from the first to the last
    // non-blank: "  12 " has begin 2 and last 3, so two characters are kept.
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos)
        return "";
    return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

struct MenuScreen
{
    std::string top, bottom;
};

MenuScreen screenOf(const FirmwareRig& rig)
{
    return { rig.line(0), rig.line(1) };
}

// A menu page's card names the setting at its cursor and shows its value.
void expectSettingCard(const MenuScreen& screen)
{
    SCOPED_TRACE(screen.top + "/" + screen.bottom);
    const HelpTexts card = displayHelp(screen.top, screen.bottom);
    // A failed ASSERT leaves only this helper, so the walk through the pages still goes on.
    ASSERT_EQ(screen.bottom[0], '>');
    const size_t colon = screen.bottom.find(':');
    ASSERT_NE(colon, std::string::npos);
    const std::string label = screen.bottom.substr(1, colon - 1);
    const std::string value = trimmedText(screen.bottom.substr(colon + 1));
    EXPECT_NE(displayLabelDescription(label), nullptr) << "no help for the label " << label;
    // A setting with nothing after its colon gets a title without the last separator.
    EXPECT_EQ(card.title, "The display | " + label + (value.empty() ? "" : " | " + value));
    const auto lines = bodyLines(card.body);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Menu: ", 0), 0u);
}

struct Menu
{
    int listPage;
    int key;
    const char* name;
};

// Every setting page of every menu, reached with EDIT, PAGE and F1-F3 and
// changed with the wheel, has a card about that setting.
TEST(FirmwareMenuHelp, EveryMenuPageHasItsSettingsCard)
{
    const Menu menus[] = {
        { 0, keys::f1, "Sound" },   { 0, keys::f2, "Fx1" },  { 0, keys::f3, "Fx2" },    { 1, keys::f1, "EQ" },
        { 1, keys::f2, "Pattern" }, { 1, keys::f3, "MIDI" }, { 2, keys::f1, "System" },
    };
    InitializedRig rig;
    ASSERT_TRUE(rig.mainScreen());
    EXPECT_EQ(bodyLines(displayHelp(rig.line(0), rig.line(1)).body).size(), 3u);
    EXPECT_EQ(displayHelp(rig.line(0), rig.line(1)).title, "The display | main screen");

    std::set<std::string> labels;
    for (const auto& menu : menus)
    {
        SCOPED_TRACE(menu.name);
        rig.click(keys::edit);
        for (int i = 0; i < menu.listPage; ++i)
            rig.click(keys::pageForward);
        // The list of menus explains F1-F3, which is what the general card says.
        EXPECT_EQ(displayHelp(rig.line(0), rig.line(1)).title, "The display");
        rig.click(menu.key);
        ASSERT_EQ(rig.line(0).rfind(menu.name, 0), 0u) << rig.line(0);

        const std::string first = rig.line(1);
        for (int page = 0; page < 32; ++page)
        {
            expectSettingCard(screenOf(rig));
            labels.insert(rig.line(1).substr(1, rig.line(1).find(':') - 1));
            rig.wheel(1);
            expectSettingCard(screenOf(rig));
            rig.wheel(-1);
            rig.click(keys::pageForward);
            // Only the text before the colon is compared, as the value may differ. Meeting the
            // first label again means the pages have wrapped round; the limit of 32 ends a walk
            // that never does.
            if (rig.line(1).substr(0, rig.line(1).find(':')) == first.substr(0, first.find(':')))
                break;
        }
        rig.click(keys::exit);
        rig.click(keys::exit);
        ASSERT_TRUE(rig.mainScreen()) << rig.line(0) << "/" << rig.line(1);
    }
    std::string seen;
    for (const auto& label : labels)
        seen += label + " ";
    RecordProperty("labels", seen);
    EXPECT_GE(labels.size(), 30u) << seen; // the walk really went through the pages
}
} // namespace
