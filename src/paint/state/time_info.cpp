#include "paint/state/time_info.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "analysis/tracker/audio_tracker.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"

namespace kelvora {

namespace {

constexpr int kInfoFontHeight = 12;
constexpr int kInfoFontWidth = 5;
// Blanks standing in for the global time when there is none, and the tail
// that wipes what a longer line drawn before left behind.
constexpr int kNoGlobalTimeBlanks = 63;
constexpr int kTailBlanks = 10;

std::string Format(const char* format, auto... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// u seconds with minutes once it reaches one: "%.03f" of the seconds, or
// "%d:%02.03f" of minutes and seconds (the width 2 is shorter than the number,
// so 65.5 s reads 1:5.500); six decimals for an interval.
std::string WithMinutes(float u, bool sixDecimals) {
    const long long m = static_cast<long long>(u) / 60;
    const double r = static_cast<double>(u - 60.0f * static_cast<float>(m));
    if (m < 1) return Format(sixDecimals ? "%.06f" : "%.03f", r);
    return Format(sixDecimals ? "%lld:%02.06f" : "%lld:%02.03f", m, r);
}

}  // namespace

std::string TimeInfoText(const TimeInfoInput& in) {
    const float fs = in.sampfreq > 0.0f ? in.sampfreq : 1.0f;
    const float t = static_cast<float>(in.sample) / fs;
    // Wide enough for any sample at any rate.
    const long long m = static_cast<long long>(t) / 60;
    const float r = t - 60.0f * static_cast<float>(m);
    std::string out = "Current local time: " + Format("%.03f", static_cast<double>(t));
    out += Format(" (%lld:%02d.%03d)", m, static_cast<int>(r),
                  static_cast<int>((r - std::floor(r)) * 1000.0f));
    out += "   Selection: " + WithMinutes(static_cast<float>(in.markStart) / fs, false);
    out += " to " + WithMinutes(static_cast<float>(in.markEnd) / fs, false);
    out += "  Interval: " +
           WithMinutes(static_cast<float>(static_cast<long long>(in.markEnd) - in.markStart) / fs,
                       true);
    if (in.globalStart <= 0.0) {
        out.append(kNoGlobalTimeBlanks, ' ');
    } else {
        const double g = static_cast<double>(t) + in.globalStart;
        const std::time_t whole = static_cast<std::time_t>(std::floor(g));
        std::tm local{};
        localtime_r(&whole, &local);
        out += "   Current global time: " + Format("%.03f", g);
        out += Format(" (%04d/%02d/%02d %02d:%02d:%02d.%03d)", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>((g - std::floor(g)) * 1000.0));
    }
    out.append(kTailBlanks, ' ');
    return out;
}

double TrackerStartSeconds() {
    if (!myAudioTracker.Exists()) return 0.0;
    const AudioTracker& tracker = *myAudioTracker;
    return static_cast<double>(tracker.recordingStartTime) + tracker.recordingStartMs / 1000.0;
}

std::string FormatTimeInfo(ViewState& v, int sample, gdi::Dc& dc) {
    TimeInfoInput in;
    in.sample = sample;
    in.markStart = v.selection.markStart;
    in.markEnd = v.selection.markEnd;
    in.sampfreq = ShownRecord(0).sampfreq;
    in.globalStart = TrackerStartSeconds();

    v.infoFont = v.baseLogFont;
    v.infoFont.face = "Courier";
    v.infoFont.height = kInfoFontHeight;
    v.infoFont.width = kInfoFontWidth;
    dc.SelectFont(&v.infoFont);
    dc.SetBkMode(gdi::BkMode::kOpaque);
    dc.SetBkColour(v.backgroundColour);
    dc.SelectPen(&penBlack1);
    dc.SetTextAlign(gdi::kTaBaseline);
    return TimeInfoText(in);
}

}  // namespace kelvora
