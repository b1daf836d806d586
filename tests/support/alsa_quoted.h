// Strings for an ALSA configuration that tests write themselves.
#pragma once

#include <string>

namespace kelvora::testing {

// `s` as an ALSA configuration string: in double quotes, with quotes and
// backslashes escaped.
inline std::string AlsaQuoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace kelvora::testing
