/*
 * Turns text into wrapped lines or table rows without drawing anything. Both public functions
 * first cut the text at line breaks into views of the caller's buffer, then copy what they keep
 * into strings, so the results outlive that buffer. Widths come only from the measuring function
 * passed in.
 */
#include "host/render/text_layout.h"

namespace sendero::host::render {

namespace {

// A trailing line break adds no empty last line, but blank lines between others are kept:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            if (start < text.size()) out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> wrapLines(std::string_view text, float maxWidth, const MeasureText& measure) {
    std::vector<std::string> out;
    for (std::string_view line : splitLines(text)) {
        bool broken = false;
        while (!line.empty() && measure(line) > maxWidth) {
            // The longest head that fits and ends at a space; failing that, the first word.
            size_t cut = std::string_view::npos;
            for (size_t sp = line.find(' '); sp != std::string_view::npos; sp = line.find(' ', sp + 1)) {
                // A cut at 0 would leave an empty head.
                if (sp == 0) continue;
                // Stopping here relies on a longer head never measuring narrower. At one unit a
                // character and a maxWidth of 7, "aa bbb cccc" is cut at 6, giving "aa bbb" and
                // "cccc".
                if (measure(line.substr(0, sp)) > maxWidth) break;
                cut = sp;
            }
            if (cut == std::string_view::npos) cut = line.find(' ', 1);
            if (cut == std::string_view::npos) break;
            out.emplace_back(trimmed(line.substr(0, cut)));
            line = line.substr(cut);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            broken = true;
        }
        // What is left after a break may be only the spaces it was broken at.
        if (!(broken && trimmed(line).empty())) out.emplace_back(broken ? trimmed(line) : line);
    }
    return out;
}

std::vector<TableRow> tableRows(std::string_view text) {
    std::vector<TableRow> out;
    for (std::string_view line : splitLines(text)) {
        TableRow row;
        if (line.substr(0, 2) == "  ") {
            const std::string_view rest = trimmed(line);
            // Indented with a gap inside: a row of the table; indented only: a continuation.
            const size_t gap = rest.find("  ");
            // The difference counts the spaces trimmed from both ends, so eight or more make the
            // line a continuation even with a gap inside. "  W  walk" loses two and gives key "W",
            // text "walk".
            if (gap != std::string_view::npos && line.size() - rest.size() < 8) {
                row.key = std::string(trimmed(rest.substr(0, gap)));
                row.text = std::string(trimmed(rest.substr(gap)));
            } else {
                row.text = std::string(rest);
            }
        } else {
            const size_t gap = line.find("  ");
            if (gap == std::string_view::npos) {
                row.text = std::string(line);
                row.heading = true;
            } else {
                row.key = std::string(trimmed(line.substr(0, gap)));
                row.text = std::string(trimmed(line.substr(gap)));
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace sendero::host::render
