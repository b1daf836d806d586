/*
 * Reads the lists that drive an evaluation, prepares recordings, and turns label times and
 * detected frames into frame numbers and decisions. ProcessingList::Open must precede Next,
 * because it consumes the folder line. The lengths from DetectionRunLengths feed both
 * DecideSegment and DetectionRuns::Step, so labelled segments and unlabelled runs are judged by
 * the same durations.
 */
#include "analysis/evaluate/detector_evaluation.h"

#include <cmath>

#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view FirstToken(std::string_view line) {
    size_t a = 0;
    while (a < line.size() && IsBlank(line[a])) ++a;
    size_t b = a;
    while (b < line.size() && !IsBlank(line[b])) ++b;
    return line.substr(a, b - a);
}

}  // namespace

const char* const kDecisionNames[3] = {"not detected", "detected?", "detected"};

bool ProcessingList::Open(const std::string& path) {
    if (!in_.Open(path)) return false;
    std::string line;
    in_.ReadLine(line);
    folder = std::string(FirstToken(line));
    // Callers join folder and name directly, so a separator must end it; an empty folder stays
    // empty.
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    return true;
}

bool ProcessingList::Next(std::string& name) {
    std::string line;
    while (in_.ReadLine(line)) {
        name = std::string(FirstToken(line));
        if (!name.empty()) return true;
    }
    return false;
}

int SplitConditionFields(std::string_view line, ConditionFields& fields) {
    for (auto& f : fields) f.clear();
    int count = 0;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t end = i;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        if (count < kConditionFields) {
            size_t width = count == 0 ? kConditionNameMax : kConditionValueMax;
            fields[count] = std::string(line.substr(i, std::min(end - i, width)));
        }
        // Counts fields beyond the stored ones too, so the result can exceed kConditionFields.
        ++count;
        i = end;
    }
    return count;
}

bool LoadEvaluationRecording(FeatExtr& rec, const std::string& wavePath) {
    if (rec.ReadWaveFile(wavePath, false, 0) != 0) return false;
    rec.nframes = FrameCount(rec);
    rec.nChannels = 0;  // the view then treats the record as holding no signal
    rec.analysis.mode = 0;
    ResizeFrameArrays(rec, rec.nframes);
    LoadFrameParameters(rec, rec.wavBase, rec.nframes - 1);
    return true;
}

int LabelTimeFrame(const FeatExtr& rec, float t) {
    float v = t * rec.sampfreq / static_cast<float>(rec.frameshift);
    // Also catches a division by a zero frameshift.
    if (!std::isfinite(v)) return -1;
    // Rounds to the nearest frame: 0.5 s at 16000 Hz with a shift of 80 gives 100.
    v = v < 0.0f ? v - 0.5f : v + 0.5f;
    if (v >= 2.0e9f || v <= -2.0e9f) return v < 0.0f ? -2000000000 : 2000000000;
    return static_cast<int>(v);
}

RunLengths DetectionRunLengths(const FeatExtr& rec) {
    if (rec.frameshift <= 0) return {1, 1};
    // Frames in 30 ms and 10 ms, rounded down: 16000 Hz with a shift of 100 gives 4 and 1.
    return {static_cast<int>(rec.sampfreq * 0.03 / rec.frameshift),
            static_cast<int>(rec.sampfreq * 0.01 / rec.frameshift)};
}

// With lengths 4 and 1, 6 of 10 frames is detected, 4 of 10 uncertain, and 3 of 9 not detected
// because 3 is below l1.
int DecideSegment(int d, int n, RunLengths L) {
    if (d < L.l2 || n <= 0) return kNotDetected;
    double ratio = static_cast<double>(d) / n;
    if (ratio > 0.5) return kDetected;
    if (d >= L.l1 && ratio > 0.33) return kDetectedUncertain;
    return kNotDetected;
}

void DetectionRuns::Step(bool detected, int16_t* rows, RunLengths L) {
    if (detected) {
        ++length_;
        return;
    }
    // A run is counted only when an undetected frame ends it.
    if (length_ > 0) {
        if (length_ >= L.l1) {
            ++rows[kDetected];
        } else if (length_ >= L.l2) {
            ++rows[kDetectedUncertain];
        }
    }
    length_ = 0;
}

}  // namespace kelvora
