#include "analysis/record/frame_track.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "platform/sys/memory_pages.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

int FrameCount(const FeatExtr& rec) {
    return rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
}

namespace {

constexpr int kFrameMargin = 10;  // entries beyond the frame count in every frame track
constexpr int kMotionMargin = 20;
constexpr int kSubframeMargin = 2;
constexpr size_t kMarkerTracks = 20;  // 2 groups of 10 markers

// The fills of one resize. A fill's cost is the first touch of the fresh
// track's pages, and the tracks are independent of one another, so a long
// recording's fills run on the analysis threads.
class TrackFills {
  public:
    template <typename Track, typename Value>
    void Add(Track& t, size_t n, Value fill) {
        fills_.emplace_back([&t, n, fill] {
            ResizeTrack(t, n, fill);
            // A track of integer zeros takes memory only where written: its
            // whole pages go back and read 0 again.
            if constexpr (std::is_integral_v<Value>) {
                if (fill == 0) sys::ReleasePages(t.data(), t.size() * sizeof(t[0]));
            }
        });
        entries_ += n;
    }
    // The group gets `tracks` tracks at once; their fills join the others.
    template <typename Track, typename Value>
    void AddGroup(std::vector<Track>& group, size_t tracks, size_t n, Value fill) {
        group.resize(tracks);
        for (Track& t : group) Add(t, n, fill);
    }
    void Run() {
        // Below this many entries a thread costs more than the fills it takes.
        constexpr size_t kParallelEntries = size_t{1} << 22;
        int threads = entries_ >= kParallelEntries ? FrameLoopThreads() : 1;
        sys::ParallelFor(static_cast<int>(fills_.size()), threads, [&](int j) { fills_[j](); });
        fills_.clear();
        entries_ = 0;
    }

  private:
    std::vector<std::function<void()>> fills_;
    size_t entries_ = 0;
};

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
void SizeOrReleaseGroup(TrackFills& fills, std::vector<Track>& group, size_t tracks, size_t n,
                        Value fill) {
    if (n > 0)
        fills.AddGroup(group, tracks, n, fill);
    else
        FreshGroup(group, tracks, 0, fill);
}

// The motion and pose tracks of ResizeMotionArrays, as fills; `later`: the
// groups keep their track counts but no entries (ResizeMotionArrays comes later).
// The groups sized on write get their track counts and the lengths they take.
void AddMotionFills(TrackFills& fills, FeatExtr& rec, int n, TrackUse use, bool later = false) {
    size_t frames = later ? 0 : static_cast<size_t>(std::max(n, 0)) + kMotionMargin;
    // The tracks that only motion readers, the online engine and the view
    // fill or read: no length in a parameter-file run. Nor do the actuator
    // tracks have one there: the generator writes them, but nothing that run
    // writes reads them (64 tracks, 46 MB an hour).
    size_t inputs = use == TrackUse::kAll ? frames : 0;
    MotionTracks& m = rec.motion;
    m.frames = frames;
    m.inputFrames = inputs;
    for (const MotionGroup& g : MotionGroups(m)) {
        const size_t length = g.kind.onWrite ? 0 : g.kind.input ? inputs : frames;
        SizeOrReleaseGroup(fills, *g.tracks, g.kind.tracks, length, g.kind.fill);
    }
    if (frames > 0)
        fills.Add(m.f0HeadPitch, frames, kUndefinedTrackValue);
    else
        FrameTrack().swap(m.f0HeadPitch);
    FrameTrack().swap(m.lipOpening);
    ResizeMarkerTracks(rec, 0);
}

// The mel-cepstrum group with its 2p + 2 tracks: c0 .. cp for n frames, the
// tracks after them without entries (frames = 0: none has any).
void AddMelCepstrumFills(TrackFills& fills, FeatExtr& rec, size_t frames) {
    FreshGroup(rec.lpcmcep, MelCepstrumTracks(rec), 0, kUndefinedFloatTrackValue);
    if (frames == 0) return;
    for (size_t k = 0; k < ParcorTracks(rec); ++k)
        fills.Add(rec.lpcmcep[k], frames, kUndefinedFloatTrackValue);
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
            &rec.segmentWork2,   &rec.aspirationFlags,    &rec.speechRate,    &rec.voiceActivity};
}

std::vector<FrameTrack*> FilledAheadFrameTracks(FeatExtr& rec) {
    std::vector<FrameTrack*> tracks = UndefinedFilledFrameTracks(rec);
    for (auto* group : {&rec.f0cand, &rec.formant, &rec.hnr, &rec.parcor})
        for (FrameTrack& t : *group) tracks.push_back(&t);
    return tracks;
}

void ResizeFrameArrays(FeatExtr& rec, int n, TrackUse use) {
    n = std::max(n, 0);
    size_t frames = static_cast<size_t>(n) + kFrameMargin;
    size_t perSample = static_cast<size_t>(std::max(rec.nstotal, 0)) + 100;
    // The band signal takes memory page by page as the frame loop writes it.
    rec.lowBandWave.AssignZeros(perSample);
    TrackFills fills;

    // A parameter-file run's loop fills these ahead of itself (FilledAheadFrameTracks):
    // until then they read 0 and take no memory.
    const int16_t undefined = use == TrackUse::kAll ? kUndefinedTrackValue : int16_t{0};
    for (FrameTrack* t : UndefinedFilledFrameTracks(rec)) fills.Add(*t, frames, undefined);
    fills.AddGroup(rec.f0cand, 16, frames, undefined);
    fills.AddGroup(rec.formant, 4, frames, undefined);
    fills.AddGroup(rec.hnr, 6, frames, undefined);
    fills.AddGroup(rec.parcor, ParcorTracks(rec), frames, undefined);
    AddMelCepstrumFills(fills, rec, use == TrackUse::kAll ? frames : 0);

    for (FrameTrack* t : ZeroFilledFrameTracks(rec)) fills.Add(*t, frames, int16_t{0});
    fills.Add(rec.vfflags, 5 * frames, int16_t{0});
    size_t subframes = 5 * (static_cast<size_t>(n) + kSubframeMargin);
    fills.Add(rec.subframePowerLow, subframes, int16_t{0});
    fills.Add(rec.subframePowerMid, subframes, int16_t{0});

    // A parameter-file run sizes the motion tracks after its frame loop, which
    // has given the samples back by then (FrameFeatureExtractionThread).
    AddMotionFills(fills, rec, n, use, use == TrackUse::kParameterFiles);
    fills.Run();
}

bool MelCepstrumReleased(const FeatExtr& rec) {
    return !rec.lpcmcep.empty() && rec.lpcmcep[0].empty();
}

void EnsureOrderTracks(FeatExtr& rec) {
    size_t frames = rec.power.size();
    GrowGroup(rec.parcor, ParcorTracks(rec), frames, kUndefinedTrackValue);
    // c0 .. cp as long as the frame tracks (none when released); the tracks
    // after them get no entries.
    const bool released = MelCepstrumReleased(rec);
    GrowGroup(rec.lpcmcep, MelCepstrumTracks(rec), 0, kUndefinedFloatTrackValue);
    if (released) return;
    for (size_t k = 0; k < ParcorTracks(rec); ++k)
        if (rec.lpcmcep[k].empty()) rec.lpcmcep[k].assign(frames, kUndefinedFloatTrackValue);
}

void ResizeMotionArrays(FeatExtr& rec, int n, TrackUse use) {
    TrackFills fills;
    AddMotionFills(fills, rec, n, use);
    fills.Run();
}

void ResizeMarkerTracks(FeatExtr& rec, size_t rows) {
    for (auto* group : {&rec.motion.markerX, &rec.motion.markerY, &rec.motion.markerZ})
        FreshGroup(*group, kMarkerTracks, rows, kUndefinedFloatTrackValue);
}

}  // namespace kelvora
