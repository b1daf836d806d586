#include "platform/text/japanese_text.h"

#include <iconv.h>

#include <cerrno>

namespace kelvora::text {

namespace {

// Bytes to skip at the start of `rest`, a sequence iconv could not convert.
using SkipLength = size_t (*)(std::string_view rest);

size_t SkipOneByte(std::string_view) {
    return 1;
}

// Length of a well-formed UTF-8 sequence at the start of `bytes`, or 0.
size_t Utf8SequenceLength(std::string_view bytes) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char c = byte(0);
    size_t len;
    unsigned min;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < len) return 0;
    unsigned code = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return len;
}

size_t SkipUtf8Character(std::string_view rest) {
    size_t len = Utf8SequenceLength(rest);
    return len > 0 ? len : 1;
}

template <bool kBigEndian>
size_t SkipUtf16Character(std::string_view rest) {
    if (rest.size() < 2) return rest.size();
    auto unit = [&](size_t at) {
        unsigned a = static_cast<unsigned char>(rest[at]);
        unsigned b = static_cast<unsigned char>(rest[at + 1]);
        return kBigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    unsigned first = unit(0);
    if (first >= 0xD800 && first <= 0xDBFF && rest.size() >= 4) {
        unsigned second = unit(2);
        if (second >= 0xDC00 && second <= 0xDFFF) return 4;
    }
    return 2;
}

// Converts with iconv; a sequence that cannot be converted is replaced by
// `replacement` (the bytes `skip` names are passed over) so that one bad
// character never loses the rest of a text.
std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement = "?", SkipLength skip = SkipOneByte,
                    int* replaced = nullptr) {
    if (replaced != nullptr) *replaced = 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);

    std::string out;
    out.reserve(input.size() * 2 + 8);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[256];
    while (true) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                               : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) {
                // Flush the shift state (for stateful encodings) once more, then stop.
                outPtr = buffer;
                outLeft = sizeof(buffer);
                iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
                out.append(buffer, sizeof(buffer) - outLeft);
                break;
            }
            continue;
        }
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a truncated sequence at the end): replace and skip it.
        out += replacement;
        if (replaced != nullptr) ++*replaced;
        size_t n = skip(std::string_view(in, inLeft));
        if (n == 0 || n > inLeft) n = inLeft;
        in += n;
        inLeft -= n;
        if (inLeft == 0) break;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    return Convert("UTF-8", "CP932", cp932);
}

std::string Utf8ToCp932(std::string_view utf8) {
    // A character without a CP932 form is passed over whole, so that it
    // becomes one "?" however many bytes it takes.
    return Convert("CP932", "UTF-8", utf8, "?", SkipUtf8Character);
}

std::string Iso2022JpToCp932(std::string_view jis) {
    return Convert("CP932", "ISO-2022-JP", jis);
}

std::string UnicodeToCp932(std::string_view bytes, UnicodeForm form, std::string_view replacement,
                           int& replaced) {
    switch (form) {
        case UnicodeForm::kUtf16Le:
            return Convert("CP932", "UTF-16LE", bytes, replacement, SkipUtf16Character<false>,
                           &replaced);
        case UnicodeForm::kUtf16Be:
            return Convert("CP932", "UTF-16BE", bytes, replacement, SkipUtf16Character<true>,
                           &replaced);
        case UnicodeForm::kUtf8:
            break;
    }
    return Convert("CP932", "UTF-8", bytes, replacement, SkipUtf8Character, &replaced);
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t pos = 0; pos < bytes.size();) {
        size_t len = Utf8SequenceLength(bytes.substr(pos));
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

}  // namespace kelvora::text
