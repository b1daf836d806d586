// "Process AV-VAD ASR List" as the program installs it, over a list of two
// audio-visual recordings: for each entry the recording is loaded with its
// voice-activity tier and the recogniser pass starts the recogniser's tool (a
// stand-in that logs its start) before it connects. The recogniser's port is
// one bound here that nobody listens on, so each pass reports the failed
// connection and ends its
// tool; the job then goes on to the next entry. The recording and the tier
// left in place are the second entry's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "installed_workers_fixture.h"
#include "online/streams/recogniser_sender.h"
#include "platform/sys/process.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"
#include "view/list_job_wait.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::vector<std::string> reports;
std::string toolLog;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sender's waits shrink to 10 ms; each waits first (at most 5 s) until
// the tool of the pass under way has logged its start, so that ending the
// tool never overtakes its start.
void ShortSleep(int ms) {
    for (int i = 0; i < 1000 && Lines(toolLog).size() < reports.size() + 1; ++i) sys::SleepMs(5);
    sys::SleepMs(std::min(ms, 10));
}

// The side files of recording `name` in `folder`rec/: `seconds` of silence
// as audio and `tier` as its voice-activity label file.
void WriteRecording(const TempFolder& folder, const std::string& name, int seconds,
                    const std::string& tier) {
    const std::string base = "rec/" + name;
    folder.Write(base + "-audio.raw", std::string(static_cast<size_t>(seconds) * 32000, '\0'));
    folder.Write(base + "-vad.txt", "frame vad\n0 1\n");
    folder.Write(base + "-audio.txt", "1 0\n");
    folder.Write(base + "-face.txt", "0\t1.5\t1\t2\n");
    for (const char* side : {"-delta.txt", "-smooth.txt"}) folder.Write(base + side, "0.1 x\n");
    folder.Write(base + "-vadraw.txt", "1 0\n");
    folder.Write(base + "-vadvideo.txt", "1\n");
    folder.Write(base + "-vad.ctr", "x\tti\ttf\ttext1\n" + tier);
}

class AsrListRun : public testing::InstalledWorkers {
  protected:
    void SetUp() override {
        InstalledWorkers::SetUp();
        reports.clear();
        toolLog = tmp_ / "tools.log";
        InstallRecognizerSleep(ShortSleep);
        InstallRecognizerStatusReport([](const std::string& text) { reports.push_back(text); });
        ui::InstallResponder(&responder_);
        savedFolder_ = fs::current_path();
        ASSERT_TRUE(net::Bind(unanswered_.fd, {testing::kLoopback1, 0}));
        SetRecognizerPort(net::LocalEndpoint(unanswered_.fd).port);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        fs::current_path(savedFolder_);
        KillRecognizerTools();
        SetRecognizerTools(1, {});
        InstallRecognizerSleep(nullptr);
        InstallRecognizerStatusReport(nullptr);
        SetRecognizerPort(kRecognizerPort);
        for (int t = 0; t < kLabelTierCount; ++t) labelTiers[t].Free();
        nLabelTiers = 0;
        curLabelTier = 0;
        InstalledWorkers::TearDown();
    }

    TempFolder tmp_;
    ui::ScriptedResponder responder_;
    fs::path savedFolder_;
    testing::OwnedSocket unanswered_{net::CreateSocket(net::SocketKind::kTcp)};
};

TEST_F(AsrListRun, EachEntryIsLoadedAndGetsItsOwnRecogniserPass) {
    ASSERT_TRUE(frame->QueryMenuItem(kIdProcessAvVadAsrList).enabled);
    WriteRecording(tmp_, "a", 2, "a\t0.5\t1.0\thai\na\t1.2\t1.6\tiie\n");
    WriteRecording(tmp_, "b", 3, "b\t0.25\t2.5\tsou\n");
    SetRecognizerTools(1, {"\"" FAKE_RECOGNIZER_TOOL "\" \"" + toolLog + "\" decoder"});
    const std::string list =
        tmp_.Write("list.txt", tmp_ / "rec/a-audio.raw\n" + tmp_ / "rec/b-audio.raw\n");

    responder_.AnswerFile(list);
    frame->RouteCommand(kIdProcessAvVadAsrList);
    testing::WaitForListJob();

    // One tool start and one failed connection per entry, in order.
    const std::vector<std::string> started = Lines(toolLog);
    ASSERT_EQ(started.size(), 2u);
    const std::string toolFolder = fs::path(FAKE_RECOGNIZER_TOOL).parent_path().string();
    for (const std::string& line : started) EXPECT_EQ(line, "decoder | " + toolFolder);
    const std::string failure = RecognizerConnectFailure(kRecogNoConnection, RecognizerPort());
    EXPECT_EQ(reports, (std::vector<std::string>{failure, failure}));
    EXPECT_EQ(recognizerRunning, 0);

    // The second recording and its tier stay loaded.
    EXPECT_EQ(myFeatExtr[0].nstotal, 3 * 16000);
    ASSERT_EQ(nLabelTiers, 1);
    const LabelTier& tier = labelTiers[0];
    EXPECT_EQ(tier.readPath, tmp_ / "rec/b-vad.ctr");
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_FLOAT_EQ(tier.ti[0], 0.25f);
    EXPECT_FLOAT_EQ(tier.tf[0], 2.5f);
    EXPECT_EQ(tier.text1[0], "sou");
}

}  // namespace
}  // namespace kelvora
