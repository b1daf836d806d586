/*
 * Decides whether a peer address may connect, from a setting's text. AllowedPeers::Parse splits
 * the text and turns each entry into a base address with a prefix length, and Admits compares a
 * peer with these ranges. IPv4-mapped IPv6 addresses are reduced to IPv4 on both sides, so either
 * form matches. PeerCheck puts a lock around one such list and remembers which refusals it has
 * already logged.
 */
#include "platform/net/allowed_peers.h"

#include <cstdio>

namespace kelvora::net {

namespace {

bool IsSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == ';';
}

// "a.b.c.d", "a.b.c.d/n", an IPv6 address with an optional "/n".
bool ParseRange(std::string_view entry, AllowedPeers::Range& range) {
    std::string_view address = entry;
    // -1 stands for no "/n", which later becomes the full address length, a single host.
    int bits = -1;
    if (size_t slash = entry.find('/'); slash != std::string_view::npos) {
        address = entry.substr(0, slash);
        std::string_view digits = entry.substr(slash + 1);
        // Three digits are enough for 128 and keep the sum below at 999 or less, so it cannot
        // overflow.
        if (digits.empty() || digits.size() > 3) return false;
        bits = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            bits = bits * 10 + (c - '0');
        }
    }
    std::optional<PeerAddress> base = PeerAddress::Parse(address);
    if (!base) return false;
    const PeerAddress plain = base->Unmapped();
    if (bits < 0) bits = base->BitCount();
    if (bits > base->BitCount()) return false;
    // An IPv4-mapped IPv6 range ("::ffff:10.0.0.0/104") is held as the IPv4 range.
    if (!(plain == *base)) {
        // The first 96 bits are the mapping prefix itself, so a shorter range would reach beyond
        // IPv4. For "/104", 104 - 96 leaves an IPv4 "/8".
        if (bits < 96) return false;
        bits -= 96;
    }
    range.base = plain;
    range.prefixBits = bits;
    return true;
}

// Expects the peer already unmapped, as the range's base is. A prefix of 0 compares no bytes and
// admits the whole family.
bool InRange(const AllowedPeers::Range& range, const PeerAddress& peer) {
    if (range.base.family != peer.family) return false;
    int bits = range.prefixBits;
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
        if ((range.base.bytes[i] & mask) != (peer.bytes[i] & mask)) return false;
    }
    return true;
}

}  // namespace

AllowedPeers AllowedPeers::LoopbackOnly() {
    return AllowedPeers();
}

AllowedPeers AllowedPeers::Any() {
    AllowedPeers a;
    a.any_ = true;
    a.loopbackOnly_ = false;
    return a;
}

AllowedPeers AllowedPeers::Parse(std::string_view value, std::vector<std::string>* rejected) {
    AllowedPeers result;
    std::vector<Range> ranges;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && IsSeparator(value[i])) ++i;
        size_t end = i;
        while (end < value.size() && !IsSeparator(value[end])) ++end;
        // Only separators were left at the end of the value.
        if (end == i) break;
        std::string_view entry = value.substr(i, end - i);
        i = end;
        // Overrides the entries before it, and those after it are not read.
        if (entry == "any") return Any();
        Range range;
        if (ParseRange(entry, range)) {
            ranges.push_back(range);
        } else if (rejected != nullptr) {
            rejected->emplace_back(entry);
        }
    }
    // Once a range is listed, loopback gets in only if a range covers it.
    if (!ranges.empty()) {
        result.loopbackOnly_ = false;
        result.ranges_ = std::move(ranges);
    }
    return result;
}

bool AllowedPeers::Admits(const PeerAddress& peer) const {
    if (any_) return true;
    const PeerAddress plain = peer.Unmapped();
    if (loopbackOnly_) return plain.IsLoopback();
    for (const Range& r : ranges_) {
        if (InRange(r, plain)) return true;
    }
    return false;
}

void PeerCheck::Configure(const AllowedPeers& allowed, std::string prefix,
                          std::string settingName) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ = allowed;
    prefix_ = std::move(prefix);
    settingName_ = std::move(settingName);
    // After a new configuration, an address refused earlier is logged again.
    logged_.clear();
}

bool PeerCheck::Admit(const PeerAddress& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (allowed_.Admits(peer)) return true;
    const std::string text = peer.Unmapped().Text();
    // insert reports true only for an address not yet in the set, which limits the log to one line
    // each.
    if (logged_.insert(text).second) {
        std::fprintf(stderr, "%s refused peer %s: add it to %s to let it in\n", prefix_.c_str(),
                     text.c_str(), settingName_.c_str());
        std::fflush(stderr);
    }
    return false;
}

// Returns a copy, so the caller can use it after the lock is released.
AllowedPeers PeerCheck::Allowed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_;
}

std::string PeerCheck::SettingName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingName_;
}

}  // namespace kelvora::net
