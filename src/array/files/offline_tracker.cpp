/*
 * Turns stored sound localisation results and a human track into speech segments per person. The
 * samples of t.humanTrack carry the data through the run: their intersections field is zeroed,
 * raised by the fusion, marked around active samples by the widening, and then read and rewritten
 * by the labelling. The steps depend on that order, because each takes the marks of the one before
 * as its input. Persons are interleaved in one list sorted by time, so the scans compare humanId
 * before they treat a sample as part of a stretch.
 */
#include "array/files/offline_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/files/speaker_activity.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kWidened = -2;
constexpr int kWidenedInSegment = -3;
constexpr int kActiveFromWidened = 3;
constexpr int kActiveFromStart = 100;
constexpr int kLastFusionCount = 99;
constexpr double kSyntheticStep = 0.1;  // s between synthetic samples of fixed persons
constexpr int kTierCapacity = 4000;

// Milliseconds may exceed 999 here: 12 s and 1250 ms give 13.25.
double SampleTime(const HumanTrackSample& s) {
    return s.seconds + s.ms / 1000.0;
}

// "<data folder><day folder><prefix><recording>-<kind>.txt", opened for
// writing with its header; left closed when it cannot be made.
void OpenResultFile(ResultFile& file, const AudioTracker& t, const char* kind, const char* header) {
    const std::string path =
        t.saveDir + t.dayFolder + t.saveSubfolder + myFeatExtr[0].wavBase + kind;
    file.reset(std::fopen(path.c_str(), "w"));
    if (file) std::fputs(header, file.get());
}

// With fixed persons (negative ids), or without any human track, the track
// becomes one sample of each fixed person every 0.1 s of the data span.
void MakeSyntheticTrack(AudioTracker& t) {
    std::vector<TrackedHuman> fixed;
    for (int i = 0; i < t.numHumans; ++i)
        if (t.humans[i].id < 0) fixed.push_back(t.humans[i]);
    if (t.numHumanTrack > 0 && fixed.empty()) return;
    const int steps =
        static_cast<int>(std::floor((t.dataEndTime - t.dataStartTime) / kSyntheticStep));
    const size_t n = static_cast<size_t>(std::max(steps, 0)) * fixed.size();
    // The table grows but does not shrink, so numHumanTrack, not the vector's size, tells how many
    // samples are valid.
    if (t.humanTrack.size() < n) t.humanTrack.resize(n);
    size_t k = 0;
    for (int s = 0; s < steps; ++s) {
        const double offset = s * kSyntheticStep;
        const double whole = std::floor(offset);
        // The persons of one instant are stored side by side, which keeps the track in time order:
        // 2 s of data and 3 persons give 20 steps and 60 samples.
        for (const TrackedHuman& h : fixed) {
            HumanTrackSample& sample = t.humanTrack[k++];
            sample = HumanTrackSample{};
            // The milliseconds are not carried into the seconds.
            sample.seconds = static_cast<int>(t.recordingStartTime + static_cast<int64_t>(whole));
            sample.ms = t.recordingStartMs + static_cast<int>((offset - whole) * 1000.0);
            // Fixed persons have negative ids; the track holds them as positive ones, so id -2
            // becomes person 2.
            sample.humanId = -h.id;
            sample.x = h.x, sample.y = h.y, sample.z = h.z;
            sample.intersections = -1;
            sample.headDirection = -10000.0f;
        }
    }
    t.numHumanTrack = static_cast<int>(k);
}

// One walk of the widening from sample i towards `step` (-1 or +1).
void WidenFrom(AudioTracker& t, int i, int step, double roll) {
    const HumanTrackSample& centre = t.humanTrack[i];
    const double time = SampleTime(centre);
    const int stop = step < 0 ? 1 : t.numHumanTrack - 1;  // back down to the second sample
    for (int j = i + step; step < 0 ? j >= stop : j <= stop; j += step) {
        HumanTrackSample& s = t.humanTrack[j];
        // The time test precedes the person test, so another person's sample can end the walk too;
        // this relies on the track being in time order. With a roll of 0.25 s and an active sample
        // at 10.0, those at 9.9 and 9.8 are marked and the one at 9.7 ends the walk.
        if (std::fabs(SampleTime(s) - time) >= roll) break;
        if (s.humanId != centre.humanId) continue;
        // The person's next active sample does its own widening, so going past it is not needed.
        if (s.intersections > 0) break;
        s.intersections = kWidened;
    }
}

}  // namespace

// The marks are negative, so a sample widened here fails the test for an active one and does not
// spread the activity further. The rolls are stored in milliseconds.
void WidenSpeakerActivity(AudioTracker& t) {
    const double pre = t.speechActivity.preRoll / 1000.0;
    const double after = t.speechActivity.afterRoll / 1000.0;
    for (int i = 0; i < t.numHumanTrack; ++i) {
        if (t.humanTrack[i].intersections <= 0) continue;
        WidenFrom(t, i, -1, pre);
        WidenFrom(t, i, +1, after);
    }
}

void LabelSpeakerActivity(AudioTracker& t) {
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) return;
    const FeatExtr& rec = myFeatExtr[0];
    LabelTier& tier = labelTiers[nLabelTiers];
    tier.CreateNew(rec.wavBase, rec.wavDir,
                   static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0,
                   kTierCapacity);
    const double start = t.dataStartTime;
    const double length = rec.sampfreq > 0.0f ? rec.nstotal / rec.sampfreq : 0.0;
    int i = 0;
    while (i < t.numHumanTrack) {
        const HumanTrackSample& first = t.humanTrack[i];
        const int a = first.intersections;
        const bool fromWidened = a == kWidened;
        // Speech already active at the start of the data may have no earlier sample to widen, so
        // an active sample in the first 0.1 s may open a segment itself.
        const bool fromStart =
            a >= 1 && a <= kLastFusionCount && SampleTime(first) <= start + kSyntheticStep;
        if (!fromWidened && !fromStart) {
            ++i;
            continue;
        }
        const int person = first.humanId;
        // Label times count from the start of the data: with a start at 1000.0, a stretch from
        // 1002.8 to 1005.1 becomes the label 2.8 to 5.1.
        const double ti = SampleTime(first) - start;
        // Holds when the person has no silent sample before the track ends.
        double tf = length;
        // The scan starts after the opening sample, which therefore keeps its own state.
        int j = i + 1;
        for (; j < t.numHumanTrack; ++j) {
            HumanTrackSample& s = t.humanTrack[j];
            if (s.humanId != person) continue;
            if (s.intersections > 0) {
                s.intersections = fromWidened ? kActiveFromWidened : kActiveFromStart;
            } else if (s.intersections == kWidened) {
                s.intersections = kWidenedInSegment;
            } else {
                tf = SampleTime(s) - start;
                break;
            }
        }
        const std::string id = std::to_string(person);
        const int n = tier.nLabels;
        tier.InsertLabel(static_cast<float>(ti), static_cast<float>(tf), n, id);
        // The id goes into the column only if the insertion raised the label count.
        if (tier.nLabels > n) tier.labelColumns[n][5] = id;
        // Labels never overlap: the scan goes on after the sample that ended this one.
        i = j + 1;
    }
    curLabelTier = nLabelTiers;
    ++nLabelTiers;
}

void RunOfflineAudioTracker() {
    AudioTracker& t = *myAudioTracker;
    OpenResultFile(t.speakerActivityFile, t, "-offlinespeakeractivity.txt", kSpeakerActivityHeader);
    OpenResultFile(t.soundActivityFile, t, "-offlinesoundactivity.txt", kSoundActivityHeader);
    MakeSyntheticTrack(t);
    // Clears states left by an earlier run, and the -1 of synthetic samples, so that positive
    // counts come from this run's fusion alone.
    for (int i = 0; i < t.numHumanTrack; ++i) t.humanTrack[i].intersections = 0;
    t.numSoundLocClients = t.numRoomSensors;
    for (int r = 0; r < t.numSoundLocRecords; ++r)
        UpdateSpeechActivity(t, r, t.numHumanTrack - 1, kOfflineTracker);
    WidenSpeakerActivity(t);
    LabelSpeakerActivity(t);
    t.speakerActivityFile.reset();
    t.soundActivityFile.reset();
}

}  // namespace kelvora
