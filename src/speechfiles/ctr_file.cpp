// Reading and writing of ".ctr" label files.
//
// File layout: an optional "#globaltime\t<s>" line, a header line whose first
// cell is the tier's label folder, then one row per label. Every cell of a row is
// followed by a tab; lines end in "\r\n" (readers also take "\n").

#include "speechfiles/ctr_file.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "base/missing_values.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_time_stamp.h"
#include "speechfiles/transcript_clean.h"
#include "speechfiles/trio_list.h"

namespace kelvora {

// ---------------------------------------------------------------------------
// Cell readers

namespace {

size_t ReadCell(std::string_view line, size_t pos, size_t end, std::string& out, size_t limit) {
    out.clear();
    end = std::min(end, line.size());
    if (pos >= end) return pos;
    size_t start = pos;
    size_t stored = pos;  // end of the bytes kept
    bool storing = true;
    while (pos < end && line[pos] != '\t' && line[pos] != '\n') {
        pos += SjisCharLength(line.substr(0, end), pos);
        if (storing && pos - start <= limit) {
            stored = pos;
        } else {
            storing = false;
        }
    }
    out.assign(line.data() + start, stored - start);
    return pos < end ? pos + 1 : pos;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

size_t ReadTabField(std::string_view line, size_t pos, std::string& out, size_t limit) {
    return ReadCell(line, pos, line.size(), out, limit);
}

size_t ReadShortTabField(std::string_view line, size_t pos, std::string& out, size_t length) {
    return ReadCell(line, pos, length, out, kShortTabFieldMax);
}

size_t ReadFilebaseField(std::string_view line, std::string& out, size_t length) {
    size_t pos = ReadCell(line, 0, length, out, kShortTabFieldMax);
    // "-egg" and "-headset" name the recording channel, not the recording.
    if (out.size() > 4 && EndsWith(out, "egg")) out.resize(out.size() - 4);
    if (out.size() > 8 && EndsWith(out, "headset")) out.resize(out.size() - 8);
    return pos;
}

void SplitCtrRow(std::string_view line, CtrRowCells& cells) {
    size_t pos = ReadFilebaseField(line, cells[0], line.size());
    for (int k = 1; k < 12; ++k) pos = ReadTabField(line, pos, cells[k]);
    for (int k = 12; k < 17; ++k) {
        cells[k].clear();
        if (pos < line.size()) pos = ReadShortTabField(line, pos, cells[k], line.size());
    }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// A time cell as a number. A value that is not finite, or does not fit the
// float fields when `forFloat` is set, is the missing time, so that no later
// conversion to frames meets infinity or NaN.
double TimeCellValue(const std::string& cell, bool forFloat) {
    double value = ParseDouble(cell);
    if (!std::isfinite(value)) return kMissingTime;
    if (forFloat && std::fabs(value) > FLT_MAX) return kMissingTime;
    return value;
}

// Label times beyond this many seconds (about 116 days) are taken for damage.
constexpr double kLongestLabelTime = 1e7;

// A time cell whose number is finite and within the longest label time.
bool UsableTime(const std::string& cell) {
    double value = ParseDouble(cell);
    return std::isfinite(value) && std::fabs(value) <= kLongestLabelTime;
}

// A time stored in a float field, the missing time when it does not fit.
float FloatTime(double value) {
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return kMissingTime;
    return static_cast<float>(value);
}

// Speaker and listener names of labels read from a channel of a three-person
// recording. The list and the tier's start time are looked up once per file.
class ParticipantLookup {
  public:
    explicit ParticipantLookup(const std::string& baseName) : baseName_(baseName) {}

    // The label's file base: the tier's name when that names a channel recording.
    std::string_view FileBase(const std::string& cell) const {
        if (baseName_.size() > 22 && baseName_.compare(19, 2, "-c") == 0) {
            return std::string_view(baseName_).substr(0, 23);
        }
        return cell;
    }

    void Assign(const std::string& filebase, float duration, std::string& speaker,
                std::string& listener) {
        size_t n = filebase.size();
        if (n < 4 || filebase[n - 4] != '-' || filebase[n - 3] != 'c') return;
        int channel = ParseInt(std::string_view(filebase).substr(n - 2));
        if (channel < 1 || channel > 3) return;
        if (!loaded_) {
            list_.Load(TrioListPath());
            t0_ = ValidLabelTime(baseName_).value_or(0.0);
            loaded_ = true;
        }
        if (const TrioConversation* c = list_.Find(t0_, duration)) {
            AssignParticipants(*c, channel, speaker, listener);
        }
    }

  private:
    const std::string& baseName_;
    bool loaded_ = false;
    TrioList list_;
    double t0_ = 0.0;
};

}  // namespace

void LabelTier::ReadCtrFile(double offset) {
    if (offset == 0.0) nLabels = 0;
    nLabels = std::clamp(nLabels, 0, capacity);
    ParticipantLookup participants(baseName);
    std::array<std::string, 17>& cells = file.cells;
    int replaced = 0;
    fileEncoding = file.DecodeText(replaced);
    unmapped = replaced;
    if (replaced > 0) {
        std::fprintf(stderr,
                     "[ReadCtrFile] %s: %d characters without a Shift_JIS form became \"？\"\n",
                     readPath.c_str(), replaced);
    }
    std::string_view line;
    while (file.ReadPiece(line)) {
        if (line.empty() || line[0] == '#') continue;
        SplitCtrRow(line, cells);

        const std::string& tiCell = cells[1];
        const std::string& tfCell = cells[2];
        if (cells[0] == "filebase" || tiCell == "ti") continue;  // a header line
        // A row whose end lies before its start, or with a time that is not a
        // number of a sane size, is damage: skipped and counted. A row ending
        // at 0 is the closing row some exporters write and stays as it was.
        const bool hasStart =
            !tiCell.empty() && ((tiCell[0] >= '0' && tiCell[0] <= '9') || tiCell[0] == '-');
        double start = hasStart ? TimeCellValue(tiCell, true) : kMissingTime;
        double end = tfCell.empty() ? kMissingTime : TimeCellValue(tfCell, true);
        if ((hasStart && !UsableTime(tiCell)) || (!tfCell.empty() && !UsableTime(tfCell)) ||
            (start >= 0 && end > 0 && end < start)) {
            ++skippedRows;
            continue;
        }
        start += offset;
        const bool hadEnd = end > 0;
        if (hadEnd) end += offset;
        float startTime = FloatTime(start);
        float endTime = FloatTime(end);
        if (endTime < 0) {                 // a row without an end time is no label
            if (hadEnd) ++shiftedOutRows;  // moved before 0 by the offset
            continue;
        }
        if (nLabels >= capacity) {
            ++droppedRows;
            continue;
        }

        int i = nLabels;
        ResetLabel(i);
        filebase[i] = participants.FileBase(cells[0]);
        CutSjisText(filebase[i], kFileBaseMax);
        ti[i] = startTime;
        tf[i] = endTime;
        orig_filebase[i] = cells[4];
        CutSjisText(orig_filebase[i], kFileBaseMax);
        orig_ti[i] = TimeCellValue(cells[5], false);
        orig_tf[i] = TimeCellValue(cells[6], false);
        speakerNo[i] = 1;
        RemoveTabsAndLineEnds(cells[3]);
        RemoveTabsAndLineEnds(cells[9]);
        text1[i] = cells[3];
        text2[i] = cells[9];
        lsti[i] = cells[7].empty() ? ti[i] : FloatTime(TimeCellValue(cells[7], true));
        lstf[i] = cells[8].empty() ? tf[i] : FloatTime(TimeCellValue(cells[8], true));
        for (int k = 1; k <= 5; ++k) labelColumns[i][k] = cells[11 + k];
        participants.Assign(filebase[i], tf[i] - ti[i], speaker[i], listener[i]);
        ++nLabels;
    }
    file.Close();
    if (skippedRows > 0) {
        std::fprintf(
            stderr,
            "[ReadCtrFile] %s: %d rows skipped (an end before the start, or a time that is "
            "not a number of at most %.0f s)\n",
            readPath.c_str(), skippedRows, kLongestLabelTime);
    }
    if (droppedRows > 0) {
        std::fprintf(stderr,
                     "[ReadCtrFile] %s: the tier holds %d labels; %d further rows were dropped\n",
                     readPath.c_str(), capacity, droppedRows);
    }
}

// ---------------------------------------------------------------------------
// Writing

namespace {

constexpr char kFullWidthNumberSign[] = "\x81\x94";  // "＃" in Shift_JIS
constexpr char kLineEnd[] = "\r\n";

// The output of a writer. A new file replaces the target only when every byte
// went out (sys::ReplacingFile), so a failed save never destroys the previous
// file. Appending writes in place. The tier's Shift_JIS text goes out in the
// encoding of the file it was read from.
class CtrOutput {
  public:
    explicit CtrOutput(LabelFileEncoding encoding) : encoding_(encoding) {}
    CtrOutput(const CtrOutput&) = delete;
    CtrOutput& operator=(const CtrOutput&) = delete;
    ~CtrOutput() {
        if (appended_ != nullptr) std::fclose(appended_);
    }

    bool Open(const std::string& path, bool append) {
        if (!append) {
            if (!replacing_.Open(path)) return false;
            if (encoding_ == LabelFileEncoding::kUtf8WithBom) WriteBytes("\xEF\xBB\xBF");
            return true;
        }
        appended_ = std::fopen(path.c_str(), "ab");
        return appended_ != nullptr;
    }

    void Write(std::string_view sjis) {
        if (encoding_ == LabelFileEncoding::kShiftJis || encoding_ == LabelFileEncoding::kUtf16) {
            WriteBytes(sjis);
        } else {
            WriteBytes(ShiftJisToLabelFileText(sjis, encoding_));
        }
    }

    // Closes the file and puts it in place; false when anything failed.
    bool Commit() {
        if (appended_ == nullptr) return replacing_.Commit(!failed_);
        bool ok = !failed_ && std::fflush(appended_) == 0 && std::ferror(appended_) == 0;
        ok = std::fclose(appended_) == 0 && ok;
        appended_ = nullptr;
        return ok;
    }

  private:
    void WriteBytes(std::string_view bytes) {
        std::FILE* stream = appended_ != nullptr ? appended_ : replacing_.Stream();
        if (stream != nullptr &&
            std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
            failed_ = true;
        }
    }

    LabelFileEncoding encoding_;
    sys::ReplacingFile replacing_;
    std::FILE* appended_ = nullptr;
    bool failed_ = false;
};

// Bytes of rows WriteCtrFile gathers before it writes them.
constexpr size_t kRowsPerWrite = 64 * 1024;

// Appends ".ctr" unless the path already ends in it (compared exactly).
void EnsureCtrExtension(std::string& path) {
    if (!EndsWith(path, ".ctr")) path += ".ctr";
}

// A row being built: every cell is followed by a tab.
class RowText {
  public:
    explicit RowText(std::string& out) : out_(out) {}

    void Text(std::string_view text) {
        out_.append(WithoutDanglingLeadByte(text));
        out_ += '\t';
    }
    // The value with `decimals` digits after the point, as "%.<decimals>f"
    // writes it; to_chars because a tier is written after every edit.
    void Number(int decimals, double value) {
        char cell[400];  // a double of up to 308 digits before the point
        const std::to_chars_result r =
            std::to_chars(cell, cell + sizeof(cell), value, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) out_.append(cell, r.ptr);
        out_ += '\t';
    }
    void Integer(int value) {
        out_ += std::to_string(value);
        out_ += '\t';
    }
    // A stored value / 100 with two decimals (missing values give "-100.00").
    void Hundredths(int16_t value) { Number(2, static_cast<float>(value) / 100.0f); }
    // A stored value / 100 with two decimals, "-100" when missing.
    void HundredthsOrMissing(int16_t value) {
        if (value == kMissingTrackValue) {
            Missing();
        } else {
            Hundredths(value);
        }
    }
    // A stored value / 1000 with three decimals, "-100" when missing.
    void ThousandthsOrMissing(int16_t value) {
        if (value == kMissingTrackValue) {
            Missing();
        } else {
            Number(3, static_cast<float>(value) / 1000.0f);
        }
    }
    // A difference of two stored values / 100, "-100" when `missing`.
    void Difference(bool missing, int a, int b) {
        if (missing) {
            Missing();
        } else {
            Number(2, static_cast<float>(a - b) / 100.0f);
        }
    }
    void Missing() { out_ += "-100\t"; }
    void EndLine() { out_ += kLineEnd; }

  private:
    std::string& out_;
};

bool IsMissing(int16_t value) {
    return value == kMissingTrackValue;
}

// The "f0reset", "f0move1" and "f0move2" cells of both writers. They are the
// file's own measures, made from the stored `f0Features` entries f0prev,
// f0avg2a, f0tgt2b and f0tgt3c. They are not the segment analysis's values of
// the same names (SegmentProsody::f0reset, f0move1, f0move2), which start from
// the parts' medians f0med2a and f0med2b and feed the utterance parameter file
// and the tone codes: the two sets differ for most segments, and each file
// keeps its own definition.
void WriteAvg2aF0Reset(RowText& row, const std::array<int16_t, kF0FeatureCount>& f) {
    using E = F0Entry;
    row.Difference(IsMissing(f[E::f0avg2a]) || IsMissing(f[E::f0prev]), f[E::f0avg2a],
                   f[E::f0prev]);
}
void WriteAvg2aToTgt2bMove(RowText& row, const std::array<int16_t, kF0FeatureCount>& f) {
    using E = F0Entry;
    row.Difference(IsMissing(f[E::f0tgt3c]) || IsMissing(f[E::f0tgt2b]) || IsMissing(f[E::f0avg2a]),
                   f[E::f0tgt2b], f[E::f0avg2a]);
}
void WriteTgt2bToTgt3cMove(RowText& row, const std::array<int16_t, kF0FeatureCount>& f) {
    using E = F0Entry;
    if (!IsMissing(f[E::f0tgt3c])) {
        row.Difference(IsMissing(f[E::f0tgt2b]), f[E::f0tgt3c], f[E::f0tgt2b]);
    } else {
        row.Difference(IsMissing(f[E::f0tgt2b]) || IsMissing(f[E::f0avg2a]), f[E::f0tgt2b],
                       f[E::f0avg2a]);
    }
}

// f0_peakpos and f0_peakfall carry a tiny bias so that a value halfway between two
// printed digits rounds up.
void WritePeak(RowText& row, int decimals, int16_t value) {
    row.Number(decimals, static_cast<float>(value) / 100.0f + 1e-9);
}

// Cells 1 to 17 of a row: file base, times less `from` (s), texts, the source
// recording, durations and the five label columns.
void WriteLabelCells(RowText& row, const LabelTier& tier, int i, float from) {
    row.Text(tier.filebase[i]);
    row.Number(4, tier.ti[i] - from);
    row.Number(4, tier.tf[i] - from);
    row.Text(tier.text1[i]);
    row.Text(tier.orig_filebase[i]);
    row.Number(4, tier.orig_ti[i]);
    row.Number(4, tier.orig_tf[i]);
    row.Number(4, tier.lsti[i] - from);
    row.Number(4, tier.lstf[i] - from);
    row.Text(tier.text2[i]);
    row.Number(4, tier.tf[i] - tier.ti[i]);
    row.Number(4, tier.lstf[i] - tier.lsti[i]);
    for (int k = 1; k < kLabelColumnCount; ++k) row.Text(tier.labelColumns[i][k]);
}

// The feature cells both writers end with, from the frame counts on. The range
// file marks missing harmonic ratios as "-100" where the full file prints them.
void WriteFeatureTail(RowText& row, const LabelTier& tier, int i, bool markMissingRatios) {
    const auto& v = tier.vqFeatures[i];
    const auto& strings = tier.stringColumns[i];
    using E = VqEntry;
    for (int e : {E::cnt_aspfrm, E::cnt_vffrm, E::cnt_aperfrm, E::cnt_pressedfrm, E::cnt_perfrm})
        row.Integer(v[e]);
    for (int k : {kPredSa, kPredDur, kPredVq, kPredTone, kToneText}) row.Text(strings[k]);
    for (int e = E::f1median; e <= E::f4median; ++e) row.Integer(v[e]);
    row.Hundredths(v[E::power_mean]);
    WritePeak(row, 3, v[E::f0_peakpos]);
    WritePeak(row, 2, v[E::f0_peakfall]);
    row.ThousandthsOrMissing(v[E::f1f4syn_mean]);
    for (int e = E::h1a3r_mean; e <= E::a1a5r_mean; ++e) {
        if (markMissingRatios) {
            row.HundredthsOrMissing(v[e]);
        } else {
            row.Hundredths(v[e]);
        }
    }
    for (int e = E::hnr_mean0; e <= E::hnr_mean0 + 5; ++e) row.HundredthsOrMissing(v[e]);
}

constexpr const char* kCtrHeader =
    "ti\ttf\ttext1\t"
    "orig_filebase\torig_ti\torig_tf\t"
    "lsti\tlstf\ttext2\t"
    "dur\tls_dur\t"
    "label1\tlabel2\tlabel3\tlabel4\tlabel5\t"
    "prev_pause\tnext_pause\t"
    "cleantext1\tcleantext2\t"
    "speaker\t"
    "listener\t";

constexpr const char* kCtrFeatureHeader =
    "f0_mean\tf0_median\tf0_max\tf0_min\tf0_std\tpower_max\t"
    "f0avg1\tf0med1\tf0tgt1\tf0slp1\t"
    "f0prev\t"
    "f0slp_begin\tf0avg2a\tf0med2a\tf0tgt2a\tf0slp2a\t"
    "f0avg2b\tf0med2b\tf0tgt2b\tf0slp2b\tf0tgt3c\t"
    "f0reset\tf0move1\tf0move2\t"
    "a1a3_mean\ta1a3_std\tf1f3syn_mean\t"
    "breathpow_mean\t"
    "h1a1r_mean\th1a1r_stdev\t"
    "cnt_aspfrm\tcnt_vffrm\tcnt_aperfrm\tcnt_pressedfrm\t"
    "cnt_perfrm\t"
    "pred_sa\t"
    "pred_dur\t"
    "pred_vq\tpred_tone\ttone_text\t"
    "f1median\tf2median\tf3median\tf4median\t"
    "power_mean\t"
    "f0_peakpos\t"
    "f0_peakfall\t"
    "f1f4syn_mean\t"
    "h1a3r_mean\t"
    "h1a3r_stdev\t"
    "a1a2r_mean\ta1a4r_mean\ta1a5r_mean\t"
    "hnr_mean[0]\thnr_mean[1]\thnr_mean[2]\t"
    "hnr_mean[3]\thnr_mean[4]\thnr_mean[5]";

constexpr const char* kRangeHeader =
    "ti\ttf\ttext1\t"
    "orig_filebase\torig_ti\torig_tf\t"
    "lsti\tlstf\ttext2\t"
    "dur\tls_dur\t"
    "label1\tlabel2\tlabel3\tlabel4\tlabel5\t";

// The F0 statistics group names the five values its rows carry.
constexpr const char* kRangeFeatureHeader =
    "a1a3_mean\ta1a3_std\tf1f3syn_mean\t"
    "f0_mean\tf0_median\tf0_max\tf0_min\tf0_std\t"
    "ls_f0avg2a\tls_f0tgt2a\tls_slp_begin\tls_f0target3c\t"
    "ls_f0avg2b\tls_f0tgt2b\tls_slp2b\tls_f0prev\t"
    "ls_f0slope_begin\t"
    "ls_f0move\tls_f0reset\tls_f0move2\t"
    "cnt_aspfrm\tcnt_crkfrm\tcnt_aperfrm\tcnt_rikimifrm\t"
    "cnt_perfrm\t"
    "pred_sa\t"
    "pred_dur\t"
    "pred_vq\t"
    "pred_tone\t"
    "tone_text\t"
    "f1median\tf2median\tf3median\tf4median\t"
    "power_mean\t"
    "f0_peakpos\t"
    "f0_peakfall\t"
    "f1f4syn_mean\t"
    "h1a3r_mean\th1a3r_stdev\t"
    "a1a2r_mean\ta1a4r_mean\ta1a5r_mean\t"
    "hnr_mean[0]\thnr_mean[1]\thnr_mean[2]\t"
    "hnr_mean[3]\thnr_mean[4]\thnr_mean[5]\t";

// The clean text of a stored text (punctuation and spaces kept). Cleaning also
// removes the stored text's own tabs and line ends.
std::string CleanTextCell(std::string& text) {
    std::string clean;
    int morae = 0;
    int colons = 0;
    int carets = 0;
    CleanTranscriptText(text, morae, colons, carets, clean, 1);
    return clean;
}

}  // namespace

int LabelTier::WriteCtrFile(std::string& path, int featureFlag, int appendFlag) {
    EnsureCtrExtension(path);
    CtrOutput output(fileEncoding);
    if (!output.Open(path, appendFlag != 0)) return 1;
    bool features = featureFlag == 1;

    std::string text;
    if (appendFlag == 0) {
        if (globaltime > 0) {
            char line[512];
            std::snprintf(line, sizeof(line), "#globaltime\t%04f\r\n", globaltime);
            text += line;
        }
        text += labelFolder + "\t" + kCtrHeader;
        if (features) text += kCtrFeatureHeader;
        text += kLineEnd;
    }

    int count = std::clamp(nLabels, 0, capacity);
    for (int i = 0; i < count; ++i) {
        std::string clean1 = CleanTextCell(text1[i]);
        std::string clean2 = CleanTextCell(text2[i]);
        for (int k = 1; k < kLabelColumnCount; ++k) RemoveTabsAndLineEnds(labelColumns[i][k]);

        RowText row(text);
        WriteLabelCells(row, *this, i, 0.0f);
        if (i == 0) {
            row.Text("-1");
        } else {
            row.Number(4, ti[i] - tf[i - 1]);
        }
        if (i == count - 1) {
            row.Text("-1");
        } else {
            row.Number(4, ti[i + 1] - tf[i]);
        }
        row.Text(clean1);
        row.Text(clean2);
        row.Text(speaker[i]);
        row.Text(listener[i]);
        if (features) {
            using F = F0Entry;
            using V = VqEntry;
            const auto& f = f0Features[i];
            const auto& v = vqFeatures[i];
            for (int e = F::f0_mean; e <= F::f0_std; ++e) row.Hundredths(f[e]);
            row.Hundredths(v[V::power_max]);
            for (int e = F::f0avg1; e <= F::f0slp1; ++e) row.Hundredths(f[e]);
            row.Hundredths(f[F::f0prev]);
            for (int e : {F::f0slp_begin, F::f0avg2a, F::f0med2a, F::f0tgt2a, F::f0slp2a})
                row.Hundredths(f[e]);
            for (int e : {F::f0avg2b, F::f0med2b, F::f0tgt2b, F::f0slp2b, F::f0tgt3c})
                row.Hundredths(f[e]);
            WriteAvg2aF0Reset(row, f);
            WriteAvg2aToTgt2bMove(row, f);
            WriteTgt2bToTgt3cMove(row, f);
            row.Hundredths(v[V::a1a3_mean]);
            row.Hundredths(v[V::a1a3_std]);
            row.ThousandthsOrMissing(v[V::f1f3syn_mean]);
            row.Hundredths(v[V::breathpow_mean]);
            row.Hundredths(v[V::h1a1r_mean]);
            row.Hundredths(v[V::h1a1r_stdev]);
            WriteFeatureTail(row, *this, i, false);
        }
        row.EndLine();
        // The rows go out in pieces: a tier of thousands of labels is written
        // after every edit, and one buffer of the whole file costs more.
        if (text.size() >= kRowsPerWrite) {
            output.Write(text);
            text.clear();
        }
    }

    output.Write(text);
    return output.Commit() ? 0 : 1;
}

int LabelTier::WriteCtrRange(std::string& path, int mode, float from, float to) {
    EnsureCtrExtension(path);
    CtrOutput output(fileEncoding);
    if (!output.Open(path, false)) return 1;
    bool features = mode == 1;

    std::string text = labelFolder + "\t" + kRangeHeader;
    if (features) text += kRangeFeatureHeader;
    text += kLineEnd;

    int count = std::clamp(nLabels, 0, capacity);
    for (int i = 0; i < count; ++i) {
        if (mode == -1 && (text1[i].empty() || text1[i] == kFullWidthNumberSign)) continue;
        if (!(from <= ti[i] && ti[i] <= to)) continue;

        // The written label is clipped to the range in the tier itself.
        if (lsti[i] < from) {
            lsti[i] = from;
            // The last label has no following one: its last syllable ends with it.
            lstf[i] = i + 1 < count ? ti[i + 1] : tf[i];
        }
        if (tf[i] > to) tf[i] = to;
        if (lstf[i] > to) lstf[i] = to;

        RowText row(text);
        WriteLabelCells(row, *this, i, from);
        if (features) {
            using F = F0Entry;
            using V = VqEntry;
            const auto& f = f0Features[i];
            const auto& v = vqFeatures[i];
            row.Hundredths(v[V::a1a3_mean]);
            row.Hundredths(v[V::a1a3_std]);
            row.ThousandthsOrMissing(v[V::f1f3syn_mean]);
            for (int e = F::f0_mean; e <= F::f0_std; ++e) row.Hundredths(f[e]);
            for (int e = F::f0avg2a; e <= F::f0tgt3c; ++e) row.Hundredths(f[e]);
            for (int e = F::f0avg2b; e <= F::f0prev; ++e) row.Hundredths(f[e]);
            row.Hundredths(f[F::f0slp_begin]);
            WriteTgt2bToTgt3cMove(row, f);
            WriteAvg2aF0Reset(row, f);
            WriteAvg2aToTgt2bMove(row, f);
            WriteFeatureTail(row, *this, i, true);
        }
        row.EndLine();
    }

    output.Write(text);
    return output.Commit() ? 0 : 1;
}

}  // namespace kelvora
