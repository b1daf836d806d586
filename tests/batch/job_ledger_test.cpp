// The file-writing list tools never write over a file the job reads, never
// report an output they could not write as done, and name every refusal.
#include "batch/job_ledger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/batch_fixture.h"
#include "batch/batch_wave_fixture.h"
#include "batch/big_wave.h"
#include "batch/crop_list.h"
#include "batch/file_tools.h"
#include "batch/histogram.h"
#include "batch/join_waves.h"
#include "batch/label_list_tools.h"
#include "batch/mini_files.h"
#include "batch/transcription_lists.h"
#include "batch/wave_list_tools.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStderr;
using testing::Ramp;
using testing::TempFolder;
using testing::WaveFileBytes;

// How a job's output meets a file it must not replace.
enum class Clash {
    kSameName,       // the output is spelled as an input
    kSymlink,        // the output is a link to an input
    kDotPath,        // the output is an input spelled with "./" in it
    kFolderMissing,  // the output's folder does not exist
    kNotWritable,    // the output names a folder, which no file can replace
};

// Gives the text that marks a failing tool and clash pair in the test log. The return after the
// switch covers a value outside the enumerators.
const char* NameOf(Clash c) {
    switch (c) {
        case Clash::kSameName:
            return "same name";
        case Clash::kSymlink:
            return "symlink";
        case Clash::kDotPath:
            return "./ path";
        case Clash::kFolderMissing:
            return "folder missing";
        case Clash::kNotWritable:
            return "not writable";
    }
    return "";
}

// One tool's job set up for one clash.
struct JobSetup {
    // The tool receives this job by reference, so its status can be read here after the run.
    BatchJob job;
    std::vector<std::string> inputs;  // files whose bytes must stay as they were
    std::string named;                // the file its stderr line must name
    std::string reason;               // the reason it gives; "" for the clash's own
};

using Maker = std::function<std::optional<JobSetup>(TempFolder&, Clash)>;

// Pairs a tool with the function that lays out its files. `make` returns nullopt when the clash
// cannot arise for that tool, and the test then skips the pair.
struct ToolCase {
    const char* tool;
    std::function<int(BatchJob&)> run;
    Maker make;
};

const std::string kWave = WaveFileBytes(Ramp(8000, 1));  // 0.5 s at 16 kHz

// Makes `link` point to an existing `target` and returns `link` as given, so a folder link keeps
// its closing slash and file names can be appended to it.
std::string Link(const std::string& link, const std::string& target) {
    std::error_code ec;
    // Folder arguments must end in a slash. parent_path() then strips just that slash, turning
    // "link/" into "link"; without the slash it would strip the folder's own name.
    if (fs::is_directory(target))
        fs::create_directory_symlink(fs::path(target).lexically_normal().parent_path(),
                                     fs::path(link).lexically_normal().parent_path(), ec);
    else
        fs::create_symlink(target, link, ec);
    EXPECT_FALSE(ec) << link;
    return link;
}

// The output folder for a clash with the input folder `in` ("<tmp>/in/").
std::string OutputFolder(TempFolder& tmp, const std::string& in, Clash clash) {
    switch (clash) {
        case Clash::kSameName:
            return in;
        case Clash::kSymlink:
            return Link(tmp / "link/", in);
        case Clash::kDotPath:
            return in + "./";
        // This folder is deliberately not created.
        case Clash::kFolderMissing:
            return tmp / "none/";
        // The folder itself is usable here. The caller must still block the output's own name
        // inside it, since only the caller knows that name.
        case Clash::kNotWritable:
            fs::create_directories(tmp / "out/");
            return tmp / "out/";
    }
    return "";
}

// Blocks `path` with a folder of that name: no file can be written there.
void Block(const std::string& path) {
    // Missing parent folders are made as well, so a caller need not create them first.
    fs::create_directories(path);
}

// The list gives the input folder, the output folder, then a row with input name, times and output
// name. Both names are "w06.wav", so output and input are one file whenever the two folders are.
std::optional<JobSetup> CropSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string in = tmp / "in/";
    s.inputs.push_back(tmp.Write("in/w06.wav", kWave));
    const std::string out = OutputFolder(tmp, in, clash);
    if (clash == Clash::kNotWritable) Block(out + "w06.wav");
    s.job.list = tmp.Write("x-croplist.txt", in + "\n" + out + "\nw06.wav\t0.1\t0.2\tw06.wav\n");
    // The list is an input too: the job must leave its bytes unchanged like those of the wave.
    s.inputs.push_back(s.job.list);
    s.named = out + "w06.wav";
    return s;
}

// The target folder comes from the first cell of the header, and the output name joins the
// recording's stem to that folder's name: "a.wav" with "set1" gives "a-set1.ctr". The only file
// read is the list, so a clash is arranged by placing the list itself at the output's path.
std::optional<JobSetup> SplitSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string folder = tmp / "T/set1";
    fs::create_directories(folder);
    std::string cell = folder;
    std::string list = tmp / "big.ctr";
    if (clash == Clash::kSameName) list = folder + "/a-set1.ctr";
    // The header spells the folder with "./" and the list's path does not. The two strings differ
    // but lead to the same file, so comparing text alone would miss the clash.
    if (clash == Clash::kDotPath) {
        cell = tmp / "T/./set1";
        list = folder + "/a-set1.ctr";
    }
    if (clash == Clash::kFolderMissing) cell = tmp / "none/set1";
    if (clash == Clash::kNotWritable) Block(folder + "/a-set1.ctr");
    // The temporary stream closes at the end of this statement, so the list is complete on disk
    // before the tool opens it.
    std::ofstream(list, std::ios::binary) << cell << "\tti\ttf\na.wav\t0.5\t1.0\tfirst\n";
    if (clash == Clash::kSymlink) Link(folder + "/a-set1.ctr", list);
    s.job.list = list;
    s.inputs.push_back(list);
    s.named = cell + "/a-set1.ctr";
    return s;
}

// The joined wave takes the name of the first recording, so "a.wav" in the output folder is the
// file at stake.
std::optional<JobSetup> JoinSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string in = tmp / "in/";
    s.inputs.push_back(tmp.Write("in/a.wav", kWave));
    s.inputs.push_back(tmp.Write("in/b.wav", kWave));
    const std::string out = OutputFolder(tmp, in, clash);
    if (clash == Clash::kNotWritable) Block(out + "a.wav");
    s.job.list = tmp.Write("join.txt", in + "\n" + out + "\na.wav\nb.wav\n");
    s.inputs.push_back(s.job.list);
    s.named = out + "a.wav";
    // When both folders are the same, the refusal names the folder and gives its own reason. The
    // other two clashes keep the file's name and the usual reason.
    if (clash != Clash::kFolderMissing && clash != Clash::kNotWritable) {
        s.named = out;  // the folders themselves are refused
        s.reason = "the output folder is the input folder";
    }
    return s;
}

// The output goes beside its input with "-n" before the extension, and there is no separate output
// folder to vary. The clash therefore comes from the rows, from a link, or from a folder in the
// way.
std::optional<JobSetup> NormaliseSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    std::string folder = tmp / "w/";
    s.inputs.push_back(tmp.Write("w/x.wav", kWave));
    std::string rows = "x.wav\n";
    if (clash == Clash::kSameName || clash == Clash::kDotPath) {
        // The first row's output is the second row's input.
        s.inputs.push_back(tmp.Write("w/x-n.wav", kWave));
        rows += "x-n.wav\n";
        if (clash == Clash::kDotPath) folder += "./";
    }
    if (clash == Clash::kSymlink) Link(folder + "x-n.wav", folder + "x.wav");
    if (clash == Clash::kNotWritable) Block(folder + "x-n.wav");
    // Taken after the "./" has been added, because the message must show the path as the list
    // spells it.
    s.named = folder + "x-n.wav";
    if (clash == Clash::kFolderMissing) {
        // The output goes beside its input: with the folder gone, so is the input.
        folder = tmp / "none/";
        // The failure now comes on reading, so the line names the input "x.wav" and carries the
        // system's own text for a missing file.
        s.named = folder + "x.wav";
        s.reason = "No such file or directory";
    }
    s.job.list = tmp.Write("norm.txt", "0\n" + folder + "\n" + rows);
    s.inputs.push_back(s.job.list);
    return s;
}

// The output folder is a field of the job here, not a row of the list. The recording is called
// "L-001.wav" to equal the name the tool will build, so sharing a folder is enough to make them
// clash.
std::optional<JobSetup> MiniWaveSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string rec = tmp / "rec/";
    s.inputs.push_back(tmp.Write("rec/L-001.wav", kWave));
    // Named after the list and the recordings opened: "L-001.wav".
    s.job.list = tmp.Write("L.txt", rec + "\nL-001.wav\t0.0\t0.3\n");
    s.inputs.push_back(s.job.list);
    s.job.wavOutFormat = static_cast<int>(MiniWavNaming::kListNumber);
    s.job.wavOutDir = OutputFolder(tmp, rec, clash);
    if (clash == Clash::kNotWritable) Block(s.job.wavOutDir + "L-001.wav");
    s.named = s.job.wavOutDir + "L-001.wav";
    return s;
}

// The list "x.txt" yields "x.wav" in the same folder. For the same-name and "./" clashes the
// recording is that very file.
std::optional<JobSetup> BigWaveSetup(TempFolder& tmp, Clash clash) {
    // The big wave goes beside its list: no folder of its own to be missing.
    if (clash == Clash::kFolderMissing) return std::nullopt;
    JobSetup s;
    std::string folder = tmp.Path();
    std::string row = "x.wav";
    if (clash == Clash::kSameName || clash == Clash::kDotPath) {
        s.inputs.push_back(tmp.Write("x.wav", kWave));
        if (clash == Clash::kDotPath) folder += "./";
    } else {
        // The recording moves to a folder of its own under another name, which leaves "x.wav" free
        // to be a link to it or a blocking folder.
        folder = tmp / "rec/";
        row = "y.wav";
        s.inputs.push_back(tmp.Write("rec/y.wav", kWave));
        if (clash == Clash::kSymlink) Link(tmp / "x.wav", folder + "y.wav");
        if (clash == Clash::kNotWritable) Block(tmp / "x.wav");
    }
    s.job.list = tmp.Write("x.txt", folder + "\n" + row + "\t0.1\t0.2\thai\n");
    s.inputs.push_back(s.job.list);
    s.named = tmp / "x.wav";
    return s;
}

// The row copies "a.wav" to the same name, so only the folders decide whether source and target
// are one file.
std::optional<JobSetup> CopySetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string from = tmp / "a/";
    s.inputs.push_back(tmp.Write("a/a.wav", kWave));
    const std::string to = OutputFolder(tmp, from, clash);
    if (clash == Clash::kNotWritable) Block(to + "a.wav");
    s.job.list = tmp.Write("c-list.txt", from + "\n" + to + "\na.wav a.wav\n");
    s.inputs.push_back(s.job.list);
    s.named = to + "a.wav";
    return s;
}

// Two labels far enough apart for a time range to take one and leave the other: 0.1 to 0.5 covers
// "hai" at 0.2 to 0.4, and 0.5 to 1.0 covers "ee" at 0.6 to 0.8.
constexpr char kLabels[] = "filebase\tti\ttf\ttext1\nin\t0.2\t0.4\thai\nin\t0.6\t0.8\tee\n";

// The row's fourth cell is a full output path, so the clashes are spelled out here instead of
// coming from OutputFolder. Naming the input in that cell is refused, whereas leaving the cell out
// asks for a rewrite in place.
std::optional<JobSetup> TimeShiftSetup(TempFolder& tmp, Clash clash) {
    JobSetup s;
    const std::string in = tmp.Write("l/in.ctr", kLabels);
    s.inputs.push_back(in);
    std::string out;
    switch (clash) {
        case Clash::kSameName:
            out = in;
            break;
        case Clash::kSymlink:
            out = Link(tmp / "l/link.ctr", in);
            break;
        case Clash::kDotPath:
            out = tmp / "l/./in.ctr";
            break;
        case Clash::kFolderMissing:
            out = tmp / "none/out.ctr";
            break;
        case Clash::kNotWritable:
            out = tmp / "l/out.ctr";
            Block(out);
            break;
    }
    s.job.list = tmp.Write("s-labeltimeshift.txt", in + "\t0.1\t0.5\t" + out + "\n");
    s.inputs.push_back(s.job.list);
    s.named = out;
    return s;
}

std::optional<JobSetup> HistogramSetup(TempFolder& tmp, Clash clash) {
    // The histogram's only input is its table, and its output goes beside it
    // under another name: only a link or a folder in the way can meet it.
    if (clash != Clash::kSymlink && clash != Clash::kNotWritable) return std::nullopt;
    JobSetup s;
    // The text must not be empty, because the test insists that each input has bytes to compare.
    s.job.list = tmp.Write("d.txt", "head\nrow\n");
    s.inputs.push_back(s.job.list);
    s.named = tmp / "d-hist.txt";
    if (clash == Clash::kSymlink) Link(s.named, s.job.list);
    if (clash == Clash::kNotWritable) Block(s.named);
    return s;
}

// The first three clashes are one condition reached by different spellings, so they share a
// reason. A setup whose tool words it otherwise fills in JobSetup::reason.
const char* ReasonOf(Clash clash) {
    if (clash == Clash::kFolderMissing) return kOutputFolderMissing;
    if (clash == Clash::kNotWritable) return kCannotBeWritten;
    return kOutputIsInput;
}

// The number of label tiers and the analysis record are globals used across tests. SetUp fixes one
// tier and a 16 kHz geometry to match the test waves, and TearDown puts the tier count back. The
// guard is a member, so it is built before SetUp and destroyed after TearDown.
class WritingToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedTiers_ = nLabelTiers;
        nLabelTiers = 1;
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    }
    void TearDown() override { nLabelTiers = savedTiers_; }

    testing::RecordZeroGuard guard_;
    int savedTiers_ = 0;
};

// Runs each tool against each clash that applies to it and checks three things: the inputs are
// unchanged, stderr names the file with its reason, and the job's status admits the trouble.
TEST_F(WritingToolsTest, NoToolWritesOverAnInputOrHidesAnOutputItCouldNotWrite) {
    // The lambdas below hold this tier by reference, so it has to outlive the table of tools.
    LabelTier scratch;
    const ToolCase tools[] = {
        {"crop", CropFilesFromList, CropSetup},
        {"split", [&](BatchJob& j) { return SplitTranscriptionList(j, scratch); }, SplitSetup},
        {"join", JoinWaveFiles, JoinSetup},
        {"normalise", NormalizeWaveList, NormaliseSetup},
        {"mini wave", CreateMiniWavFiles, MiniWaveSetup},
        {"big wave", BigWavFromList2, BigWaveSetup},
        {"copy", [](BatchJob& j) { return CopyRenameFromList(j, 0); }, CopySetup},
        {"time shift", [&](BatchJob& j) { return ShiftLabelTimesFromList(j, 16000.0f, scratch); },
         TimeShiftSetup},
        {"histogram", HistogramFromDataFile, HistogramSetup},
    };
    const Clash clashes[] = {Clash::kSameName, Clash::kSymlink, Clash::kDotPath,
                             Clash::kFolderMissing, Clash::kNotWritable};
    int checked = 0;
    for (const ToolCase& tool : tools) {
        for (Clash clash : clashes) {
            SCOPED_TRACE(std::string(tool.tool) + ", " + NameOf(clash));
            // A new folder for each pair keeps the links and blocking folders of one clash from
            // affecting the next.
            TempFolder tmp;
            std::optional<JobSetup> s = tool.make(tmp, clash);
            if (!s) continue;
            std::map<std::string, std::string> before;
            for (const std::string& f : s->inputs) {
                before[f] = TempFolder::Read(f);
                // With an empty input the later comparison could pass without proving that any
                // bytes survived.
                ASSERT_FALSE(before[f].empty()) << f;
            }
            CapturedStderr err;
            // The return code is not checked; the files, stderr and the status decide the result.
            tool.run(s->job);
            const std::string said = err.Take();

            for (const auto& [file, bytes] : before)
                EXPECT_EQ(TempFolder::Read(file), bytes) << file << " changed";
            const std::string reason = s->reason.empty() ? ReasonOf(clash) : s->reason;
            EXPECT_NE(said.find(s->named + ": " + reason), std::string::npos) << said;
            // The status counts the entry as skipped or failed, never all done.
            EXPECT_NE(s->job.status.find(": see stderr"), std::string::npos) << s->job.status;
            EXPECT_EQ(s->job.status.find("0 skipped, 0 failed"), std::string::npos)
                << s->job.status;
            ++checked;
        }
    }
    // Nine tools by five clashes make 45 pairs, less one for the big wave and three for the
    // histogram: 41. The count fails if a setup starts returning nullopt for a clash that it
    // should cover.
    EXPECT_EQ(checked, 9 * 5 - 1 - 3);  // the big wave's and histogram's impossible cases
}

// With no fourth cell, the file is rewritten in place after a backup is made. Since ".bak" is
// taken, the two rewrites use "-2.bak" and "-3.bak", and the older backup is left alone.
TEST_F(WritingToolsTest, TimeShiftInPlaceKeepsTheOldFileAsBak) {
    TempFolder tmp;
    const std::string in = tmp.Write("l/in.ctr", kLabels);
    tmp.Write("l/in.ctr.bak", "an older backup");
    BatchJob job;
    job.list = tmp.Write("s-labeltimeshift.txt", in + "\t0.5\t1.0\n" + in + "\t0.0\t0.5\n");
    LabelTier tier;
    ASSERT_EQ(ShiftLabelTimesFromList(job, 16000.0f, tier), 0);
    EXPECT_EQ(TempFolder::Read(in + ".bak"), "an older backup");
    // Each rewrite keeps the file as it was just before it.
    EXPECT_EQ(TempFolder::Read(in + "-2.bak"), kLabels);
    // The second backup is the first row's result: its range of 0.5 to 1.0 kept "ee" and left out
    // "hai".
    const std::string once = TempFolder::Read(in + "-3.bak");
    EXPECT_NE(once.find("\tee"), std::string::npos) << once;
    EXPECT_EQ(once.find("\thai"), std::string::npos) << once;
    // Backup numbering is not counted as a renaming, so the status has neither that part nor the
    // pointer to stderr.
    EXPECT_EQ(job.status, "2 written, 0 skipped, 0 failed");
}

// Claim returns the path to write to, which may differ from the one asked for. The number goes
// before the extension and rises until the name is free, counting names claimed earlier in the
// same job.
TEST(JobLedger, OneNameWrittenTwiceGetsASuffixAndTheStatusSaysSo) {
    TempFolder tmp;
    JobLedger ledger("test");
    // Capturing starts before the first claim, because the message about a repeated name is
    // printed by Claim itself.
    CapturedStderr err;
    EXPECT_EQ(ledger.Claim(tmp / "a.ctr"), tmp / "a.ctr");
    EXPECT_EQ(ledger.Claim(tmp / "a.ctr"), tmp / "a-2.ctr");
    EXPECT_EQ(ledger.Claim(tmp / "a-3.ctr"), tmp / "a-3.ctr");
    EXPECT_EQ(ledger.Claim(tmp / "a.ctr"), tmp / "a-4.ctr");  // "-3" is taken
    // The dot belongs to the folder "dir.d", not to an extension, so the suffix goes at the end of
    // the name.
    EXPECT_EQ(WithNumberSuffix(tmp / "dir.d/noext", 2), tmp / "dir.d/noext-2");
    // Claims alone do not count as written: four were made, but the status reports the two Written
    // calls. The two renamed files do come from the claims, "a-2" and "a-4".
    ledger.Written();
    ledger.Written();
    ledger.Skipped(tmp / "gone.wav", WhyUnreadable(tmp / "gone.wav"));
    EXPECT_EQ(ledger.Status(), "2 written, 1 skipped, 0 failed, 2 renamed: see stderr");
    const std::string said = err.Take();
    EXPECT_NE(said.find("[test] " + tmp / "a.ctr" +
                        ": written twice in this job; the later one as " + tmp / "a-2.ctr"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("[test] " + tmp / "gone.wav" + ": No such file or directory, skipped"),
              std::string::npos)
        << said;
}

}  // namespace
}  // namespace kelvora
