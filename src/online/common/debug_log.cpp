/*
 * Opens, appends and closes the log on each call; the variadic form packs its arguments into a
 * va_list and hands them to the other.
 */
#include "online/common/debug_log.h"

#include <cstdio>

namespace kelvora {

void AppendDebugLogV(const char* file, const char* format, va_list args) {
    std::FILE* f = std::fopen(file, "a");
    if (f == nullptr) return;
    std::vfprintf(f, format, args);
    std::fclose(f);
}

void AppendDebugLog(const char* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendDebugLogV(file, format, args);
    va_end(args);
}

}  // namespace kelvora
