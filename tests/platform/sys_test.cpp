/*
 * Tests the system layer: random numbers, parallel loops, memory pages, paths, files, child
 * processes, local time and the program folder. File tests work in a temporary folder of their
 * own, and memory tests count resident pages to see what the system really holds. Some functions
 * act on state of the whole process, such as the random seed, the time zone and the program
 * folder, so tests seed first, or set such state for a limited time and put it back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/local_time.h"
#include "platform/sys/memory_pages.h"
#include "platform/sys/parallel_work.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "platform/sys/random15.h"
#include "support/resident_pages.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora::sys {
namespace {

using kelvora::testing::ResidentPages;
using kelvora::testing::TempFolder;

TEST(Random15, SeedOneGivesTheClassicSequence) {
    // These are the first values that the Windows C runtime's rand gives after srand(1). Seeding
    // again must restart the sequence from its beginning.
    Srand15(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(Rand15(), e);
    Srand15(1);
    EXPECT_EQ(Rand15(), 41);
}

TEST(Random15, StaysWithinFifteenBits) {
    Srand15(12345);
    std::set<int> seen;
    for (int i = 0; i < 100000; ++i) {
        int v = Rand15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kRand15Max);
        seen.insert(v);
    }
    // Fifteen bits allow 32768 values, and 100000 evenly spread draws would meet about 31200 of
    // them. A generator with a short cycle would fall below the limit.
    EXPECT_GT(seen.size(), 30000u);
}

TEST(ParallelWork, RunsEveryPieceOnceWhateverTheThreadCount) {
    // The counts include 0 and, with 64, more threads than there are pieces; neither may skip or
    // repeat a piece.
    for (int threads : {0, 1, 3, 64}) {
        std::vector<std::atomic<int>> runs(50);
        ParallelFor(50, threads, [&](int c) { ++runs[c]; });
        for (int c = 0; c < 50; ++c) EXPECT_EQ(runs[c].load(), 1) << c << " on " << threads;
    }
    bool ran = false;
    ParallelFor(0, 4, [&](int) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_GE(AllowedCpuCount(), 1);
}

// Each piece runs once, on a thread numbered below min(threads, count), and
// no thread runs two pieces at once (its scratch is its own).
TEST(ParallelWork, TellsEachPieceItsThreadAndNeverSharesAThread) {
    for (int threads : {1, 3, 64}) {
        const int count = 40;
        // With 64 threads and 40 pieces the thread numbers stop at 39, because more threads than
        // pieces are of no use. Callers can size their scratch space by this number.
        const int used = std::min(threads, count);
        std::vector<std::atomic<int>> runs(count), busy(used);
        std::atomic<int> outOfRange{0}, shared{0};
        ParallelForByThread(count, threads, [&](int c, int t) {
            if (t < 0 || t >= used) {
                ++outOfRange;
                // Leaves before busy[t] is touched, since t would be outside the vector.
                return;
            }
            // The increment returns the old value, so anything but 0 means that another piece is
            // still running under the same thread number.
            if (busy[t]++ != 0) ++shared;
            ++runs[c];
            // The pause keeps each piece busy long enough for overlaps to show.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            --busy[t];
        });
        EXPECT_EQ(outOfRange.load(), 0) << threads;
        EXPECT_EQ(shared.load(), 0) << threads;
        for (int c = 0; c < count; ++c) EXPECT_EQ(runs[c].load(), 1) << c << " on " << threads;
    }
}

// Zero pages take no memory until written and read 0; released pages take
// none again and read 0; a range shorter than a page releases nothing.
TEST(MemoryPages, ZeroPagesCostOnlyWhatIsWrittenAndReleasedPagesNothing) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = 64;
    ZeroPages block(pages * page);
    ASSERT_EQ(block.size(), pages * page);
    auto* bytes = static_cast<unsigned char*>(block.data());
    EXPECT_EQ(ResidentPages(bytes, block.size()), 0u);

    // One byte is enough to make a page resident, so this brings in pages 0 to 39 and leaves 40 to
    // 63 untouched.
    for (size_t k = 0; k < 40; ++k) bytes[k * page + 5] = 7;
    EXPECT_EQ(ResidentPages(bytes, block.size()), 40u);

    // From the middle of page 2 to the middle of page 30: pages 3 .. 29 go.
    ReleasePages(bytes + 2 * page + page / 2, 28 * page);
    // Pages 2 and 30 are only half covered and must stay, as they hold data outside the range.
    // That leaves 13 of the 40 pages.
    EXPECT_EQ(ResidentPages(bytes, block.size()), 40u - 27u);
    // (Reading maps the shared zero page, which mincore counts: read last.)
    for (size_t i = 40 * page; i < block.size(); i += 997) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[2 * page + 5], 7);
    EXPECT_EQ(bytes[3 * page + 5], 0);
    EXPECT_EQ(bytes[29 * page + 5], 0);
    EXPECT_EQ(bytes[30 * page + 5], 7);
    ReleasePages(bytes + 31 * page + 1, page);  // no whole page inside
    EXPECT_EQ(bytes[31 * page + 5], 7);

    // The move hands over the mapping itself: the address stays the same, so pointers into the
    // block remain valid, and the source is left with none.
    ZeroPages moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(moved.data(), bytes);
    EXPECT_EQ(ZeroPages(0).data(), nullptr);
}

// A release that names what an earlier one gave back looks only from the page
// cut at that end: the pages before it stay, even where written since.
TEST(MemoryPages, AReleaseFromAnEarlierEndLeavesThePagesBeforeIt) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ZeroPages block(20 * page);
    auto* bytes = static_cast<unsigned char*>(block.data());
    for (size_t k = 0; k < 20; ++k) bytes[k * page + 5] = 7;
    // Given back before: 4.5 pages; now up to 10.5: pages 4 .. 9 go.
    ReleasePages(bytes, 10 * page + page / 2, 4 * page + page / 2);
    // The earlier end of 4.5 pages is cut down to page 4, because a release up to there could not
    // give back that half covered page. The new end of 10.5 is cut to 10, so six pages go.
    EXPECT_EQ(ResidentPages(bytes, block.size()), 20u - 6u);
    // Page 3 lies before the earlier end and keeps its data although the range starts at page 0.
    EXPECT_EQ(bytes[3 * page + 5], 7);
    EXPECT_EQ(bytes[4 * page + 5], 0);
    EXPECT_EQ(bytes[9 * page + 5], 0);
    EXPECT_EQ(bytes[10 * page + 5], 7);
}

// A block asked for large pages (which the system may back with 2 MB pages
// or not) is written and given back in pieces as any other: a piece released
// from the middle of a large page takes no memory any more and reads 0, the
// rest keeps what was written.
TEST(MemoryPages, LargePagesAreWrittenAndGivenBackInPieces) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = 8u << 20;
    ZeroPages block(bytes);
    PreferLargePages(block.data(), block.size());
    PreferLargePages(nullptr, bytes);  // nothing to do
    auto* b = static_cast<unsigned char*>(block.data());
    // Writing the whole block makes all its pages resident, which the count below takes as its
    // starting point.
    std::fill(b, b + bytes, 7);
    ASSERT_EQ(ResidentPages(b, bytes), bytes / page);

    // Counted from the start of the block, the piece runs from 3 MB to 3.5 MB, inside the stretch
    // from 2 MB to 4 MB.
    const size_t from = 3u << 20, piece = 512u << 10;  // inside a 2 MB stretch
    ReleasePages(b + from, piece);
    EXPECT_EQ(ResidentPages(b, bytes), (bytes - piece) / page);
    // The four reads look at the bytes on both sides of each edge, where an error of one page
    // would show.
    EXPECT_EQ(b[from - 1], 7);
    EXPECT_EQ(b[from], 0);
    EXPECT_EQ(b[from + piece - 1], 0);
    EXPECT_EQ(b[from + piece], 7);
}

TEST(Paths, SplitsFolderBaseAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
        const char* ext;
    } cases[] = {
        {"/a/b.c/d", "/a/b.c/", "d", ""},
        {"x.wav", "", "x", "wav"},
        {"dir\\sub\\f.raw", "dir\\sub\\", "f", "raw"},
        {"a/b.tar.gz", "a/", "b.tar", "gz"},
        {"trailing.", "", "trailing", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // The folder keeps its trailing separator, and the extension starts after the last dot of
        // the file name; the dot in the folder "b.c" does not count. A trailing dot is dropped and
        // gives an empty extension, so "trailing." and "trailing" split alike.
        PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.base, c.base) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
    }
}

TEST(Paths, JoinsWithOneSeparator) {
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a", "/b"), "/a/b");
    // An empty folder must not add a separator, or the relative name would turn into a path from
    // the root.
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(ToNativeSeparators("c:\\x\\y"), "c:/x/y");
    EXPECT_EQ(FileNameOf("a\\b/c.txt"), "c.txt");
}

TEST(Paths, ParentFolderEndsWithASeparator) {
    const struct {
        const char* folder;
        const char* parent;
    } cases[] = {
        {"/data/rec/", "/data/"},
        {"/data/rec", "/data/"},
        {"a\\b\\", "a\\"},
        {"rec/", "./"},
        {"/", "/"},
        {"", "../"},
        {"./", "./../"},
        {"x/../", "x/../../"},
    };
    // The root is its own parent. For an empty path, "./" and "x/../" a further "../" is appended,
    // because cutting off the last part would be wrong: "x/../" without it is "x/", which lies
    // below the folder and not above it.
    for (const auto& c : cases) EXPECT_EQ(ParentFolder(c.folder), c.parent) << c.folder;
}

TEST(Paths, AbsoluteFolderFromTheWorkingFolder) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(AbsoluteFolder(""), here + "/");
    EXPECT_EQ(AbsoluteFolder("a b/c"), here + "/a b/c/");
    EXPECT_EQ(AbsoluteFolder("/x/./y/"), "/x/y/");
}

TEST(LineReader, StripsWindowsAndUnixLineEnds) {
    TempFolder tmp;
    // The last line has no line end; it must still be delivered before ReadLine reports the end.
    std::string path = tmp.Write("lines.txt", "abc\r\ndef\nlast");
    LineReader in;
    ASSERT_TRUE(in.Open(path));
    std::string line;
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "abc");
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "def");
    ASSERT_TRUE(in.ReadLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(in.ReadLine(line));
}

TEST(LineReader, RefusesMissingFilesAndFolders) {
    TempFolder tmp;
    LineReader in;
    EXPECT_FALSE(in.Open(tmp / "missing.txt"));
    // On Linux fopen can open a folder for reading and only the reads fail, so a folder has to be
    // refused explicitly.
    EXPECT_FALSE(in.Open(tmp.Path()));
}

TEST(Files, CopiesRenamesAndListsByWildcard) {
    TempFolder tmp;
    tmp.Write("a.txt", "1");
    tmp.Write("B.TXT", "22");
    tmp.Write("c.wav", "333");
    EXPECT_TRUE(IsRegularFile(tmp / "a.txt"));
    EXPECT_FALSE(IsRegularFile(tmp.Path()));
    EXPECT_TRUE(IsDirectory(tmp.Path()));
    EXPECT_EQ(FileSize(tmp / "c.wav"), 3);

    std::vector<std::string> txt = ListWildcard(tmp / "*.txt");
    // Matching ignores case by default, and the result is sorted by byte value, which puts the
    // capital B before the small a. Passing false makes the match case sensitive.
    EXPECT_EQ(txt, (std::vector<std::string>{"B.TXT", "a.txt"}));
    EXPECT_EQ(ListWildcard(tmp / "*.txt", false), std::vector<std::string>{"a.txt"});

    EXPECT_TRUE(CopyFile(tmp / "a.txt", tmp / "d.txt"));
    // The target exists, so the rename is refused and both files stay as they are; d.txt is still
    // there for the next rename.
    EXPECT_FALSE(RenameNoReplace(tmp / "d.txt", tmp / "c.wav"));
    EXPECT_EQ(TempFolder::Read(tmp / "c.wav"), "333");
    EXPECT_TRUE(RenameNoReplace(tmp / "d.txt", tmp / "e.txt"));
    EXPECT_EQ(TempFolder::Read(tmp / "e.txt"), "1");
    EXPECT_TRUE(DeleteFile(tmp / "e.txt"));
    EXPECT_FALSE(FileExists(tmp / "e.txt"));
    EXPECT_TRUE(CreateFolder(tmp / "x/y/z"));
    EXPECT_TRUE(IsDirectory(tmp / "x/y/z"));
}

// The regular files of a folder, by name.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(ReplacingFile, TakesThePlaceOfTheTargetOnlyWhenCommitted) {
    namespace fs = std::filesystem;
    TempFolder tmp;
    const std::string target = tmp.Write("t.txt", "old");
    // Readable by others but not by the group is an unusual mode, so a newly created file would
    // hardly have it by chance. Commit has to carry it over from the old target.
    fs::permissions(target,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    {
        ReplacingFile out;
        ASSERT_TRUE(out.Open(target));
        std::fputs("new", out.Stream());
        EXPECT_EQ(TempFolder::Read(target), "old");  // nothing is replaced while writing
        // The second file is the temporary one, which sits beside the target while it is being
        // written.
        EXPECT_EQ(FilesIn(tmp.Path()).size(), 2u);
        EXPECT_TRUE(out.Commit());
        EXPECT_EQ(out.Stream(), nullptr);
    }
    EXPECT_EQ(TempFolder::Read(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    {
        ReplacingFile out;
        ASSERT_TRUE(out.Open(target));
        std::fputs("failed", out.Stream());
        EXPECT_FALSE(out.Commit(false));  // the caller's writes failed
    }
    {
        // No Commit here: the destructor alone has to discard the temporary file and leave the
        // target as it was.
        ReplacingFile out;
        ASSERT_TRUE(out.Open(target));
        std::fputs("abandoned", out.Stream());
    }
    EXPECT_EQ(TempFolder::Read(target), "new");
    EXPECT_EQ(FilesIn(tmp.Path()), std::set<std::string>{"t.txt"});  // no temporary file is left

    ReplacingFile nowhere;
    EXPECT_FALSE(nowhere.Open(tmp / "no/such/folder/t.txt"));
    EXPECT_FALSE(nowhere.Commit());
    // Open does not create missing folders on the way to its target.
    EXPECT_FALSE(FileExists(tmp / "no"));
}

TEST(Files, RegularFileProblemNamesTheReason) {
    TempFolder tmp;
    tmp.Write("f.wav", "RIFF");
    // Opening a pipe without a writer for reading would block, so this case also needs a check
    // that looks at the file type without waiting.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {tmp / "f.wav", ""},
        {tmp / "missing.wav", "No such file or directory"},
        {tmp / "f.wav/x.wav", "Not a directory"},
        {tmp.Path(), "Is a directory"},
        {tmp / "pipe", "not a regular file"},
    };
    // An empty reason means that the file can be used; the others are the system's messages, apart
    // from the pipe, for which there is no system error.
    for (const auto& [path, reason] : cases) EXPECT_EQ(RegularFileProblem(path), reason) << path;
}

TEST(Process, SplitsCommandLinesWithoutExpansion) {
    EXPECT_EQ(SplitCommandLine("prog -a \"two words\" $HOME;rm x"),
              (std::vector<std::string>{"prog", "-a", "two words", "$HOME;rm", "x"}));
    EXPECT_EQ(SplitCommandLine("  "), std::vector<std::string>{});
    std::vector<std::string> args{"a b", "c", "say \"hi\""};
    // Joining must quote the space and escape the inner quotes so that splitting gives back the
    // same three arguments.
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}

TEST(Process, RunsAProgramFromAnArgumentVector) {
    TempFolder tmp;
    EXPECT_EQ(RunAndWait({"sh", "-c", "exit 3"}), 3);
    // An argument with shell characters reaches the program as one plain word.
    EXPECT_EQ(RunAndWait({"touch", "x;y"}, tmp.Path()), 0);
    EXPECT_TRUE(IsRegularFile(tmp / "x;y"));
    // A program that cannot be started gives -1, distinct from the exit codes 0 to 255.
    EXPECT_EQ(RunAndWait({"/nonexistent/program"}), -1);
}

TEST(Process, DiscardedOutputGoesToTheNullDevice) {
    // The shell looks at where its own output and error go.
    const std::vector<std::string> check = {"sh", "-c",
                                            "test \"$(readlink /proc/$$/fd/1)\" = /dev/null && "
                                            "test \"$(readlink /proc/$$/fd/2)\" = /dev/null"};
    // readlink runs with its output captured by the shell, so its own descriptors would mislead;
    // $$ makes it look at those of the shell. The exit code is 0 only if both links match.
    EXPECT_EQ(RunAndWait(check, "", ChildOutput::kDiscarded), 0);
}

TEST(Process, TerminateEndsAProgramAndKillsOneThatIgnoresTheRequest) {
    // sleep ends on SIGTERM; a shell that traps it needs SIGKILL after the grace time.
    EXPECT_EQ(TerminateProcess(StartProcess({"sleep", "30"})), -1);
    // The sleep started by this shell inherits the ignored SIGTERM.
    const int stubborn = StartProcess({"sh", "-c", "trap '' TERM; sleep 30"});
    ASSERT_GT(stubborn, 0);
    EXPECT_EQ(TerminateProcess(stubborn, 50), -1);
    // Signal 0 only asks whether the process exists. An ended child that had not been waited for
    // would still be found.
    EXPECT_EQ(::kill(stubborn, 0), -1);  // gone and reaped
    // For kill, process 0 means the caller's whole process group, so this value must be turned
    // away before any signal is sent.
    EXPECT_EQ(TerminateProcess(0), -1);
}

TEST(LocalTime, RoundTripsThroughMktime) {
    LocalTime t;
    t.year = 2021;
    t.month = 3;
    t.day = 15;
    t.hour = 10;
    t.minute = 15;
    t.second = 0;
    std::time_t s = FromLocalTime(t);
    ASSERT_NE(s, -1);
    // time_t holds whole seconds here, so the milliseconds are passed separately and must come
    // back unchanged.
    LocalTime back = ToLocalTime(s, 250);
    EXPECT_EQ(back.year, 2021);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 15);
    EXPECT_EQ(back.hour, 10);
    EXPECT_EQ(back.millisecond, 250);
    EXPECT_EQ(back.weekday, 1);  // a Monday
}

TEST(LocalTime, TheDaylightSavingStateCanBeGiven) {
    // A fixed zone with summer time makes the results independent of the machine's own setting.
    kelvora::testing::TimeZone tz("Europe/Berlin");
    LocalTime t;
    t.year = 2021;
    t.month = 7;
    t.day = 15;
    t.hour = 10;
    t.minute = 15;
    const std::time_t summer = FromLocalTime(t, 1);
    // 10:15 in Berlin summer time is 08:15 UTC. Read as standard time, the same clock reading is
    // 09:15 UTC, hence the 3600 s more below; -1 lets the system decide from the date.
    EXPECT_EQ(summer, 1626336900);
    EXPECT_EQ(FromLocalTime(t, 0), summer + 3600);
    EXPECT_EQ(FromLocalTime(t, -1), summer);
    EXPECT_EQ(DaylightSavingState(summer), 1);
    EXPECT_EQ(DaylightSavingState(1610705700), 0);  // 2021-01-15
}

TEST(ProgramDir, EndsWithSeparatorAndCanBeSet) {
    EXPECT_EQ(ProgramDir().back(), '/');
    // The program folder is shared by the whole process, so it is kept here and put back at the
    // end for later tests.
    std::string saved = ProgramDir();
    SetProgramDir("/tmp/somewhere");
    // The missing separator is added, and the config folder follows the new setting at once.
    EXPECT_EQ(ProgramDir(), "/tmp/somewhere/");
    EXPECT_EQ(ConfigDir(), "/tmp/somewhere/config/");
    SetProgramDir(saved);
}

}  // namespace
}  // namespace kelvora::sys
