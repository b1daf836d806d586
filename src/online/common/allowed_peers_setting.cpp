/*
 * Builds a server's peer check from its settings file. The key's value is parsed into an allowed
 * list, unreadable entries are reported on stderr and skipped, and the list goes to the check with
 * a log prefix and a description of where the setting lives.
 */
#include "online/common/allowed_peers_setting.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/sys/paths.h"

namespace kelvora {

void ConfigurePeerCheck(net::PeerCheck& check, const SettingsFile& file, const std::string& path,
                        std::string prefix) {
    const std::string fileName = sys::FileNameOf(path);
    if (prefix.empty()) prefix = "[" + sys::SplitPath(fileName).base + "]";
    // Without the key this default stands, so only loopback peers are allowed; a present key
    // replaces it entirely.
    net::AllowedPeers allowed = net::AllowedPeers::LoopbackOnly();
    if (std::optional<std::string> value = file.Value(kAllowedPeersKey)) {
        std::vector<std::string> rejected;
        allowed = net::AllowedPeers::Parse(*value, &rejected);
        for (const std::string& entry : rejected) {
            std::fprintf(stderr,
                         "%s \"%s\" of \"[allowed peers]\" in %s is no address or "
                         "address range; ignored\n",
                         prefix.c_str(), entry.c_str(), fileName.c_str());
        }
    }
    check.Configure(allowed, prefix, "\"" + std::string(kAllowedPeersKey) + "\" in " + fileName);
}

}  // namespace kelvora
