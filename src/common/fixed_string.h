#pragma once
// A string usable as a template argument: the constant a family member stands for
// (a scene name, a tag).
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace sendero {

template <size_t N> struct FixedString {
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
    constexpr bool empty() const { return N == 1; }
    char text[N];
};

}  // namespace sendero
