// LoadFrameParameters: the stored parameter files back into the record's
// tracks. The files are outside input: every field is read with a width
// limit, every reader stops at the end of its file and at the frames the
// tracks hold, and the PARCOR order is taken only in 1..64.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/files/parameter_files.h"
#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"
#include "analysis/signal/parcor_synthesis.h"
#include "analysis/track/vocal_fry.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"

namespace kelvora {

namespace {

constexpr int16_t kUndef = kUndefinedTrackValue;
constexpr size_t kFieldMax = 63;        // characters of a field that are parsed
constexpr size_t kKeyLineMax = 511;     // "-config.txt" key lines
constexpr size_t kValueLineMax = 1023;  // and value lines
constexpr int kThresholdLimit = 9000;   // thresholds beyond +-90 dB read as 0
// Taken when the order in the file is outside 1..kMaxLpcOrder.
constexpr int kDefaultOrder = 19;
constexpr int kMinCenterF1 = 35, kMaxCenterF1 = 90, kDefaultCenterF1 = 49;  // Hz / 10

// The whole file; false when it is not a regular file or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out) {
    // Clearing first means a failed read leaves an empty text, not the content of the file read
    // before.
    out.clear();
    if (!sys::IsRegularFile(path)) return false;
    // Binary mode keeps the bytes as stored; TextScan removes the "\r" of text lines itself.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, got);
    std::fclose(f);
    return true;
}

// Line ends count as blanks, so NextToken runs on from one line into the next.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Lines and whitespace-separated tokens of a text held in memory.
class TextScan {
  public:
    // The scan only views the text, which must outlive it unchanged. Reader::bytes is refilled for
    // each file, so a scan and its fields are used up within one reader method.
    explicit TextScan(std::string_view text) : text_(text) {}

    // The next line without its "\n" or "\r\n"; false at the end of the text.
    bool NextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Without a final newline this lands one past the end of the text, which the >= test above
        // accepts. With one it lands exactly at the end, so no extra empty line is returned.
        pos_ = end + 1;
        return true;
    }

    bool NextToken(std::string_view& token) {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_])) ++pos_;
        token = text_.substr(start, pos_ - start);
        return true;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The first `max` whitespace-separated fields of a line; returns their count.
int SplitFields(std::string_view line, std::string_view* out, int max) {
    // Fields beyond max are ignored. Entries of out past the returned count still hold views from
    // an earlier line, so callers must check the count before using them.
    TextScan scan(line);
    int n = 0;
    while (n < max && scan.NextToken(out[n])) ++n;
    return n;
}

double FieldValue(std::string_view f) {
    return ParseDouble(f.substr(0, kFieldMax));
}
bool MissingText(std::string_view f) {
    return f == "-10000";
}

// value x scale rounded half away from zero, or -10000 for the text "-10000".
int16_t Scaled(std::string_view f, double scale) {
    // The marker is compared as text before scaling: times 100 it would be -1000000, which no
    // 16-bit track can hold.
    return MissingText(f) ? kUndef : StoreRounded(FieldValue(f) * scale);
}

int16_t IntField(std::string_view f) {
    return StoreTruncated(ParseInt(f.substr(0, kFieldMax)));
}

// The index counts 16-bit values, not bytes, and must lie below bytes.size() / 2. The bytes 0x18
// 0xFC give 0xFC18, which is -1000 on a host of either byte order.
int16_t LittleShort(const std::string& bytes, size_t index) {
    auto lo = static_cast<uint8_t>(bytes[2 * index]),
         hi = static_cast<uint8_t>(bytes[2 * index + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

// Frames of `perFrame` int16 values the binary file holds in full, limited to `frames`.
int BinaryFrames(const std::string& bytes, size_t perFrame, int frames, size_t headerShorts = 0) {
    // A trailing odd byte and an incomplete last frame are dropped: 1000 bytes are 500 values, or
    // 71 full frames of 7.
    size_t shorts = bytes.size() / 2;
    // Without this test the unsigned subtraction below would wrap to a huge count for a file
    // shorter than its header.
    if (shorts < headerShorts) return 0;
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(frames), (shorts - headerShorts) / perFrame));
}

// Loads one recording, one method per file family. Every method refills the shared `bytes` buffer,
// and the family readers note the form they found in the record's options. ReadParcor also sets
// r.lpcorder, which decides how its own values are laid out.
struct Reader {
    FeatExtr& r;
    int frames;  // frames to fill: nframes, limited to what the tracks hold
    std::string folderAndBase;
    std::string bytes;

    // Reads the family's binary file, else its text file, into `bytes`: 1, 2 or 0.
    int OpenFamily(const char* suffix) {
        // An existing binary file wins even when it is empty; the text file is then not looked at.
        if (ReadWholeFile(folderAndBase + suffix + ".sht", bytes)) return 1;
        if (ReadWholeFile(folderAndBase + suffix + ".txt", bytes)) return 2;
        return 0;
    }

    void ReadConfig() {
        if (!ReadWholeFile(folderAndBase + "-config.txt", bytes)) return;
        FeatExtrOptions& o = r.options;
        TextScan scan(bytes);
        std::string_view line, value;
        auto threshold = [&](std::string_view v) {
            // Thresholds are in dB in the file and in hundredths of a dB in the options: 35.5
            // becomes 3550, while 95 becomes 9500, passes the limit and reads as 0.
            int16_t t = StoreRounded(ParseDouble(v) * 100.0);
            return static_cast<int16_t>(t < -kThresholdLimit || t > kThresholdLimit ? 0 : t);
        };
        auto startsWith = [](std::string_view l, std::string_view key) {
            return l.substr(0, key.size()) == key;
        };
        while (scan.NextLine(line)) {
            line = line.substr(0, kKeyLineMax);
            bool known = startsWith(line, "[power threshold]") ||
                         startsWith(line, "[f0 estimation]") ||
                         startsWith(line, "[power hf threshold]") ||
                         startsWith(line, "[power af threshold]");
            // A value line is consumed only after a known key, so the line after an unknown one is
            // itself tested as a key. The value is the very next line; comment lines are not
            // skipped.
            if (!known || !scan.NextLine(value)) continue;
            value = value.substr(0, kValueLineMax);
            if (startsWith(line, "[power threshold]")) {
                // This key sets the hf threshold too, so a separate hf value lasts only when its
                // key comes later in the file.
                o.powerThreshold = o.powerHfThreshold = threshold(value);
            } else if (startsWith(line, "[power af threshold]")) {
                o.powerAfThreshold = threshold(value);
            } else if (startsWith(line, "[power hf threshold]")) {
                o.powerHfThreshold = threshold(value);
            } else {
                // Of the known keys only "[f0 estimation]" is left here.
                o.f0Method = ValidF0Method(ParseInt(value));
            }
        }
    }

    void ReadNacf() {
        FrameTrack* tracks[7] = {&r.bestPeakValue, &r.bestLag,          &r.bestLobeWidth,
                                 &r.peakRatio,     &r.halfLagDeviation, &r.lobeWidthRatio,
                                 &r.tilt};
        int state = r.options.nacfState = OpenFamily("-nacf");
        if (state == 1) {
            // Binary values are already scaled and are copied as they stand; the text form below
            // holds the unscaled numbers and needs the factor 1000.
            int n = BinaryFrames(bytes, 7, frames);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 7; ++k)
                    (*tracks[k])[i] = LittleShort(bytes, 7 * static_cast<size_t>(i) + k);
        } else if (state == 2) {
            TextScan scan(bytes);
            std::string_view line, f[7];
            for (int i = 0; i < frames && scan.NextLine(line); ++i) {
                int got = SplitFields(line, f, 7);
                // A short line marks its missing columns undefined, whereas frames after the end
                // of the file keep their old values.
                for (int k = 0; k < 7; ++k)
                    (*tracks[k])[i] = k < got ? Scaled(f[k], 1000.0) : kUndef;
            }
        }
    }

    void ReadF0Candidates() {
        int state = r.options.f0candState = OpenFamily("-f0cand");
        if (state == 1) {
            int n = BinaryFrames(bytes, 16, frames);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 16; ++k)
                    r.f0cand[k][i] = LittleShort(bytes, 16 * static_cast<size_t>(i) + k);
        } else if (state == 2) {
            TextScan scan(bytes);
            std::string_view token;
            // The text is read as one stream of numbers, 16 to a frame wherever the lines break.
            // One number missing in the middle therefore shifts all that follow, and a file ending
            // inside a frame leaves the rest of that frame as it was.
            for (int i = 0; i < frames; ++i)
                for (int k = 0; k < 16; ++k) {
                    if (!scan.NextToken(token)) return;
                    r.f0cand[k][i] = IntField(token);
                }
        }
    }

    void ReadFormants() {
        int state = r.options.formantState = OpenFamily("-formant");
        // The state is set before this return, so the options show the file even when no frame can
        // be filled. The return must precede the table below, which takes formant[0..3] by index.
        if (frames == 0) return;  // also when the formant group is not built
        FrameTrack* tracks[6] = {&r.formant[0], &r.formant[1], &r.formant[2],
                                 &r.formant[3], &r.motionAux2, &r.motionAux3};
        if (state == 1) {
            int n = BinaryFrames(bytes, 6, frames);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 6; ++k)
                    (*tracks[k])[i] = LittleShort(bytes, 6 * static_cast<size_t>(i) + k);
        } else if (state == 2) {
            TextScan scan(bytes);
            std::string_view line, f[6];
            for (int i = 0; i < frames && scan.NextLine(line); ++i) {
                int got = SplitFields(line, f, 6);
                for (int k = 0; k < 6; ++k)
                    (*tracks[k])[i] = k < got && !MissingText(f[k]) ? IntField(f[k]) : kUndef;
            }
        }
    }

    void ReadRmsText() {
        TextScan scan(bytes);
        std::string_view line, f[23];
        std::string_view first = std::string_view(bytes).substr(0, 1);
        // An optional heading line, empty or starting with "#", is passed over so that it does not
        // count as frame 0.
        if (first.empty() || first == "#" || first == "\n") scan.NextLine(line);
        for (int i = 0; i < frames && scan.NextLine(line); ++i) {
            int got = SplitFields(line, f, 23);
            // Columns a line does not have leave their tracks unchanged, unlike the "-nacf" text,
            // where they become undefined.
            auto has = [&](int col) { return col <= got; };  // 1-based columns
            if (has(1)) {
                double hz = FieldValue(f[0]);
                // The file gives F0 in Hz and the track holds the period in samples: 100 Hz at
                // 16000 Hz becomes 160. A value of 0 has no period and must not reach the
                // division.
                r.f0Lag[i] = MissingText(f[0]) || f[0] == "0" || hz == 0.0
                                 ? kUndef
                                 : StoreRounded(r.sampfreq / hz);
            }
            if (has(2)) r.periodicity[i] = Scaled(f[1], 1000.0);
            FrameTrack* powers[4] = {&r.power, &r.sonorantPower, &r.highPower, &r.midPower};
            for (int k = 0; k < 4; ++k)
                if (has(3 + k)) (*powers[k])[i] = StoreRounded(FieldValue(f[2 + k]) * 100.0);
            if (has(7)) r.lowPower[i] = Scaled(f[6], 100.0);
            struct Column {
                int col;
                FrameTrack* track;
                double scale;
            };
            // Columns 8, 9, 16 and 17 appear neither here nor in the loops around this table, so
            // they are read past without being stored.
            const Column columns[] = {{10, &r.a1a3, 100.0}, {11, &r.f1f3syn, 1000.0},
                                      {12, &r.h1a1, 100.0}, {13, &r.breathpow, 100.0},
                                      {14, &r.ips, 100.0},  {15, &r.h1a3, 100.0}};
            for (const Column& c : columns)
                if (has(c.col)) (*c.track)[i] = Scaled(f[c.col - 1], c.scale);
            for (int k = 0; k < 6; ++k)
                if (has(18 + k)) r.hnr[k][i] = Scaled(f[17 + k], 100.0);
        }
    }

    void ReadRms() {
        int state = r.options.rmsState = OpenFamily("-rms");
        if (state == 1) {
            // The binary form carries only these ten values. f0Lag, periodicity, h1a3 and the hnr
            // tracks come from the text form alone and keep their contents here.
            FrameTrack* tracks[10] = {
                &r.power, &r.sonorantPower, &r.highPower, &r.midPower,  &r.lowPower,
                &r.a1a3,  &r.f1f3syn,       &r.h1a1,      &r.breathpow, &r.ips};
            int n = BinaryFrames(bytes, 10, frames);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 10; ++k)
                    (*tracks[k])[i] = LittleShort(bytes, 10 * static_cast<size_t>(i) + k);
        } else if (state == 2) {
            ReadRmsText();
        }
        // Without a file the sonorant power is not new, so the difference track is left alone as
        // well.
        if (state == 0) return;
        // Sonorant power two frames ahead minus two frames back.
        FrameTrack& d = r.deltaPower;
        for (int i = 0; i < std::min(2, frames); ++i) d[i] = 0;
        // With 10 frames this covers 2 to 7, and frame 5 gets frame 7 minus frame 3. The two
        // frames at each end lack a neighbour and are set to 0; below 5 frames the loop does not
        // run and all of them are 0.
        for (int i = 2; i <= frames - 3; ++i)
            d[i] = StoreTruncated(r.sonorantPower[i + 2] - r.sonorantPower[i - 2]);
        for (int i = std::max(frames - 2, 0); i < frames; ++i) d[i] = 0;
    }

    void ReadSubBands() {
        int state = r.options.sbrmsState = OpenFamily("-sbrms");
        // These files have one entry per sub-frame, five to a frame, so the loops count entries:
        // frame i owns 5i to 5i + 4.
        int entries = 5 * frames;
        if (state == 1) {
            int n = BinaryFrames(bytes, 2, entries);
            for (int e = 0; e < n; ++e) {
                // The two bands alternate in the file: entry e has its low value at 2e and its mid
                // value at 2e + 1.
                r.subframePowerLow[e] = LittleShort(bytes, 2 * static_cast<size_t>(e));
                r.subframePowerMid[e] = LittleShort(bytes, 2 * static_cast<size_t>(e) + 1);
            }
        } else if (state == 2) {
            TextScan scan(bytes);
            std::string_view line, f[2];
            for (int e = 0; e < entries && scan.NextLine(line); ++e) {
                int got = SplitFields(line, f, 2);
                if (got > 0) r.subframePowerLow[e] = StoreRounded(FieldValue(f[0]) * 100.0);
                if (got > 1) r.subframePowerMid[e] = StoreRounded(FieldValue(f[1]) * 100.0);
            }
        }
    }

    // Numbers outside their range are replaced, not clamped: order 0 becomes 19, and a centre of
    // 100 becomes 49, stored as 490 Hz. Callers must therefore take the order from r.lpcorder
    // afterwards and not from the file.
    void SetOrderAndCenter(int order, int f1) {
        SetAnalysisLpcOrder(
            r, static_cast<short>(order < 1 || order > kMaxLpcOrder ? kDefaultOrder : order));
        if (f1 < kMinCenterF1 || f1 > kMaxCenterF1) f1 = kDefaultCenterF1;
        r.options.lipsync.centerF1 = static_cast<float>(f1 * 10);
    }

    void ReadParcor() {
        int state = r.options.parcorState = OpenFamily("-parcor");
        if (state == 1) {
            // The header is two 16-bit values, the order and the F1 centre; a shorter file changes
            // neither.
            if (bytes.size() < 4) return;
            SetOrderAndCenter(LittleShort(bytes, 0), LittleShort(bytes, 1));
            int p = r.lpcorder;
            // The header is left out of the count: 384 bytes are 192 values, less 2 is 190, which
            // at order 19 makes 10 frames.
            int n = BinaryFrames(bytes, static_cast<size_t>(p), frames, 2);
            for (int i = 0; i < n; ++i) {
                // Coefficient 0 is not in the file; it gets the largest 16-bit value, just under
                // 1.0 on the 32768 scale.
                r.parcor[0][i] = 32767;
                for (int j = 1; j <= p; ++j)
                    r.parcor[j][i] = LittleShort(bytes, 2 + static_cast<size_t>(i) * p + (j - 1));
            }
        } else if (state == 2) {
            TextScan scan(bytes);
            std::string_view line, f[2];
            if (!scan.NextLine(line)) return;
            int got = SplitFields(line, f, 2);
            // A header field that is absent is passed as 0, which is out of range and so selects
            // the default.
            SetOrderAndCenter(got > 0 ? ParseInt(f[0].substr(0, kFieldMax)) : 0,
                              got > 1 ? ParseInt(f[1].substr(0, kFieldMax)) : 0);
            int p = r.lpcorder;
            std::string_view token;
            for (int i = 0; i < frames; ++i) {
                for (int j = 1; j <= p; ++j) {
                    if (!scan.NextToken(token)) return;
                    // Set only once a number of this frame has been read, so frames beyond the end
                    // of the file stay untouched.
                    r.parcor[0][i] = 32767;
                    r.parcor[j][i] = StoreRounded(FieldValue(token) * 32768.0);
                }
            }
        }
    }

    // The fry regions of "-fry.ctr" (rows "<name>\t<start>\t<end>\tfr"), as
    // the writer laid them out: sub-frame j spans (j - 2) dt .. (j - 1) dt, so
    // a row covers the sub-frames from start / dt + 2 to end / dt + 1. They
    // become region flags; the other bits of the detector are not stored.
    bool ReadFry() {
        if (!ReadWholeFile(folderAndBase + "-fry.ctr", bytes)) return false;
        // The sub-frame length is a whole number of samples: a frameshift of 80 at 16000 Hz gives
        // 16 samples, or 0.001 s.
        const double dt = (r.frameshift / 5) / static_cast<double>(r.sampfreq);
        const long entries = std::min<long>(5L * frames, static_cast<long>(r.vfflags.size()));
        // The negated comparison also stops a NaN. A frameshift below 5 gives a length of 0, by
        // which the row times could not be divided.
        if (!(dt > 0.0) || entries <= 0) return false;
        // The rows below only set flags, so regions from an earlier load must be cleared first.
        std::fill(r.vfflags.begin(), r.vfflags.begin() + entries, int16_t{0});
        TextScan scan(bytes);
        std::string_view line;
        while (scan.NextLine(line)) {
            // The name may hold blanks: the times are the cells after the first tab.
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            std::string_view f[3];
            // A row needs both times; the text after them is not checked.
            if (SplitFields(line.substr(tab + 1), f, 3) < 2) continue;
            // With dt = 0.001 a row from 0.100 to 0.200 covers sub-frames 102 to 201: the first
            // spans 0.100 to 0.101 and the last ends at 0.200.
            const long first = std::lround(FieldValue(f[0]) / dt) + 2;
            const long last = std::lround(FieldValue(f[1]) / dt) + 1;
            // Times come from the file and may lie outside the recording, so both ends are held
            // within the flags. A row whose end comes before its start sets nothing.
            for (long k = std::max(first, 0L); k <= last && k < entries; ++k)
                r.vfflags[k] = kFryRegion;
        }
        return true;
    }

    // The mel-cepstrum of every frame from the loaded PARCOR coefficients.
    void RecomputeMelCepstrum() {
        double a[kMaxLpcOrder + 1] = {};
        double mc[kMaxLpcOrder + 2] = {};
        for (int i = 0; i < frames; ++i) {
            ParcorToPredictor(r, i, a);
            // A leading coefficient of 0 is taken as no predictor; the frame then keeps the
            // cepstrum it had.
            if (a[0] != 0.0) StoreMelCepstrum(r, i, a, mc);
        }
    }
};

}  // namespace

bool LoadFrameParameters(FeatExtr& rec, const std::string& baseName, int lastFrame) {
    rec.nframes = lastFrame + 1;
    // nframes keeps the requested count even when the tracks hold less; only `frames` limits what
    // the readers write. A negative count becomes 0.
    int frames = std::clamp(rec.nframes, 0, ParameterFramesHeld(rec));
    Reader rd{rec, frames, FindParameterFolder(rec.wavDir, rec.paramOutDir) + baseName, {}};
    rd.ReadConfig();
    rd.ReadNacf();
    rd.ReadF0Candidates();
    rd.ReadFormants();
    rd.ReadRms();
    rd.ReadSubBands();
    rd.ReadParcor();
    // This must follow ReadParcor, which supplies both the coefficients and the order used in the
    // conversion.
    if (rec.options.parcorState != 0) rd.RecomputeMelCepstrum();
    // The result speaks only for the fry file; what became of the other families is in the states
    // of rec.options.
    return rd.ReadFry();
}

}  // namespace kelvora
