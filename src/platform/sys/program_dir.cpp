/*
 * Reads the executable's path once, on first use, into one function-local record that the
 * accessors return by reference and SetProgramDir changes.
 */
#include "platform/sys/program_dir.h"

#include <filesystem>
#include <mutex>

#include "platform/sys/paths.h"

namespace kelvora::sys {

namespace {

struct ProgramLocation {
    std::string fileName;
    std::string dir;
};

ProgramLocation& Location() {
    static ProgramLocation location = [] {
        ProgramLocation loc;
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            loc.fileName = exe.string();
            loc.dir = WithTrailingSeparator(exe.parent_path().string());
        } else {
            // Without a readable link the folder is the working directory and the file name stays
            // empty.
            loc.dir = "./";
        }
        return loc;
    }();
    return location;
}

}  // namespace

const std::string& ProgramDir() {
    return Location().dir;
}

const std::string& ProgramFileName() {
    return Location().fileName;
}

void SetProgramDir(const std::string& folder) {
    Location().dir = WithTrailingSeparator(folder);
}

std::string ConfigDir() {
    // Built anew on each call, so it follows a later SetProgramDir.
    return ProgramDir() + "config/";
}

}  // namespace kelvora::sys
