/*
 * Turns a list of utterances into a table of measurements, one list line at a time.
 * ExtractUtteranceParams takes the wave folder from the head of the list, writes two header lines,
 * and hands the other non-blank lines to a single UtteranceParamRun. That object splits a line,
 * converts its times to frames, fills the record's `prosody` by one of two measuring paths and
 * formats the row. Both paths end in AnalyzeSegment, but one numbers frames from the start of the
 * wave and the other from the start of the utterance, so the row adds an offset.
 */
#include "analysis/files/utterance_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/post_process.h"
#include "base/settings_file.h"
#include "dsp/signal_filters.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/wave_file.h"

namespace kelvora {
namespace {

// Longer lines are cut to these lengths, not refused, so an overlong utterance line loses the end
// of its text.
constexpr size_t kFolderLineMax = 1023;
constexpr size_t kUtteranceLineMax = 4095;
// At 16 kHz and a shift of 160 this is a hundredth of a frame: 0.015 s becomes 1.51 frames and
// rounds to 2, even if the parsed decimal lies slightly low.
constexpr double kTimeNudge = 0.0001;      // s added to both times of a line
constexpr double kSecondsPerFrame = 0.01;  // columns 8, 9 and 12, whatever the frame shift
// Written as bare text, so a missing value reads "-100" and not the "-100.00" that Fixed would
// print.
constexpr char kMissing[] = "-100";

// MeasureAndWrite fills the first 21 columns itself; MeasuredColumns or UnmeasuredColumns fills
// the other 50. A new measured column needs the same place here and in both of those functions.
constexpr const char* kColumnNames[] = {
    "filebase",       "ti",          "tf",           "text1",      "orig_filebase", "orig_ti",
    "orig_tf",        "lsti",        "lstf",         "text2",      "dur",           "ls_dur",
    "label1",         "label2",      "label3",       "label4",     "label5",        "prev_dur",
    "next_dur",       "cleantext1",  "cleantext2",   "f0mean",     "f0_median",     "f0_max",
    "f0_min",         "f0_std",      "power_max",    "f0avg1",     "f0med1",        "f0tgt1",
    "f0slp1",         "f0prev",      "f0slp_begin",  "f0avg2a",    "f0med2a",       "f0tgt2a",
    "f0slp2a",        "f0avg2b",     "f0med2b",      "f0tgt2b",    "f0slp2b",       "f0tgt3c",
    "f0reset",        "f0move1",     "f0move2",      "a1a3_mean",  "a1a3_std",      "f1f3syn_mean",
    "breathpow_mean", "h1a1r_mean",  "h1a1r_stdev",  "cnt_aspfrm", "cnt_vffrm",     "cnt_aperfrm",
    "cnt_pressedfrm", "cnt_perfrm",  "pred_sa",      "pred_dur",   "pred_vq",       "pred_tone",
    "tone_text",      "f1median",    "f2median",     "f3median",   "f4median",      "power_mean",
    "f0_peakpos",     "f0_peakfall", "f1f4syn_mean", "h1a3r_mean", "h1a3r_stdev"};
// Counts the names only: a field added to or dropped from the row functions still compiles.
static_assert(std::size(kColumnNames) == 71);

// The fields of one list line, in ".ctr" column order.
struct UtteranceLine {
    std::string filebase;
    std::string tiText, tfText;
    // Columns 8, 9, 11 and 12 of the output row are computed from frames and times, not copied
    // from lsti, lstf, dur and lsDur.
    std::string text1, origFilebase, origTi, origTf, lsti, lstf, text2, dur, lsDur;
    std::string labels[5];
    std::string prevPause, nextPause, cleantext1, cleantext2;
};

UtteranceLine SplitUtteranceLine(std::string_view line) {
    UtteranceLine u;
    size_t pos = ReadFilebaseField(line, u.filebase, line.size());
    // Each read returns the position where the next one starts, so the order of these pointers is
    // the column order of the list.
    for (std::string* f : {&u.tiText, &u.tfText, &u.text1, &u.origFilebase, &u.origTi, &u.origTf,
                           &u.lsti, &u.lstf, &u.text2, &u.dur, &u.lsDur})
        pos = ReadTabField(line, pos, *f);
    for (std::string& label : u.labels) pos = ReadShortTabField(line, pos, label, line.size());
    for (std::string* f : {&u.prevPause, &u.nextPause, &u.cleantext1, &u.cleantext2})
        pos = ReadTabField(line, pos, *f);
    return u;
}

// Frame of a time, rounded half away from zero, kept far inside the int range
// so that absurd times compare as "past the signal" instead of overflowing.
int TimeFrame(double seconds, double fs, int shift) {
    // At 16 kHz and a shift of 160, 1.2351 s gives 123.51 and so frame 124.
    double f = std::round(seconds * fs / shift);
    // The clamp has to precede the cast, because converting a double outside the int range is
    // undefined. NaN would pass through it, so callers must hand in finite times and a positive
    // shift.
    return static_cast<int>(std::clamp(f, -1e9, 1e9));
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// One output row, fields joined by tabs.
class Row {
  public:
    // An empty string still gets its tab, which keeps the later columns in place.
    void Text(std::string_view s) {
        Sep();
        row_.append(s);
    }
    void Fixed(double v, int decimals) {
        if (!std::isfinite(v)) return Text(kMissing);
        // Ample for a float, which has at most 39 digits before the point; snprintf cuts a longer
        // number.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        Text(buf);
    }
    void Int(long v) { Text(std::to_string(v)); }
    void Missing(int count) {
        for (int i = 0; i < count; ++i) Text(kMissing);
    }
    const std::string& str() const { return row_; }

  private:
    // A flag is needed because an empty row_ does not prove that no field was written: the first
    // field may itself be empty, and the second must still be preceded by a tab.
    void Sep() {
        if (!first_) row_ += '\t';
        first_ = false;
    }
    std::string row_;
    bool first_ = true;
};

// Columns 22 to 71 from the record's segment results.
void MeasuredColumns(const FeatExtr& rec, Row& r) {
    const SegmentProsody& p = rec.prosody;
    // The median stands for the whole group: when it is -100, all five F0 statistics are written
    // as missing.
    if (p.f0_median == -100) {
        r.Missing(5);
    } else {
        for (float v : {p.f0_mean, p.f0_median, p.f0_max, p.f0_min, p.f0_std}) r.Fixed(v, 2);
    }
    // Dividing by 100.0 keeps the fraction: 6550 is written as 65.50.
    r.Fixed(p.power_max / 100.0, 2);
    const float shape[] = {p.f0avg1,  p.f0med1,  p.f0tgt1,  p.f0slp1,  p.f0prev,  p.f0slp_begin,
                           p.f0avg2a, p.f0med2a, p.f0tgt2a, p.f0slp2a, p.f0avg2b, p.f0med2b,
                           p.f0tgt2b, p.f0slp2b, p.f0tgt3c, p.f0reset, p.f0move1, p.f0move2};
    for (float v : shape) {
        // Two separate reasons for a gap: without a positive trimmed end all 18 values are
        // missing, while -10000 marks a single one.
        if (p.trimEnd <= 0 || v == -10000)
            r.Text(kMissing);
        else
            r.Fixed(v, 2);
    }
    if (p.a1a3_mean == -100) {
        r.Missing(3);
    } else {
        for (float v : {p.a1a3_mean, p.a1a3_std, p.f1f3syn_mean}) r.Fixed(v, 2);
    }
    r.Fixed(p.breathpow_mean / 100.0, 2);
    r.Fixed(p.h1a1r_mean, 2);
    r.Fixed(p.h1a1r_stdev, 2);
    for (int16_t c : {p.cnt_aspfrm, p.cnt_vffrm, p.cnt_aperfrm, p.cnt_pressedfrm, p.cnt_perfrm})
        r.Int(c);
    for (const std::string* s : {&p.pred_sa, &p.pred_dur, &p.pred_vq, &p.pred_tone, &p.tone_text})
        r.Text(*s);
    for (float m : {p.f1median, p.f2median, p.f3median, p.f4median}) {
        // Converts a spectral bin to Hz: at frame length 512 and 16 kHz, bin 32 becomes 1000. The
        // division is done in double, and the test below rejects a zero frame length before lround
        // sees the result.
        double hz = m / static_cast<double>(rec.framelength) * rec.sampfreq;
        if (m > 0 && rec.framelength > 0 && std::isfinite(hz))
            r.Int(std::lround(hz));
        else
            r.Text(kMissing);
    }
    r.Fixed(p.power_mean / 100.0, 2);
    // The tiny addition pushes exact ties upwards, so 0.125 is written as 0.13 in column 68, and
    // it turns a negative zero into a plain one.
    r.Fixed(p.f0_peakpos / 100.0 + 1e-9, 3);
    r.Fixed(p.f0_peakfall / 100.0 + 1e-9, 2);
    if (p.f1f4syn_mean == -100)
        r.Text(kMissing);
    else
        r.Fixed(p.f1f4syn_mean, 2);
    if (p.h1a3r_mean == -100) {
        r.Missing(2);
    } else {
        r.Fixed(p.h1a3r_mean, 2);
        r.Fixed(p.h1a3r_stdev, 2);
    }
}

// Columns 22 to 71 of an utterance that was not analysed: -100 in every
// measured column, empty label texts.
void UnmeasuredColumns(Row& r) {
    // The three groups must add up to the 50 fields of MeasuredColumns: 35 + 5 + 10.
    r.Missing(35);                           // 22 .. 56
    for (int i = 0; i < 5; ++i) r.Text("");  // 57 .. 61
    r.Missing(10);                           // 62 .. 71
}

// The work of one run over a list.
class UtteranceParamRun {
  public:
    UtteranceParamRun(FeatExtr& rec, int mode) : rec_(rec), mode_(mode) {}

    void SetFolder(const std::string& folderToken) {
        waveFolder_ = folderToken;
        // An empty folder stays empty, so that wave paths are relative to the working directory;
        // adding a slash would point them at the root.
        if (!waveFolder_.empty() && waveFolder_.back() != '/' && waveFolder_.back() != '\\')
            waveFolder_ += '/';
    }

    // The row of one list line ("" for a line that gets none).
    std::string Process(std::string_view line) {
        UtteranceLine u = SplitUtteranceLine(line);
        const double start = ParseDouble(u.tiText);
        const double ti = start + kTimeNudge;
        const double tf = ParseDouble(u.tfText) + kTimeNudge;
        std::string row;
        // A start of exactly 0 passes, since the nudge makes ti positive.
        if (!std::isfinite(ti) || !std::isfinite(tf) || ti < 0 || tf <= ti) {
            // Only a start above zero whose end does not follow it earns an error row: 2.0 to 1.5
            // gets one, 0 to 0 gets nothing.
            if (start > 0 && std::isfinite(ti) && std::isfinite(tf)) row = ErrorRow(u, ti, tf);
        } else {
            row = MeasureAndWrite(u, ti, tf);
        }
        previousBase_ = u.filebase;
        return row;
    }

  private:
    // This row stops after five columns, so a reader of the table cannot expect 71 in every row.
    static std::string ErrorRow(const UtteranceLine& u, double ti, double tf) {
        Row r;
        r.Text(u.filebase);
        r.Fixed(ti, 3);
        r.Fixed(tf, 3);
        r.Text(u.text1);
        r.Text("error!");
        return r.str();
    }

    std::string WavePath(const std::string& base) const { return waveFolder_ + base + ".wav"; }

    std::string MeasureAndWrite(const UtteranceLine& u, double ti, double tf) {
        const double fs = rec_.sampfreq;
        const int shift = rec_.frameshift;
        // Without a usable shift there is no division; the -1 makes both measuring functions
        // return false.
        int st = shift > 0 ? TimeFrame(ti, fs, shift) : -1;
        int en = shift > 0 ? TimeFrame(tf, fs, shift) : -1;
        // Every analysis below rewrites what it measures; starting from the
        // missing values keeps another utterance's results out of this row.
        rec_.prosody = SegmentProsody{};
        bool measured = false;
        int offset = 0;  // frames added to the trimmed frames in columns 8 and 9
        if (mode_ == kUttParamsLoad) {
            measured = MeasureLoaded(u.filebase, st, en);
        } else {
            measured = MeasureComputed(u.filebase, st, en);
            // Computed frames count from the utterance start: with st 100, trimmed frame 1 is
            // written as 1.01 s. Loaded frames already count from the wave start and need no
            // offset.
            offset = st;
        }
        SegmentProsody& p = rec_.prosody;
        if (!measured) {
            // With the offset cleared, an unmeasured row shows -0.01 in columns 8 and 9 and 0.00
            // in column 12.
            p.trimStart = p.trimEnd = -1;
            offset = 0;
        }

        Row r;
        r.Text(u.filebase);
        r.Fixed(ti, 3);
        r.Fixed(tf, 3);
        r.Text(u.text1);
        r.Text(u.origFilebase);
        r.Text(u.origTi);
        r.Text(u.origTf);
        r.Fixed((p.trimStart + offset) * kSecondsPerFrame, 2);
        r.Fixed((p.trimEnd + offset) * kSecondsPerFrame, 2);
        r.Text(u.text2);
        // The nudge is in both times and cancels out here.
        r.Fixed(tf - ti, 3);
        r.Fixed((p.trimEnd - p.trimStart) * kSecondsPerFrame, 2);
        for (const std::string& label : u.labels) r.Text(label);
        r.Text(u.prevPause);
        r.Text(u.nextPause);
        r.Text(u.cleantext1);
        r.Text(u.cleantext2);
        if (measured)
            MeasuredColumns(rec_, r);
        else
            UnmeasuredColumns(r);
        return r.str();
    }

    // The working thresholds and F0 method after extraction or loading: the
    // "[power threshold]" setting replaces the thresholds. The automatic
    // setting (-10000) lets every frame count, since an utterance cut from a
    // recording has no background frames to estimate them from.
    void ResetThresholds() {
        FeatExtrOptions& o = rec_.options;
        o.powerThreshold = o.powerAfThreshold = o.powerHfThreshold = o.powerThresholdSetting;
        o.f0Method = o.f0Estimation;
    }

    void PostProcess(int frames) {
        // Covers all frames the record holds, not just the segment. In load mode this runs once
        // per loaded wave, and further lines on that wave reuse the result.
        DetectVocalFryWithF0Codes(rec_, 0, frames - 1);
        PostProcessF0(rec_, 0, frames - 1);
        rec_.GenerateSpeechMotion(0, frames - 1);
    }

    // Runs the three segment analyses over frames st .. en.
    void AnalyzeSegment(int st, int en) {
        SegmentProsody& p = rec_.prosody;
        // The trimmed range starts out as the whole segment; the row later reads whatever range
        // the analyses leave here.
        p.segStart = p.trimStart = st;
        p.segEnd = p.trimEnd = en;
        AnalyzeSegmentF0(rec_, st, en, rec_.options.estimateLastSyll);
        AnalyzeSegmentVoiceQuality(rec_, st, en);
        // Receives no frame range, so it depends on what the record holds by now.
        LabelNonLexicalUtterance(rec_);
    }

    bool MeasureLoaded(const std::string& base, int st, int en) {
        // A failed read leaves haveWave_ false, so the next line tries again even with the same
        // file base.
        if (base != previousBase_ || !haveWave_) {
            haveWave_ = rec_.ReadWaveFile(WavePath(base), false, 0) == 0 && rec_.frameshift > 0;
            if (haveWave_) {
                // The frame count comes first, because it sizes the arrays that the stored
                // parameters are then loaded into.
                rec_.nframes = FrameCount(rec_);
                ResizeFrameArrays(rec_, rec_.nframes);
                LoadFrameParameters(rec_, rec_.wavBase, rec_.nframes - 1);
                // Has to precede PostProcess, whose first step is the fry detection.
                ComputeSubBandsFor(rec_, SubBandReader::kFryDetector);
                ResetThresholds();
                PostProcess(rec_.nframes);
            }
        }
        // A wave that could not be read leaves the previous one in the record:
        // nothing of it may be measured for this line.
        if (!haveWave_ || st < 0 || en >= rec_.nframes || en <= st) return false;
        // An end past the last frame has been refused above, whereas MeasureComputed shortens such
        // an utterance.
        AnalyzeSegment(st, en);
        return true;
    }

    bool MeasureComputed(const std::string& base, int st, int en) {
        rec_.nChannels = 0;  // the record no longer holds a whole signal
        haveWave_ = false;
        const int shift = rec_.frameshift;
        InputFile in;
        WaveHeader h;
        if (st < 0 || shift <= 0 || !in.Open(WavePath(base))) return false;
        long long dataAt = ReadWaveHeader(in.get(), h);
        if (dataAt <= 0 || h.sampleRate != 16000 || h.channels != 1) return false;
        // The list's times are checked against the wave before anything is
        // sized from them: a start past the end measures nothing, an end past
        // it is brought back to the wave's last frame.
        const long long waveSamples = std::max(0LL, in.Length() - dataAt) / 2;
        // Counts whole frames only: 16000 samples at shift 160 give last frame 99. A wave shorter
        // than one shift gives -1, which rejects any start.
        const long long lastFrame = waveSamples / shift - 1;
        if (st > lastFrame) return false;
        en = static_cast<int>(std::min<long long>(en, lastFrame));
        const int frames = en - st + 1;
        if (frames < 4) return false;  // the segment analyses need frames 1 .. frames - 2

        rec_.nframes = frames;
        rec_.nstotal = frames * shift;
        ResizeFrameArrays(rec_, frames);
        ResizeSignalBuffers(rec_, rec_.nstotal);
        // Skips two bytes per sample: st 100 at shift 160 lies 32000 bytes into the data. The 2LL
        // keeps the product out of 32-bit arithmetic for late starts in long files.
        ReadSamples(in.get(), dataAt + 2LL * st * shift, rec_.samples.data(),
                    static_cast<size_t>(rec_.nstotal), false);
        rec_.analysis.mode = 0;
        // Filters in place, and before extraction, so the features come from the filtered samples.
        CutDcAndLowFrequency(rec_.nstotal, rec_.samples.data(), rec_.samples.data());
        ExtractFrameFeatures(rec_, rec_.samples, rec_.nstotal);
        ResetThresholds();
        PostProcess(frames);
        // Frame numbers are local to the utterance here. The first and last frames are left out,
        // so the minimum of 4 frames leaves frames 1 and 2.
        AnalyzeSegment(1, frames - 2);
        return true;
    }

    FeatExtr& rec_;
    int mode_;
    // Either empty or ending in a separator, so WavePath can simply append the name.
    std::string waveFolder_;
    std::string previousBase_;
    bool haveWave_ = false;
};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

std::string UtteranceParamPath(std::string_view listPath) {
    size_t nameStart = 0;
    // Testing before decrementing lets the unsigned index stop at 0 without wrapping.
    for (size_t i = listPath.size(); i-- > 0;) {
        if (IsSeparator(listPath[i])) {
            nameStart = i + 1;
            break;
        }
    }
    size_t dot = listPath.rfind('.');
    std::string out(listPath);
    // "utts.v2.txt" becomes "utts.v2-param.txt", and "/a.b/utts" keeps its whole path because its
    // dot lies before the name.
    if (dot != std::string_view::npos && dot >= nameStart) out.resize(dot);
    return out + "-param.txt";
}

int ExtractUtteranceParams(FeatExtr& rec, const std::string& listPath, int mode) {
    sys::LineReader list;
    // Opened before the table, so a missing list does not truncate an existing table.
    if (!list.Open(listPath)) return -1;
    FilePtr out(std::fopen(UtteranceParamPath(listPath).c_str(), "w"), &std::fclose);
    if (!out) return -2;  // the list is closed with `list`

    std::string line;
    std::string folder;
    // Lines starting with "#" are skipped only ahead of the folder line. A blank line here counts
    // as an empty folder.
    while (list.ReadLine(line)) {
        if (!line.empty() && line[0] == '#') continue;
        line.resize(std::min(line.size(), kFolderLineMax));
        folder = line.substr(0, line.find_first_of(" \t\r\n\v\f"));
        break;
    }
    std::fprintf(out.get(), "%s\n", folder.c_str());
    for (size_t i = 0; i < std::size(kColumnNames); ++i)
        std::fprintf(out.get(), "%s%s", i > 0 ? "\t" : "", kColumnNames[i]);
    std::fputc('\n', out.get());

    // One object serves the whole list, because the wave loaded for one line may serve the next.
    UtteranceParamRun run(rec, mode);
    run.SetFolder(folder);
    while (list.ReadLine(line)) {
        if (line.empty()) continue;
        line.resize(std::min(line.size(), kUtteranceLineMax));
        std::string row = run.Process(line);
        if (!row.empty()) std::fprintf(out.get(), "%s\n", row.c_str());
    }
    return 0;
}

int ExtractUtteranceParams(const std::string& listPath, int mode) {
    return ExtractUtteranceParams(myFeatExtr[0], listPath, mode);
}

}  // namespace kelvora
