/*
 * Checks two pieces of menu logic without opening a window: the text built for the About panel and
 * the entries of the update menu. paragraphsOf and idsOf reduce a result to a simple list, so that
 * its structure can be compared apart from its wording.
 */
#include "AboutText.h"
#include "UpdateMenuLogic.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
// Splits at blank lines, so two blocks with one empty line between them give two paragraphs. The
// piece after the last gap is always added, so empty text yields one empty paragraph.
std::vector<std::string> paragraphsOf(const std::string& text)
{
    std::vector<std::string> paragraphs;
    size_t from = 0;
    while (true)
    {
        const size_t gap = text.find("\n\n", from);
        paragraphs.push_back(text.substr(from, gap == std::string::npos ? std::string::npos : gap - from));
        if (gap == std::string::npos)
            return paragraphs;
        from = gap + 2;
    }
}

std::vector<int> idsOf(const std::vector<OptionsEntry>& entries)
{
    std::vector<int> ids;
    // Separators become -2 and other entries that are not items, such as the version line, become
    // -1; real ids must therefore stay clear of both values.
    for (const OptionsEntry& e : entries)
        ids.push_back(e.kind == OptionsEntry::item ? e.id : e.kind == OptionsEntry::separator ? -2 : -1);
    return ids;
}
} // namespace

TEST(AboutText, FiveParagraphsWithHeadingsAndTheTruthAboutTheBuiltInImages)
{
    const std::vector<std::string> paragraphs = paragraphsOf(buildAboutText(""));
    ASSERT_EQ(paragraphs.size(), 5u);
    for (size_t i : { 1, 2, 3 })
    {
        // Without a line break find returns npos and the heading becomes the whole paragraph,
        // which the size check below catches.
        const std::string heading = paragraphs[i].substr(0, paragraphs[i].find('\n'));
        ASSERT_NE(heading.size(), paragraphs[i].size()) << "heading on a line of its own";
        for (char c : heading)
            EXPECT_FALSE(c >= 'a' && c <= 'z') << heading;
    }
    EXPECT_NE(paragraphs[0].find("Ordovane's Zentrola M14"), std::string::npos);
    EXPECT_NE(paragraphs[1].find("written and synthesised for it"), std::string::npos);
    EXPECT_NE(paragraphs[1].find("ZM14_ROM_SOURCE_DIR"), std::string::npos);
    EXPECT_NE(paragraphs[2].find("Tessamor Audio's own work"), std::string::npos);
    EXPECT_NE(paragraphs[4].find("JUCE"), std::string::npos);
    // Without an address the invitation stands alone.
    EXPECT_EQ(paragraphs[3].back(), '.');
    EXPECT_EQ(paragraphs[3].find('@'), std::string::npos);
    EXPECT_EQ(paragraphs[3].find(" at "), std::string::npos);
    const std::vector<std::string> withAddress = paragraphsOf(buildAboutText("rights@example.org"));
    EXPECT_NE(withAddress[3].find("rights@example.org."), std::string::npos);
}

TEST(UpdateMenu, ItemsWithAndWithoutNotesAndADownloadableAddress)
{
    struct Case
    {
        bool notes, downloadable;
        std::vector<int> ids;
    };
    // Each missing feature drops its own item, download 1 or notes 2; the version line, the
    // separator and skip 3 remain in all four cases.
    const Case cases[] = {
        { true, true, { -1, 1, 2, -2, 3 } },
        { false, true, { -1, 1, -2, 3 } },
        { true, false, { -1, 2, -2, 3 } },
        { false, false, { -1, -2, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(updateMenuEntries("1.3.0", "1.2.150", c.notes, c.downloadable)), c.ids)
            << c.notes << c.downloadable;
    const auto entries = updateMenuEntries("1.3.0", "1.2.150", true, true);
    EXPECT_EQ(entries[0].text, "Version 1.3.0 is available (this is 1.2.150)");
    EXPECT_EQ(entries[1].text, "Download version 1.3.0...");
    EXPECT_EQ(entries[2].text, "What's new");
    EXPECT_EQ(entries[4].text, "Skip this version");
}
