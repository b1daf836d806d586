// The README's commands through run.sh, in a copy of the checkout whose
// package installer and cmake do nothing and whose build/ holds the real
// executable with the shipped configuration: run.sh starts the program from
// the caller's folder, so relative paths work, and a first start finds its
// configuration and opens the sample.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

class RunScript : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path source = KELVORA_SOURCE_DIR;
        const fs::path exe = KELVORA_EXECUTABLE;
        repo = tmp / "check out.d/";
        fs::create_directories(repo + "scripts");
        fs::create_directories(repo + "samples");
        fs::create_directories(repo + "build");
        fs::copy_file(source / "run.sh", repo + "run.sh");
        fs::copy_file(source / "samples/sample.wav", repo + "samples/sample.wav");
        fs::copy_file(exe, repo + "build/kelvora");
        fs::copy(exe.parent_path() / "config", repo + "build/config", fs::copy_options::recursive);
        // Set-up steps that report success and do nothing.
        tmp.Write("check out.d/scripts/install-deps", "#!/bin/sh\necho installed\n");
        tmp.Write("bin/cmake", "#!/bin/sh\necho cmake \"$@\"\n");
        for (const std::string& f : {repo + "scripts/install-deps", tmp / "bin/cmake"}) {
            fs::permissions(f, fs::perms::owner_all, fs::perm_options::add);
        }
        work = tmp / "wörk/";
        fs::create_directories(work + "rel/out");
        fs::copy_file(source / "samples/sample.wav", work + "rel/x.wav");
    }

    // Runs run.sh from the caller's folder `work` without a display.
    int Run(const std::string& envAndArgs) {
        std::string cmd = "cd '" + work +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH='" +
                          tmp.Path() + "bin':\"$PATH\" " + envAndArgs + " >'" + tmp.Path() +
                          "out.txt' 2>'" + tmp.Path() + "err.txt'";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    TempFolder tmp;
    std::string repo;
    std::string work;
};

TEST_F(RunScript, OutffWithRelativePathsFromAnotherFolder) {
    ASSERT_EQ(Run("'" + repo + "run.sh' rel/x.wav -outff rel/out/"), 0)
        << TempFolder::Read(tmp / "err.txt");
    for (const char* name : {"x-rms.txt", "x-f0cand.txt", "x-config.txt", "x-fry.ctr"}) {
        EXPECT_TRUE(fs::exists(work + "rel/out/" + name)) << name;
    }
    // The set-up talks on standard error; standard output is the program's.
    EXPECT_EQ(TempFolder::Read(tmp / "out.txt"), "");
    const std::string err = TempFolder::Read(tmp / "err.txt");
    EXPECT_EQ(err.rfind("installed\ncmake --build --preset release --target kelvora\n", 0), 0u)
        << err;
    EXPECT_NE(err.find("rel/x.wav -outff rel/out/"), std::string::npos) << err;
}

TEST_F(RunScript, NoArgumentOpensTheSampleWithoutAConfigurationComplaint) {
    tmp.Write("ui.txt", "dump dump.txt\nclose\n");
    ASSERT_EQ(Run("QT_QPA_PLATFORM=offscreen KELVORA_UI_SCRIPT='" + tmp.Path() + "ui.txt' '" +
                  repo + "run.sh'"),
              0)
        << TempFolder::Read(tmp / "err.txt");
    const std::string dump = TempFolder::Read(tmp / "dump.txt");
    EXPECT_NE(dump.find("title\t" + repo + "samples/sample.wav\n"), std::string::npos) << dump;
    // Nothing was asked: no message box about a missing configuration file.
    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_EQ(log.find("asked"), std::string::npos) << log;
    EXPECT_NE(log.find("done"), std::string::npos) << log;
    // The workspace files of the run went to the caller's folder, not into the checkout.
    EXPECT_TRUE(fs::exists(work + "workspace.txt"));
    EXPECT_FALSE(fs::exists(repo + "workspace.txt"));
}

}  // namespace
}  // namespace kelvora
