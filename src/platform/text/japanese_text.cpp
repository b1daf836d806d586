#include "platform/text/japanese_text.h"

#include <iconv.h>

#include <cerrno>

namespace kelvora::text {

namespace {

// Converts with iconv; a sequence that cannot be converted is replaced by "?"
// (one input byte skipped) so that one bad byte never loses the rest of a text.
std::string Convert(const char* to, const char* from, std::string_view input) {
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
        // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte.
        out += '?';
        ++in;
        --inLeft;
        if (inLeft == 0) break;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932); }

std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8); }

std::string Iso2022JpToCp932(std::string_view jis) {
    return Convert("CP932", "ISO-2022-JP", jis);
}

}  // namespace kelvora::text
