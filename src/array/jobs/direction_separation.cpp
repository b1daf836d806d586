#include "array/jobs/direction_separation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/beamformer.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "array/core/triangulation.h"
#include "linalg/geometry.h"

namespace kelvora {

int selectedHumanId = -1;

namespace {

constexpr int kPreRoll = 16000;      // samples: type 2's pre-roll, type 1's noise stretch
constexpr int kType2Window = 16000;  // per-block correlation: p - 16000 .. p - 8000
constexpr int kType2End = 8000;
constexpr double kNearestArrayLimit = 100000.0;  // mm in the horizontal plane
constexpr float kVoiceDistance = 200.0f;         // mm between the person's vertical and a ray

float Radians(int deg10) {
    return static_cast<float>(deg10 / 1800.0 * std::numbers::pi);
}

int Channels(const MicArray& a) {
    return std::min({a.N_arraysignals, static_cast<int>(a.signals.size()), kBeamformerInputs,
                     kMaxArraySensors});
}

// Points the beamformer's inputs at the array's channels from sample `from`;
// inputs beyond the channels take no part.
void Connect(Beamformer& bf, const MicArray& a, int from) {
    const int channels = Channels(a);
    for (int c = 0; c < kBeamformerInputs; ++c) {
        const bool used =
            c < channels && from >= 0 && static_cast<size_t>(from) < a.signals[c].size() + 1;
        bf.inputs[c] = used ? a.signals[c].data() + from : nullptr;
        bf.inputEnabled[c] = used ? a.channelEnabled[c] : 0;
    }
}

// New weights for the block: DS, MVDR, or MVDR after re-estimating the
// correlation over p - 16000 .. p - 8000 (type 2).
void ComputeWeights(Beamformer& bf, int p, int azimuth, int elevation, float rangeM) {
    if (bf.type == kDelayAndSum) {
        bf.ComputeDsWeights(Radians(azimuth), Radians(elevation), rangeM);
        return;
    }
    if (bf.type == kMvdrOnline) bf.AverageCorrMatrices(p - kType2Window, p - kType2End);
    bf.ComputeMvdrWeights(Radians(azimuth), Radians(elevation), rangeM);
}

// Copies outRing positions from .. to - 1 that lie in 1 .. limit - 1 (and in
// the ring) into rec's samples at base + position.
void CopyOutput(const Beamformer& bf, FeatExtr& rec, int base, int from, int to, int limit) {
    from = std::max(from, 1);
    to = std::min({to, limit, static_cast<int>(bf.outRing.size())});
    for (int q = from; q < to; ++q) {
        const int t = base + q;
        if (t >= 0 && static_cast<size_t>(t) < rec.samples.size()) rec.samples[t] = bf.outRing[q];
    }
}

FeatExtr& CurrentRecord() {
    const int i = nSignal >= 1 && nSignal <= kAnalysisRecords ? nSignal - 1 : 0;
    return myFeatExtr[i];
}

}  // namespace

int SeparateSoundByDirection(int first, int last, int16_t azimuth, int16_t elevation,
                             int16_t rangeMm, int k) {
    if (myFeatExtr[0].nChannels == 0 || myFeatExtr[0].nstotal <= 0) return -1;
    const MicArray& a = myMicArray[std::clamp(curArray, 0, kMicArrays - 1)];
    Beamformer& bf = myBeamformer[k];
    FeatExtr& rec = CurrentRecord();
    // The inputs are read from first on for ringLength samples: keep them inside the channels.
    last = std::min(last, a.nstotal);
    if (first < 0 || last <= first) return 0;
    bf.ringLength = last - first;
    bf.InitSoundSeparation();
    // The type comes with the settings: type 2 starts a second earlier, with rings to match.
    if (bf.type == kMvdrOnline && first > 0) {
        first = std::max(0, first - kPreRoll);
        bf.ringLength = last - first;
        bf.InitSoundSeparation();
    }
    bf.outRing.assign(static_cast<size_t>(bf.ringLength), 0);
    int previousBlock = -1;
    bf.busy = 2;
    if (bf.type == kMvdr) {
        Connect(bf, a, 0);
        if (bf.AverageCorrMatrices(first - kPreRoll, first) == -2) {
            bf.FinalizeBeamformer();
            bf.busy = 0;
            return -2;
        }
    }
    int p = 0;
    const int shift = bf.frameShift;
    if (bf.type == kMvdrOnline && shift > 0) {
        Connect(bf, a, first);
        for (; p < kPreRoll; p += shift) {
            bf.CutArrayFrames(p, bf.N_sensors);
            bf.AnalyzeArrayBlock(p, 0, 0);
        }
    }
    const float rangeM = static_cast<float>(rangeMm / 1000.0);
    while (bf.busy.load() == 2 && shift > 0 && a.BLOCK_LENGTH > 0) {
        Connect(bf, a, first);
        bf.CutArrayFrames(p, a.N_arraysignals);
        bf.AnalyzeArrayBlock(p, 0, 0);
        const int e = (first + p) / a.BLOCK_LENGTH;
        if (e > last / a.BLOCK_LENGTH) break;
        if (e != previousBlock) {
            ComputeWeights(bf, p, azimuth, elevation, rangeM);
            previousBlock = e;
        }
        bf.ApplyBeamformer(p, bf.outRing.data(), 1.0f);
        CopyOutput(bf, rec, first, p - shift, p, a.nstotal);
        p += shift;
        if (p > a.nstotal || p > last - 2 * shift - first) break;
    }
    bf.FinalizeBeamformer();
    bf.busy = 0;
    return 0;
}

namespace {

// The loaded array nearest to (x, y) in the horizontal plane below 100 m, or
// `previous` when none is.
int NearestArray(int x, int y, int previous) {
    int chosen = previous;
    double best = kNearestArrayLimit;
    for (int i = 0; i < std::min(numArrays, kMicArrays); ++i) {
        const MicArray& a = myMicArray[i];
        const double d =
            std::hypot(static_cast<double>(x - a.posX), static_cast<double>(y - a.posY));
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    return chosen;
}

// The range (m) of the last source of block e whose ray passes the person's
// vertical line within 200 mm, with its direction; false when none does.
bool PersonSource(const MicArray& a, int e, linalg::Point3 person, int& azimuth, int& elevation,
                  float& rangeM) {
    const linalg::RotationMatrix3x3 r = ArrayRotation(a);
    const linalg::Point3 origin{static_cast<float>(a.posX), static_cast<float>(a.posY),
                                static_cast<float>(a.posZ)};
    bool found = false;
    for (int i = 0; i < SourcesIn(a, e); ++i) {
        const int az = a.azimuth[e][i];
        const int el = a.elevation[e][i];
        linalg::Point3 onVertical;
        linalg::Point3 onRay;
        const float d = linalg::ClosestPointsOfLines(person, {0.0f, 0.0f, 1.0f}, origin,
                                                     RoomDirection(r, az, el), onVertical, onRay);
        if (d < 0.0f || d >= kVoiceDistance) continue;
        azimuth = az;
        elevation = el;
        rangeM = linalg::PointDistance(origin, onRay) / 1000.0f;
        found = true;
    }
    return found;
}

// The first slot of frame f holding person id, or -1.
int HumanSlot(int f, int id) {
    if (f < 0 || f >= frameHumans.frames) return -1;
    for (int h = 0; h < kFrameHumanSlots; ++h) {
        const std::vector<int>& ids = frameHumans.id[h];
        if (static_cast<size_t>(f) < ids.size() && ids[f] == id) return h;
    }
    return -1;
}

}  // namespace

int SeparateHumanDirections(int id, int markStart, int markEnd) {
    Beamformer& bf = myBeamformer[0];
    FeatExtr& rec0 = myFeatExtr[0];
    const int length = markEnd - markStart;
    if (length <= 0 || markStart < 0) return 0;
    bf.ringLength = length;
    bf.InitSoundSeparation();
    bf.outRing.assign(static_cast<size_t>(length), 0);
    int previousBlock = -1;
    bf.busy = 2;
    int chosen = std::clamp(curArray, 0, kMicArrays - 1);
    const int shift = bf.frameShift;
    int p = 0;
    while (shift > 0) {
        const int s = markStart + p;
        const int f = rec0.frameshift > 0 ? s / rec0.frameshift : -1;
        const int h = HumanSlot(f, id);
        linalg::Point3 person;
        if (h >= 0) {
            person = {static_cast<float>(frameHumans.x[h][f]),
                      static_cast<float>(frameHumans.y[h][f]),
                      static_cast<float>(frameHumans.z[h][f])};
            if (numArrays > 0)
                chosen = NearestArray(frameHumans.x[h][f], frameHumans.y[h][f], chosen);
        }
        const MicArray& a = myMicArray[chosen];
        if (a.BLOCK_LENGTH <= 0 || markEnd > a.nstotal) break;
        Connect(bf, a, markStart);
        bf.CutArrayFrames(p, a.N_arraysignals);
        bf.AnalyzeArrayBlock(p, 0, 0);
        const int e = s / a.BLOCK_LENGTH;
        if (e > length / a.BLOCK_LENGTH) break;
        if (e != previousBlock && h >= 0) {
            int az = 0;
            int el = 0;
            float rangeM = 0.0f;
            if (PersonSource(a, e, person, az, el, rangeM)) ComputeWeights(bf, s, az, el, rangeM);
            previousBlock = e;
        }
        bf.ApplyBeamformer(p, bf.outRing.data(), 1.0f);
        CopyOutput(bf, rec0, markStart, p - shift, p + shift, a.nstotal);
        p += shift;
        if (p > a.nstotal || bf.busy.load() != 2) break;
    }
    CopyOutput(bf, rec0, markStart, p, length, length);
    bf.FinalizeBeamformer();
    bf.busy = 0;
    return 0;
}

}  // namespace kelvora
