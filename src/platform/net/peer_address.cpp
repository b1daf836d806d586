#include "platform/net/peer_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace kelvora::net {

namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace

PeerAddress PeerAddress::FromIpv4(uint32_t hostOrder, uint16_t port) {
    PeerAddress p;
    p.family = kIpv4;
    // The highest byte goes first: 0x7F000001 becomes 127, 0, 0, 1.
    p.bytes[0] = static_cast<uint8_t>(hostOrder >> 24);
    p.bytes[1] = static_cast<uint8_t>(hostOrder >> 16);
    p.bytes[2] = static_cast<uint8_t>(hostOrder >> 8);
    p.bytes[3] = static_cast<uint8_t>(hostOrder);
    p.port = port;
    return p;
}

uint32_t PeerAddress::Ipv4() const {
    const PeerAddress p = Unmapped();
    if (p.family != kIpv4) return 0;
    return uint32_t{p.bytes[0]} << 24 | uint32_t{p.bytes[1]} << 16 | uint32_t{p.bytes[2]} << 8 |
           p.bytes[3];
}

std::optional<PeerAddress> PeerAddress::Parse(std::string_view text) {
    // INET6_ADDRSTRLEN counts the terminating zero, so longer text cannot be an address.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string s(text);
    PeerAddress p;
    if (inet_pton(AF_INET, s.c_str(), p.bytes.data()) == 1) {
        p.family = kIpv4;
        return p;
    }
    if (inet_pton(AF_INET6, s.c_str(), p.bytes.data()) == 1) {
        p.family = kIpv6;
        return p;
    }
    return std::nullopt;
}

PeerAddress PeerAddress::Unmapped() const {
    if (family != kIpv6 || std::memcmp(bytes.data(), kMappedPrefix, 12) != 0) return *this;
    PeerAddress p;
    p.family = kIpv4;
    // The IPv4 address is the last four of the sixteen bytes.
    std::copy(bytes.begin() + 12, bytes.end(), p.bytes.begin());
    p.port = port;
    return p;
}

bool PeerAddress::IsLoopback() const {
    const PeerAddress p = Unmapped();
    if (p.family == kIpv4) return p.bytes[0] == 127;
    if (p.family != kIpv6) return false;
    for (int i = 0; i < 15; ++i) {
        if (p.bytes[i] != 0) return false;
    }
    return p.bytes[15] == 1;
}

// Leaves out the port, and gives an empty string when the family is neither IPv4 nor IPv6.
std::string PeerAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family == kIpv4) inet_ntop(AF_INET, bytes.data(), text, sizeof text);
    if (family == kIpv6) inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

}  // namespace kelvora::net
