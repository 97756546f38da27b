#pragma once
// Screen text laid out before it is drawn: lines broken at spaces to fit a width, and
// two-column tables (a key, then what it does) set in columns, which spaces cannot do in
// a proportional font.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host::render {

/// The width of a run of text, in the units the layout works in (pixels).
using MeasureText = std::function<float(std::string_view)>;

/// The lines of `text` (broken at line breaks) with every line wider than `maxWidth`
/// broken at its last space that fits; a word wider than `maxWidth` on its own stays
/// whole on its line rather than being cut.
std::vector<std::string> wrapLines(std::string_view text, float maxWidth, const MeasureText& measure);

/// One line of a table: `key` set in the first column and `text` in the second; a line
/// with no key (a heading, a continuation) has an empty key or no text.
struct TableRow {
    std::string key;
    std::string text;
    bool heading = false;  ///< a line of its own, not in the columns
};

/// Splits each line at its first run of two or more spaces after some text: the text
/// before is the key, after it the description. A line that begins with two or more
/// spaces continues the description column; a line with no such run is a heading.
std::vector<TableRow> tableRows(std::string_view text);

}  // namespace sendero::host::render
