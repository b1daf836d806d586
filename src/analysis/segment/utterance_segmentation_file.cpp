/*
 * Turns the frame states into tab-separated rows by scanning for crossings of kUtteranceStateMin:
 * a rise begins a row and the next fall completes it. The text is built in memory first, and the
 * file is opened only once it is complete.
 */
#include "analysis/segment/utterance_segmentation_file.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/utterance_segmentation.h"
#include "base/c_file.h"

namespace kelvora {
namespace {

std::string Format(const char* format, double value) {
    char cell[64];
    std::snprintf(cell, sizeof cell, format, value);
    return cell;
}

// The cast makes the whole calculation floating point: frame 250 with a shift of 160 at 16000 Hz
// gives 2.5.
double FrameSeconds(const FeatExtr& rec, int frame) {
    return static_cast<double>(frame) * rec.frameshift / rec.sampfreq;
}

}  // namespace

int WriteUtteranceSegmentation(const std::string& path, const FeatExtr& rec, int frames,
                               double globalStart, const std::string& headerFirstCell) {
    const bool dated = globalStart > 0.0;
    const FrameTrack& code = rec.frameState;
    const int n = std::min(frames, static_cast<int>(code.size()));
    std::string text;
    if (dated) text += Format("#globaltime\t%.04f\n", globalStart);
    text += headerFirstCell + "\tti\ttf\t\t\tglobal_ti\tglobal_tf\n";
    // Stays false if frame 0 is already inside, since no rise is seen; the fall that follows then
    // adds no text.
    bool open = false;
    double start = 0.0;
    for (int j = 1; j <= n - 2; ++j) {
        const bool inside = code[j] >= kUtteranceStateMin;
        const bool wasInside = code[j - 1] >= kUtteranceStateMin;
        const double t = FrameSeconds(rec, j);
        if (!wasInside && inside) {
            text += rec.wavBase + Format("\t%.03f\t", t);
            start = t;
            open = true;
        } else if (wasInside && !inside && open) {
            // The end is the first frame outside: states 0, 9, 9, 0, 0 give a row from frame 1 to
            // frame 3.
            text += Format("%.03f", t);
            text += dated ? Format("\t\t\t%.03f", globalStart + start) +
                                Format("\t%.03f", globalStart + t)
                          : std::string("\t\t\t-1\t-1");
            text += "\n";
            open = false;
        }
    }
    // An utterance still open at the last frame has no local end.
    if (open) text += dated ? Format("\t\t\t%.03f\t-1\n", globalStart + start) : "-1\t\t\t-1\t-1\n";
    // Binary mode keeps line ends as a bare newline on Windows too.
    CFile f(std::fopen(path.c_str(), "wb"));
    if (!f) return 1;
    return std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() ? 0 : 1;
}

}  // namespace kelvora
