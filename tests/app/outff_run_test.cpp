// The program run from the command line, through a copy of the real executable
// with its own config/ folder, without any display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Runs the real program as a shell command and checks it from outside, by its exit status, its two
// output streams and the files it leaves. The fixture gives a test its own folder with a copy of
// the executable and a small config/, then the test makes its input there, by sox, espeak-ng or
// byte by byte. Run() starts the copy with the display settings removed and returns a RunResult,
// and helpers such as FilesIn(), Column() and LineCount() take the written files apart. Runs
// within one test share that folder, so configuration and output left by one run are still there
// for the next.
struct RunResult {
    // Stays -1 unless the command ended by an ordinary exit, so it can't be mistaken for one of
    // the program's own codes 0, 1 and 2.
    int status = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps the bytes as written, which the comparison between thread counts relies on. A
// file that can't be opened reads as an empty string, so a missing output shows up as a failed
// content check and not as an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class CommandLineRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp.Path() + "config");
        exe = tmp.Path() + "kelvora";
        // A copy, not a link: the program finds its config/ beside /proc/self/exe.
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before a test starts the program. The same holds for the other files the tests write
        // this way.
        std::ofstream(tmp.Path() + "config/config-sigproc.txt") << "[min utterance dur]\n100\n";
    }

    // The arguments as given when they already name the program (after
    // environment settings), otherwise the program followed by them.
    std::string Program(const std::string& args) {
        // rfind with position 0 tests the beginning of the string alone. Arguments that start with
        // a KELVORA_ setting must therefore name the executable themselves, after the settings,
        // because nothing is put in front of them.
        return args.rfind("KELVORA_", 0) == 0 ? args : "'" + exe + "' " + args;
    }

    // Runs without a display; `offscreen` gives the window the invisible
    // platform; `environment` adds settings ("DISPLAY=:99").
    RunResult Run(const std::string& args, bool offscreen = false,
                  const std::string& environment = "") {
        // env takes its -u options first, then the assignments, then the program. The display
        // variables of the machine running the tests are thus dropped before `offscreen` or
        // `environment` may set them again. Both streams go into files in the test folder, which
        // the next run overwrites, so whatever a test needs from them must come from the returned
        // RunResult.
        std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                          (offscreen ? "QT_QPA_PLATFORM=offscreen " : "") + environment + " " +
                          Program(args) + " >'" + tmp.Path() + "stdout.txt' 2>'" + tmp.Path() +
                          "stderr.txt'";
        int raw = std::system(cmd.c_str());
        RunResult r;
        // system() returns a wait status and not the exit code: an exit with 2 arrives as 512 on
        // Linux, and WEXITSTATUS turns it back into 2. A failed system() call or an end by a
        // signal gives -1.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(tmp.Path() + "stdout.txt");
        r.err = ReadAll(tmp.Path() + "stderr.txt");
        return r;
    }

    // 1.5 s of faint noise, then 2 s of a 125 Hz sawtooth, at 16 kHz.
    std::string MakeWave() {
        fs::create_directories(tmp.Path() + "D");
        const std::string d = tmp.Path() + "D/";
        // The three sox calls are joined with &&, so a failure in any of them gives a nonzero
        // status. The faint noise comes first, which puts the voiced part at 1.5 to 3.5 s; the
        // utterance list tests choose their times by that.
        std::string cmd = "sox -n -r 16000 -b 16 '" + d +
                          "q.wav' synth 1.5 whitenoise vol 0.001 && " + "sox -n -r 16000 -b 16 '" +
                          d + "s.wav' synth 2 sawtooth 125 vol 0.5 && " + "sox '" + d + "q.wav' '" +
                          d + "s.wav' '" + d + "x.wav'";
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return d + "x.wav";
    }

    std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        // A missing folder counts as an empty one; directory_iterator would throw on it.
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // The order of directory entries is unspecified. Sorting lets tests compare against a
        // fixed list and pick a file by its index.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder tmp;
    // Full path of the copied program, set in SetUp(). Tests that pass KELVORA_ settings quote it
    // into their arguments.
    std::string exe;
};

// Column `col` (0-based) of each tab-separated row after the first `skip` lines.
std::vector<double> Column(const std::string& text, int col, int skip) {
    std::vector<double> values;
    std::istringstream in(text);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        // Skipped lines still advance i, so `skip` counts lines from the top of the text.
        if (i < skip) continue;
        std::istringstream fields(line);
        std::string field;
        // Empty fields between two tabs count as columns, which keeps the numbering right in
        // sparse rows. A row with too few columns adds nothing to the result, and a field that
        // isn't a number adds 0, as atof returns that.
        for (int c = 0; std::getline(fields, field, '\t'); ++c) {
            if (c == col) values.push_back(std::atof(field.c_str()));
        }
    }
    return values;
}

// Counts line ends, so a last line without a newline is not included.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CommandLineRun, OutffWritesTheTextParameterFilesWithoutAWindow) {
    std::string wave = MakeWave();
    fs::create_directories(tmp.Path() + "OUT");
    RunResult r = Run(wave + " -outff " + tmp.Path() + "OUT");
    EXPECT_EQ(r.status, 0) << r.err;

    const std::vector<std::string> expected = {"x-aspnoise.txt", "x-config.txt", "x-f0cand.txt",
                                               "x-formant.txt",  "x-fry.ctr",    "x-nacf.txt",
                                               "x-parcor.txt",   "x-rms.txt",    "x-sbrms.txt"};
    // Compares the whole sorted list, so an extra file fails the test just as a missing one does.
    EXPECT_EQ(FilesIn(tmp.Path() + "OUT"), expected);

    const std::string out = tmp.Path() + "OUT/";
    EXPECT_EQ(LineCount(ReadAll(out + "x-f0cand.txt")), 350);  // 3.5 s at 160 samples per frame
    std::string rms = ReadAll(out + "x-rms.txt");
    EXPECT_EQ(LineCount(rms), 351);  // the header and one row per frame

    // The sawtooth's F0 over the reliable rows: column 9 is the reliability code
    // (above 10 for a followed contour), column 8 the post-processed F0 in Hz.
    std::vector<double> code = Column(rms, 8, 1), f0 = Column(rms, 7, 1), voiced;
    for (size_t i = 0; i < code.size() && i < f0.size(); ++i) {
        if (code[i] > 10) voiced.push_back(f0[i]);
    }
    // Must stop the test here: with no voiced rows, the median below would be read from an empty
    // vector.
    ASSERT_FALSE(voiced.empty());
    // Puts the median in the middle place without sorting the rest. A few frames at half or double
    // the pitch don't move it, where they would shift a mean. The tolerance of 2.5 Hz is 2 % of
    // 125 Hz.
    std::nth_element(voiced.begin(), voiced.begin() + voiced.size() / 2, voiced.end());
    EXPECT_NEAR(voiced[voiced.size() / 2], 125.0, 2.5);
}

// 22 s of synthetic speech (16 s of sentences, a 1.5 s creaky stretch of
// 35 Hz pulses, then a pause), long enough that the band filter, the frame loop, the fry detector
// and the file writing all share their work among threads. The files are the
// same byte for byte on one thread, on two and on the default number.
TEST_F(CommandLineRun, OutffWritesTheSameFilesWhateverTheNumberOfThreads) {
    fs::create_directories(tmp.Path() + "D");
    const std::string d = tmp.Path() + "D/";
    // The speech is converted to 16 kHz mono first, since sox joins only inputs of the same rate
    // and channel count. The final pad adds 4 s of silence after the creaky stretch.
    std::string make = "espeak-ng -w '" + d +
                       "s.wav' 'the quick brown fox jumps over the lazy dog while seven old "
                       "sailors sing about distant harbours and the morning light spreads "
                       "across quiet valleys where farmers gather their harvest before the "
                       "winter storms arrive. the quick brown fox jumps over the lazy dog "
                       "while seven old sailors sing about distant harbours.' && sox '" +
                       d + "s.wav' -r 16000 -b 16 -c 1 '" + d +
                       "s16.wav' && sox -n -r 16000 -b 16 -c 1 '" + d +
                       "creak.wav' synth 1.5 sawtooth 35 vol 0.4 && sox '" + d + "s16.wav' '" + d +
                       "creak.wav' '" + d + "long.wav' pad 0 4";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string wave = d + "long.wav";
    std::vector<std::string> reference;
    // The single-threaded run comes first and becomes the reference for the other two. The empty
    // string stands for the default number and also yields the folder name "T/".
    for (const char* threads : {"1", "2", ""}) {
        const std::string out = tmp.Path() + "T" + threads + "/";
        fs::create_directories(out);
        std::string setting =
            *threads ? std::string("KELVORA_THREADS=") + threads : "-u KELVORA_THREADS";
        // The leading empty KELVORA_THREADS= makes Program() pass the text through unchanged. The
        // second env is then needed because a -u option can't follow an assignment: it either sets
        // the count, as in KELVORA_THREADS=2, or removes the variable altogether for the default.
        RunResult r = Run("KELVORA_THREADS= env " + setting + " '" + exe + "' '" + wave +
                          "' -outff '" + out + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names = FilesIn(out);
        // Guards the fixed indexes below. In the sorted list, index 2 is the f0cand file and index
        // 4 is the fry file.
        ASSERT_EQ(names.size(), 9u) << "threads " << threads;
        if (reference.empty()) {
            for (const std::string& n : names) reference.push_back(ReadAll(out + n));
            EXPECT_GT(LineCount(reference[2]), 2000);  // the F0 candidates of every frame
            // The creaky stretch, which starts where the sentences end, is fry.
            const double creakStart = (fs::file_size(d + "s16.wav") - 44) / 2 / 16000.0;
            // The third column of the fry file is taken as the end time of each stretch, and there
            // is no header to skip. An end more than 0.5 s past the start of the 1.5 s creak is
            // required, so a stretch that stops at the edge of the speech doesn't count. The start
            // is worked out from the file size: 512044 bytes less the 44-byte header, at 2 bytes
            // per sample and 16000 samples per second, would be 16 s.
            std::vector<double> fryEnds = Column(reference[4], 2, 0);
            EXPECT_TRUE(std::any_of(fryEnds.begin(), fryEnds.end(), [&](double end) {
                return end > creakStart + 0.5;
            })) << reference[4];
            continue;
        }
        // The contents are compared inside EXPECT_TRUE so that a failure prints the file's name
        // and not two whole files.
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(ReadAll(out + names[i]) == reference[i])
                << names[i] << " differs on " << (*threads ? threads : "the default") << " threads";
    }
}

TEST_F(CommandLineRun, OutffWritesTheConfiguredSpeakerCentreIntoTheParcorHeader) {
    fs::create_directories(tmp.Path() + "D");
    const std::string wave = tmp.Path() + "D/x.wav";
    ASSERT_EQ(std::system(("sox -n -r 16000 -b 16 '" + wave + "' synth 1 sine 200").c_str()), 0);
    struct Case {
        const char* lipsyncFile;  // nullptr: the program folder has none
        int centreF1Header;       // Hz / 10
    };
    // The default case has to run first: the second one writes config-lipsync.txt, which then
    // stays in the program folder. Its 550 Hz must appear in the header as 55.
    for (const Case& c : {Case{nullptr, 48}, Case{"[center F1]\n550\n", 55}}) {
        const std::string out = tmp.Path() + (c.lipsyncFile != nullptr ? "OUT550" : "OUTDEFAULT");
        fs::create_directories(out);
        if (c.lipsyncFile != nullptr)
            std::ofstream(tmp.Path() + "config/config-lipsync.txt") << c.lipsyncFile;
        RunResult r = Run(wave + " -outff " + out);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream parcor(ReadAll(out + "/x-parcor.txt"));
        std::string header;
        std::getline(parcor, header);
        // The newline makes the header a complete row again; index 1 picks its second
        // tab-separated field.
        const std::vector<double> centre = Column(header + "\n", 1, 0);
        ASSERT_EQ(centre.size(), 1u) << header;
        EXPECT_EQ(centre[0], c.centreF1Header) << header;
    }
}

// The output folder must exist beforehand: the run fails and does not create it.
TEST_F(CommandLineRun, OutffIntoAMissingFolderFails) {
    std::string wave = MakeWave();
    RunResult r = Run(wave + " -outff " + tmp.Path() + "NOWHERE");
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(fs::exists(tmp.Path() + "NOWHERE"));
}

TEST_F(CommandLineRun, UtteranceListIsMeasuredBeforeTheWindowOpens) {
    MakeWave();
    const std::string d = tmp.Path() + "D/";
    std::ofstream(d + "list.txt")
        << d << " waves\n"
        << "x\t1.6\t3.0\ta\tob\t1.0\t2.0\t\t\tt2\t\t\tl1\tl2\tl3\tl4\tl5\t0.3\t0.4\tc1\tc2\n";
    // The script closes the window by itself, otherwise the run would wait for a user.
    std::ofstream(tmp.Path() + "ui.txt") << "close\n";
    RunResult r =
        Run("KELVORA_UI_SCRIPT='" + tmp.Path() + "ui.txt' '" + exe + "' " + d + "list.txt", true);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream table(ReadAll(d + "list-param.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    // The row starts with the utterance's own fields, its times now printed with three decimals:
    // 1.6 became 1.600.
    EXPECT_EQ(lines.back().rfind("x\t1.600\t3.000\ta\t", 0), 0u) << lines.back();
    // 70 tabs make 71 columns, counting empty ones.
    EXPECT_EQ(std::count(lines.back().begin(), lines.back().end(), '\t'), 70);
    // The utterance lies on the sawtooth, so its F0 mean (column 22) was measured.
    std::istringstream row(lines.back());
    std::string f0mean;
    // After 22 reads f0mean holds the 22nd column. A value starting with -100 there marks an F0
    // that was not measured.
    for (int c = 0; c < 22; ++c) std::getline(row, f0mean, '\t');
    EXPECT_NE(f0mean.rfind("-100", 0), 0u) << lines.back();
}

TEST_F(CommandLineRun, MissingWaveWritesNothingAndFails) {
    fs::create_directories(tmp.Path() + "OUT");
    // Left without quotes on purpose of the check below: the shell strips quotes, so only plain
    // text can be compared directly with the echoed line.
    std::string args = tmp.Path() + "D/x.wav -outff " + tmp.Path() + "OUT";
    RunResult r = Run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Can't open wavefile!"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind(args, 0), 0u) << r.err;  // the echoed command line comes first
    EXPECT_TRUE(FilesIn(tmp.Path() + "OUT").empty());
}

// A folder can exist and carry the right extension, so neither of these is enough for the program
// to accept it as a recording.
TEST_F(CommandLineRun, WaveFolderIsNotAWave) {
    fs::create_directories(tmp.Path() + "dir.wav");
    fs::create_directories(tmp.Path() + "OUT");
    RunResult r = Run(tmp.Path() + "dir.wav -outff " + tmp.Path() + "OUT");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("Can't open wavefile!"), std::string::npos) << r.out;
    EXPECT_TRUE(FilesIn(tmp.Path() + "OUT").empty());
}

TEST_F(CommandLineRun, ArgumentWithoutExtensionEndsAtOnceWithoutDisplay) {
    RunResult r = Run("noext");
    EXPECT_EQ(r.status, 1);
    // The echoed command line, then why nothing was opened.
    EXPECT_EQ(r.err, "noext\nCan't open noext: no file extension (wav, raw, ad, ctr or txt)\n");
    EXPECT_EQ(r.out, "");
}

// A RIFF/WAVE file of `frames` frames of a 100 Hz square wave.
std::string WaveBytes(int channels, int bits, int frames, int format = 1) {
    // Appends the lowest n bytes of v, least significant first, as RIFF requires. A negative
    // sample wraps to its two's complement on conversion, so -8000 in 16 bits becomes the bytes C0
    // E0.
    auto put = [](std::string& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const int bytesPerFrame = channels * bits / 8;
    const uint32_t data = static_cast<uint32_t>(frames * bytesPerFrame);
    std::string b = "RIFF";
    // The RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    put(b, 36 + data, 4);
    b += "WAVEfmt ";
    put(b, 16, 4);
    put(b, format, 2);
    put(b, channels, 2);
    put(b, 16000, 4);
    // Bytes per second, for example 32000 for 16-bit mono.
    put(b, 16000 * bytesPerFrame, 4);
    put(b, bytesPerFrame, 2);
    put(b, bits, 2);
    b += "data";
    put(b, data, 4);
    // i counts single samples, so i / channels is the frame number and all channels of a frame get
    // the same value. A period is 160 frames, 80 high and 80 low.
    for (int i = 0; i < frames * channels; ++i)
        put(b, (i / channels) % 160 < 80 ? 8000 : -8000, bits / 8);
    return b;
}

TEST_F(CommandLineRun, OutffExitStatusAndReasonForEveryKindOfInput) {
    const std::string good = MakeWave();
    const std::string d = tmp.Path() + "D/";
    // A file of zero bytes, while header.wav below has a complete header that announces no
    // samples. Both must end with the same "no samples" message.
    std::ofstream(d + "empty.wav");
    tmp.Write("D/header.wav", WaveBytes(1, 16, 0));
    tmp.Write("D/one.wav", WaveBytes(1, 16, 1));
    tmp.Write("D/three.wav", WaveBytes(3, 16, 16000));
    tmp.Write("D/deep.wav", WaveBytes(1, 24, 16000));
    // Holds a valid recording, so the missing extension is the one reason to refuse it.
    tmp.Write("D/noext", WaveBytes(1, 16, 16000));
    fs::copy_file(good, d + "q\"uote.wav");
    const std::string out = tmp.Path() + "OUT";
    fs::create_directories(out);

    struct Case {
        std::string args;
        int status;
        std::string errLine;  // a line standard error must hold ("" none but the echo)
        int files;            // files written into OUT
    };
    // Status 0 goes with nine written files, 1 with an input or folder that can't be used, and 2
    // with a wrong command line. The file count refers to OUT even where a case names another
    // folder.
    const Case cases[] = {
        {"'" + good + "' -outff '" + out + "'", 0, "", 9},
        {"'" + d + "missing.wav' -outff '" + out + "'", 1,
         "Can't read " + d + "missing.wav: No such file or directory", 0},
        {"'" + d + "empty.wav' -outff '" + out + "'", 1,
         "Can't read " + d + "empty.wav: no samples", 0},
        {"'" + d + "header.wav' -outff '" + out + "'", 1,
         "Can't read " + d + "header.wav: no samples", 0},
        {"'" + d + "one.wav' -outff '" + out + "'", 1,
         "Can't analyse " + d + "one.wav: 1 samples are too short for one analysis frame", 0},
        {"'" + d + "three.wav' -outff '" + out + "'", 1,
         "Can't read " + d + "three.wav: 3 channels (1 or 2 are read)", 0},
        {"'" + d + "deep.wav' -outff '" + out + "'", 1,
         "Can't read " + d + "deep.wav: 24-bit samples (16-bit PCM is read)", 0},
        {"'" + d + "noext' -outff '" + out + "'", 1,
         "Can't open " + d + "noext: no file extension (wav, raw, ad, ctr or txt)", 0},
        {"'" + d + "q\"uote.wav' -outff '" + out + "'", 0, "", 9},
        {"'" + good + "' -outff '" + tmp.Path() + "NOWHERE'", 1,
         "Can't write into " + tmp.Path() + "NOWHERE/: No such file or directory", 0},
        // /proc refuses new files even to root.
        {"'" + good + "' -outff /proc/", 1,
         "Can't write /proc/x-aspnoise.txt: " + std::string(std::strerror(ENOENT)), 0},
        {"'" + good + "' -outff", 2, "kelvora: \"-outff\" needs the folder to write into", 0},
        {"'" + good + "' -outff='" + out + "'", 2, "kelvora: unknown option \"-outff=" + out + "\"",
         0},
        {"'" + good + "' -x", 2, "kelvora: unknown option \"-x\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // All cases share OUT, so the nine files of an earlier success must go before the next
        // count.
        for (const std::string& name : FilesIn(out)) fs::remove(out + "/" + name);
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::istringstream lines(r.err);
        std::vector<std::string> errLines;
        for (std::string line; std::getline(lines, line);) errLines.push_back(line);
        if (c.errLine.empty()) {
            EXPECT_EQ(errLines.size(), 1u) << r.err;  // the echo alone
        } else {
            // Looks for a whole line equal to the expected one, so extra text around the message
            // fails, while its place among the other lines is free.
            EXPECT_NE(std::find(errLines.begin(), errLines.end(), c.errLine), errLines.end())
                << r.err;
        }
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: kelvora"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("display"), std::string::npos) << r.err;  // never a window
        EXPECT_EQ(static_cast<int>(FilesIn(out).size()), c.files);
    }
}

// Occurrences of `what` in `text`.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character after a match, so overlapping occurrences count separately: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(CommandLineRun, OutffIntoAFolderThatRefusesFilesNamesEveryFileOnce) {
    std::string wave = MakeWave();
    RunResult r = Run("'" + wave + "' -outff /proc/");
    EXPECT_EQ(r.status, 1);
    for (const char* suffix : {"-aspnoise.txt", "-config.txt", "-f0cand.txt", "-formant.txt",
                               "-fry.ctr", "-nacf.txt", "-parcor.txt", "-rms.txt", "-sbrms.txt"}) {
        const std::string file = "/proc/x" + std::string(suffix);
        // The newline in front requires the message to start a line of its own, after the echoed
        // command line.
        EXPECT_NE(r.err.find("\nCan't write " + file + ": "), std::string::npos) << suffix;
        // The echo holds just "/proc/" and not the file names, so it adds nothing to this count.
        EXPECT_EQ(CountOf(r.err, file), 1) << r.err;  // one message, in one style
    }
}

TEST_F(CommandLineRun, ShippedConfigPrintsTheLipsyncSummaryOnceAndEndsTheEchoedLine) {
    // Overwriting is needed because SetUp() already wrote a config-sigproc.txt, and copy_file
    // throws on an existing target by default.
    for (const auto& e : fs::directory_iterator(std::string(KELVORA_SOURCE_DIR) + "/config"))
        fs::copy_file(e.path(), tmp.Path() + "config/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    // Without this file there would be no summary, and the counts below would fail for a
    // misleading reason.
    ASSERT_TRUE(fs::exists(tmp.Path() + "config/config-lipsync.txt"));
    const std::string wave = MakeWave();
    fs::create_directories(tmp.Path() + "OUT");
    const std::string args = "'" + wave + "' -outff '" + tmp.Path() + "OUT'";
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Every analysis record reads the one file; its summary shows once.
    EXPECT_EQ(CountOf(r.err, "config file: " + tmp.Path() + "config/config-lipsync.txt\n"), 1)
        << r.err;
    EXPECT_EQ(CountOf(r.err, "[center F1] = "), 1) << r.err;
    EXPECT_EQ(CountOf(r.err, "---------\n"), 1) << r.err;
    // The echoed command line is a line of its own, and the last one here.
    const std::string echoed = wave + " -outff " + tmp.Path() + "OUT\n";
    // Guards the subtraction below: for a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(r.err.size(), echoed.size());
    EXPECT_EQ(r.err.substr(r.err.size() - echoed.size()), echoed) << r.err;
}

TEST_F(CommandLineRun, UtteranceListWithoutADisplayIsMeasuredThenEndsWithStatusTwo) {
    MakeWave();
    const std::string d = tmp.Path() + "D/";
    std::ofstream(d + "list.txt")
        << d << " waves\n"
        << "x\t1.6\t3.0\ta\tob\t1.0\t2.0\t\t\tt2\t\t\tl1\tl2\tl3\tl4\tl5\t0.3\t0.4\tc1\tc2\n";
    // Runs without the offscreen platform, so the window can't open. The measured table must be
    // there all the same, which shows that the measuring comes before the display is needed.
    RunResult r = Run("'" + d + "list.txt'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\nkelvora: the window needs a display"), std::string::npos) << r.err;
    EXPECT_NE(ReadAll(d + "list-param.txt").find("\nx\t1.600\t3.000\ta\t"), std::string::npos);
}

// A display name on which no X server listens on this machine.
std::string DisplayWithoutServer() {
    // Takes the first number from 99 up without a socket file: with X99 present and X100 absent
    // the result is ":100".
    for (int n = 99;; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
    }
}

TEST_F(CommandLineRun, WindowWithoutADisplayEndsAtOnceWithStatusTwo) {
    std::string wave = MakeWave();
    const std::string unreachable = DisplayWithoutServer();
    struct Case {
        std::string environment;
        std::string why;  // what the message says is missing
    };
    // The last case names the xcb platform explicitly, and must still get the same message about
    // the display that doesn't answer.
    const Case cases[] = {
        {"", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"DISPLAY=" + unreachable, "the display \"" + unreachable + "\" (DISPLAY) does not answer"},
        {"QT_QPA_PLATFORM=xcb DISPLAY=" + unreachable,
         "the display \"" + unreachable + "\" (DISPLAY) does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        RunResult r = Run("'" + wave + "'", false, c.environment);
        EXPECT_EQ(r.status, 2);
        // Here the message has to be the very first output on standard error, with no echoed
        // command line before it.
        EXPECT_EQ(r.err.rfind("kelvora: the window needs a display, and " + c.why + "\n", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("-outff FOLDER\" needs no display"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLineRun, CapitalExtensionOpensTheWindowWithNothingLoaded) {
    // The dump and the picture are requested before the About command, so they come first in the
    // script; the final close ends the run.
    std::ofstream(tmp.Path() + "ui.txt")
        << "dump dump.txt\npng window.png\nanswer ok\ncommand " << kIdAppAbout << "\nclose\n";
    // No x.WAV is created. The run must still end with status 0 and show a title without a file
    // name, unlike a missing wave given with -outff.
    RunResult r = Run("KELVORA_UI_SCRIPT='" + tmp.Path() + "ui.txt' '" + exe + "' x.WAV", true);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string dump = ReadAll(tmp.Path() + "dump.txt");
    EXPECT_NE(dump.find("title\tKelvora\n"), std::string::npos) << dump;  // nothing open
    // The script's log is expected beside it, under its name with .log added, and must contain the
    // text of the About box.
    std::string log = ReadAll(tmp.Path() + "ui.txt.log");
    EXPECT_NE(log.find("Kelvora - version 4"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(tmp.Path() + "window.png"));
}

}  // namespace
}  // namespace kelvora
