// The workspace files in the temporary folder tempDir, which carry the user's
// place from one run, or one recording, to the next:
//   "workspace.txt"          one line: the folder of the recording open at the
//                            last exit, with its separator;
//   "<wavBase>-workspace.txt" two lines, "%s\n%d\t%d\t%d\t%d\n": the recording's
//                            base name, then view start, view end, selection
//                            start and selection end in samples of record 0.
// Missing or unreadable files leave everything as it was and report nothing.
//
//   ReadWorkDirectory();                 // start-up: record 0's folder
//   ReadWorkspace(view);                 // a recording opened (wavBase, nstotal set)
//   WriteWorkspace(view, WorkspaceWriter::kOpenCommand);   // leaving a recording
#pragma once

#include <string>

namespace kelvora {

struct ViewState;

// The content of a recording's workspace file as read, before any clamp.
struct SavedWorkspace {
    std::string name;    // line 1: the recording's base name
    int values[4] = {};  // view start, view end, selection start, selection end
    int count = 0;       // how many of the four numbers line 2 held
};

// The path of the recording's workspace file: tempDir + wavBase + "-workspace.txt".
std::string WorkspacePath(const std::string& wavBase);

// Reads a recording's workspace file; false when it is missing or its first
// line is not `wavBase`. Shared by the open commands, which clamp differently.
bool ReadSavedWorkspace(const std::string& wavBase, SavedWorkspace& out);

// Record 0's folder (wavDir) from "workspace.txt"; a separator is added when
// the line ends in none. A missing file or an empty first line changes nothing.
void ReadWorkDirectory();

// Restores the view window and the selection of the recording in analysis
// record 0 from its workspace file, clamped to its nstotal samples; then
// viewLength = viewEnd - viewStart. No file, or a file of another recording:
// nothing changes.
void ReadWorkspace(ViewState& view);

// Who writes the recording's workspace file: the view's destruction also
// requires record 0 to have a base name.
enum class WorkspaceWriter { kOpenCommand, kShutdown };

// Writes the recording's workspace file when record 0 holds a signal and
// viewEnd is above 0; false when nothing was written.
bool WriteWorkspace(const ViewState& view, WorkspaceWriter writer);

// Writes "workspace.txt" with record 0's folder when it is not empty; false
// when nothing was written.
bool WriteWorkDirectory();

}  // namespace kelvora
