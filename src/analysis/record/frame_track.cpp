#include "analysis/record/frame_track.h"

#include <algorithm>

#include "analysis/record/feat_extr.h"

namespace kelvora {

namespace {

constexpr int kFrameMargin = 10;  // entries beyond the frame count in every frame track
constexpr int kMotionMargin = 20;
constexpr int kSubframeMargin = 2;
constexpr size_t kMarkerTracks = 20;  // 2 groups of 10 markers

template <typename Track, typename Value>
void ResizeGroup(std::vector<Track>& group, size_t tracks, size_t n, Value fill) {
    group.resize(tracks);
    for (Track& t : group) ResizeTrack(t, n, fill);
}

// Replaces the group by `tracks` fresh tracks of n entries: unlike a resize,
// this gives back the memory of longer old tracks.
template <typename Track, typename Value>
void FreshGroup(std::vector<Track>& group, size_t tracks, size_t n, Value fill) {
    std::vector<Track> fresh(tracks, Track(n, fill));
    group.swap(fresh);
}

// Sizes the group for n entries; n = 0 leaves `tracks` empty tracks that hold
// no memory.
template <typename Track, typename Value>
void SizeOrReleaseGroup(std::vector<Track>& group, size_t tracks, size_t n, Value fill) {
    if (n > 0)
        ResizeGroup(group, tracks, n, fill);
    else
        FreshGroup(group, tracks, 0, fill);
}

// Adds filled tracks of n entries until the group holds `tracks`.
template <typename Track, typename Value>
void GrowGroup(std::vector<Track>& group, size_t tracks, size_t n, Value fill) {
    while (group.size() < tracks) group.emplace_back(n, fill);
}

}  // namespace

size_t ParcorTracks(const FeatExtr& rec) {
    return static_cast<size_t>(std::clamp<int>(rec.lpcorder, 0, kMaxLpcOrder)) + 1;
}

size_t MelCepstrumTracks(const FeatExtr& rec) {
    return 2 * ParcorTracks(rec);
}

std::vector<FrameTrack*> UndefinedFilledFrameTracks(FeatExtr& rec) {
    return {&rec.power,
            &rec.sonorantPower,
            &rec.highPower,
            &rec.midPower,
            &rec.lowPower,
            &rec.deltaPower,
            &rec.power1000to2500,
            &rec.chosenLag,
            &rec.f0semitone,
            &rec.deltaF0,
            &rec.motionAux1,
            &rec.motionAux2,
            &rec.motionAux3,
            &rec.periodicity,
            &rec.f0Lag,
            &rec.peakRatio,
            &rec.halfLagDeviation,
            &rec.lobeWidthRatio,
            &rec.bestPeakValue,
            &rec.bestLag,
            &rec.bestLobeWidth,
            &rec.tilt,
            &rec.a1a3,
            &rec.f1f3syn,
            &rec.f1f4syn,
            &rec.h1a1,
            &rec.h1a3,
            &rec.breathpow,
            &rec.a1Level,
            &rec.a2Level,
            &rec.a3Level,
            &rec.a4Level,
            &rec.a5Level,
            &rec.ips};
}

std::vector<FrameTrack*> ZeroFilledFrameTracks(FeatExtr& rec) {
    return {&rec.spectralChange, &rec.spectralChangeLong, &rec.f0reliability, &rec.frameState,
            &rec.midActivity,    &rec.voicingMarks,       &rec.specPeaks,     &rec.segmentWork1,
            &rec.segmentWork2,   &rec.aspirationFlags,    &rec.speechRate};
}

void ResizeFrameArrays(FeatExtr& rec, int n, TrackUse use) {
    n = std::max(n, 0);
    size_t frames = static_cast<size_t>(n) + kFrameMargin;
    size_t perSample = static_cast<size_t>(std::max(rec.nstotal, 0)) + 100;
    ResizeTrack(rec.lowBandWave, perSample, 0);
    if (use == TrackUse::kAll)
        ResizeTrack(rec.midBandEnvelope, perSample, 0);
    else
        FrameTrack().swap(rec.midBandEnvelope);  // frees the memory, unlike clear()

    for (FrameTrack* t : UndefinedFilledFrameTracks(rec))
        ResizeTrack(*t, frames, kUndefinedTrackValue);
    ResizeGroup(rec.f0cand, 16, frames, kUndefinedTrackValue);
    ResizeGroup(rec.formant, 4, frames, kUndefinedTrackValue);
    ResizeGroup(rec.hnr, 6, frames, kUndefinedTrackValue);
    ResizeGroup(rec.parcor, ParcorTracks(rec), frames, kUndefinedTrackValue);
    ResizeGroup(rec.lpcmcep, MelCepstrumTracks(rec), frames, kUndefinedFloatTrackValue);

    for (FrameTrack* t : ZeroFilledFrameTracks(rec)) ResizeTrack(*t, frames, 0);
    ResizeTrack(rec.vfflags, 5 * frames, 0);
    size_t subframes = 5 * (static_cast<size_t>(n) + kSubframeMargin);
    ResizeTrack(rec.subframePowerLow, subframes, 0);
    ResizeTrack(rec.subframePowerMid, subframes, 0);

    ResizeMotionArrays(rec, n, use);
}

void EnsureOrderTracks(FeatExtr& rec) {
    size_t frames = rec.power.size();
    GrowGroup(rec.parcor, ParcorTracks(rec), frames, kUndefinedTrackValue);
    GrowGroup(rec.lpcmcep, MelCepstrumTracks(rec), frames, kUndefinedFloatTrackValue);
}

void ResizeMotionArrays(FeatExtr& rec, int n, TrackUse use) {
    size_t frames = static_cast<size_t>(std::max(n, 0)) + kMotionMargin;
    // The tracks that only motion readers, the online engine and the view
    // fill or read: no length in a parameter-file run.
    size_t inputs = use == TrackUse::kAll ? frames : 0;
    MotionTracks& m = rec.motion;
    ResizeGroup(m.motiontracks, MotionTracks::kActuators, frames, kUndefinedTrackValue);
    SizeOrReleaseGroup(m.motionStateTracks, 16, inputs, int16_t{0});
    ResizeGroup(m.lookTargetTracks, 3, frames, kUndefinedTrackValue);
    ResizeGroup(m.androidMotion, 6, frames, int16_t{-1});
    ResizeGroup(m.emotionTracks, 6, frames, int16_t{-1});
    SizeOrReleaseGroup(m.trackedFaceTracks, 4, inputs, int16_t{-1});
    ResizeGroup(m.lipTracks, 2, frames, kUndefinedTrackValue);
    ResizeGroup(m.headPitchTracks, 2, frames, kUndefinedTrackValue);
    ResizeGroup(m.torsoTracks, 2, frames, kUndefinedTrackValue);
    ResizeTrack(m.f0HeadPitch, frames, kUndefinedTrackValue);
    ResizeMarkerTracks(rec, 0);
    for (int a = 0; a < 3; ++a) {
        SizeOrReleaseGroup(m.angleTracks[a], 2, inputs, kUndefinedTrackValue);
        SizeOrReleaseGroup(m.angleDeltaTracks[a], 2, inputs, kUndefinedTrackValue);
    }
    ResizeGroup(m.angleAux1, 2, frames, kUndefinedTrackValue);
    ResizeGroup(m.angleAux2, 2, frames, kUndefinedTrackValue);
}

void ResizeMarkerTracks(FeatExtr& rec, size_t rows) {
    for (auto* group : {&rec.motion.markerX, &rec.motion.markerY, &rec.motion.markerZ})
        FreshGroup(*group, kMarkerTracks, rows, kUndefinedFloatTrackValue);
}

}  // namespace kelvora
