// The prosody line's fields from an analysis record.
#include "motion/prosody_fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"

namespace kelvora {

namespace {

// Turns one frame of an analysis record into a text line of integers. ProsodyFrameFields reads the
// tracks through At and GroupAt, which answer kMissing instead of reading out of range, and fills
// fields 9 to 38. BuildProsodyLine puts the eight leading values in front of them and ends the
// line. DelayedProsodyTime works out a time stamp on its own, and the caller passes the stamp in.
// Nothing is kept between calls.
constexpr int kMissing = kUndefinedTrackValue;
// The F0 semitone scale: Hz = 2^((value / 100 + kSemitoneOffset) / 12).
constexpr double kSemitoneOffset = 36.37632;
// Field 26 carries the F0 only from this reliability code on.
constexpr int kReliableF0 = 11;

int At(const FrameTrack& t, int frame) {
    return frame >= 0 && frame < static_cast<int>(t.size()) ? t[static_cast<size_t>(frame)]
                                                            : kMissing;
}

int GroupAt(const std::vector<FrameTrack>& group, size_t track, int frame) {
    return track < group.size() ? At(group[track], frame) : kMissing;
}

int Cut16(long long v) {
    // Clamping happens in long long before the narrowing, so an oversized value saturates instead
    // of wrapping.
    return static_cast<int>(std::clamp<long long>(v, -32768, 32767));
}

// The score track of the candidate slot that the F0 method follows: slot 0
// for the LPC residual, 1 for the F1 band, 2 for the F3 band, 3 for the
// summary autocorrelation; -1 for any other method.
int F0ScoreTrack(int method) {
    // Each result is 2 x slot + 1, so slot 2 gives track 5.
    switch (method) {
        case F0MethodValue(F0Method::kLpcResidual):
            return 1;
        case F0MethodValue(F0Method::kF1Band):
            return 3;
        case F0MethodValue(F0Method::kF3Band):
            return 5;
        case F0MethodValue(F0Method::kSummaryAcf):
            return 7;
        default:
            return -1;
    }
}

// Formant k in Hz: bins of `framelength` points at the record's rate.
int FormantHz(const FeatExtr& rec, int k, int frame) {
    const int bin = GroupAt(rec.formant, static_cast<size_t>(k), frame);
    if (rec.framelength <= 0) return kMissing;
    // The division is done in double, as an integer one would drop the fraction: bin 32 of 512
    // points at 16000 Hz gives 1000 Hz.
    return Cut16(static_cast<long long>(static_cast<double>(bin) / rec.framelength * rec.sampfreq));
}

}  // namespace

std::array<int, kProsodyFields - 8> ProsodyFrameFields(const FeatExtr& rec, int frame,
                                                       int endFrame) {
    const FeatExtrOptions& o = rec.options;
    const MotionTracks& m = rec.motion;
    std::array<int, kProsodyFields - 8> out{};
    // out[i] is field i + 9.
    auto set = [&out](int field, long long v) { out[static_cast<size_t>(field - 9)] = Cut16(v); };
    auto power = [&](const FrameTrack& t, int threshold) {
        return (At(t, frame) - threshold) / 10;
    };

    // Kept in a variable because fields 21, 26 and 27 to 37 fall back on this clamped value.
    const int f9 = Cut16(power(rec.power, o.powerAfThreshold));
    set(9, f9);
    const int f0 = At(rec.f0semitone, frame);
    const int reliability = At(rec.f0reliability, frame);
    // kMissing is negative, so a missing F0 counts as unvoiced too. Field 10 is in tenths of a Hz:
    // a track value of 4500 is about 110 Hz and goes out as about 1100.
    const bool voiced = f0 > 0;
    set(10,
        voiced ? static_cast<long long>(10.0 * std::pow(2.0, (f0 / 100.0 + kSemitoneOffset) / 12.0))
               : kMissing);
    set(11, reliability);
    set(12, GroupAt(m.lipTracks, 0, frame));
    set(13, GroupAt(m.lipTracks, 1, frame) - 127);
    set(14, GroupAt(m.headPitchTracks, 0, frame));
    set(15, At(rec.motionAux1, frame));
    for (int k = 0; k < 4; ++k) set(16 + k, FormantHz(rec, k, frame));
    set(20, static_cast<long long>(o.lipsync.centerF1));
    // The -1 must be tested before the cast to size_t, which would turn it into a huge index.
    const int scoreTrack = F0ScoreTrack(o.f0Method);
    set(21, scoreTrack < 0 ? f9 : GroupAt(rec.f0cand, static_cast<size_t>(scoreTrack), frame));
    set(22, power(rec.sonorantPower, o.powerThreshold));
    set(23, power(rec.highPower, o.powerThreshold));
    set(24, power(rec.midPower, o.powerThreshold));
    set(25, power(rec.lowPower, o.powerThreshold));
    set(26, voiced && reliability >= kReliableF0 ? f0 / 10 : f9);

    // Fields 27 to 37: a missing source sends field 9's value.
    struct Source {
        const FrameTrack& track;
        int divisor;
    };
    // The position in this list sets the field number, from deltaF0 as 27 to tilt as 37; inserting
    // or reordering entries shifts what the consumer reads.
    const Source sources[] = {{rec.deltaF0, 10},      {rec.a1a3, 10},         {rec.f1f3syn, 1},
                              {rec.h1a1, 10},         {rec.breathpow, 10},    {rec.h1a3, 10},
                              {rec.ips, 1},           {rec.bestPeakValue, 1}, {rec.bestLag, 1},
                              {rec.bestLobeWidth, 1}, {rec.tilt, 1}};
    int field = 27;
    for (const Source& s : sources) {
        // Missing is tested before dividing, since -10000 / 10 would pass as the real value -1000.
        const int v = At(s.track, frame);
        set(field++, v == kMissing ? f9 : v / s.divisor);
    }
    // Written directly, so set's 16-bit clamp does not apply. The end frame itself gives 1.
    out[kProsodyFields - 9] = endFrame - frame + 1;
    return out;
}

std::string BuildProsodyLine(const FeatExtr& rec, int frame, ProsodyLineTime time, int packetId,
                             int speechActive, int endFrame) {
    const auto fields = ProsodyFrameFields(rec, frame, endFrame);
    std::string line = std::to_string(time.seconds) + "," + std::to_string(time.ms) + ",0," +
                       std::to_string(packetId) + "," + std::to_string(speechActive) +
                       ",-10000,-10000,0";
    for (int v : fields) {
        line += ',';
        line += std::to_string(v);
    }
    line += '\n';
    return line;
}

ProsodyLineTime DelayedProsodyTime(int64_t nowSeconds, int nowMs, int delayFrames) {
    const int64_t ms = static_cast<int64_t>(nowMs) - static_cast<int64_t>(delayFrames) * 10;
    // Rounds the shortfall up to whole seconds: 250 ms less 130 frames is -1050, so (999 + 1050) /
    // 1000 borrows 2 and leaves 950 ms. Exactly -1000 borrows 1 and leaves 0.
    const int64_t borrowed = ms < 0 ? (999 - ms) / 1000 : 0;
    return {nowSeconds - borrowed, static_cast<int>(ms + borrowed * 1000)};
}

}  // namespace kelvora
