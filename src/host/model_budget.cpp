/*
 * Counts what one model places against fixed limits, words the refusals, and takes apart the
 * container and text a model comes in. ModelBudget keeps running totals, so one object has to
 * serve a whole model: place() for each node or primitive, take() before its geometry is made. The
 * free functions keep no state and can be called in any order.
 */
#include "host/model_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdint>
#include <cstring>

namespace sendero::host {

bool ModelBudget::place(std::string& why) {
    // The count goes up even on a refusal, so once the limit is passed further calls fail too.
    // With the default limit, call 100000 passes and call 100001 does not.
    if (++placements_ <= limits_.maxPlacements) return true;
    why = "places more than " + std::to_string(limits_.maxPlacements) +
          " nodes and primitives once shared ones are counted each time (the most one model may place)";
    return false;
}

bool ModelBudget::take(size_t vertices, size_t indices, std::string& why) {
    // Compared with what is left rather than by adding, which could wrap for a huge request. The
    // totals never pass their limits, so the subtraction cannot wrap either. Both checks come
    // before either total changes, so a refusal spends nothing.
    if (vertices > limits_.maxVertices - vertices_) {
        why = "makes more than " + std::to_string(limits_.maxVertices) +
              " vertices once its nodes are placed (the most one model may make)";
        return false;
    }
    if (indices > limits_.maxIndices - indices_) {
        why = "makes more than " + std::to_string(limits_.maxIndices) +
              " triangle indices once its nodes are placed (the most one model may make)";
        return false;
    }
    vertices_ += vertices;
    indices_ += indices;
    return true;
}

// 1e39 is finite as a double but too large for a float, hence the second test.
bool placeable(double v) { return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()); }

std::string transformNumberProblem(size_t node, std::string_view property, double v) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", v);
    return "node " + std::to_string(node) + " \"" + std::string(property) + "\" holds " + shown +
           ", not a finite number within the range of a float";
}

std::string unplacedVertex(size_t accessor, size_t element) {
    return "vertex " + std::to_string(element) + " of accessor " + std::to_string(accessor) +
           " is not a finite point once placed";
}

void oneLine(std::string& why) {
    for (char& c : why)
        if (c == '\n' || c == '\r') c = ' ';
    while (!why.empty() && why.back() == ' ') why.pop_back();
    constexpr size_t kQuoted = 32;  // of the payload, enough to tell one buffer from another
    for (size_t at = why.find("data:"); at != std::string::npos; at = why.find("data:", at + 5)) {
        const size_t comma = why.find(',', at);
        const size_t end = std::min(why.find_first_of(" \"'", at), why.size());
        // A payload of up to 64 characters stays whole. One of 1000 keeps its first 32, followed
        // by "... (1000 characters)".
        if (comma == std::string::npos || comma > end || end - comma - 1 <= kQuoted * 2) continue;
        const size_t cut = comma + 1 + kQuoted;
        why.replace(cut, end - cut, "... (" + std::to_string(end - comma - 1) + " characters)");
    }
}

int jsonNestingDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool gltfJsonText(std::string_view bytes, std::string_view& json, std::string_view& bin, std::string& why) {
    json = bin = {};
    if (bytes.size() < 12 || bytes.substr(0, 4) != "glTF") {
        json = bytes;
        return true;
    }
    auto u32 = [&](size_t at) {
        uint32_t x;
        std::memcpy(&x, bytes.data() + at, 4);
        return x;
    };
    // The smaller of the declared and the real length, so neither an overstated header nor
    // trailing bytes lead the loop astray.
    const size_t total = std::min<size_t>(u32(8), bytes.size());
    for (size_t at = 12; at + 8 <= total;) {
        const size_t len = u32(at);
        const uint32_t type = u32(at + 4);
        // The loop condition guarantees at + 8 <= total, so this subtraction cannot wrap.
        if (len > total - at - 8) {
            why = "a GLB chunk runs past the file";
            return false;
        }
        // The first non-empty chunk of each kind is kept. Both results are views into bytes, which
        // must outlive them.
        if (type == 0x4E4F534Au && json.empty()) json = bytes.substr(at + 8, len);
        else if (type == 0x004E4942u && bin.empty()) bin = bytes.substr(at + 8, len);
        // Chunks start on multiples of four: a length of 5 is rounded up to 8, so the step is 16
        // with the chunk's header.
        at += 8 + ((len + 3) & ~size_t(3));
    }
    if (json.empty()) {
        why = "the GLB file has no JSON chunk";
        return false;
    }
    return true;
}

}  // namespace sendero::host
