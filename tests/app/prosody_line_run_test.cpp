// The real executable sending its prosody lines while it records three
// spoken phrases through the sound card (the recording backend playing
// in.wav: noise, then each phrase followed by noise): field 5 of a line, the
// utterance flag, is 1 on the lines inside each phrase and 0 between them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/extraction_fixtures.h"
#include "base/ui_codes.h"
#include "platform/sys/process.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/split_text.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr int kLinesPerSecond = 100;  // one line per 10 ms frame

// The utterance flags of the received layer2 lines, in order.
std::vector<int> UtteranceFlags(const std::string& received) {
    std::vector<int> flags;
    for (const std::string& line : testing::SplitText(received, '\n')) {
        const std::vector<std::string> fields = testing::SplitText(line, ',');
        if (fields.size() >= 5) flags.push_back(std::atoi(fields[4].c_str()));
    }
    return flags;
}

struct FlagRun {
    int flag;
    size_t lines;
};

// The flags as runs of equal values.
std::vector<FlagRun> Runs(const std::vector<int>& flags) {
    std::vector<FlagRun> runs;
    for (int f : flags) {
        if (runs.empty() || runs.back().flag != f)
            runs.push_back({f, 1});
        else
            ++runs.back().lines;
    }
    return runs;
}

TEST(ProsodyLineRun, TheUtteranceFlagIsOneInsideEachOfThreePhrasesAndZeroBetween) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "audio");
    const std::string e = program / "e.wav", p = program / "p.wav", n = program / "n.wav",
                      gap = program / "g.wav";
    ASSERT_EQ(sys::RunAndWait({"espeak-ng", "-w", e, "Seven green lamps glow softly"}), 0);
    // The phrase without espeak's own silence, at 16 kHz; 3 s of noise before
    // the first phrase (the thresholds settle) and 2 s after each.
    ASSERT_EQ(testing::Sox({e, "-r", "16000", "-b", "16", "-c", "1", p, "silence", "1", "0.01",
                            "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"}),
              0);
    for (const auto& [path, seconds] : {std::pair{n, "3"}, std::pair{gap, "2"}})
        ASSERT_EQ(testing::Sox({"-n", "-r", "16000", "-b", "16", "-c", "1", path, "synth", seconds,
                                "whitenoise", "vol", "0.01"}),
                  0);
    ASSERT_EQ(testing::Sox({n, p, gap, p, gap, p, gap, program / "audio/in.wav"}), 0);

    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    // "[save param]" 1: the live analysis (and its utterance detection) runs.
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[save param]\n1\n[prosody format]\nlayer2\n"
                  "[prosody host]\n127.0.0.1\n"
                  "[prosody port]\n" +
                      std::to_string(server.Port()) + "\n");

    std::string received;
    std::thread consumer([&] {
        testing::ScriptedPeer peer(server.TakeClient(15000));
        if (peer.Connected()) received = peer.ReadFor(25000);  // until the engine closes
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run = program.RunScript(
        "wait 200\n" + record + "wait 14000\n" + record + "wait-text 1102 START 10000\nclose\n",
        "KELVORA_AUDIO=recording:audio");
    consumer.join();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;

    const std::vector<int> flags = UtteranceFlags(received);
    ASSERT_GE(flags.size(), 10u * kLinesPerSecond) << run.output;
    const std::vector<FlagRun> runs = Runs(flags);
    std::vector<size_t> spoken, between;
    for (size_t k = 0; k < runs.size(); ++k) {
        ASSERT_TRUE(runs[k].flag == 0 || runs[k].flag == 1) << runs[k].flag;
        if (runs[k].flag == 1)
            spoken.push_back(runs[k].lines);
        else if (k > 0 && k + 1 < runs.size())
            between.push_back(runs[k].lines);
    }
    // Three phrases, each flagged about as long as it lasts (with its after
    // roll and pause), 2 s of noise less the rolls between them.
    ASSERT_EQ(spoken.size(), 3u) << testing::SplitText(received, '\n').size();
    ASSERT_EQ(between.size(), 2u);
    for (size_t lines : spoken) {
        EXPECT_GT(lines, 0.8 * kLinesPerSecond);
        EXPECT_LT(lines, 3.5 * kLinesPerSecond);
    }
    for (size_t lines : between) {
        EXPECT_GT(lines, 0.8 * kLinesPerSecond);
        EXPECT_LT(lines, 2.5 * kLinesPerSecond);
    }
}

}  // namespace
}  // namespace kelvora
