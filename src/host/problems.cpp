/*
 * Turns messages and keys into text that fits on a single problem line, with control characters
 * escaped and JSON pointer steps encoded.
 */
#include "host/problems.h"

#include <cstdio>

namespace sendero::host {

std::string oneLine(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c != 0x7f) out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
    }
    return out;
}

std::string problem(const std::string& file, const std::string& pointer, const std::string& what) {
    return oneLine("sendero: " + file + ": " + (pointer.empty() ? std::string() : pointer + ": ") + what);
}

std::string escapePointer(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

}  // namespace sendero::host
