// The real executable serving a sensor manager: "Record audio data" with a
// sensor manager configured, the engine connecting to the test's manager on
// loopback. The manager reads "Stopped" before it sends "Start", "Recording"
// once the recording period has opened, and "Stopped" again after "Stop".
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/ui_codes.h"
#include "platform/sys/process.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// The status line the engine answers "Request Status" with; "" when none came.
std::string AskStatus(testing::ScriptedPeer& manager) {
    if (!manager.Send("Request Status")) return "";
    const std::optional<std::string> reply = manager.ReadUntil("\n", 5000);
    if (!reply) return "";
    const std::optional<std::string> status = manager.ReadUntil("\n", 5000);
    if (!status) return "";
    const std::optional<std::string> line = manager.ReadUntil("\n", 5000);
    return line ? *line : "";
}

// True once a file exists somewhere below `folder` (checked for at most 5 s).
bool SomethingSavedBelow(const fs::path& folder) {
    for (int i = 0; i < 500; ++i) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) return true;
        sys::SleepMs(10);
    }
    return false;
}

TEST(SensorManagerRun, TheManagerReadsRecordingAfterItsStart) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "saved");
    testing::LoopbackAcceptor manager;
    ASSERT_NE(manager.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[sensor manager host]\n127.0.0.1\n"
                  "[sensor manager port]\n" +
                      std::to_string(manager.Port()) +
                      "\n[save audio format]\nwav\n[save audio dir]\n" + program.Path() +
                      "saved\n");

    std::string before, during, after;
    bool saved = false;
    std::thread peer([&] {
        testing::ScriptedPeer p(manager.TakeClient(15000));
        if (!p.Connected()) return;
        before = AskStatus(p);
        if (!p.Send("Start")) return;
        saved = SomethingSavedBelow(program / "saved");
        during = AskStatus(p);
        if (!p.Send("Stop")) return;
        // The stop closes the period first; the status follows.
        p.ExpectSilence(500);
        after = AskStatus(p);
        p.WaitClosed(20000);  // the connection ends with the run
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run = program.RunScript(
        "wait 200\n" + record + "wait 6000\n" + record + "wait-text 1102 START 10000\nclose\n");
    peer.join();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    EXPECT_EQ(before, "STATUS Stopped\n") << run.output;
    EXPECT_TRUE(saved) << run.output;
    EXPECT_EQ(during, "STATUS Recording\n") << run.output;
    EXPECT_EQ(after, "STATUS Stopped\n") << run.output;
    EXPECT_NE(run.output.find("Received from Sensor Manager: Start"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kelvora
