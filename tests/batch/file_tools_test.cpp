/*
 * Checks the list-driven copy, rename and source-stripping tools against real files in a temporary
 * folder. Each file test lays out inputs and a list file, points a BatchJob at the list or passes
 * a source path directly, runs the tool, then reads the results back from disk. Two table tests
 * pin the name arithmetic that the rename tool rests on: a prefix taken from the list's folder and
 * a channel number taken from the file name. Tools that resolve relative paths need the process's
 * current folder switched before the call and restored before the expectations run.
 */
#include "batch/file_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A folder row is cut at a tab, its backslashes become slashes, and a closing slash is added only
// where none is present: "in\sub\" gives "in/sub/", not "in/sub//". An empty row therefore gives
// "/".
TEST(FileTools, CopyListFoldersTakeLinuxSeparatorsAndEndInOne) {
    const struct {
        const char* line;
        const char* folder;
    } cases[] = {
        {"in", "in/"},
        {"in\\sub", "in/sub/"},
        {"in\\sub\\", "in/sub/"},
        {"/data/in/\tcomment", "/data/in/"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(CopyListFolder(c.line), c.folder) << c.line;
}

// The list's first two rows are the source and target folders; each later row holds an old and a
// new name, parted by a space or a tab. A row whose file is missing, or which has one name only,
// is passed over without failing the job.
TEST(FileTools, CopyListCopiesEachRowUnderItsNewNameAndReportsRows) {
    TempFolder tmp;
    tmp.Write("in/sub/a.wav", "AAAA");
    tmp.Write("in/sub/c.wav", "CC");
    tmp.Write("out/b.wav", "old contents");
    fs::create_directories(tmp / "out");
    // The / operator binds tighter than +, so each `tmp /` joins only the literal beside it, line
    // break included.
    const std::string list = tmp.Write("copy-list.txt", tmp / "in\\sub\n" + tmp / "out\n" +
                                                            "a.wav b.wav\n"
                                                            "missing.wav x.wav\n"
                                                            "lonely.wav\n"
                                                            "c.wav\td.wav\n");
    BatchJob job;
    job.list = list;
    std::vector<std::string> shown;
    job.progress = [&](int n, int of) {
        shown.push_back(std::to_string(n) + "/" + std::to_string(of));
    };
    // The second argument is the pause after each row; 0 keeps this test quick.
    EXPECT_EQ(CopyRenameFromList(job, 0), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "out/b.wav"), "AAAA");  // an existing copy is replaced
    EXPECT_EQ(TempFolder::Read(tmp / "out/d.wav"), "CC");
    EXPECT_FALSE(fs::exists(tmp / "out/x.wav"));
    EXPECT_TRUE(fs::exists(tmp / "in/sub/a.wav"));  // copied, not moved
    // Progress counts rows, not copies: the missing file and the lone name are rows 2 and 3 of 4,
    // although only two files are written.
    EXPECT_EQ(shown, (std::vector<std::string>{"1/4", "2/4", "3/4", "4/4"}));

    job.list = tmp / "none.txt";
    EXPECT_EQ(CopyRenameFromList(job, 0), -1);
}

// Called without a second argument, the copier uses its default pause. Two rows must take at least
// 400 ms together, an average of 200 ms a row.
TEST(FileTools, CopyListPausesAfterEachRow) {
    TempFolder tmp;
    tmp.Write("in/a.wav", "A");
    BatchJob job;
    job.list = tmp.Write("l.txt", tmp / "in\n" + tmp / "out\na.wav b.wav\na.wav c.wav\n");
    fs::create_directories(tmp / "out");
    // A steady clock cannot be set back during the run. Only a lower bound is checked, so a slow
    // machine does not fail the test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CopyRenameFromList(job), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(TempFolder::Read(tmp / "out/c.wav"), "A");
}

// The file name is dropped, the folder path is cut at its last underscore, and what follows the
// last separator is the prefix. "/d/rec7_2020_0101" is cut to "/d/rec7_2020" and gives
// "rec7_2020". Without an underscore the prefix is empty.
TEST(FileTools, ChannelPrefixComesFromTheListFolderBeforeItsLastUnderscore) {
    const struct {
        const char* list;
        const char* prefix;
    } cases[] = {
        {"/d/rec/array3_20190312/files.txt", "array3"},
        {"D:\\rec\\array3_20190312\\files.txt", "array3"},
        {"/d/rec7_2020_0101/files.txt", "rec7_2020"},
        {"/d/my_data/rec7/files.txt", "my"},  // the last '_' of the whole folder path
        {"/d/rec7/files.txt", ""},
        {"files.txt", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChannelNamePrefix(c.list), c.prefix) << c.list;
}

// Characters are counted from 0 and the number goes up by one: "000000012.wav" has "012" from
// character 6, so 12 becomes "c13". Text after the digits is kept, as "-left.wav" is. A name of
// six characters or fewer gives an empty result.
TEST(FileTools, ChannelNamesTakeTheNumberFromCharacterSixOfTheName) {
    const struct {
        const char* path;
        const char* renamed;
    } cases[] = {
        {"000000012.wav", "rec7-c13.wav"},
        {"abcdef.wav", "rec7-c01.wav"},  // a '.' at 6: no digits, number 0
        {"mic_ch03.wav", "rec7-c04.wav"},
        {"mic_ch03-left.wav", "rec7-c04-left.wav"},
        {"xxxxxx0000000099.wav", "rec7-c01.wav"},        // at most 7 characters are read
        {"xxxxxx12", "rec7-c13"},                        // no extension: none after the number
        {"/d/rec/mic_ch11.raw", "/d/rec/rec7-c12.raw"},  // character 6 of the name, not the path
        {"/data/rec/xxxxxx5-y.wav", "/data/rec/rec7-c06-y.wav"},
        {"/folder/abc", ""},  // a short name in a long path is still too short
        {"abcdef", ""},       // too short: it would lose its extension
        {"a.wav", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChannelFileName("rec7", c.path), c.renamed) << c.path;
}

// The folder "rec7_20200101" supplies the prefix "rec7". The too-short name "abc" and the absent
// "gone.wav" are skipped, and the job still returns 0.
TEST(FileTools, RenameListRenamesInPlaceAndNeverReplaces) {
    TempFolder tmp;
    const std::string folder = tmp / "rec7_20200101/";
    // Each file holds its own original name, so reading a renamed file shows which one ended up
    // there.
    for (const char* name : {"000000012.wav", "abcdef.wav", "mic_ch03.wav", "mic_ch02.wav"}) {
        tmp.Write(std::string("rec7_20200101/") + name, name);
    }
    tmp.Write("rec7_20200101/rec7-c03.wav", "already there");
    // The names are read from character 6 of the path as written: the list
    // holds paths relative to its own folder, which the dialog leaves current.
    const std::string list =
        tmp.Write("rec7_20200101/files.txt",
                  "000000012.wav\nabc\nabcdef.wav\nmic_ch03.wav\nmic_ch02.wav\ngone.wav\n");
    // The current folder belongs to the whole process, so it is restored before the expectations
    // and does not carry over to later tests.
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    BatchJob job;
    job.list = list;
    const int result = RenameFromList(job);
    fs::current_path(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c13.wav"), "000000012.wav");
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c01.wav"), "abcdef.wav");
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c04.wav"), "mic_ch03.wav");
    // mic_ch02 would become rec7-c03, which exists: both stay as they were.
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c03.wav"), "already there");
    EXPECT_EQ(TempFolder::Read(folder + "mic_ch02.wav"), "mic_ch02.wav");
    EXPECT_FALSE(fs::exists(folder + "000000012.wav"));
}

// An empty prefix is not an error: the job returns 0 and leaves the files alone. A list that
// cannot be opened returns -1, which keeps the two outcomes apart.
TEST(FileTools, RenameListWithoutPrefixRenamesNothing) {
    TempFolder tmp;
    tmp.Write("plain/mic_ch03.wav", "x");
    tmp.Write("plain/files.txt", "plain/mic_ch03.wav\n");
    BatchJob job;
    job.list = "plain/files.txt";  // relative: the temporary folder's own path may hold a '_'
    const fs::path saved = fs::current_path();
    fs::current_path(tmp.Path());
    const int result = RenameFromList(job);
    job.list = "plain/none.txt";
    const int missing = RenameFromList(job);
    fs::current_path(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(missing, -1);
    EXPECT_TRUE(fs::exists(tmp / "plain/mic_ch03.wav"));
    // Two entries, the wave and the list, show that no extra file was made under another name.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "plain"), fs::directory_iterator()), 2);
}

constexpr char kSource[] =
    "x(1);\n"
    "// -- Remove Start\n"
    "y(2);\n"
    "// -- Remove End\n"
    "AfxMessageBox(s);\n";

// The Linux copy loses the marked block, y(2) included. The real-time copy keeps y(2) but still
// loses the marker lines around it. Both turn the message box call into a print to stderr, under
// the source's own file name.
TEST(FileTools, SourceCopiesDropTheirBlocksAndPrintInsteadOfBoxes) {
    TempFolder tmp;
    const std::string source = tmp.Write("src/view.cpp", kSource);
    // The copiers do not make their target folders, so these must exist before the calls.
    fs::create_directories(tmp / "linux");
    fs::create_directories(tmp / "realtime");
    EXPECT_EQ(CopySourceForLinux(source, tmp.Path()), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "linux/view.cpp"), "x(1);\nfprintf(stderr,s);\n");
    EXPECT_EQ(CopySourceForRealTime(source, tmp.Path()), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "realtime/view.cpp"), "x(1);\ny(2);\nfprintf(stderr,s);\n");
}

// The two copies treat each other's markers differently: the Linux copy passes the RT lines
// through as ordinary text, while the real-time copy drops a plain marker line but keeps "d;"
// after it. Each message box call on a line is replaced, and the "\r\n" ending survives.
TEST(FileTools, RealTimeCopyDropsItsOwnBlocksWhichTheLinuxCopyKeeps) {
    TempFolder tmp;
    const std::string source =
        tmp.Write("a.cpp",
                  "a;\n// -- RT Remove Start\nb;\n// -- RT Remove End\n  // -- Remove Start\nc; "
                  "AfxMessageBox(p); AfxMessageBox(q);\r\n// -- Remove Start\nd;\n");
    fs::create_directories(tmp / "linux");
    fs::create_directories(tmp / "realtime");
    EXPECT_EQ(CopySourceForRealTime(source, tmp.Path()), 0);
    // Only lines beginning with a marker count; an unended block runs to the end.
    EXPECT_EQ(TempFolder::Read(tmp / "realtime/a.cpp"),
              "a;\n  // -- Remove Start\nc; fprintf(stderr,p); fprintf(stderr,q);\r\nd;\n");
    EXPECT_EQ(CopySourceForLinux(source, tmp.Path()), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "linux/a.cpp"),
              "a;\n// -- RT Remove Start\nb;\n// -- RT Remove End\n  // -- Remove Start\nc; "
              "fprintf(stderr,p); fprintf(stderr,q);\r\n");
}

// An unreadable source gives -1 and an output that cannot be opened gives -2.
TEST(FileTools, SourceCopyFailuresHaveTheirCodes) {
    TempFolder tmp;
    const std::string source = tmp.Write("a.cpp", "a;\n");
    EXPECT_EQ(CopySourceForLinux(tmp / "none.cpp", tmp.Path()), -1);
    EXPECT_EQ(CopySourceForLinux(source, tmp.Path()), -2);  // no "linux/" folder
    EXPECT_FALSE(fs::exists(tmp / "linux"));
    EXPECT_EQ(CopySourceForRealTime(source, tmp.Path()), -2);
}

// The first read takes the 1023 z's and the second starts at the marker, which opens a block that
// swallows "w;". Matched against the whole line, the marker would sit in the middle and count for
// nothing.
TEST(FileTools, SourceCopyReadsLinesOf1023Characters) {
    TempFolder tmp;
    // A marker at character 1023 of a long line begins a line of its own.
    const std::string source = tmp.Write(
        "long.cpp", std::string(1023, 'z') + "// -- Remove Start\nw;\n// -- Remove End\n");
    fs::create_directories(tmp / "linux");
    EXPECT_EQ(CopySourceForLinux(source, tmp.Path()), 0);
    EXPECT_EQ(TempFolder::Read(tmp / "linux/long.cpp"), std::string(1023, 'z'));
}

// A row's path ends at white space, so the trailing comment is ignored. The empty row is skipped
// without being counted, which is why progress reaches 3 and not 4.
TEST(FileTools, SourceListsCopyEachListedFileIntoTheWorkingFolder) {
    TempFolder tmp;
    const std::string a = tmp.Write("src/a.cpp", kSource);
    const std::string b = tmp.Write("src/b.cpp", "AfxMessageBox(t);\n");
    fs::create_directories(tmp / "work/linux");
    BatchJob job;
    job.list = tmp.Write("list.txt", a + "  comment\n\n" + b + "\n" + tmp / "src/none.cpp\n");
    std::vector<int> reached;
    job.progress = [&](int n, int) { reached.push_back(n); };
    const fs::path saved = fs::current_path();
    fs::current_path(tmp / "work");
    const int result = CopySourcesForLinux(job);
    fs::current_path(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempFolder::Read(tmp / "work/linux/a.cpp"), "x(1);\nfprintf(stderr,s);\n");
    EXPECT_EQ(TempFolder::Read(tmp / "work/linux/b.cpp"), "fprintf(stderr,t);\n");
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3}));
    // leftPath ends up as the last row's path even though that file does not exist.
    EXPECT_EQ(job.leftPath, tmp / "src/none.cpp");
    job.list = tmp / "none.txt";
    EXPECT_EQ(CopySourcesForRealTime(job), -1);
}

}  // namespace
}  // namespace kelvora
