#include "host/json_text.h"

#include "host/problems.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace sendero::host {

namespace {

using Json = nlohmann::ordered_json;

/// Reads text for the parser and remembers how far it has read, so a refusal can name
/// the line it happened on.
class TrackedChars {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChars(const char* p, const char** reached) : p_(p), reached_(reached) {}
    reference operator*() const { return *p_; }
    TrackedChars& operator++() {
        *reached_ = ++p_;
        return *this;
    }
    TrackedChars operator++(int) {
        TrackedChars before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChars& o) const { return p_ == o.p_; }
    bool operator!=(const TrackedChars& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char** reached_;
};

/// Builds the document from the parser's events with an explicit stack (the parser
/// itself is iterative), refusing nesting past the cap as soon as it is met.
class Builder {
public:
    Builder(JsonText& out, int maxDepth, const char* begin, const char* const* reached)
        : out_(out), maxDepth_(maxDepth), begin_(begin), reached_(reached) {}

    bool null() { return put(nullptr); }
    bool boolean(bool b) { return put(b); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& s) { return put(std::move(s)); }
    bool binary(Json::binary_t& b) { return put(Json::binary(std::move(b))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        Level& level = levels_.back();
        // The object's members as the vector they are, indexed without a search by key.
        auto& members = static_cast<Json::object_t::Container&>(level.container->get_ref<Json::object_t&>());
        // Small objects are searched in place; a wide one keeps a set, so a hostile
        // object of many keys stays linear.
        constexpr size_t kScanUpTo = 16;
        size_t at = members.size();
        if (members.size() < kScanUpTo) {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) at = i;
        } else {
            if (level.keys.empty())
                for (size_t i = 0; i < members.size(); ++i) level.keys.emplace(members[i].first, i);
            auto [it, added] = level.keys.emplace(k, members.size());
            if (!added) at = it->second;
        }
        level.key = k;
        if (at < members.size()) {
            out_.duplicates.push_back({pointerHere(), k});
            slot_ = &members[at].second;
            *slot_ = nullptr;
        } else {
            // The object's own emplace searches every key; this one has been searched.
            members.emplace_back(std::move(k), nullptr);
            slot_ = &members.back().second;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        std::string what = e.what();
        if (auto close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        out_.error = what;
        return false;
    }

    Json take() { return std::move(root_); }

private:
    struct Level {
        Json* container;
        std::string key;  ///< objects: the member being read
        std::unordered_map<std::string, size_t> keys;  ///< wide objects: member index by key
    };

    Json* place() {
        if (levels_.empty()) return &root_;
        Json* c = levels_.back().container;
        if (c->is_array()) {
            auto& items = c->get_ref<Json::array_t&>();
            items.emplace_back();
            return &items.back();
        }
        return slot_;
    }

    template <class V> bool put(V&& v) {
        *place() = Json(std::forward<V>(v));
        return true;
    }

    bool open(Json&& container) {
        if (int(levels_.size()) >= maxDepth_) {
            out_.tooDeep = true;
            // The parser has read up to and including the bracket.
            const char* bracket = *reached_ - 1;
            out_.deepLine = 1 + size_t(std::count(begin_, bracket, '\n'));
            return false;
        }
        Json* slot = place();
        *slot = std::move(container);
        levels_.push_back({slot, {}, {}});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    /// Where the value being read sits: the open containers' steps down to it.
    std::string pointerHere() const {
        std::string p;
        for (const Level& l : levels_) {
            if (l.container->is_array()) p += "/" + std::to_string(l.container->size() - 1);
            else p += "/" + escapePointer(l.key);
        }
        return p;
    }

    JsonText& out_;
    int maxDepth_;
    const char* begin_;
    const char* const* reached_;
    Json root_;
    std::vector<Level> levels_;
    Json* slot_ = nullptr;
};

}  // namespace

JsonText readJsonText(std::string_view text, int maxDepth) {
    JsonText out;
    const char* begin = text.data();
    const char* reached = begin;
    Builder b(out, maxDepth, begin, &reached);
    const bool ok = Json::sax_parse(TrackedChars(begin, &reached), TrackedChars(begin + text.size(), &reached), &b,
                                    Json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/true);
    if (ok) out.value = b.take();
    else if (!out.tooDeep && out.error.empty()) out.error = "cannot be read as JSON";
    return out;
}

}  // namespace sendero::host
