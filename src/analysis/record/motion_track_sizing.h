// Which motion and pose tracks a sizing fills at once and which take their
// entries only when something writes them, and the routines that write and
// read the latter. An hour of 10 ms frames is 0.72 MB a track; most of the
// 64 actuator tracks, the tracks of the motion files, the look targets and the
// emotion, head-pitch and torso tracks that the speech-motion generator
// leaves alone are never written in a window that shows a recording, so they
// hold no entries until written.
//
//   if (FrameTrack* t = MotionTrackToWrite(rec.motion, rec.motion.motiontracks, jaw))
//       if (f < t->size()) (*t)[f] = value;
//   MotionTrackView v = ViewMotionTrack(rec.motion, rec.motion.motiontracks, jaw);
//   if (f < v.size()) use(v[f]);   // the group's fill where nothing was written
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct MotionTracks;

// How a sizing treats one group of the motion tracks.
struct MotionGroupKind {
    size_t tracks = 0;  // tracks in the group
    int16_t fill = 0;   // the value of an entry never written
    // Left empty by a parameter-file run (TrackUse::kParameterFiles), which
    // neither writes nor reads it.
    bool input = false;
    // Each track takes its entries only when first written (MotionTrackToWrite).
    bool onWrite = false;
};

struct MotionGroup {
    std::vector<FrameTrack>* tracks = nullptr;
    MotionGroupKind kind;
};

// The per-frame groups of the motion tracks (all but the capture markers),
// each with its kind; the single tracks f0HeadPitch and lipOpening count as
// groups of one and are not listed (MotionTrackToWrite takes them alone).
std::vector<MotionGroup> MotionGroups(MotionTracks& m);

// The entries each track of `group` holds once written: the frames + 20 of
// the last sizing (ResizeMotionArrays), 0 for an input group of a
// parameter-file run. 0 for a group that is not one of m's.
size_t MotionTrackLength(const MotionTracks& m, const std::vector<FrameTrack>& group);

// Track k of the group, ready to be written: a track of a group of m without
// entries takes them now (MotionTrackLength, the group's fill). A group that
// is not one of m's (a work copy) is left as it is. nullptr when k lies
// outside the group.
FrameTrack* MotionTrackToWrite(MotionTracks& m, std::vector<FrameTrack>& group, int k);
// The single track lipOpening (or f0HeadPitch), ready to be written.
FrameTrack& MotionTrackToWrite(MotionTracks& m, FrameTrack& single);

// Gives every track of m that is sized on write its entries now. The live
// engine writes and reads the tracks from several threads, and a track must
// not take its entries while another thread reads it.
void SizeMotionTracksNow(MotionTracks& m);

// Gives the entries of track k back: it reads as the group's fill again.
void ReleaseMotionTrack(std::vector<FrameTrack>& group, size_t k);

// A motion track as its readers see it: the entries written, or, for a track
// never written, MotionTrackLength entries of the group's fill.
class MotionTrackView {
  public:
    MotionTrackView() = default;
    MotionTrackView(const FrameTrack* track, size_t length, int16_t fill)
        : track_(track), length_(length), fill_(fill) {}
    // False when the group has no such track.
    bool exists() const { return track_ != nullptr; }
    size_t size() const {
        if (track_ == nullptr) return 0;
        return track_->empty() ? length_ : track_->size();
    }
    // Entry f, f < size().
    int16_t operator[](size_t f) const { return f < track_->size() ? (*track_)[f] : fill_; }

  private:
    const FrameTrack* track_ = nullptr;
    size_t length_ = 0;
    int16_t fill_ = 0;
};

// Track k of the group as its readers see it (no track when k lies outside).
MotionTrackView ViewMotionTrack(const MotionTracks& m, const std::vector<FrameTrack>& group, int k);

}  // namespace kelvora
