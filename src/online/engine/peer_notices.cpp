/*
 * Builds each notice in a zero-filled stack buffer, so unused bytes go out as 0, and passes it to
 * one sender that silently drops it when the peer is not connected. Logging is separate and sends
 * nothing.
 */
#include "online/engine/peer_notices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "online/common/debug_log.h"
#include "online/common/socket_endpoint.h"
#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr int kNoticeDebugLevel = 6;

// The array reference keeps sizeof at 324; with a pointer parameter it would be the pointer's
// size.
void SendNotice(const SocketEndpoint& endpoint, const uint8_t (&notice)[kNoticeBytes]) {
    if (endpoint.connected != 1) return;
    SendToEndpoint(endpoint, notice, sizeof notice);
}

// Little-endian on every host the program builds for.
void PutWord(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

void SendIdNotice(const SocketEndpoint& endpoint, int32_t code, int32_t id) {
    uint8_t notice[kNoticeBytes] = {};
    PutWord(notice, code);
    PutWord(notice + 4, id);
    SendNotice(endpoint, notice);
}

// At most 319 text bytes fit, at offsets 4 to 322.
void SendTextNotice(const SocketEndpoint& endpoint, int32_t code, const std::string& text) {
    uint8_t notice[kNoticeBytes] = {};
    PutWord(notice, code);
    // The last byte stays 0, so the text is always terminated.
    std::memcpy(notice + 4, text.data(), std::min(text.size(), size_t{kNoticeBytes - 5}));
    SendNotice(endpoint, notice);
}

void SendTextBlock(const SocketEndpoint& endpoint, const std::string& text) {
    uint8_t notice[kNoticeBytes] = {};
    // Text of 324 bytes or more leaves no terminating zero.
    std::memcpy(notice, text.data(), std::min(text.size(), size_t{kNoticeBytes}));
    SendNotice(endpoint, notice);
}

void LogSocketNotice(const RecSound& engine, const char* format, ...) {
    // Exact match: level 7 logs nothing.
    if (engine.debugLevel != kNoticeDebugLevel) return;
    va_list args;
    va_start(args, format);
    AppendDebugLogV("testsocketinput.txt", format, args);
    va_end(args);
}

}  // namespace kelvora
