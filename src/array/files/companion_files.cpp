/*
 * Finds another device's data near a recording in two stages: it settles on the first folder that
 * exists, then tries the names a piece may have inside it. The path handed back is only a
 * proposal, since a nonzero result vouches for the folder and not for the file.
 */
#include "array/files/companion_files.h"

#include <cmath>
#include <vector>

#include "base/time_stamp.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// A regular file that opens for reading (a folder opens too on Linux, but holds no data).
bool CanOpenForReading(const std::string& path) {
    return sys::LineReader().Open(path);
}

// The device folders beside the recording, in the order they are tried.
std::vector<std::string> DeviceFolders(const CompanionRequest& r) {
    // Device 0 of kind "head" with suffix "c" gives "head1c/".
    const std::string numbered = r.kind + std::to_string(r.device + 1) + r.suffix + "/";
    const std::string parent = sys::ParentFolder(r.recordingFolder);
    return {r.recordingFolder + r.kind + "/", parent + numbered,
            sys::ParentFolder(parent) + numbered};
}

}  // namespace

std::string CompanionExtension(const std::string& kind, const std::string& suffix) {
    if (kind == "video") return "avi";
    return suffix == "c" ? "csv" : "txt";
}

CompanionFile LocateCompanionDataFile(const CompanionRequest& r) {
    CompanionFile found;
    for (const std::string& folder : DeviceFolders(r)) {
        // Set before the test, so that a failed search still reports the last folder tried.
        found.folder = folder;
        if (sys::IsDirectory(folder)) {
            found.result = 1;
            break;
        }
    }
    if (found.result == 0 && r.kind != "body") {
        found.folder = r.configuredFolder;
        if (!found.folder.empty() && !sys::IsSeparator(found.folder.back())) found.folder += "/";
        found.result = sys::IsDirectory(found.folder) ? -1 : 0;
    }
    if (found.result == 0) {
        found.path = "*";
        return found;
    }
    const PieceFileNames names = PieceFileNamesAt(
        static_cast<long long>(std::floor(r.startSeconds)), CompanionExtension(r.kind, r.suffix));
    for (const std::string& name : {names.clockName, names.minuteName, names.datedName}) {
        found.path = found.folder + name;
        // When no name opens, the loop runs out with the dated name still in path.
        if (CanOpenForReading(found.path)) break;
    }
    return found;
}

}  // namespace kelvora
