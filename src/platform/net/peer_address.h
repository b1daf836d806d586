// The address of a connecting or sending peer, IPv4 or IPv6, as the socket
// layer reports it and the allowed-peers check compares it.
//
//   PeerAddress p = *PeerAddress::Parse("192.168.1.5");
//   p.Text();          // "192.168.1.5"
//   p.IsLoopback();    // false
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::net {

struct PeerAddress {
    enum Family : uint8_t { kNone = 0, kIpv4 = 4, kIpv6 = 6 };
    Family family = kNone;
    // Network order; IPv4 uses the first four bytes.
    std::array<uint8_t, 16> bytes{};
    uint16_t port = 0;  // host order; 0 when not known

    static PeerAddress FromIpv4(uint32_t hostOrder, uint16_t port = 0);
    // The IPv4 address in host byte order (mapped IPv6 forms included); 0 for others.
    uint32_t Ipv4() const;
    // A dotted IPv4 or a textual IPv6 address; nothing for anything else.
    static std::optional<PeerAddress> Parse(std::string_view text);

    // An IPv6 address that carries an IPv4 one (::ffff:a.b.c.d) as that IPv4
    // address; others unchanged.
    PeerAddress Unmapped() const;
    // 127.0.0.0/8 or ::1 (mapped forms included).
    bool IsLoopback() const;
    // The address as text, without the port.
    std::string Text() const;
    int BitCount() const { return family == kIpv4 ? 32 : 128; }

    bool operator==(const PeerAddress& o) const { return family == o.family && bytes == o.bytes; }
};

}  // namespace kelvora::net
