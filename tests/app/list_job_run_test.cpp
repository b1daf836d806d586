// The real executable running a list job from a UI script: the job runs off
// the window's thread, so the window repaints and shows "n/N" while one entry
// holds the job; the job ends with the count of what it wrote and skipped and
// one stderr line per skipped entry; and a "workspace.txt" in the list's
// folder is never written over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "base/ui_codes.h"
#include "batch/batch_fixture.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

using testing::DumpedStatus;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::Ramp;
using testing::TempFolder;
using testing::WaveFileBytes;

// Writes `bytes` into the pipe once a reader holds it open; false when none
// came within about `seconds`.
bool FeedPipeWhenRead(const std::string& pipe, const std::string& bytes, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const bool written =
                ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            ::close(fd);
            return written;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Lines of `text` that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(ListJobRun, RepaintsWithProgressAndEndsWithTheCountAndItsReasons) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string data = program / "data/";
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        program.Write(std::string("data/") + name, WaveFileBytes(Ramp(16000, 5)));
    // The unreadable entry: a pipe, which holds the job at its entry until
    // this test writes into it (something that is no wave).
    const std::string pipe = data + "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string ownWorkspace = "the user's own workspace notes\n";
    program.Write("data/workspace.txt", ownWorkspace);
    const std::string list =
        program.Write("data/utt.txt", data +
                                          "\na.wav\t0.0\t0.5\nb.wav\t0.0\t0.5\npipe.wav\t0.0\t0.5\n"
                                          "gone.wav\t0.0\t0.5\nc.wav\t0.0\t0.5\n");

    const std::string script = "png first.png\nanswer file " + list + "\ncommand " +
                               std::to_string(kIdCreateMiniWav) +
                               "\n"
                               "wait-status 3/5 60000\npng mid.png\n"
                               "wait-status written 60000\ndump end.txt\nclose\n";
    ProgramRun run;
    std::thread program_thread([&] { run = program.RunScript(script); });
    // The picture is taken while the job waits at the pipe; then the pipe is fed.
    bool picture = false;
    for (int i = 0; i < 1200 && !picture; ++i) {
        picture = !TempFolder::Read(program / "mid.png").empty();
        if (!picture) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool fed = FeedPipeWhenRead(pipe, "this is no wave\n", 60);
    program_thread.join();
    ASSERT_TRUE(picture) << run.log;
    ASSERT_TRUE(fed) << run.log;
    ASSERT_EQ(run.status, 0) << run.output;
    // "wait-status 3/5" found the status while the job was held at its third entry.
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    const std::string first = TempFolder::Read(program / "first.png");
    const std::string mid = TempFolder::Read(program / "mid.png");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(mid, first);  // repainted during the job

    EXPECT_EQ(DumpedStatus(TempFolder::Read(program / "end.txt")),
              "3 written, 2 skipped, 0 failed: see stderr");
    const std::vector<std::string> lines = LinesStartingWith(run.output, "[mini wave] ");
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_EQ(lines[0].rfind("[mini wave] " + pipe + ": ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(", skipped"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "[mini wave] " + data + "gone.wav: No such file or directory, skipped");

    // The dialog made the list's folder the current one; the workspace file
    // went to the folder the program was started from.
    EXPECT_EQ(TempFolder::Read(data + "workspace.txt"), ownWorkspace);
}

}  // namespace
}  // namespace kelvora
