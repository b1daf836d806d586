/*
 * Walks the name byte by byte and keeps what follows its last separator.
 */
#include "base/plain_file_name.h"

#include <algorithm>

#include "base/sjis.h"

namespace kelvora {

std::string PlainFileName(std::string_view name) {
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // A Shift_JIS trail byte can have the value of a backslash, so testing it would cut inside
        // a character.
        if (IsSjisLeadByte(static_cast<unsigned char>(name[i]))) {
            ++i;  // the trail byte
        } else if (name[i] == '/' || name[i] == '\\') {
            start = i + 1;
        }
    }
    const std::string_view plain = name.substr(std::min(start, name.size()));
    if (plain.empty() || plain == "." || plain == "..") return "";
    return std::string(plain);
}

}  // namespace kelvora
