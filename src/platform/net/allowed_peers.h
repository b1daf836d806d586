// Which peers a listening socket accepts. The value of a module's
// "[allowed peers]" setting lists addresses and CIDR ranges (IPv4 or IPv6),
// separated by commas or blanks, or is "any". Without the setting only
// loopback peers (127.0.0.0/8, ::1) pass. A refused peer is logged once per
// address, with the module's prefix and the setting to change.
//
//   net::AllowedPeers allowed = net::AllowedPeers::Parse("10.0.0.0/8, ::1");
//   net::PeerCheck check;                 // loopback only
//   check.Configure(allowed, "[recsound3]", "\"[allowed peers]\" in config-recsound3.txt");
//   if (!check.Admit(peer)) { close the client and wait for the next }
//
// PeerCheck may be shared by the threads of one module: Admit and Configure
// lock it.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/peer_address.h"

namespace kelvora::net {

class AllowedPeers {
  public:
    struct Range {
        PeerAddress base;
        int prefixBits = 0;  // leading bits that must match
    };

    // Loopback only: what holds without the setting.
    static AllowedPeers LoopbackOnly();
    static AllowedPeers Any();
    // Reads a setting's value. Entries that are neither an address nor a
    // range go to `rejected` (may be null) and admit nothing. A value with
    // no usable entry admits loopback only, as if the setting were absent.
    static AllowedPeers Parse(std::string_view value, std::vector<std::string>* rejected = nullptr);

    bool Admits(const PeerAddress& peer) const;
    bool AdmitsAny() const { return any_; }
    bool LoopbackOnlyList() const { return loopbackOnly_; }
    const std::vector<Range>& Ranges() const { return ranges_; }

  private:
    bool any_ = false;
    bool loopbackOnly_ = true;
    std::vector<Range> ranges_;
};

class PeerCheck {
  public:
    PeerCheck() = default;
    PeerCheck(const PeerCheck&) = delete;
    PeerCheck& operator=(const PeerCheck&) = delete;

    // The peers to admit, the module's prefix ("[recsound]") and the words
    // that tell the user what to set. Forgets which refusals were logged.
    void Configure(const AllowedPeers& allowed, std::string prefix, std::string settingName);

    // True when the peer may talk to the module; a refused address is
    // written to standard error the first time it is refused.
    bool Admit(const PeerAddress& peer);

    // What Configure set: the peers admitted and the words naming the
    // setting, for a second check of the same module under another prefix.
    AllowedPeers Allowed() const;
    std::string SettingName() const;

  private:
    mutable std::mutex mutex_;
    AllowedPeers allowed_ = AllowedPeers::LoopbackOnly();
    std::string prefix_ = "[net]";
    std::string settingName_ = "\"[allowed peers]\"";
    std::set<std::string> logged_;
};

}  // namespace kelvora::net
