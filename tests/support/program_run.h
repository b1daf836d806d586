// A copy of the kelvora executable in a temporary folder, which stands as its
// program folder (its "config/" folder lies beside it), run headless on the
// offscreen platform with the null audio device, driven by a UI script:
//
//   ProgramCopy program(KELVORA_EXECUTABLE);
//   program.Write("config/config-kelvora.txt", "[paramdir]\n...\n");
//   const ProgramRun run = program.RunScript("answer cancel\ncommand 33042\nclose\n");
//   EXPECT_EQ(run.status, 0) << run.output;
//   EXPECT_NE(run.log.find("filter=\"...\""), std::string::npos) << run.log;
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace kelvora::testing {

// The longest a run may take: a program that hangs is ended (its status is
// then that of `timeout`, 124 or 137), so that its test fails with its output.
constexpr int kProgramRunLimitS = 600;

struct ProgramRun {
    int status = -1;     // the exit status; -1 when the program did not end by itself
    std::string output;  // standard output and standard error
    std::string log;     // the UI script's log: what was asked and each step
};

// The status text of a "dump" file ("" when it has none).
inline std::string DumpedStatus(const std::string& dump) {
    const size_t at = dump.rfind("status\t", 0) == 0 ? 0 : dump.find("\nstatus\t");
    if (at == std::string::npos) return "";
    const size_t begin = dump.find('\t', at) + 1;
    return dump.substr(begin, dump.find('\n', begin) - begin);
}

// The script line that runs the menu command `id`, and the same followed by a
// wait until the work it started is done.
inline std::string ScriptCommand(int id) {
    return "command " + std::to_string(id) + "\n";
}
inline std::string ScriptCommandWaited(int id) {
    return ScriptCommand(id) + "wait-idle\n";
}

class ProgramCopy : public TempFolder {
  public:
    explicit ProgramCopy(const std::string& executable) : exe_(*this / "kelvora") {
        std::filesystem::copy_file(executable, exe_);
    }

    // Writes the script to "ui.txt" and runs the program on it, in the
    // folder's own folder, with `environment` ("NAME=value ...") added and
    // `arguments` (quoted as the shell needs) on its command line.
    ProgramRun RunScript(const std::string& script, const std::string& environment = "",
                         const std::string& arguments = "") const {
        Write("ui.txt", script);
        const std::string cmd =
            "cd '" + Path() +
            "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null " +
            environment + " KELVORA_UI_SCRIPT='" + Path() + "ui.txt' timeout -k 10 " +
            std::to_string(kProgramRunLimitS) + " '" + exe_ + "' " + arguments + " >'" + Path() +
            "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        ProgramRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.output = Read(*this / "out.txt");
        run.log = Read(*this / "ui.txt.log");
        return run;
    }

  private:
    std::string exe_;
};

}  // namespace kelvora::testing
