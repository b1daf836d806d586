/*
 * Compares a record's track sizes with one required length, so that the segment analyses can then
 * index the tracks directly, without a bounds test per frame.
 */
#include "analysis/segment/segment_tracks.h"

namespace kelvora {

bool SegmentTracksHold(const FeatExtr& r, int frames) {
    if (frames < 1 || r.lpcorder < 1) return false;
    // Frame index `frames` itself must exist: 200 frames need 201 entries.
    size_t need = static_cast<size_t>(frames) + 1;
    for (const FrameTrack* t :
         {&r.sonorantPower, &r.midPower, &r.f0semitone, &r.f0reliability, &r.frameState,
          &r.spectralChange, &r.a1a3, &r.h1a1, &r.h1a3, &r.a1Level, &r.a2Level, &r.a4Level,
          &r.a5Level, &r.f1f3syn, &r.f1f4syn, &r.motionAux1, &r.breathpow, &r.aspirationFlags,
          &r.bestLobeWidth}) {
        if (t->size() < need) return false;
    }
    // Five flags per frame, so 200 frames need 1005 entries.
    if (r.vfflags.size() < 5 * need) return false;
    // The group counts come first, because the loop below tests only the tracks that exist.
    if (r.f0cand.size() < 8 || r.hnr.size() < 6 || r.formant.size() < 4) return false;
    for (const auto* group : {&r.f0cand, &r.hnr, &r.formant}) {
        for (const FrameTrack& t : *group) {
            if (t.size() < need) return false;
        }
    }
    if (r.lpcmcep.size() < static_cast<size_t>(r.lpcorder) + 1) return false;
    for (int k = 0; k <= r.lpcorder; ++k) {
        if (r.lpcmcep[k].size() < need) return false;
    }
    return true;
}

}  // namespace kelvora
