#pragma once
// JSON text as content files and input scripts are written: comments allowed, nesting
// capped, keys given twice in one object found. The parser itself counts the nesting,
// so what it reads as a comment or a string can never hide brackets from the cap.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sendero::host {

struct JsonText {
    struct DuplicateKey {
        std::string pointer;  ///< of the key's later occurrence (the same as its first)
        std::string key;
    };
    /// The document; nullopt when it cannot be read or nests too deep.
    std::optional<nlohmann::ordered_json> value;
    /// Why it cannot be read, as the parser words it (its "[json.exception...] " tag
    /// removed); empty when it was read or is too deep.
    std::string error;
    bool tooDeep = false;
    size_t deepLine = 0;  ///< tooDeep: the line (from 1) of the first bracket past the cap
    /// Keys given again within one object, in file order; the later value is kept.
    std::vector<DuplicateKey> duplicates;
};

/// Parses without recursion, so any text is safe to hand it; `maxDepth` levels of
/// arrays and objects are allowed.
JsonText readJsonText(std::string_view text, int maxDepth);

}  // namespace sendero::host
