/*
 * Keeps a job's tallies and decides under which name, if at all, an output may be written. Write
 * claims a name first, has WriteProblem check that name against the inputs and its folder, and
 * only then runs the writer, so inputs must be added before the first write.
 */
#include "batch/job_ledger.h"

#include <cstdio>

#include "batch/batch_lists.h"
#include "platform/sys/files.h"

namespace kelvora {

void JobLedger::AddInput(const std::string& path) {
    if (!path.empty()) inputs_.push_back(path);
}

std::string JobLedger::WriteProblem(const std::string& output, const std::string& alsoInput) const {
    if (!alsoInput.empty() && sys::SameFile(output, alsoInput)) return kOutputIsInput;
    for (const std::string& input : inputs_) {
        if (sys::SameFile(output, input)) return kOutputIsInput;
    }
    const std::string folder = ListFolder(output);
    // A bare file name has no folder part and is checked against the working folder.
    if (!sys::IsDirectory(folder.empty() ? "." : folder)) return kOutputFolderMissing;
    return "";
}

std::string JobLedger::Claim(const std::string& output) {
    // This refers into a std::map, whose references survive the insertion below, so the number
    // reached is remembered. After "a.wav" and "a-2.wav", a second "a.wav" finds -2 taken and
    // becomes "a-3.wav"; a third starts at -4.
    int& times = claimed_[output];
    ++times;
    if (times == 1) return output;
    std::string renamed = WithNumberSuffix(output, times);
    // The suffixed name may itself have been claimed: go on counting.
    while (claimed_.count(renamed) != 0) renamed = WithNumberSuffix(output, ++times);
    // The new name is claimed too, so a later output of exactly that name gets a suffix of its
    // own.
    claimed_[renamed] = 1;
    ++renamed_;
    Line(output, "written twice in this job; the later one as " + renamed);
    return renamed;
}

void JobLedger::Skipped(const std::string& file, const std::string& reason) {
    ++skipped_;
    Line(file, reason + ", skipped");
}

void JobLedger::Failed(const std::string& file, const std::string& reason) {
    ++failed_;
    Line(file, reason + ", failed");
}

void JobLedger::Noted(const std::string& file, const std::string& what, const std::string& counted,
                      int n) {
    noted_[counted] += n;
    Line(file, what);
}

std::string JobLedger::Status() const {
    std::string text = std::to_string(written_) + " written, " + std::to_string(skipped_) +
                       " skipped, " + std::to_string(failed_) + " failed";
    if (renamed_ > 0) text += ", " + std::to_string(renamed_) + " renamed";
    for (const auto& [what, n] : noted_) text += ", " + std::to_string(n) + " " + what;
    // Skipped, failed, renamed and noted entries have each put a line on stderr, so the pointer is
    // added only when there is something to read there.
    if (skipped_ + failed_ + renamed_ > 0 || !noted_.empty()) text += ": see stderr";
    return text;
}

void JobLedger::Line(const std::string& file, const std::string& reason) const {
    std::fprintf(stderr, "[%s] %s: %s\n", tool_.c_str(), file.c_str(), reason.c_str());
}

std::string WhyUnreadable(const std::string& path) {
    const std::string problem = sys::RegularFileProblem(path);
    return problem.empty() ? kCannotBeRead : problem;
}

std::string WithNumberSuffix(const std::string& path, int n) {
    const size_t nameStart =
        path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
    size_t dot = path.rfind('.');
    // A dot in a folder's name or at the start of the file's name begins no extension:
    // "rec.d/take" gives "rec.d/take-2" and ".cfg" gives ".cfg-2", while "a.b.wav" gives
    // "a.b-2.wav".
    if (dot == std::string::npos || dot < nameStart || dot == nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

}  // namespace kelvora
