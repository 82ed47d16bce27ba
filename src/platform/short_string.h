// A string with a declared maximum length and its own length byte, like Turbo Pascal's
// string[N]: it lives in place (no allocation), and assigning a longer text keeps its first
// N characters.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pc {

template <uint8_t N>
struct ShortString {
    static constexpr uint8_t kMaxLength = N;

    uint8_t length = 0;
    char chars[N] = {};

    constexpr ShortString() = default;
    ShortString(std::string_view text) { Assign(text); }   // NOLINT: assignment is a cut
    ShortString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }

    void Assign(std::string_view text) {
        length = uint8_t(text.size() < N ? text.size() : N);
        if (length > 0) std::memmove(chars, text.data(), length);
    }
    // Adds text at the end, keeping what fits.
    void Append(std::string_view text) {
        const size_t room = N - length;
        const size_t take = text.size() < room ? text.size() : room;
        if (take > 0) std::memmove(chars + length, text.data(), take);
        length = uint8_t(length + take);
    }
    void Clear() { length = 0; }

    std::string_view View() const { return {chars, length}; }
    operator std::string_view() const { return View(); }   // NOLINT
    bool Empty() const { return length == 0; }

};

// Exact comparison: same length, same characters, case distinct.
template <uint8_t N>
bool operator==(const ShortString<N>& a, std::string_view b) {
    return a.View() == b;
}
template <uint8_t N, uint8_t M>
bool operator==(const ShortString<N>& a, const ShortString<M>& b) {
    return a.View() == b.View();
}

}  // namespace pc
