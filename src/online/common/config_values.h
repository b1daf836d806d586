// Value rules shared by the settings readers of the online modules: folders,
// ports, hosts and named codes.
//
//   s.saveDir = config::Folder(value, 1023);       // "/" appended unless it ends in a separator
//   s.port = config::Port(value);                  // 1-65535; -1 when none ("not set")
//   config::SetHost(s.host, value);                // "no" keeps the host
//   s.format = config::CodeOf(value, kFormats);    // exact names, 0 for others
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/port_setting.h"
#include "base/settings_file.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/paths.h"

namespace kelvora::config {

// A folder of at most `width` characters with "/" appended unless it ends in a
// separator; empty stays empty.
inline std::string Folder(const std::string& value, size_t width) {
    std::string folder = value.substr(0, width);
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    return folder;
}

// A port 1-65535, or -1 for no port and for a value that is no port (which
// the reader refused with its line: see ReadPortSetting).
inline int Port(const std::string& value) {
    return ParsePort(value).port;
}

// "no" leaves the host as it was; an empty host makes the module listen.
inline void SetHost(std::string& host, const std::string& value) {
    if (value == "no") return;
    host = value.substr(0, net::kTcpHostWidth);
}

struct Code {
    std::string_view name;
    int value;
};

// The code of a value name (compared exactly), 0 for any other value.
template <size_t N>
int CodeOf(const std::string& value, const Code (&codes)[N]) {
    for (const Code& c : codes)
        if (value == c.name) return c.value;
    return 0;
}

}  // namespace kelvora::config
