// The start-up loader: runs once, before any window exists. It puts the 32
// analysis records into their defaults, reads the per-module configuration
// files of the "config" folder beside the program, echoes the command line and
// interprets its first argument: a recording or label file for the view to open,
// or a wave whose parameter files are written into a folder ("-outff") without
// any window.
//
//   StartupCommand cmd = ParseStartupCommandLine(commandLine);
//   StartupResult result = LoadStartupConfiguration(cmd);  // before Qt starts
//   if (result == kStartupEnded || result == kStartupBadArgument) return false;
//   ... the view opens the pending start file (pendingStartKind ...)
//
// RunProgramAndWait runs a configured command line without a shell.
#pragma once

#include <string>

#include "base/ui_codes.h"

namespace kelvora {

struct FeatExtr;
struct RecSound;

// What the start-up made of the command line.
enum StartupResult : int {
    kStartupNoArgument = 0,  // empty command line: the window opens with nothing loaded
    kStartupStartFile = 1,   // a first argument with a usable "."
    kStartupEnded = 2,       // a "-outff" run took place or failed, or the command line is unusable
    kStartupBadArgument = -1,  // no "." in the first argument, or only in its first position
};

// The pending start file, opened by the view's initial update, which then sets
// pendingStartKind back to 0. The base name goes into myFeatExtr[0].wavBase.
extern StartKind pendingStartKind;
extern std::string pendingStartExt;     // after the argument's last ".", at most 31 characters
extern std::string pendingStartFolder;  // with a trailing "/"; "./" for the current folder

// The command line taken apart, without touching any record.
struct StartupCommand {
    std::string line;                           // the whole command line, as given
    StartupResult result = kStartupNoArgument;  // never kStartupEnded
    std::string argument;                       // the first argument, without its quotes
    std::string ext;                            // after its last ".", cut to 31 characters
    std::string folder;  // before its last separator, with "/" added; "./" without one
    std::string base;    // between folder and extension, cut to 255 characters
    StartKind kind = kStartNothing;
    bool outff = false;  // "-outff FOLDER" followed the first argument
    std::string outDir;  // the folder after "-outff", with a trailing separator
    // Why the command line cannot be used ("-outff" without a folder, an
    // unknown option); empty when it can. Such a line opens no window.
    std::string problem;
};

// The one-line summary of the command line printed after a problem with it.
constexpr char kUsage[] =
    "usage: kelvora [RECORDING.wav|.raw|.ad | LABELS.ctr | LIST.txt]\n"
    "       kelvora RECORDING.wav -outff FOLDER   (no window; FOLDER must exist)";

// True when the command line leads to the window (not a "-outff" run, not an
// unusable command line).
bool NeedsWindow(const StartupCommand& cmd);

// Parses a Windows-style command line (arguments only, as main joins them).
StartupCommand ParseStartupCommandLine(const std::string& commandLine);

// The configuration sequence, then the parsed command line. The window opens after
// kStartupNoArgument and kStartupStartFile, not after kStartupEnded and
// kStartupBadArgument. Problems are named on standard error. `exitStatus` (may
// be null) receives the program's exit status for the results that end it: 0
// when every parameter file was written, 1 when the input could not be used or
// a file could not be written, 2 for an unusable command line.
StartupResult LoadStartupConfiguration(const StartupCommand& cmd, int* exitStatus = nullptr);

// The configuration sequence alone: resets the analysis records and reads the
// settings files of the "config" folder in `programDir` (ending in "/") into
// them, the noise suppressors and the online engines (`recsound` from
// "config-recsound.txt", `recsounds`[1..31] from "config-recsound<N>.txt"). The global
// records (app/global_records.h) must exist.
void ReadStartupConfigFiles(const std::string& programDir);

// Runs a command line and waits without a time limit for it to end. The line is
// split into words with quotes honoured and nothing expanded; no shell runs.
// Returns at once when the program cannot be started.
void RunProgramAndWait(const std::string& commandLine);

}  // namespace kelvora
