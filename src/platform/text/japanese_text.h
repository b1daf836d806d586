// Conversion of Japanese text between the encodings the program meets: file text
// is Shift_JIS as Windows writes it (code page 932) and stays in those bytes in
// memory; UTF-8 is used only at the window's edge; ISO-2022-JP comes from some
// recogniser outputs. Texts are byte strings throughout.
//
//   std::string shown = Cp932ToUtf8(label.text);      // for the window
//   std::string stored = Utf8ToCp932(u8"笑");        // for the file: 8F CE
#pragma once

#include <string>
#include <string_view>

namespace kelvora::text {

// CP932 bytes to UTF-8. An invalid byte becomes "?" and conversion goes on.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932 bytes. A character without a CP932 form becomes "?".
std::string Utf8ToCp932(std::string_view utf8);

// ISO-2022-JP (JIS escape sequences) to CP932 bytes.
std::string Iso2022JpToCp932(std::string_view jis);

enum class UnicodeForm { kUtf8, kUtf16Le, kUtf16Be };

// Unicode text in the given form (without its byte-order mark) to CP932 bytes.
// Each character without a CP932 form, and each malformed sequence, becomes
// `replacement` once; `replaced` is set to how many there were.
std::string UnicodeToCp932(std::string_view bytes, UnicodeForm form, std::string_view replacement,
                           int& replaced);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace kelvora::text
