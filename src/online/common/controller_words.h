// Reading the words of a controller's message ("START 1584022503 250") as
// bounded text tokens.
//
//   std::string words[3];
//   int32_t seconds = 0;
//   if (FirstThreeWords(message, words, 63) && WholeNumber(words[1], seconds)) ...
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvora {

// The first three words of `text` (separated by blanks, tabs and line ends);
// missing words stay as they were. False when a word is longer than `width`
// characters: the message is then to be dropped.
inline bool FirstThreeWords(std::string_view text, std::string words[3], size_t width) {
    size_t pos = 0;
    for (int w = 0; w < 3; ++w) {
        pos = text.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string_view::npos) return true;
        const size_t end = std::min(text.find_first_of(" \t\r\n", pos), text.size());
        if (end - pos > width) return false;
        words[w] = std::string(text.substr(pos, end - pos));
        pos = end;
    }
    return true;
}

// True when the whole word is a decimal integer that fits 32 bits (a leading
// "-" allowed); the value goes to `value`.
inline bool WholeNumber(std::string_view word, int32_t& value) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    return !word.empty() && error == std::errc() && stop == end;
}

}  // namespace kelvora
