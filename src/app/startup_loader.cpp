#include "app/startup_loader.h"

#include <cstdio>
#include <vector>

#include "analysis/feat_extr.h"
#include "analysis/feat_extr_config.h"
#include "analysis/extraction_threads.h"
#include "analysis/frame_track.h"
#include "analysis/utterance_params.h"
#include "array/beamformer.h"
#include "array/mic_array.h"
#include "dsp/signal_filters.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

int pendingStartKind = kStartNothing;
std::string pendingStartExt;
std::string pendingStartFolder;
EngineStartupSettings engineStartupSettings[kStartupEngines];

namespace {

// The fixed widths the rest of the program keeps these texts in.
constexpr size_t kExtWidth = 31;
constexpr size_t kBaseWidth = 255;

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Reads record `k`'s numbered file, and the unnumbered one into the same
// record when the numbered file is missing. Record 0 reads only the unnumbered.
template <class Reader>
void ReadNumberedWithFallback(Reader read, FeatExtr& rec, int k, const std::string& config,
                              const std::string& stem) {
    const std::string plain = config + stem + ".txt";
    if (k == 0 || read(rec, config + stem + std::to_string(k) + ".txt") != 0) read(rec, plain);
}

int kindOfExtension(const std::string& ext) {
    if (ext == "wav") return kStartWave;
    if (ext == "raw") return kStartRaw;
    if (ext == "ad") return kStartAd;
    if (ext == "ctr") return kStartLabel;
    return kStartNothing;  // "txt" (an utterance list) and anything else open nothing
}

// The first argument and where the rest of the line begins.
void SplitFirstArgument(const std::string& line, std::string& argument, size_t& rest) {
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            argument = line.substr(1);
            rest = line.size();
        } else {
            argument = line.substr(1, close - 1);
            rest = std::min(line.size(), close + 2);  // the quote and one separating blank
        }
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

// The folder after "-outff ": blanks skipped, quoted or up to the next blank.
std::string OutputFolder(const std::string& line, size_t from) {
    while (from < line.size() && line[from] == ' ') ++from;
    std::string folder;
    if (from < line.size() && line[from] == '"') {
        size_t close = line.find('"', from + 1);
        folder = line.substr(from + 1, close == std::string::npos ? std::string::npos : close - from - 1);
    } else {
        size_t blank = line.find(' ', from);
        folder = line.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
    }
    if (!folder.empty() && !IsPathSeparator(folder.back())) folder += '/';
    return folder;
}

// The "-outff" run: all features of the wave into text parameter files.
int RunOutff(const StartupCommand& cmd, int& exitStatus) {
    exitStatus = 1;
    FeatExtr& rec = myFeatExtr[0];
    if (rec.ReadWaveFile(cmd.argument, false, 0) != 0) return 2;  // the reader reported it
    if (cmd.outDir.empty()) {
        std::fprintf(stderr, "\n[-outff] no output folder given\n");
        return 2;
    }
    rec.paramOutDir = cmd.outDir;
    rec.nframes = rec.nstotal / rec.frameshift;
    CutDcAndLowFrequency(rec.nstotal, rec.samples.data(), rec.samples.data());
    ResizeFrameArrays(rec, rec.nframes);
    // Fry detection on, text files; then the extraction worker's own steps
    // (frame loop, post-processing, saving) run here, on the loader's thread,
    // before any window.
    rec.options.estimateVocalFry = 1;
    rec.options.paramFormat = 1;
    FrameFeatureExtractionThread(0);
    // The writers report each file they cannot create; a missing folder
    // means none was written, so the run fails.
    exitStatus = sys::IsDirectory(rec.paramOutDir) ? 0 : 1;
    return 2;
}

}  // namespace

void RaiseMotionDelay(EngineStartupSettings& engine, const FeatExtr& rec) {
    const int floor = rec.options.minUtteranceDur / 10;
    if (engine.motionDelay < floor) engine.motionDelay = floor;
}

StartupCommand ParseStartupCommandLine(const std::string& commandLine) {
    StartupCommand cmd;
    if (commandLine.empty()) return cmd;

    size_t rest = 0;
    SplitFirstArgument(commandLine, cmd.argument, rest);
    const std::string& arg = cmd.argument;
    size_t dot = arg.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        cmd.result = -1;
        return cmd;
    }
    cmd.result = 1;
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

    static const std::string kOutff = "-outff ";
    if (commandLine.compare(rest, kOutff.size(), kOutff) == 0) {
        cmd.outff = true;
        cmd.outDir = OutputFolder(commandLine, rest + kOutff.size());
    }
    return cmd;
}

void ReadStartupConfigFiles(const std::string& programDir) {
    const std::string config = programDir + "config/";
    // 1, 2: defaults, with the text parameter files that a run writes switched on.
    for (FeatExtr& rec : myFeatExtr) InitFeatExtr(rec);
    for (FeatExtr& rec : myFeatExtr) {
        FeatExtrOptions& o = rec.options;
        o.saveParcor = o.saveNormAcf = o.saveF0Candidates = 1;
        o.saveRms = o.saveSubBandRms = o.saveFry = 1;
    }
    // 3: analysis settings.
    for (int k = 0; k < kAnalysisRecords; ++k) {
        ReadNumberedWithFallback(ReadSigprocConfig, myFeatExtr[k], k, config, "config-sigproc");
    }
    // 4: noise suppression of each record, numbered files falling back likewise.
    for (int k = 0; k < kAnalysisRecords; ++k) myFeatExtr[k].noiseSuppressor.ReadRecordConfig(config, k);
    // The stand-alone suppressors of the array and batch jobs take the unnumbered file.
    arrayNoiseSuppressor->ReadConfig(config + "config-noisesuppression.txt");
    batchNoiseSuppressor->ReadConfig(config + "config-noisesuppression.txt");
    // 5: FFT tables of the records that are not analysis records.
    for (MicArray& array : myMicArray) array.fft.FFTof1Dim();
    for (Beamformer& beamformer : myBeamformer) beamformer.fft.FFTof1Dim();
    arrayNoiseSuppressor->fft.FFTof1Dim();
    batchNoiseSuppressor->fft.FFTof1Dim();
    // 8, 9: vocal fry and breathiness, one file for every record.
    for (FeatExtr& rec : myFeatExtr) ReadVocalFryConfig(rec, config + "config-vocalfry.txt");
    for (FeatExtr& rec : myFeatExtr) ReadBreathyConfig(rec, config + "config-breathy.txt");
    // 10: the main engine; its echo gain balance and robot type go to the records.
    EngineStartupSettings& main = engineStartupSettings[0];
    RaiseMotionDelay(main, myFeatExtr[0]);
    for (FeatExtr& rec : myFeatExtr) rec.options.echoGainBalance = main.echoGainBalance * 100;
    myFeatExtr[0].robotType = main.robotType;
    // 11: the numbered engines, without fallback.
    for (int n = 1; n < kStartupEngines; ++n) {
        RaiseMotionDelay(engineStartupSettings[n], myFeatExtr[0]);
        myFeatExtr[n].robotType = engineStartupSettings[n].robotType;
    }
}

int LoadStartupConfiguration(const std::string& commandLine, int* exitStatus) {
    int status = 0;
    ReadStartupConfigFiles(sys::ProgramDir());

    std::fputs(commandLine.c_str(), stderr);
    std::fflush(stderr);
    StartupCommand cmd = ParseStartupCommandLine(commandLine);
    int result = cmd.result;
    if (result == 1) {
        pendingStartExt = cmd.ext;
        pendingStartFolder = cmd.folder;
        myFeatExtr[0].wavBase = cmd.base;
        pendingStartKind = cmd.kind;
        // An utterance list is measured at once; the window then opens empty.
        if (cmd.ext == "txt") ExtractUtteranceParams(cmd.argument, kUttParamsCompute);
        if (cmd.outff) result = RunOutff(cmd, status);
    } else if (result == -1) {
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
