/*
 * Checks the jobs that load the recordings of a list one by one and run a pass over each.
 * RecordingPass stands in for the real pass and notes the signal length in the global record when
 * it starts and whether it is the same when it ends. A job that loaded the next recording too
 * early would therefore show up in events.
 */
#include "batch/av_vad_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/label_fixtures.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// The last hyphen or separator decides; a hyphen is dropped and a separator kept, so "a--" gives
// "a-" and "/r/plain.raw" gives "/r/".
TEST(AvRecordingBase, CutsTheLineBackToItsLastHyphenOrSeparator) {
    const struct {
        const char* line;
        const char* base;
    } cases[] = {
        {"/r/20200712-141503-250-audio.raw", "/r/20200712-141503-250"},
        {"x-audio.raw", "x"},
        {"C:\\r\\a-face.txt", "C:\\r\\a"},
        {"/r/plain.raw", "/r/"},
        {"plain.raw", ""},  // the side files are then looked for in the working folder
        {"a--", "a-"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AvRecordingBase(c.line), c.base) << c.line;
}

// A recording fake: each pass notes the signal it found and whether the
// signal changed while it ran.
std::mutex eventsMutex;
std::vector<std::string> events;

void Note(const std::string& event) {
    // The lock lets a pass add its notes from whatever thread it runs on.
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back(event);
}

void RecordingPass() {
    const int before = myFeatExtr[0].nstotal;
    Note("pass " + std::to_string(before));
    // Gives a job that does not wait for the pass time to load the next recording over this one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Note(myFeatExtr[0].nstotal == before ? "end" : "changed while running");
}

TEST(AvVadAsrJobs, RecordingsAreLoadedAndRecognisedStrictlyInTurn) {
    testing::SharedRecordsGuard guard;
    TempFolder tmp;
    // Two bytes a sample, so the lengths 1000 and 2000 tell the two recordings apart.
    tmp.Write("a-audio.raw", std::string(2 * 1000, '\0'));
    tmp.Write("b-audio.raw", std::string(2 * 2000, '\0'));
    BatchJob job;
    // The second entry names a file that does not exist; only its base counts, and b-audio.raw is
    // loaded. The empty line is no entry.
    job.list = tmp.Write("list.txt", tmp / "a-audio.raw\n\n" + tmp / "b-face.txt\n");
    using Job = int (*)(BatchJob&, const AvVadAsrHooks&);
    // The three jobs must give the same events, with the tiers closed once, before the first pass.
    for (Job run : {Job{ProcessAvVadAsrList}, Job{ProcessAVadAsrList}, Job{ProcessVVadAsrList}}) {
        events.clear();
        AvVadAsrHooks hooks;
        hooks.pass = RecordingPass;
        hooks.closeTiers = [] { Note("close tiers"); };
        ASSERT_EQ(run(job, hooks), 0);
        EXPECT_EQ(events, (std::vector<std::string>{"close tiers", "pass 1000", "end", "pass 2000",
                                                    "end"}));
    }
}

TEST(AvVadAsrJobs, AListThatCannotBeOpenedClosesNothing) {
    TempFolder tmp;
    events.clear();
    BatchJob job;
    job.list = tmp / "missing.txt";
    AvVadAsrHooks hooks;
    hooks.pass = RecordingPass;
    hooks.closeTiers = [] { Note("close tiers"); };
    EXPECT_EQ(ProcessAvVadAsrList(job, hooks), -1);
    // A list without entries is no error and returns 0, but the tiers stay open here too.
    job.list = tmp.Write("empty.txt", "\n");
    EXPECT_EQ(ProcessAvVadAsrList(job, hooks), 0);
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kelvora
