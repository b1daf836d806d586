/*
 * Splits the stamp into locals first and copies them out only on success, so a failed check leaves
 * the caller's time untouched.
 */
#include "online/common/dated_file_name.h"

#include "analysis/record/feat_extr.h"
#include "speechfiles/label_time_stamp.h"

namespace kelvora {

void ParseDatedFileName(std::string_view name, int64_t& seconds, int16_t& milliseconds) {
    if (myFeatExtr[0].nChannels == 0 || name.size() < kTimeStampLength) return;
    int64_t s = 0;
    int16_t ms = 0;
    if (SplitLabelTimeStamp(name, s, ms) != 0) return;
    seconds = s;
    milliseconds = ms;
}

}  // namespace kelvora
