/*
 * Saves and restores the user's place as small text files: the folder of the last recording, and
 * for each recording its view window and selection. The writers take the recording's data from
 * ShownRecord(0); the readers put the folder into record 0 and the sample numbers into the
 * ViewState. A recording's file counts only if its first line repeats the base name. Its numbers
 * are corrected against the signal length, so record 0 must already hold wavBase and nstotal when
 * ReadWorkspace runs.
 */
#include "view/window/workspace_files.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "analysis/record/record_edits.h"
#include "base/c_file.h"
#include "paint/state/display_model.h"
#include "paint/state/view_state.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Default length of the displayed window, samples (4 s at 16 kHz).
constexpr int kDefaultViewLength = 64000;

// Reads up to `max` decimal integers separated by white space, as "%d\t%d..."
// does: reading stops at the first field that is not a number. Values beyond
// the int range saturate.
int ReadIntegers(const std::string& line, int* out, int max) {
    size_t pos = 0;
    int count = 0;
    while (count < max) {
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        size_t start = pos;
        bool negative = false;
        if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
            negative = line[pos] == '-';
            ++pos;
        }
        long long value = 0;
        size_t digits = pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
            // The cap keeps a long digit string from overflowing the multiplication; 2^40 lies far
            // beyond the int range, so a capped value still ends at INT_MAX or INT_MIN.
            value = std::min<long long>(value * 10 + (line[pos] - '0'), 1LL << 40);
            ++pos;
        }
        // White space or a sign alone is no number: "0\t64000\tx" stores 0 and 64000 and returns
        // 2, and an empty line returns 0.
        if (pos == digits) {
            pos = start;
            break;
        }
        if (negative) value = -value;
        out[count++] = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    }
    return count;
}

using File = CFile;

}  // namespace

std::string WorkspacePath(const std::string& wavBase) {
    return tempDir + wavBase + "-workspace.txt";
}

bool ReadSavedWorkspace(const std::string& wavBase, SavedWorkspace& out) {
    sys::LineReader in;
    if (!in.Open(WorkspacePath(wavBase))) return false;
    std::string line;
    if (!in.ReadLine(line) || line != wavBase) return false;
    // Only now is out overwritten, so a failed read leaves the caller's data alone. A file without
    // a second line still succeeds, with count 0.
    out = SavedWorkspace{};
    out.name = line;
    if (in.ReadLine(line)) out.count = ReadIntegers(line, out.values, 4);
    return true;
}

void ReadWorkDirectory() {
    sys::LineReader in;
    if (!in.Open(tempDir + "workspace.txt")) return;
    std::string line;
    if (!in.ReadLine(line) || line.empty()) return;
    SetSignalFolder(AnalysisRecord(0), sys::WithTrailingSeparator(line));
}

void ReadWorkspace(ViewState& view) {
    const DisplayRecord rec = ShownRecord(0);
    SavedWorkspace saved;
    if (!ReadSavedWorkspace(rec.wavBase, saved)) return;
    int* fields[4] = {&view.viewStart, &view.viewEnd, &view.selection.start, &view.selection.end};
    // Numbers that the file lacks keep the view's present values, which then pass through the same
    // corrections.
    for (int k = 0; k < saved.count; ++k) *fields[k] = saved.values[k];

    const int n = rec.nstotal;
    // A negative selection would later serve as a sample index: it becomes 0.
    if (view.selection.start > n || view.selection.start < 0) view.selection.start = 0;
    if (view.selection.end > n) view.selection.end = n - 1;
    // With an empty signal the line before turns an end above 0 into -1; this makes it 0.
    if (view.selection.end < 0) view.selection.end = 0;
    if (view.viewStart > n || view.viewStart < 0) view.viewStart = 0;
    if (view.viewEnd > n) {
        view.viewEnd = kDefaultViewLength;
    } else if (view.viewEnd <= 0) {
        view.viewEnd = n - 1;
    }
    // An empty or reversed window drops the saved selection too: 5000 to 3000 in a signal of
    // 100000 samples becomes view 0 to 64000 and selection 0 to 99999.
    if (view.viewEnd <= view.viewStart) {
        view.viewStart = 0;
        view.viewEnd = n < kDefaultViewLength ? n - 1 : kDefaultViewLength;
        view.selection.start = 0;
        view.selection.end = n - 1;
    }
    view.viewLength = view.viewEnd - view.viewStart;
}

bool WriteWorkspace(const ViewState& view, WorkspaceWriter writer) {
    const DisplayRecord rec = ShownRecord(0);
    if (rec.nChannels <= 0 || view.viewEnd <= 0) return false;
    if (writer == WorkspaceWriter::kShutdown && rec.wavBase.empty()) return false;
    File f(std::fopen(WorkspacePath(rec.wavBase).c_str(), "w"));
    if (!f) return false;
    std::fprintf(f.get(), "%s\n%d\t%d\t%d\t%d\n", rec.wavBase.c_str(), view.viewStart, view.viewEnd,
                 view.selection.start, view.selection.end);
    return true;
}

bool WriteWorkDirectory() {
    const std::string& folder = ShownRecord(0).wavDir;
    // Leaving before fopen keeps the folder saved earlier, because mode "w" empties the file.
    if (folder.empty()) return false;
    File f(std::fopen((tempDir + "workspace.txt").c_str(), "w"));
    if (!f) return false;
    std::fprintf(f.get(), "%s\n", folder.c_str());
    return true;
}

}  // namespace kelvora
