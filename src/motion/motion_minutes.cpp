/*
 * Builds both names from a single local-time conversion, so day folder and file name agree on the
 * date; the extension comes without its dot.
 */
#include "motion/motion_minutes.h"

#include <ctime>

#include "base/time_stamp.h"
#include "platform/sys/local_time.h"

namespace kelvora {

MinuteFileNames MinuteFileNamesAt(const std::string& folder, long long seconds,
                                  const std::string& ext) {
    const sys::LocalTime t = sys::ToLocalTime(static_cast<std::time_t>(seconds));
    const std::string name = FormatTimeStamp(t) + "." + ext;
    return {folder + FormatDayFolder(t) + name, folder + name};
}

}  // namespace kelvora
