// The "[allowed peers]" key of an online module's settings file: which
// clients the module's servers accept (platform/net/allowed_peers.h).
//
//   SettingsFile file;
//   file.OpenSequential(path, keys);       // keys include kAllowedPeersKey
//   ConfigurePeerCheck(module.allowedPeers, file, path);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_file.h"
#include "platform/net/allowed_peers.h"

namespace kelvora {

constexpr std::string_view kAllowedPeersKey = "[allowed peers]";

// The keys of a rule table ({key, apply} entries) and "[allowed peers]",
// for SettingsFile::OpenSequential.
template <class Rule, size_t N>
std::vector<std::string_view> KeysWithAllowedPeers(const Rule (&rules)[N]) {
    std::vector<std::string_view> keys;
    for (const Rule& rule : rules) keys.push_back(rule.key);
    keys.push_back(kAllowedPeersKey);
    return keys;
}

// Configures `check` from the file's "[allowed peers]", or loopback only
// without it. The module's prefix is `prefix`, or when that is empty the
// file's base name in brackets ("[config-recsound3]"). An entry that is no
// address or range is named on standard error and admits nothing.
void ConfigurePeerCheck(net::PeerCheck& check, const SettingsFile& file, const std::string& path,
                        std::string prefix = "");

}  // namespace kelvora
