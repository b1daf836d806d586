/*
 * Gives the ALSA library a handler that checks one atomic flag at each message, so output can be
 * switched on or off at run time without replacing the handler.
 */
#include "platform/audio/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace kelvora::audio {
namespace {

std::atomic<bool> g_show{false};

// The library's own format: "ALSA lib file:line:(function) message[: error]".
void PrintOrDrop(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!g_show.load(std::memory_order_relaxed)) return;
    std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file, line, function);
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    // A zero code means there is no error text to add, so the line ends after the message.
    if (err != 0) std::fprintf(stderr, ": %s", snd_strerror(err));
    std::fputc('\n', stderr);
}

}  // namespace

void ShowLibraryMessages(bool show) {
    g_show.store(show, std::memory_order_relaxed);
}

bool LibraryMessagesShown() {
    return g_show.load(std::memory_order_relaxed);
}

namespace detail {

void InstallLibraryMessageHandler() {
    // The static's initialiser runs once, even when several threads arrive together; later calls
    // leave the handler alone.
    static const bool installed = [] {
        snd_lib_error_set_handler(&PrintOrDrop);
        return true;
    }();
    (void)installed;
}

}  // namespace detail
}  // namespace kelvora::audio
