// The "[allowed peers]" key of an online module's settings file: which
// clients the module's servers accept (platform/net/allowed_peers.h).
//
//   SettingsFile file;
//   file.OpenSequential(path, keys);       // keys include kAllowedPeersKey
//   ConfigurePeerCheck(module.allowedPeers, file, path);
#pragma once

#include <string>
#include <string_view>

#include "base/settings_file.h"
#include "platform/net/allowed_peers.h"

namespace kelvora {

constexpr std::string_view kAllowedPeersKey = "[allowed peers]";

// Configures `check` from the file's "[allowed peers]", or loopback only
// without it. The module's prefix is the file's base name in brackets
// ("[config-recsound3]"). An entry that is no address or range is named on
// standard error and admits nothing.
void ConfigurePeerCheck(net::PeerCheck& check, const SettingsFile& file, const std::string& path);

}  // namespace kelvora
