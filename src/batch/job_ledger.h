// What a list job wrote, skipped and failed to write, and the guard that keeps
// it from writing over a file it reads.
//
// Every file-writing list job keeps one ledger. It names the files the job
// reads (the list, the listed inputs); before an output is written the ledger
// says whether it may be (not one of those files, compared by the file itself
// so that links and "./" count; its folder exists), and gives the name to
// write under (a name this job has already written gets a suffix). Each entry
// ends as written, skipped or failed; a skipped or failed one gets one line on
// stderr naming the file and the reason, and the job's status counts them:
//
//   JobLedger ledger("crop");
//   ledger.AddInput(job.list);
//   ...
//   if (!ReadWave(source)) ledger.Skipped(source, kCannotBeRead);
//   else ledger.Write(outFolder + name, source,
//                     [&](const std::string& out) { return WriteWave(out); });
//   ledger.Close(job);   // "12 written, 1 skipped, 1 failed: see stderr"
#pragma once

#include <map>
#include <string>
#include <vector>

#include "batch/batch_job.h"

namespace kelvora {

// The reasons the ledger itself gives.
inline constexpr char kOutputIsInput[] = "output is one of the job's inputs, not written";
inline constexpr char kOutputFolderMissing[] = "output folder missing";
inline constexpr char kCannotBeWritten[] = "cannot be written";
inline constexpr char kCannotBeRead[] = "not in a form this job reads";

// Why the job could not read `path`: the system's reason when it is no regular
// file ("No such file or directory", "not a regular file", ...), else
// kCannotBeRead.
std::string WhyUnreadable(const std::string& path);

class JobLedger {
  public:
    // `tool` starts each stderr line: "[tool] file: reason".
    explicit JobLedger(std::string tool) : tool_(std::move(tool)) {}

    // A file the job reads; no output may be this file.
    void AddInput(const std::string& path);
    // Why `output` may not be written, or "" when it may: it is one of the
    // inputs or `alsoInput`, or its folder is missing (or not a folder).
    std::string WriteProblem(const std::string& output, const std::string& alsoInput = "") const;
    // The name to write `output` under: itself the first time, "<stem>-2<ext>",
    // "-3" ... when this job has already claimed it (counted as renamed).
    std::string Claim(const std::string& output);

    // Writes one output with `write(name)` (0: written): claimed, refused
    // when it is an input, `alsoInput` or its folder is missing, counted as
    // written or failed. True when it was written.
    template <class WriteFn>
    bool Write(const std::string& output, const std::string& alsoInput, WriteFn&& write) {
        const std::string name = Claim(output);
        if (const std::string why = WriteProblem(name, alsoInput); !why.empty()) {
            Skipped(name, why);
            return false;
        }
        if (write(name) != 0) {
            Failed(name, kCannotBeWritten);
            return false;
        }
        Written();
        return true;
    }

    void Written() { ++written_; }
    void Skipped(const std::string& file, const std::string& reason);
    void Failed(const std::string& file, const std::string& reason);
    // Records `n` things of one entry left out of its output (rows cut,
    // segments dropped): `what` on stderr, and n added to the status under
    // `counted` ("3 rows cut").
    void Noted(const std::string& file, const std::string& what, const std::string& counted, int n);

    int written() const { return written_; }
    int skipped() const { return skipped_; }
    int failed() const { return failed_; }

    // "3 written, 1 skipped, 1 failed: see stderr", with ", 1 renamed" and
    // the noted counts added when there are any.
    std::string Status() const;
    // Leaves the status in the job for its front end.
    void Close(BatchJob& job) const { job.status = Status(); }

  private:
    void Line(const std::string& file, const std::string& reason) const;

    std::string tool_;
    std::vector<std::string> inputs_;
    std::map<std::string, int> claimed_;  // output name -> times claimed
    std::map<std::string, int> noted_;    // what -> count
    int written_ = 0;
    int skipped_ = 0;
    int failed_ = 0;
    int renamed_ = 0;
};

// "<stem>-n<ext>" for path "<stem><ext>" (the extension from the last '.'
// of the last path element; none when it has none).
std::string WithNumberSuffix(const std::string& path, int n);

}  // namespace kelvora
