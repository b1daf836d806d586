#include "analysis/record/motion_track_sizing.h"

#include <optional>

#include "analysis/record/motion_tracks.h"

namespace kelvora {

namespace {

constexpr int16_t kUndefined = kUndefinedTrackValue;

// tracks, fill, input, onWrite
constexpr MotionGroupKind kActuatorKind{MotionTracks::kActuators, kUndefined, true, true};
constexpr MotionGroupKind kAngleKind{2, kUndefined, true, true};
constexpr MotionGroupKind kAngleAuxKind{2, kUndefined, false, true};
constexpr MotionGroupKind kLipOpeningKind{1, kUndefined, false, true};
constexpr MotionGroupKind kF0HeadPitchKind{1, kUndefined, false, false};

// The kind of the group of m at `group`; none for a group that is not one of m's.
std::optional<MotionGroupKind> KindOf(const MotionTracks& m, const std::vector<FrameTrack>& group) {
    // The list is only searched for the group's address: nothing is written.
    for (const MotionGroup& g : MotionGroups(const_cast<MotionTracks&>(m)))
        if (g.tracks == &group) return g.kind;
    return std::nullopt;
}

size_t LengthOf(const MotionTracks& m, const MotionGroupKind& kind) {
    return kind.input ? m.inputFrames : m.frames;
}

void SizeIfEmpty(const MotionTracks& m, FrameTrack& t, const MotionGroupKind& kind) {
    if (t.empty()) ResizeTrack(t, LengthOf(m, kind), kind.fill);
}

}  // namespace

std::vector<MotionGroup> MotionGroups(MotionTracks& m) {
    std::vector<MotionGroup> groups = {
        {&m.motiontracks, kActuatorKind},
        // Zeros take memory only where written (the sizing gives their pages back).
        {&m.motionStateTracks, {16, 0, true, false}},
        // The generator writes the look targets only under labels that ask
        // for them, emotions 0-3 (not 4-5), and track 0 alone of the head
        // pitch and the torso; the rest is never written in the window.
        {&m.lookTargetTracks, {3, kUndefined, false, true}},
        {&m.androidMotion, {6, -1, false, true}},
        {&m.emotionTracks, {6, -1, false, true}},
        {&m.trackedFaceTracks, {4, -1, true, true}},
        {&m.lipTracks, {2, kUndefined, false, false}},
        {&m.headPitchTracks, {2, kUndefined, false, true}},
        {&m.torsoTracks, {2, kUndefined, false, true}},
        {&m.headAngleTracks, {3, kUndefined, true, true}},
        {&m.angleAux1, kAngleAuxKind},
        {&m.angleAux2, kAngleAuxKind},
    };
    for (int a = 0; a < 3; ++a) {
        groups.push_back({&m.angleTracks[a], kAngleKind});
        groups.push_back({&m.angleDeltaTracks[a], kAngleKind});
    }
    return groups;
}

size_t MotionTrackLength(const MotionTracks& m, const std::vector<FrameTrack>& group) {
    std::optional<MotionGroupKind> kind = KindOf(m, group);
    return kind ? LengthOf(m, *kind) : 0;
}

FrameTrack* MotionTrackToWrite(MotionTracks& m, std::vector<FrameTrack>& group, int k) {
    if (k < 0 || static_cast<size_t>(k) >= group.size()) return nullptr;
    FrameTrack& t = group[static_cast<size_t>(k)];
    if (!t.empty()) return &t;
    if (std::optional<MotionGroupKind> kind = KindOf(m, group)) SizeIfEmpty(m, t, *kind);
    return &t;
}

FrameTrack& MotionTrackToWrite(MotionTracks& m, FrameTrack& single) {
    if (&single == &m.lipOpening) SizeIfEmpty(m, single, kLipOpeningKind);
    if (&single == &m.f0HeadPitch) SizeIfEmpty(m, single, kF0HeadPitchKind);
    return single;
}

void SizeMotionTracksNow(MotionTracks& m) {
    for (const MotionGroup& g : MotionGroups(m))
        for (FrameTrack& t : *g.tracks) SizeIfEmpty(m, t, g.kind);
    MotionTrackToWrite(m, m.lipOpening);
}

void ReleaseMotionTrack(std::vector<FrameTrack>& group, size_t k) {
    if (k < group.size()) FrameTrack().swap(group[k]);
}

MotionTrackView ViewMotionTrack(const MotionTracks& m, const std::vector<FrameTrack>& group,
                                int k) {
    if (k < 0 || static_cast<size_t>(k) >= group.size()) return {};
    std::optional<MotionGroupKind> kind = KindOf(m, group);
    const FrameTrack* t = &group[static_cast<size_t>(k)];
    return kind ? MotionTrackView(t, LengthOf(m, *kind), kind->fill) : MotionTrackView(t, 0, 0);
}

}  // namespace kelvora
