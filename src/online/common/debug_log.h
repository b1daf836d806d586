// The engine's "[debug]" logs: plain text files in the working folder, one
// appended line per event, opened and closed for each line so that a crash
// leaves what was written.
#pragma once

#include <cstdarg>

namespace kelvora {

// Appends the printf-formatted text to `file` (nothing when it cannot be opened).
void AppendDebugLogV(const char* file, const char* format, va_list args);
void AppendDebugLog(const char* file, const char* format, ...);

}  // namespace kelvora
