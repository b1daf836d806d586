// The short notices an engine sends its peers: 324 bytes, little-endian,
// zero after the content. The -9 notices of the textwav player, the -2 and
// -12 notices of the analysis and the fsync segment result all take this
// form; "[debug]" 6 logs the textwav notices to "testsocketinput.txt".
#pragma once

#include <cstdint>
#include <string>

namespace kelvora {

struct SocketEndpoint;
struct RecSound;

constexpr int kNoticeBytes = 324;
constexpr int32_t kPlayerNotice = -9;     // the player reached the end of an utterance
constexpr int32_t kAnalysedNotice = -2;   // the analysis has seen an utterance's start or end
constexpr int32_t kPeakTimeNotice = -12;  // the F0 peak time of an utterance, as text

// Sends int32 `code` and int32 `id` on the endpoint when it is connected.
void SendIdNotice(const SocketEndpoint& endpoint, int32_t code, int32_t id);

// Sends int32 `code` and the zero-terminated `text` (cut to fit) when connected.
void SendTextNotice(const SocketEndpoint& endpoint, int32_t code, const std::string& text);

// Sends the first 324 bytes of `text` (zero-padded) when connected.
void SendTextBlock(const SocketEndpoint& endpoint, const std::string& text);

// Appends one printf-formatted line to "testsocketinput.txt" when the
// engine's "[debug]" is 6.
void LogSocketNotice(const RecSound& engine, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace kelvora
