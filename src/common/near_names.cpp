#include "common/near_names.h"

#include <algorithm>

namespace sendero {

namespace {
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Edits from a to b; a change of case alone costs nothing, a swap of neighbours one.
size_t distance(std::string_view a, std::string_view b) {
    std::vector<size_t> prev2(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t same = lowerAscii(a[i - 1]) == lowerAscii(b[j - 1]) ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + same});
            if (i > 1 && j > 1 && lowerAscii(a[i - 1]) == lowerAscii(b[j - 2]) && lowerAscii(a[i - 2]) == lowerAscii(b[j - 1]))
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        prev2.swap(prev);
        prev.swap(cur);
    }
    return prev[b.size()];
}
}  // namespace

std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
    if (name.empty() || name.size() > 256) return {};
    // Near enough: a third of the name's letters, at least one and at most four edits.
    const size_t limit = std::clamp<size_t>(name.size() / 3, 1, 4);
    std::string best;
    size_t bestD = limit + 1;
    for (const std::string& c : candidates) {
        if (c == name || c.size() > name.size() + limit + 1 || c.size() + limit + 1 < name.size()) continue;
        const size_t d = distance(name, c);
        if (d < bestD) {
            bestD = d;
            best = c;
        }
    }
    return best;
}

std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    const std::string c = closestName(name, candidates);
    return c.empty() ? std::string() : " (did you mean \"" + c + "\"?)";
}

}  // namespace sendero
