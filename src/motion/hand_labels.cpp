/*
 * Builds candidate paths of gesture label files; only the label folder is checked for existence,
 * not the files. The folder found is put straight in front of the day folder or stamp, so it has
 * to end in a separator. Names are made for the left hand, and the right hand's name is derived
 * from them.
 */
#include "motion/hand_labels.h"

#include <cstdio>
#include <ctime>

#include "base/time_stamp.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr char kLeftHand[] = "lefthand.ctr";
constexpr char kRightHand[] = "righthand.ctr";

std::string ChannelEnd(int channel) {
    // Channel 3 gives "-c03-lefthand.ctr", 17 characters and the closing null, within the 24.
    char text[24];
    std::snprintf(text, sizeof(text), "-c%02d-%s", channel, kLeftHand);
    return text;
}

}  // namespace

std::string FindHandLabelFolder(const std::string& recordingFolder) {
    const std::string recording = sys::WithTrailingSeparator(recordingFolder);
    const std::string folders[] = {
        recording + "hand/", sys::ParentFolder(sys::ParentFolder(recording)) + "gesture/hand/"};
    for (const std::string& folder : folders) {
        // The first existing folder wins, even when it holds no labels.
        if (sys::IsDirectory(folder)) return folder;
    }
    return {};
}

std::array<std::string, 3> FirstHandLabelNames(const std::string& folder, long long startSeconds,
                                               int channel) {
    const PieceNameParts p = PieceNamePartsAt(startSeconds);
    const std::string end = ChannelEnd(channel);
    return {folder + p.dayFolder + p.clock + end, folder + p.minuteStamp + end,
            folder + p.dayFolder + p.stamp + end};
}

std::array<std::string, 2> MinuteHandLabelNames(const std::string& folder, long long seconds,
                                                int channel) {
    const sys::LocalTime t = sys::ToLocalTime(static_cast<std::time_t>(seconds));
    const std::string name = FormatTimeStamp(t) + ChannelEnd(channel);
    return {folder + FormatDayFolder(t) + name, folder + name};
}

std::string RightHandLabelName(const std::string& leftPath) {
    // The last 12 characters are replaced by count, not by search, so the path has to end in the
    // left-hand name.
    const size_t n = sizeof(kLeftHand) - 1;
    if (leftPath.size() < n) return leftPath;
    return leftPath.substr(0, leftPath.size() - n) + kRightHand;
}

}  // namespace kelvora
