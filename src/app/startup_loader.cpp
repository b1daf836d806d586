#include "app/startup_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/files/parameter_files.h"
#include "analysis/files/utterance_params.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/feat_extr_config.h"
#include "analysis/record/frame_track.h"
#include "analysis/signal/record_filters.h"
#include "analysis/tracker/audio_tracker.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "dsp/signal_filters.h"
#include "motion/lipsync_config.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "platform/audio/alsa_messages.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

StartKind pendingStartKind = kStartNothing;
std::string pendingStartExt;
std::string pendingStartFolder;

namespace {

// The fixed widths the rest of the program keeps these texts in.
constexpr size_t kExtWidth = 31;
constexpr size_t kBaseWidth = 255;

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// Reads record `k`'s numbered file, and the unnumbered one into the same
// record when the numbered file is missing. Record 0 reads only the unnumbered.
template <class Reader>
void ReadNumberedWithFallback(Reader read, FeatExtr& rec, int k, const std::string& config,
                              const std::string& stem) {
    const std::string plain = config + stem + ".txt";
    if (k == 0 || read(rec, config + stem + std::to_string(k) + ".txt") != 0) read(rec, plain);
}

StartKind kindOfExtension(const std::string& ext) {
    if (ext == "wav") return kStartWave;
    if (ext == "raw") return kStartRaw;
    if (ext == "ad") return kStartAd;
    if (ext == "ctr") return kStartLabel;
    return kStartNothing;  // "txt" (an utterance list) and anything else open nothing
}

// A quoted text from `open` (the opening quote) to its closing quote. The
// command line that main builds writes a quote inside an argument as \",
// which stands for the quote itself. Returns the position of the closing
// quote (npos when there is none).
size_t ReadQuoted(const std::string& line, size_t open, std::string& text) {
    text.clear();
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            text += '"';
            ++i;
        } else if (line[i] == '"') {
            return i;
        } else {
            text += line[i];
        }
    }
    return std::string::npos;
}

// The first argument and where the rest of the line begins.
void SplitFirstArgument(const std::string& line, std::string& argument, size_t& rest) {
    if (!line.empty() && line[0] == '"') {
        size_t close = ReadQuoted(line, 0, argument);
        rest = close == std::string::npos ? line.size()
                                          : std::min(line.size(), close + 2);  // quote and blank
        return;
    }
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        argument = line;
        rest = line.size();
    } else {
        argument = line.substr(0, blank);
        rest = blank + 1;
    }
}

// The next word of the line from `pos`: blanks skipped, quoted or up to the
// next blank. False when nothing but blanks is left.
bool NextWord(const std::string& line, size_t& pos, std::string& word) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) return false;
    if (line[pos] == '"') {
        size_t close = ReadQuoted(line, pos, word);
        pos = close == std::string::npos ? line.size() : close + 1;
        return true;
    }
    size_t blank = line.find(' ', pos);
    word = line.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
    pos = blank == std::string::npos ? line.size() : blank;
    return true;
}

// What follows the first argument: "-outff FOLDER", or arguments that are
// ignored. A "-outff" without its folder and any other option make the whole
// command line unusable (`cmd.problem`), so that a batch run never falls back
// to opening a window.
void ParseOptions(const std::string& line, size_t pos, StartupCommand& cmd) {
    static const std::string kOutff = "-outff";
    std::string word;
    bool first = true;
    while (NextWord(line, pos, word)) {
        if (first && word == kOutff) {
            std::string folder;
            if (!NextWord(line, pos, folder) || folder.empty()) {
                cmd.problem = "\"-outff\" needs the folder to write into";
                return;
            }
            cmd.outff = true;
            cmd.outDir = folder;
            if (!IsPathSeparator(cmd.outDir.back())) cmd.outDir += '/';
        } else if (!word.empty() && word[0] == '-') {
            cmd.problem = "unknown option \"" + word + "\"";
            return;
        }
        first = false;
    }
}

// A line for the user on standard error.
void ReportLine(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Why the folder cannot take the parameter files ("" when it is a folder).
std::string FolderProblem(const std::string& folder) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(folder, ec);
    if (ec) return ec.message();
    if (!std::filesystem::is_directory(st)) return std::strerror(ENOTDIR);
    return {};
}

// The "-outff" run: all features of the wave into text parameter files. The
// exit status is 0 only when every file was written; each failure is named
// on standard error with its reason.
StartupResult RunOutff(const StartupCommand& cmd, int& exitStatus) {
    exitStatus = 1;
    FeatExtr& rec = myFeatExtr[0];
    // The reader's own report goes to standard output; the reason is added here.
    const bool read = rec.ReadWaveFile(cmd.argument, false, 0, TrackUse::kParameterFiles) == 0;
    std::string problem = WaveFileProblem(cmd.argument);
    if (!read || !problem.empty()) {
        if (problem.empty()) problem = "not a recording the analysis can use";
        ReportLine("Can't read " + cmd.argument + ": " + problem);
        return kStartupEnded;
    }
    if (std::string notice = WaveFileNotice(cmd.argument); !notice.empty())
        ReportLine(cmd.argument + ": " + notice);
    if (std::string why = FolderProblem(cmd.outDir); !why.empty()) {
        ReportLine("Can't write into " + cmd.outDir + ": " + why);
        return kStartupEnded;
    }
    rec.paramOutDir = cmd.outDir;
    rec.nframes = FrameCount(rec);
    CutDcAndLowFrequencyInPlace(rec.nstotal, rec.samples.data(), FrameLoopThreads());
    // This run analyses the first channel alone: the second channel (two
    // bytes a sample, there only for a stereo file) is given back before the
    // frame tracks are sized, which lowers the peak.
    // Nor does anything it writes read the 500-4000 Hz band envelope, the
    // mel-cepstrum, the actuator tracks or the motion-state, tracked-face and
    // rotation-angle tracks, so those are never allocated. The frame loop
    // gives the samples back as it passes them (nothing after it reads the
    // signal), and the 100-1500 Hz band signal behind the vocal-fry
    // detector's similarity search, which follows the loop.
    FrameTrack().swap(rec.samples2);
    ResizeFrameArrays(rec, rec.nframes, TrackUse::kParameterFiles);
    // Fry detection on, text files; then the extraction worker's own steps
    // (frame loop, post-processing, saving) run here, on the loader's thread,
    // before any window.
    rec.options.estimateVocalFry = 1;
    rec.options.paramFormat = 1;
    std::vector<ParameterFileFailure> failures;
    FrameFeatureExtractionThread(0, nullptr, &failures, TrackUse::kParameterFiles);
    if (std::min(rec.nframes, ParameterFramesHeld(rec)) <= 0) {
        ReportLine("Can't analyse " + cmd.argument + ": " + std::to_string(rec.nstotal) +
                   " samples are too short for one analysis frame");
        return kStartupEnded;
    }
    for (const ParameterFileFailure& f : failures) {
        ReportLine("Can't write " + f.path + ": " + std::strerror(f.error));
    }
    exitStatus = failures.empty() ? 0 : 1;
    return kStartupEnded;
}

}  // namespace

StartupCommand ParseStartupCommandLine(const std::string& commandLine) {
    StartupCommand cmd;
    cmd.line = commandLine;
    if (commandLine.empty()) return cmd;

    size_t rest = 0;
    SplitFirstArgument(commandLine, cmd.argument, rest);
    const std::string& arg = cmd.argument;
    if (!arg.empty() && arg[0] == '-') {
        cmd.problem = arg == "-outff" ? "\"-outff\" comes after the recording"
                                      : "unknown option \"" + arg + "\"";
    } else {
        ParseOptions(commandLine, rest, cmd);
    }
    size_t dot = arg.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        cmd.result = kStartupBadArgument;
        return cmd;
    }
    cmd.result = kStartupStartFile;
    cmd.ext = arg.substr(dot + 1, kExtWidth);

    size_t sep = std::string::npos;
    for (size_t i = dot; i-- > 0;) {
        if (IsPathSeparator(arg[i])) {
            sep = i;
            break;
        }
    }
    size_t baseStart = sep == std::string::npos ? 0 : sep + 1;
    cmd.base = arg.substr(baseStart, std::min(dot - baseStart, kBaseWidth));
    if (sep == std::string::npos) {
        cmd.folder = "./";
    } else if (sep == 0) {
        cmd.folder.assign(1, '/');  // "/x.wav" lies in the root folder, not in the current one
    } else {
        cmd.folder = arg.substr(0, sep) + "/";
    }
    cmd.kind = kindOfExtension(cmd.ext);
    return cmd;
}

void ReadStartupConfigFiles(const std::string& programDir) {
    const std::string config = programDir + "config/";
    // Defaults, with the text parameter files that a run writes switched on.
    for (FeatExtr& rec : myFeatExtr) InitFeatExtr(rec);
    for (FeatExtr& rec : myFeatExtr) SwitchOnTextParameterFiles(rec.options);
    // Analysis settings: record k reads its numbered file, else the unnumbered one.
    for (int k = 0; k < kAnalysisRecords; ++k) {
        ReadNumberedWithFallback(ReadSigprocConfig, myFeatExtr[k], k, config, "config-sigproc");
    }
    // Noise suppression of each record, numbered files falling back likewise.
    for (int k = 0; k < kAnalysisRecords; ++k)
        myFeatExtr[k].noiseSuppressor.ReadRecordConfig(config, k);
    // The stand-alone suppressors of the array and batch jobs take the unnumbered file.
    arrayNoiseSuppressor->ReadConfig(config + "config-noisesuppression.txt");
    batchNoiseSuppressor->ReadConfig(config + "config-noisesuppression.txt");
    // FFT tables of the records that are not analysis records.
    for (MicArray& array : myMicArray) array.fft.FFTof1Dim();
    for (Beamformer& beamformer : myBeamformer) beamformer.fft.FFTof1Dim();
    arrayNoiseSuppressor->fft.FFTof1Dim();
    batchNoiseSuppressor->fft.FFTof1Dim();
    // The audio tracker's sockets, then its inter-channel suppression.
    AudioTracker& tracker = *myAudioTracker;
    tracker.ReadConfig(config + "config-controllersocket.txt");
    tracker.icsNoiseSuppressor.ReadConfig(config + "config-ics-noisesuppression.txt");
    tracker.icsNoiseSuppressor.fft.FFTof1Dim();
    // Vocal fry and breathiness, one file for every record.
    for (FeatExtr& rec : myFeatExtr) ReadVocalFryConfig(rec, config + "config-vocalfry.txt");
    for (FeatExtr& rec : myFeatExtr) ReadBreathyConfig(rec, config + "config-breathy.txt");
    // The main engine; its echo gain balance and robot type go to the records.
    RecSound& main = *recsound;
    main.ReadConfig(config + "config-recsound.txt");
    // The sound library's own messages only with the engine's diagnostics on.
    audio::ShowLibraryMessages(main.debugLevel > 0);
    RaiseMotionDelay(main, myFeatExtr[0]);
    for (FeatExtr& rec : myFeatExtr) rec.options.echoGainBalance = main.echoGainBalance * 100;
    myFeatExtr[0].robotType = main.robot.format;
    // The numbered engines, without fallback; each measured by record 0.
    for (int n = 1; n < kRecSoundInstances; ++n) {
        RecSound& engine = recsounds[n];
        engine.ReadConfig(config + "config-recsound" + std::to_string(n) + ".txt");
        RaiseMotionDelay(engine, myFeatExtr[0]);
        myFeatExtr[n].robotType = engine.robot.format;
    }
    // Lip sync, after the robot types that its expression values depend on.
    // Most records read the same file: its summary is printed once.
    std::set<std::string> reported;
    auto readLipsync = [&reported](FeatExtr& rec, const std::string& path) {
        const bool again = reported.contains(path);
        const int r =
            ReadLipsyncConfig(rec, path, again ? LipsyncReport::kQuiet : LipsyncReport::kSummary);
        if (r == 0) reported.insert(path);
        return r;
    };
    for (int k = 0; k < kAnalysisRecords; ++k) {
        ReadNumberedWithFallback(readLipsync, myFeatExtr[k], k, config, "config-lipsync");
    }
    // The sound-separation sockets, the second first: the first socket's
    // file then decides the shared separation mode.
    mySoundSepSocket[1].ReadConfig(config + "config-soundsepsocket2.txt");
    mySoundSepSocket[0].ReadConfig(config + "config-soundsepsocket.txt");
}

bool NeedsWindow(const StartupCommand& cmd) {
    return cmd.problem.empty() && cmd.result >= 0 && !cmd.outff;
}

void ReportUnusableCommandLine(const StartupCommand& cmd) {
    ReportLine("kelvora: " + cmd.problem);
    ReportLine(kUsage);
}

StartupResult LoadStartupConfiguration(const StartupCommand& cmd, int* exitStatus) {
    int status = 0;
    ReadStartupConfigFiles(sys::ProgramDir());

    // The command line is echoed on a line of its own.
    if (!cmd.line.empty()) ReportLine(cmd.line);
    StartupResult result = cmd.result;
    if (!cmd.problem.empty()) {
        ReportUnusableCommandLine(cmd);
        result = kStartupEnded;
        status = 2;
    } else if (result == kStartupStartFile) {
        pendingStartExt = cmd.ext;
        pendingStartFolder = cmd.folder;
        myFeatExtr[0].wavBase = cmd.base;
        pendingStartKind = cmd.kind;
        // An utterance list is measured at once; the window then opens empty.
        if (cmd.ext == "txt") ExtractUtteranceParams(cmd.argument, kUttParamsCompute);
        if (cmd.outff) result = RunOutff(cmd, status);
    } else if (result == kStartupBadArgument) {
        ReportLine("Can't open " + cmd.argument + ": no file extension (wav, raw, ad, ctr or txt)");
        status = 1;
    }
    if (exitStatus != nullptr) *exitStatus = status;
    return result;
}

void RunProgramAndWait(const std::string& commandLine) {
    std::vector<std::string> argv = sys::SplitCommandLine(commandLine);
    if (!argv.empty()) sys::RunAndWait(argv);
}

}  // namespace kelvora
