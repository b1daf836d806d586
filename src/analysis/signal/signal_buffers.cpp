/*
 * Moves a record's samples and tracks in place, and repairs or byte-swaps plain sample vectors.
 * The half-length shifts drop the first half of a buffer, slide the rest to the start and fill the
 * freed end through ShiftLeft, which cuts lengths to each track's size. ShiftSignal instead moves
 * by a signed distance and keeps a running total in timeShift. Both it and ShiftSignalBuffers move
 * the residual too, so that it stays aligned with the samples.
 */
#include "analysis/signal/signal_buffers.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"

namespace kelvora {

namespace {

// The sub-frame power tracks take this value in the freed half of a shift.
constexpr int16_t kShiftedSubframeFill = -24464;

// Moves entries [shift, count) of t to [0, count - shift) and fills the rest of
// [0, count) with `fill`; count is cut to the track's size.
template <typename Track, typename Value>
void ShiftLeft(Track& t, size_t count, size_t shift, Value fill) {
    // The count is cut before the shift, so neither range can leave the track. With count 5 and
    // shift 2, entries 2..4 land in 0..2 and 3..4 take the fill.
    count = std::min(count, t.size());
    shift = std::min(shift, count);
    std::copy(t.begin() + shift, t.begin() + count, t.begin());
    std::fill(t.begin() + (count - shift), t.begin() + count, fill);
}

template <typename Track, typename Value>
void ShiftGroupLeft(std::vector<Track>& group, size_t count, size_t shift, Value fill) {
    for (Track& t : group) ShiftLeft(t, count, shift, fill);
}

}  // namespace

void ShiftSignal(FeatExtr& rec, int n) {
    FrameTrack& s = rec.samples;
    long long total = std::clamp<long long>(rec.nstotal, 0, static_cast<long long>(s.size()));
    // Widened before the absolute value, since negating the lowest int would overflow.
    long long shift = std::min<long long>(std::llabs(static_cast<long long>(n)), total);
    if (n < 0) {
        std::copy(s.begin() + shift, s.begin() + total, s.begin());
        std::fill(s.begin() + (total - shift), s.begin() + total, int16_t{0});
        MoveResidual(rec.residual, -shift, total);
    } else if (n > 0) {
        // Copied from the back because the ranges can overlap and the target lies later; a forward
        // copy would overwrite samples not yet moved.
        std::copy_backward(s.begin(), s.begin() + (total - shift), s.begin() + total);
        std::fill(s.begin(), s.begin() + shift, int16_t{0});
        MoveResidual(rec.residual, shift, total - shift);
    }
    // Adds the requested n, not the cut shift: n = -150 on 100 samples still counts -150.
    rec.timeShift += n;
}

void ShiftFrameTracks(FeatExtr& rec, int frames) {
    if (frames <= 0) return;
    size_t count = static_cast<size_t>(frames);
    size_t shift = count / 2;
    for (FrameTrack* t : UndefinedFilledFrameTracks(rec))
        ShiftLeft(*t, count, shift, kUndefinedTrackValue);
    for (FrameTrack* t : ZeroFilledFrameTracks(rec)) ShiftLeft(*t, count, shift, int16_t{0});
    for (auto* group : {&rec.f0cand, &rec.formant, &rec.hnr, &rec.parcor}) {
        ShiftGroupLeft(*group, count, shift, kUndefinedTrackValue);
    }
    ShiftGroupLeft(rec.lpcmcep, count, shift, kUndefinedFloatTrackValue);
    // Five times the halved frame count keeps sub-frames with their frames: 7 frames shift by 3,
    // so 15 entries, not 35 / 2 = 17.
    ShiftLeft(rec.vfflags, 5 * count, 5 * shift, int16_t{0});
    ShiftLeft(rec.subframePowerLow, 5 * count, 5 * shift, kShiftedSubframeFill);
    ShiftLeft(rec.subframePowerMid, 5 * count, 5 * shift, kShiftedSubframeFill);
    size_t samples = static_cast<size_t>(std::max(rec.nstotal, 0));
    ShiftLeft(rec.lowBandWave, samples, samples / 2, int16_t{0});
    ShiftMotionTracks(rec, frames);
}

void ShiftMotionTracks(FeatExtr& rec, int frames) {
    if (frames <= 0) return;
    size_t count = static_cast<size_t>(frames);
    size_t shift = count / 2;
    MotionTracks& m = rec.motion;
    for (const MotionGroup& g : MotionGroups(m))
        ShiftGroupLeft(*g.tracks, count, shift, g.kind.fill);
    ShiftLeft(m.f0HeadPitch, count, shift, kUndefinedTrackValue);
    ShiftLeft(m.lipOpening, count, shift, kUndefinedTrackValue);
    for (auto* group : {&m.markerX, &m.markerY, &m.markerZ}) {
        ShiftGroupLeft(*group, count, shift, kUndefinedFloatTrackValue);
    }
}

void ShiftSignalBuffers(FeatExtr& rec, int length) {
    if (length <= 0) return;
    size_t count = static_cast<size_t>(length);
    for (FrameTrack* t : {&rec.samples, &rec.samples2}) {
        ShiftLeft(*t, count, count / 2, int16_t{0});
    }
    MoveResidual(rec.residual, -static_cast<long long>(count / 2), static_cast<long long>(count));
}

void BridgeZeroRuns(int16_t* v, int n) {
    int i = 0;
    while (i < n) {
        if (v[i] != 0) {
            ++i;
            continue;
        }
        int start = i;
        while (i < n && v[i] == 0) ++i;
        if (start < 2 || i >= n) continue;  // no sample two before, or none after
        int from = start - 2;
        double a = v[from], b = v[i];
        for (int j = start; j < i; ++j) {
            // For 10, 14, 0, 0, 30 the line runs from 10 to 30 in four steps, giving 20 and 25;
            // the 14 just before the run is left alone.
            v[j] = StoreRounded(a + (b - a) * (j - from) / (i - from));
        }
    }
}

void SwapSampleBytes(int16_t* v, int n) {
    for (int i = 0; i < n; ++i) {
        // Unsigned, so that the right shift brings in zeros rather than copies of the sign bit.
        auto u = static_cast<uint16_t>(v[i]);
        v[i] = static_cast<int16_t>(static_cast<uint16_t>((u << 8) | (u >> 8)));
    }
}

}  // namespace kelvora
