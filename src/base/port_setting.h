// The network port of a settings file, read the same way by every online
// module: a number 1-65535 names a port; where the setting allows "no port",
// "0", "none" and "-1" (what older files write) mean none. Anything else is
// refused with one line on stderr that names the file, the key and the
// value; the caller keeps that link off.
//
//   const PortRead p = ReadPortSetting(path, "[input port]", value, NoPort::kAllowed);
//   if (p.refused) link.off = true; else link.port = p.port;   // kNoPort when none
#pragma once

#include <string_view>

namespace kelvora {

constexpr int kNoPort = -1;

enum class NoPort { kAllowed, kRefused };

struct PortRead {
    int port = kNoPort;    // 1-65535, or kNoPort
    bool refused = false;  // the value is no port; the link stays off
};

// The value alone (blanks around it are ignored); nothing is printed.
PortRead ParsePort(std::string_view value, NoPort noPort = NoPort::kAllowed);

// ParsePort, and the refusal line "<file>: <key> \"<value>\" is not a port
// (1-65535); that link stays off." on stderr when refused.
PortRead ReadPortSetting(std::string_view file, std::string_view key, std::string_view value,
                         NoPort noPort = NoPort::kAllowed);

// True for a settings key that names a port ("[... port]").
bool IsPortKey(std::string_view key);

// Prints the refusal line of every port key of a sequential reading of
// `file` whose value is no port; the reader's ParsePort then gives kNoPort
// for it, which keeps that link off.
template <class Entries>
void ReportRefusedPorts(std::string_view file, const Entries& entries) {
    for (const auto& entry : entries)
        if (IsPortKey(entry.key)) ReadPortSetting(file, entry.key, entry.value);
}

}  // namespace kelvora
