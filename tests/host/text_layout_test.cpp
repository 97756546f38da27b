// Screen text layout: wrapping to a width and the key table's columns.
#include "host/render/text_layout.h"

#include <gtest/gtest.h>

namespace sendero::host::render {
namespace {

// Every character one unit wide: widths are lengths.
const MeasureText kChars = [](std::string_view s) { return float(s.size()); };

// The width is inclusive: "one two three" has 13 characters and stays whole at 13, while at 9 the
// line ends after "one two". Spaces at a break or at the end are dropped, an empty line between
// newlines is kept, and empty text gives no lines at all.
TEST(TextLayout, WrapsAtTheLastSpaceThatFitsAndKeepsLongWordsWhole) {
    const struct {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {"one two three four", 9, {"one two", "three", "four"}},
        {"one two three four", 13, {"one two three", "four"}},
        {"a\nb c d", 3, {"a", "b c", "d"}},
        {"unbreakableword here", 5, {"unbreakableword", "here"}},
        {"ends  with gaps   ", 9, {"ends", "with gaps"}},
        {"", 5, {}},
        {"x\n\ny", 5, {"x", "", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrapLines(c.text, c.width, kChars), c.lines) << c.text;
}

// Single spaces do not separate columns: "1 / 2 / 3" stays one key, and "escape or return: resume"
// becomes a heading. The unindented f5 row still splits at its double space.
TEST(TextLayout, SplitsTheKeyTableIntoColumnsHeadingsAndContinuations) {
    const auto rows = tableRows("Keys\n"
                                "  tab              capture the mouse\n"
                                "  1 / 2 / 3        pick a device: 1 the head,\n"
                                "                   2 the left hand\n"
                                "escape or return: resume\n"
                                "f5  reload\n");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[0].heading);
    EXPECT_EQ(rows[0].text, "Keys");
    EXPECT_EQ(rows[1].key, "tab");
    EXPECT_EQ(rows[1].text, "capture the mouse");
    EXPECT_EQ(rows[2].key, "1 / 2 / 3");
    // A continuation is neither a heading nor a row with a key; its empty key tells it apart.
    EXPECT_FALSE(rows[3].heading);
    EXPECT_EQ(rows[3].key, "");
    EXPECT_EQ(rows[3].text, "2 the left hand");
    EXPECT_TRUE(rows[4].heading);
    EXPECT_EQ(rows[5].key, "f5");
    EXPECT_EQ(rows[5].text, "reload");
}

}  // namespace
}  // namespace sendero::host::render
