/*
 * Appends one formatted message per call to the named file, dropping it when opening fails.
 */
#include "online/debug_log.h"

#include <cstdio>

namespace kelvora {

void AppendDebugLogV(const char* file, const char* format, va_list args) {
    std::FILE* f = std::fopen(file, "a");
    if (f == nullptr) return;
    std::vfprintf(f, format, args);
    std::fclose(f);
}

}  // namespace kelvora
