// SaveFrameParameters: the record's frame features into parameter files.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/files/decimal_text.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "analysis/signal/parcor_synthesis.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"
#include "dsp/lpc.h"
#include "dsp/lsp.h"
#include "platform/sys/parallel_work.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int16_t kUndef = kUndefinedTrackValue;
constexpr int kDatValues = 46;      // values on a line of the ".dat" motion file
constexpr int kDatMouthColumn = 5;  // 0-based column of the mouth value
constexpr int kMaxMouth = 255;
constexpr double kLabelFrame = 0.01;  // label cells are looked up at 10 ms a frame
constexpr double kTransitionEdge = 0.02;
// The files' text is formatted in stretches of this many frames (10 s at
// 10 ms), a round of kStretchesPerRound stretches at a time: enough tasks to
// keep six threads busy, and a few megabytes of text in memory. A stretch
// starts a group of five frames, as the ".dat" mouth values sum over groups.
constexpr int kStretchFrames = 1000;
constexpr int kStretchesPerRound = 12;
static_assert(kStretchFrames % 5 == 0);

const char kRmsHeader[] =
    "#f0 [Hz]\tperiodicity (0~1)\tpower [dB]\tsonorant power [dB]\thigh freq. power [dB]\t mid "
    "freq. "
    "power [dB]\tlow freq power [dB]\tf0 after post-proc. [Hz]\tf0 reliability code (0 ~ "
    "13)\ta1-a3 "
    "[dB]\tf1f3syn (-1.0~1.0)\th1-a1 [dB]\tbreathpow [dB]\tips (-1.0~1.0)\th1-a3 [dB]\tf0 after "
    "post-proc [semitone]\tdelta f0 "
    "[semitone]\thnr[0]\thnr[1]\thnr[2]\thnr[3]\thnr[4]\thnr[5]\tvocal "
    "fry detection\n";

// One output file, buffered; closed when the object ends. A file that cannot
// be created is reported (when asked) and every write to it is dropped. A
// stretch of a file can be formatted apart, in an OutFile held in memory
// (OpenStretch), and added to the file in its place (AppendStretch). A file
// that could not be created or written completely is added to `failures`
// (when given) with the system's error number; the caller that collects the
// failures names them, so the file is then not reported here as well.
class OutFile {
  public:
    OutFile() = default;
    ~OutFile() { Close(); }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool Open(const std::string& path, bool binary, bool report,
              std::vector<ParameterFileFailure>* failures) {
        failures_ = failures;
        path_ = path;
        f_ = std::fopen(path.c_str(), binary ? "wb" : "w");
        if (f_ == nullptr) {
            Fail(errno);
            if (report && failures == nullptr) ReportCannotOpen(path);
        }
        return f_ != nullptr;
    }
    bool IsOpen() const { return f_ != nullptr || inMemory_; }
    // Opens this as a stretch of a file: its text stays in memory until the
    // file takes it with AppendStretch.
    void OpenStretch() { inMemory_ = true; }
    // Adds the text of the stretch `part` to this file and empties `part`
    // (keeping its memory for the next stretch).
    void AppendStretch(OutFile& part) {
        if (f_ != nullptr) {
            Flush();
            if (!part.buf_.empty() &&
                std::fwrite(part.buf_.data(), 1, part.buf_.size(), f_) != part.buf_.size())
                Fail(errno);
        }
        part.buf_.clear();
    }
    void Close() {
        if (f_ == nullptr) return;
        Flush();
        if (std::fflush(f_) != 0) Fail(errno);
        if (std::fclose(f_) != 0) Fail(errno);
        f_ = nullptr;
    }

    void Put(std::string_view s) {
        if (!IsOpen()) return;
        buf_.append(s);
        MaybeFlush();
    }
    [[gnu::format(printf, 2, 3)]] void Printf(const char* fmt, ...) {
        char text[512];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        if (n > 0)
            Put(std::string_view(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)));
    }
    // v with `decimals` digits after the point, as "%.<decimals>f" writes it
    // in the C locale, and the character `after`: the hot path of the text
    // files, without the format parsing of printf.
    void Fixed(double v, int decimals, char after) {
        if (!IsOpen()) return;
        char text[48];
        auto [end, ec] =
            std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, decimals);
        if (ec != std::errc()) {
            Printf("%.*f%c", decimals, v, after);
            return;
        }
        *end++ = after;
        Put(std::string_view(text, static_cast<size_t>(end - text)));
    }
    void FixedTab(double v, int decimals) { Fixed(v, decimals, '\t'); }
    // An integer and a tab, as "%d\t".
    void IntTab(int v) {
        if (!IsOpen()) return;
        char text[16];
        char* end = std::to_chars(text, text + sizeof text - 1, v).ptr;
        *end++ = '\t';
        Put(std::string_view(text, static_cast<size_t>(end - text)));
    }
    // v / 10^digits with `digits` decimals and a tab, as FixedTab of that
    // quotient writes it (digits 1 .. 4).
    void DecimalTab(long long v, int digits) {
        if (!IsOpen()) return;
        char text[32];
        char* end = WriteScaledDecimal(text, v, digits);
        *end++ = '\t';
        Put(std::string_view(text, static_cast<size_t>(end - text)));
    }
    // A stored PARCOR coefficient (scaled by 32768) with 5 decimals and a tab.
    void ParcorTab(int16_t v) {
        if (!IsOpen()) return;
        char text[32];
        char* end = WriteParcorDecimal(text, v);
        *end++ = '\t';
        Put(std::string_view(text, static_cast<size_t>(end - text)));
    }
    // "-10000\t" for a missing value, else the value divided by 10^digits
    // with `digits` decimals.
    void Value(int v, int digits) {
        if (v == kUndef)
            Put("-10000\t");
        else
            DecimalTab(v, digits);
    }
    void Short(int16_t v) {
        if (!IsOpen()) return;
        auto u = static_cast<uint16_t>(v);
        buf_.push_back(static_cast<char>(u & 0xff));
        buf_.push_back(static_cast<char>(u >> 8));
        MaybeFlush();
    }
    void Float(float v) {
        if (!IsOpen()) return;
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        for (int b = 0; b < 4; ++b) buf_.push_back(static_cast<char>((u >> (8 * b)) & 0xff));
        MaybeFlush();
    }

  private:
    void MaybeFlush() {
        if (f_ != nullptr && buf_.size() >= (1u << 16)) Flush();
    }
    void Flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
            Fail(errno);
        buf_.clear();
    }
    // Records the first failure of this file. Files are written on several
    // threads, so the shared list is locked.
    void Fail(int error) {
        if (failed_ || failures_ == nullptr) return;
        failed_ = true;
        static std::mutex listLock;
        std::lock_guard<std::mutex> hold(listLock);
        failures_->push_back({path_, error});
    }
    std::FILE* f_ = nullptr;
    bool inMemory_ = false;  // a stretch (OpenStretch)
    std::string buf_;
    std::string path_;
    std::vector<ParameterFileFailure>* failures_ = nullptr;
    bool failed_ = false;
};

bool FryFrame(const FeatExtr& r, int i) {
    return (r.vfflags[5 * static_cast<size_t>(i)] & kFryBits) != 0;
}

// Frame index of the first label holding each frame (-1 none), as the label
// cells of the "-nacf" text file need: the first label in tier order with
// ti <= i x 0.01 < tf.
std::vector<int> LabelOfFrames(const LabelTier* tier, int n) {
    std::vector<int> label(static_cast<size_t>(n), -1);
    if (tier == nullptr) return label;
    int count =
        std::min<int>(tier->nLabels, static_cast<int>(std::min(tier->ti.size(), tier->tf.size())));
    for (int k = count - 1; k >= 0; --k) {  // later labels first: the first one wins
        double ti = tier->ti[k], tf = tier->tf[k];
        if (!(tf > ti)) continue;
        double from = std::clamp(std::ceil(ti / kLabelFrame) - 1.0, 0.0, static_cast<double>(n));
        double to = std::clamp(std::floor(tf / kLabelFrame) + 2.0, 0.0, static_cast<double>(n));
        for (int i = static_cast<int>(from); i < static_cast<int>(to); ++i) {
            double t = i * kLabelFrame;
            if (ti <= t && t < tf) label[i] = k;
        }
    }
    return label;
}

struct Writer {
    Writer(FeatExtr& rec, int frames, int order, bool asText, const LabelTier* labels,
           std::vector<ParameterFileFailure>* failed)
        : r(rec), n(frames), p(order), text(asText), tier(labels), failures(failed) {}

    FeatExtr& r;
    int n;
    int p;
    bool text;
    const LabelTier* tier;
    std::vector<ParameterFileFailure>* failures;
    std::shared_ptr<const std::vector<int>> frameLabel;  // LabelOfFrames, for the "-nacf" text

    OutFile aspnoise, f0cand, rms, sbrms, parcor, lpc, lpccep, lpcmcep, lsp, formant, dat, nacf;

    // Every file that frames write into.
    static const std::vector<OutFile Writer::*>& FrameFiles() {
        static const std::vector<OutFile Writer::*> files = {
            &Writer::aspnoise, &Writer::f0cand,  &Writer::rms,    &Writer::sbrms,
            &Writer::parcor,   &Writer::lpc,     &Writer::lpccep, &Writer::lpcmcep,
            &Writer::lsp,      &Writer::formant, &Writer::dat,    &Writer::nacf};
        return files;
    }

    // Makes this writer format stretches of the files `whole` has open.
    void OpenStretchesOf(const Writer& whole) {
        for (OutFile Writer::*f : FrameFiles())
            if ((whole.*f).IsOpen()) (this->*f).OpenStretch();
        frameLabel = whole.frameLabel;
    }

    std::string Name(const std::string& prefix, const char* suffix) { return prefix + suffix; }

    // A family file: "<prefix><suffix>.txt" or the binary extension.
    void OpenFamily(OutFile& f, short on, const std::string& prefix, const char* suffix,
                    const char* binaryExt) {
        if (on != 1) return;
        f.Open(prefix + suffix + (text ? ".txt" : binaryExt), !text, true, failures);
    }

    void WriteFryFile() {
        OutFile fry;
        if (!fry.Open(r.paramOutDir + r.wavBase + "-fry.ctr", false, true, failures)) return;
        // Sub-frame j stands at (j - 2) dt; a run covers its fry sub-frames.
        double dt = (r.frameshift / 5) / static_cast<double>(r.sampfreq);
        long entries = 5L * n;
        const FrameTrack& v = r.vfflags;
        auto isFry = [&](long k) {
            return k < static_cast<long>(v.size()) && (v[k] & kFryBits) != 0;
        };
        long k = 0;
        while (k < entries) {
            if (isFry(k + 1)) {
                double start = (k - 1) * dt;
                long m = k;
                while ((isFry(m + 2) || isFry(m + 3)) && m + 3 < entries) ++m;
                fry.Printf("%s\t%.4f\t", r.wavBase.c_str(), start);
                fry.Printf("%.4f\tfr\r\n", m * dt);
                k = m + 2;
            } else {
                ++k;
            }
        }
    }

    void OpenFiles(const std::string& prefix) {
        const FeatExtrOptions& o = r.options;
        aspnoise.Open(Name(prefix, "-aspnoise.txt"), false, false, failures);
        aspnoise.Put("f1f3syn(-1 ~ 1)\ta1-a3[dB]\tbreathpow[dB]\n");
        if (o.saveFry == 1) WriteFryFile();
        OpenFamily(f0cand, o.saveF0Candidates, prefix, "-f0cand", ".sht");
        OpenFamily(rms, o.saveRms, prefix, "-rms", ".sht");
        if (text) rms.Put(kRmsHeader);
        OpenFamily(sbrms, o.saveSubBandRms, prefix, "-sbrms", ".sht");
        OpenFamily(parcor, o.saveParcor, prefix, "-parcor", ".sht");
        int f1 = static_cast<int>(o.lipsync.centerF1) / 10;
        if (text) {
            parcor.Printf("%d\t%d\n", p, f1);
        } else {
            parcor.Short(static_cast<int16_t>(p));
            parcor.Short(StoreTruncated(f1));
        }
        OpenFamily(lpc, o.saveLpc, prefix, "-lpc", ".flt");
        OpenFamily(lpccep, o.saveLpcCepstrum, prefix, "-lpccep", ".flt");
        OpenFamily(lpcmcep, o.saveLpcMelCepstrum, prefix, "-lpcmcep", ".flt");
        OpenFamily(lsp, o.saveLsp, prefix, "-lsp", ".sht");
        OpenFamily(formant, o.saveFormant, prefix, "-formant", ".sht");
        if (o.saveDat == 1) {
            std::string datPath = prefix + ".dat";
            if (dat.Open(datPath, false, true, failures)) {
                dat.Printf("%s\n%s\n", r.wavBase.c_str(), datPath.c_str());
                for (int c = 1; c <= kDatValues; ++c) dat.Printf("%d\t", c);
                dat.Printf("\n50\t%d\t46\n", n / 5);
            }
        }
        OpenFamily(nacf, o.saveNormAcf, prefix, "-nacf", ".sht");
    }

    // A line or block of values of one frame.
    void Doubles(OutFile& f, const double* v, int count) {
        if (!f.IsOpen()) return;
        for (int j = 0; j < count; ++j) {
            if (text)
                f.FixedTab(v[j], 5);
            else
                f.Float(static_cast<float>(v[j]));
        }
        if (text) f.Put("\n");
    }

    void Shorts(OutFile& f, std::initializer_list<int> v) {
        for (int x : v) {
            if (text)
                f.IntTab(x);
            else
                f.Short(static_cast<int16_t>(x));
        }
        if (text) f.Put("\n");
    }

    void WriteRmsText(int i) {
        int lag = r.f0cand[0][i];
        if (lag < 1) {
            rms.Put("-10000\t-10000\t");
        } else {
            rms.FixedTab(r.sampfreq / lag, 2);
            rms.DecimalTab(r.f0cand[1][i], 3);
        }
        for (const FrameTrack* t : {&r.power, &r.sonorantPower, &r.highPower, &r.midPower})
            rms.DecimalTab((*t)[i], 2);
        rms.Value(r.lowPower[i], 2);
        int semitone = r.f0semitone[i], code = r.f0reliability[i];
        bool valid = semitone >= 1 && code >= 11;
        if (valid)
            rms.FixedTab(std::pow(2.0, (semitone / 100.0 + 36.37632) / 12.0), 2);
        else
            rms.Put("-10000\t");
        rms.IntTab(code);
        rms.DecimalTab(r.a1a3[i], 2);
        rms.DecimalTab(r.f1f3syn[i], 3);
        rms.Value(r.h1a1[i], 2);
        rms.DecimalTab(r.breathpow[i], 2);
        if (r.ips[i] == 0)
            rms.Put("-10000\t");
        else
            rms.Value(r.ips[i], 2);
        rms.Value(r.h1a3[i], 2);
        if (valid)
            rms.DecimalTab(semitone, 2);
        else
            rms.Put("-10000\t");
        rms.Value(r.deltaF0[i], 2);
        for (int k = 0; k < 6; ++k) rms.Value(r.hnr[k][i], 2);
        rms.Put(FryFrame(r, i) ? "fr\n" : "\n");
    }

    void WriteRms(int i) {
        if (!rms.IsOpen()) return;
        if (text) {
            WriteRmsText(i);
            return;
        }
        for (const FrameTrack* t :
             {&r.power, &r.sonorantPower, &r.highPower, &r.midPower, &r.lowPower, &r.a1a3,
              &r.f1f3syn, &r.h1a1, &r.breathpow, &r.ips})
            rms.Short((*t)[i]);
    }

    // The six shape values of a frame, with the missing cases of the file.
    void NacfShape(int i, int16_t out[6]) {
        int16_t v[6] = {r.bestPeakValue[i], r.bestLag[i],          r.bestLobeWidth[i],
                        r.peakRatio[i],     r.halfLagDeviation[i], r.lobeWidthRatio[i]};
        int kept = r.halfLagDeviation[i] == kUndef ? 0 : (r.bestLag[i] == kUndef ? 3 : 6);
        for (int k = 0; k < 6; ++k) out[k] = k < kept ? v[k] : kUndef;
    }

    void LabelCell(int i) {
        int k = (*frameLabel)[i];
        if (k < 0 || tier->text1.size() <= static_cast<size_t>(k) || tier->text1[k].empty()) {
            nacf.Put("?\t?");
            return;
        }
        const std::string& label = tier->text1[k];
        double t = i * kLabelFrame;
        if (t <= tier->ti[k] + kTransitionEdge || t >= tier->tf[k] - kTransitionEdge) {
            nacf.Put("tr\t");
        } else {
            nacf.Put(label);
            nacf.Put("\t");
        }
        nacf.Put(label);
        nacf.Put("\t");
    }

    void WriteNacf(int i) {
        if (!nacf.IsOpen()) return;
        int16_t shape[6];
        NacfShape(i, shape);
        if (!text) {
            for (int16_t v : shape) nacf.Short(v);
            nacf.Short(r.tilt[i]);
            return;
        }
        for (int16_t v : shape) nacf.Value(v, 3);
        nacf.DecimalTab(r.tilt[i], 3);
        nacf.DecimalTab(r.a1a3[i], 2);
        nacf.DecimalTab(r.f1f3syn[i], 3);
        nacf.IntTab(r.f0cand[4][i]);
        nacf.DecimalTab(r.f0cand[5][i], 3);
        LabelCell(i);
        nacf.Put("\n");
    }

    void WriteFormants(int i) {
        if (!formant.IsOpen()) return;
        auto f = [&](int k) { return r.formant[k][i] < 1 ? kUndef : r.formant[k][i]; };
        if (text)
            Shorts(formant,
                   {f(0), f(1), f(2), f(3), r.motionAux2[i], r.motionAux3[i], r.motionAux1[i]});
        else
            Shorts(formant, {r.formant[0][i], r.formant[1][i], r.formant[2][i], r.formant[3][i],
                             r.motionAux2[i], r.motionAux3[i]});
    }

    // The files that the predictor of a frame gives: PARCOR, LPC, the two
    // cepstra (the mel-cepstrum also into its tracks), the line spectral pairs
    // and the ".dat" mouth values, which sum over groups of five frames.
    // Frames from .. to-1, from the first frame of a group of five. Stretches
    // of these files are formatted at once, so each has its own work areas
    // for the predictor and the warping network rather than the record's.
    void WritePredictorFamilies(int from, int to) {
        auto levinson = std::make_unique<LpcWorkMatrix>();
        auto warp = std::make_unique<LpcWorkMatrix>();
        double a[kMaxLpcOrder + 1] = {};
        double work[kMaxLpcOrder + 2] = {};
        double lsf[kMaxLpcOrder + 2] = {};
        float mouthSum = 0.0f;
        int mouthCount = 0;
        for (int i = from; i < to; ++i)
            WritePredictorFrame(i, *levinson, *warp, a, work, lsf, mouthSum, mouthCount);
    }

    // The lines of frames from .. to-1 of a file written a frame at a time.
    template <void (Writer::*write)(int)>
    void EachFrame(int from, int to) {
        for (int i = from; i < to; ++i) (this->*write)(i);
    }

    void WritePredictorFrame(int i, LpcWorkMatrix& levinson, LpcWorkMatrix& warp, double* a,
                             double* work, double* lsf, float& mouthSum, int& mouthCount) {
        ParcorToPredictor(r, i, levinson, a);
        if (parcor.IsOpen()) {
            for (int j = 1; j <= p; ++j) {
                if (text)
                    parcor.ParcorTab(r.parcor[j][i]);
                else
                    parcor.Short(r.parcor[j][i]);
            }
            if (text) parcor.Put("\n");
        }
        Doubles(lpc, a + 1, p);
        if (r.options.saveLpcCepstrum == 1 && a[0] > 0.0) {
            work[0] = std::log10(a[0]);
            for (int m = 1; m <= p; ++m) {
                double c = -a[m];
                for (int j = 1; j < m; ++j)
                    c -= (1.0 - static_cast<double>(j) / m) * a[j] * work[m - j];
                work[m] = c;
            }
            Doubles(lpccep, work, p + 1);
        }
        if (a[0] != 0.0) {
            StoreMelCepstrum(r, i, a, work, warp);
            Doubles(lpcmcep, work, p + 1);
        }
        // The ".dat" mouth value needs the line spectral pairs even when they
        // are not saved.
        if ((r.options.saveLsp == 1 && lsp.IsOpen()) || dat.IsOpen()) {
            LpcToLsp(a, lsf, p, 128, 4, 15, 1e-6);
            for (int j = 0; j <= p; ++j) lsf[j] *= r.sampfreq;
            if (lsp.IsOpen()) {
                for (int j = 0; j < p; ++j) {
                    if (text)
                        lsp.Printf("%d\t", static_cast<int>(StoreRounded(lsf[j])));
                    else
                        lsp.Short(StoreRounded(lsf[j]));
                }
                if (text) lsp.Put("\n");
            }
        }
        if (dat.IsOpen()) {
            if (r.f0reliability[i] > kF0ValidAbove || FryFrame(r, i)) {
                mouthSum += static_cast<float>(lsf[1]);
                ++mouthCount;
            }
            if (i % 5 == 4) {
                int mouth = -1;
                if (mouthSum > 0.0f && mouthCount >= 2)
                    mouth = std::min(static_cast<int>(mouthSum / 10.0f / mouthCount - 20.0f) * 2,
                                     kMaxMouth);
                if (r.motion.androidMotion.size() > 0 &&
                    r.motion.androidMotion[0].size() > static_cast<size_t>(i / 5))
                    r.motion.androidMotion[0][i / 5] = static_cast<int16_t>(mouth);
                for (int c = 0; c < kDatValues; ++c) {
                    if (c == kDatMouthColumn)
                        dat.Printf("%d\t", mouth);
                    else
                        dat.Put("-1\t");
                }
                dat.Put("\n");
                mouthSum = 0.0f;
                mouthCount = 0;
            }
        }
    }

    void WriteF0Candidates(int i) {
        if (f0cand.IsOpen()) {
            for (int k = 0; k < 16; ++k) {
                if (text)
                    f0cand.IntTab(r.f0cand[k][i]);
                else
                    f0cand.Short(r.f0cand[k][i]);
            }
            if (text) f0cand.Put("\n");
        }
    }

    void WriteAspirationNoise(int i) {
        if (aspnoise.IsOpen()) {
            aspnoise.DecimalTab(r.f1f3syn[i], 3);
            aspnoise.DecimalTab(r.a1a3[i], 2);
            aspnoise.Fixed(r.breathpow[i] / 100.0, 2, '\n');
        }
    }

    void WriteSubBandPowers(int i) {
        if (sbrms.IsOpen()) {
            for (int j = 0; j < 5; ++j) {
                size_t e = 5 * static_cast<size_t>(i) + j;
                if (text) {
                    sbrms.FixedTab(r.subframePowerLow[e] / 100.0, 1);
                    sbrms.Fixed(r.subframePowerMid[e] / 100.0, 1, '\n');
                } else {
                    sbrms.Short(r.subframePowerLow[e]);
                    sbrms.Short(r.subframePowerMid[e]);
                }
            }
        }
    }

    // Every file of frames 0 .. n-1, on the analysis threads. The frames are
    // cut into stretches; a round of stretches is formatted in memory, each
    // file's text of a stretch by one task, and then each file takes its
    // stretches in order on a task of its own. So the files read as if written
    // frame by frame, and no more than a round of text is held at once. The
    // files are independent of one another, and only the predictor families
    // write into tracks (the mel-cepstrum, the mouth values), each frame into
    // its own entries, which no other file reads.
    void WriteAllFrames() {
        using StretchWrite = void (Writer::*)(int from, int to);
        static const StretchWrite kWrites[] = {&Writer::WritePredictorFamilies,
                                               &Writer::EachFrame<&Writer::WriteRms>,
                                               &Writer::EachFrame<&Writer::WriteNacf>,
                                               &Writer::EachFrame<&Writer::WriteF0Candidates>,
                                               &Writer::EachFrame<&Writer::WriteSubBandPowers>,
                                               &Writer::EachFrame<&Writer::WriteFormants>,
                                               &Writer::EachFrame<&Writer::WriteAspirationNoise>};
        constexpr int kinds = static_cast<int>(std::size(kWrites));
        const int threads = FrameLoopThreads();
        std::vector<std::unique_ptr<Writer>> parts;
        for (int k = 0; k < kStretchesPerRound; ++k) {
            parts.push_back(std::make_unique<Writer>(r, n, p, text, tier, nullptr));
            parts.back()->OpenStretchesOf(*this);
        }
        const std::vector<OutFile Writer::*>& files = FrameFiles();
        for (int first = 0; first < n; first += kStretchesPerRound * kStretchFrames) {
            const int stretches =
                std::min(kStretchesPerRound, (n - first + kStretchFrames - 1) / kStretchFrames);
            // Stretch by stretch, so that the round's first stretches end first.
            sys::ParallelFor(stretches * kinds, threads, [&](int task) {
                const int k = task / kinds;
                const int from = first + k * kStretchFrames;
                (parts[k].get()->*kWrites[task % kinds])(from, std::min(n, from + kStretchFrames));
            });
            sys::ParallelFor(static_cast<int>(files.size()), threads, [&](int f) {
                for (int k = 0; k < stretches; ++k)
                    (this->*files[f]).AppendStretch(*parts[k].*files[f]);
            });
        }
    }

    void WriteConfig(const std::string& prefix) {
        OutFile f;
        if (!f.Open(prefix + "-config.txt", false, false, failures)) return;
        const FeatExtrOptions& o = r.options;
        f.Printf("# power threshold [dB] (sonorant frequency band)\n[power threshold]\n%.2f\n",
                 o.powerThreshold / 100.0);
        f.Printf("# power threshold [dB] (whole frequency band)\n[power af threshold]\n%.2f\n",
                 o.powerAfThreshold / 100.0);
        f.Printf("# power threshold [dB] (high frequency band)\n[power hf threshold]\n%.2f\n",
                 o.powerHfThreshold / 100.0);
        f.Put(
            "# F0 estimation method: [0] LPC residual ACF; [1] F1 band ACF; [3] F3 band ACF; [6] "
            "SACF.\n");
        f.Printf("[f0 estimation]\n%d\n", o.f0Method);
    }
};

}  // namespace

void SaveFrameParameters(FeatExtr& rec, const std::string& prefix, int n, const LabelTier* labels,
                         std::vector<ParameterFileFailure>* failures) {
    int p = rec.lpcorder;
    if (n <= 0 || p < 1 || p > kMaxLpcOrder) return;
    n = std::min(n, ParameterFramesHeld(rec));
    if (n <= 0) return;
    if (labels == nullptr && curLabelTier >= 0 && curLabelTier < kLabelTierCount)
        labels = &labelTiers[curLabelTier];

    Writer w(rec, n, p, rec.options.paramFormat == 1, labels, failures);
    if (rec.options.saveNormAcf == 1 && w.text)
        w.frameLabel = std::make_shared<const std::vector<int>>(LabelOfFrames(labels, n));
    w.OpenFiles(prefix);
    // The mouth values of the ".dat" file go into androidMotion[0] too, each
    // stretch into its own entries: the track takes its frames before the threads run.
    if (w.dat.IsOpen()) MotionTrackToWrite(rec.motion, rec.motion.androidMotion, 0);

    w.WriteAllFrames();
    w.WriteConfig(prefix);
    if (w.dat.IsOpen()) w.dat.Printf("1\n0\t%s.wav\n", rec.wavBase.c_str());
}

}  // namespace kelvora
