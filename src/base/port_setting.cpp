/*
 * Turns the text of a port setting into a number, "no port" or a refusal. ReadPortSetting adds the
 * stderr line to ParsePort's result; keeping the link off is left to the caller, who reads it from
 * the refused flag.
 */
#include "base/port_setting.h"

#include <cstdio>
#include <string>

namespace kelvora {

namespace {

constexpr int kHighestPort = 65535;

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The decimal number of `text`, digits only; -1 when it is none or above 65535.
int Digits(std::string_view text) {
    // Five digits are enough for 65535 and hold n to at most 99999, so the sum below cannot
    // overflow. "000080" is refused for its length.
    if (text.empty() || text.size() > 5) return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n <= kHighestPort ? n : -1;
}

}  // namespace

PortRead ParsePort(std::string_view value, NoPort noPort) {
    const std::string_view v = Trimmed(value);
    // "00" counts as none too. Empty text does not: Digits gives -1 for it, so it is refused below
    // even where no port is allowed.
    const bool none = v == "none" || v == "-1" || (!v.empty() && Digits(v) == 0);
    if (none) return {kNoPort, noPort == NoPort::kRefused};
    const int n = Digits(v);
    if (n < 1) return {kNoPort, true};
    return {n, false};
}

PortRead ReadPortSetting(std::string_view file, std::string_view key, std::string_view value,
                         NoPort noPort) {
    const PortRead p = ParsePort(value, noPort);
    if (p.refused)
        std::fprintf(stderr, "%.*s: %.*s \"%.*s\" is not a port (1-65535); that link stays off.\n",
                     static_cast<int>(file.size()), file.data(), static_cast<int>(key.size()),
                     key.data(), static_cast<int>(Trimmed(value).size()), Trimmed(value).data());
    return p;
}

bool IsPortKey(std::string_view key) {
    return key.ends_with(" port]");
}

}  // namespace kelvora
