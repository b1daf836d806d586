#include "view/commands/play_commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/residual_signal.h"
#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/jobs/offline_jobs.h"
#include "base/c_file.h"
#include "base/sample_clip.h"
#include "base/settings_file.h"
#include "base/time_stamp.h"
#include "base/ui_codes.h"
#include "base/worker_registry.h"
#include "online/arraysocket/array_socket.h"
#include "online/arraysocket/array_socket_engine.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/engine_timers.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "online/streams/play_selection.h"
#include "online/streams/play_selection_packets.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/audio/audio_stream.h"
#include "platform/clock/clock.h"
#include "platform/sys/local_time.h"
#include "platform/sys/process.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/audio_player.h"
#include "view/commands/audio_tracker_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kNoWaveformText[] = "No waveform opened!";
constexpr int kPlayTimerPeriod = 10;      // ms
constexpr int kResidualTimerPeriod = 50;  // ms
// The longest wait for the sequence player's first open of the sound device, ms.
constexpr int kSequenceOpenWaitMs = 2000;
constexpr int kEngineStopWaitMs = 1000;
// The play cursor starts this long after the lead-in, ms.
constexpr int kCursorStartMargin = 50;
// Selected-segment values above this denote no segment.
constexpr int kLastSegmentIndex = 39997;

// Record k, counted from 1, to be changed and as the view reads it.
FeatExtr& Record(int k) {
    return AnalysisRecord(k - 1);
}
DisplayRecord Shown(int k) {
    return ShownRecord(k - 1);
}
bool HoldsSignal(int k) {
    return Shown(k).nChannels > 0;
}
int RateOf(const DisplayRecord& rec) {
    return static_cast<int>(rec.sampfreq);
}

// The end of a play range taken from the marked interval. The interval that
// covers the whole signal ends on its last sample, while a play range ends
// after its last sample: that range plays up to the end, last sample too.
int PlayEndOfMark(int markedEnd, int nstotal) {
    return markedEnd == nstotal - 1 ? nstotal : markedEnd;
}

// The sample at time `t` s, truncated; times beyond the int range are cut to it.
int SampleOf(float t, float rate) {
    const double s = t * rate;  // the product in single precision
    return static_cast<int>(std::clamp(s, -2147483648.0, 2147483647.0));
}

// Milliseconds truncated; a negative time is no time, and times beyond a
// few years are cut.
int64_t WholeMs(double ms) {
    return static_cast<int64_t>(std::clamp(ms, 0.0, 1e11));
}

// Blocks the window's thread for `ms` milliseconds of real time.
void Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The channel signals of the current array, when it holds at least three.
const std::vector<std::vector<int16_t>>* ArrayChannels() {
    if (!myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays) return nullptr;
    const MicArray& a = myMicArray[curArray];
    if (std::min<size_t>(static_cast<size_t>(std::max(a.N_arraysignals, 0)), a.signals.size()) < 3)
        return nullptr;
    return &a.signals;
}

// The segment-list entry `selected` names, when it names one.
bool SelectedSegmentStart(int selected, float& ti) {
    if (selected < 0 || selected > kLastSegmentIndex || selected >= segListCount) return false;
    const int tier = segListTier[static_cast<size_t>(selected)];
    const int seg = segListSeg[static_cast<size_t>(selected)];
    if (tier < 0 || tier >= std::min(nLabelTiers, kLabelTierCount)) return false;
    const LabelTier& t = labelTiers[tier];
    if (seg < 0 || seg >= t.nLabels || static_cast<size_t>(seg) >= t.ti.size()) return false;
    ti = t.ti[static_cast<size_t>(seg)];
    return true;
}

// The head-set recording of a person's segment in audio-tracker data: the
// raw file the first sound-separation socket saved in "[save audio dir]",
// named after the segment's time (tracker start + ti, 200 ms later) and the
// person's id that the segment's file base holds.
std::string HeadsetRecordingPath(float ti, const std::string& filebase) {
    int64_t seconds = static_cast<int>(ti);
    int ms = static_cast<int>((ti - static_cast<int>(ti) + 0.00001) * 1000);
    if (myAudioTracker.Exists()) {
        seconds += myAudioTracker->recordingStartTime;
        ms += myAudioTracker->recordingStartMs;
    }
    ms += 200;
    seconds += ms / 1000;
    ms %= 1000;
    const sys::LocalTime t = sys::ToLocalTime(static_cast<std::time_t>(seconds), ms);
    char name[64];
    std::snprintf(name, sizeof name, "%s-h%08d.raw", FormatTimeStamp(t).c_str(),
                  ParseInt(filebase));
    const std::string dir = mySoundSepSocket.Exists() ? mySoundSepSocket[0].saveAudioDir : "";
    return dir + name;
}

// The head-set recording of the selected segment-list entry's segment in
// tier 1 (the people's tier); nothing when the tier holds no labels or no
// entry is selected.
std::optional<std::string> SelectedHeadsetRecording(int selected) {
    const LabelTier& persons = labelTiers[1];
    if (nLabelTiers < 2 || persons.nLabels <= 0) return std::nullopt;
    if (selected < 0 || selected >= std::min(segListCount, kSegmentListSize)) return std::nullopt;
    const size_t seg = static_cast<size_t>(segListSeg[static_cast<size_t>(selected)]);
    if (seg >= static_cast<size_t>(persons.nLabels) || seg >= persons.ti.size() ||
        seg >= persons.filebase.size())
        return std::nullopt;
    return HeadsetRecordingPath(persons.ti[seg], persons.filebase[seg]);
}

// Reads the headerless big-endian file into the record's samples from
// playStart on, within the play range and the signal; the rest of that range
// becomes silence (all of it when the file is missing).
void LoadHeadsetRecording(FeatExtr& rec, const std::string& path) {
    FrameTrack& samples = EditedSamples(rec);
    const int end = std::min<int>(playEnd, DisplayRecord(rec).nstotal);
    if (playStart < 0 || playStart >= end || static_cast<size_t>(end) > samples.size()) return;
    const size_t count = static_cast<size_t>(end - playStart);
    int16_t* dst = samples.data() + playStart;
    size_t got = 0;
    if (CFile f{std::fopen(path.c_str(), "rb")}) got = ReadSamples(f.get(), 0, dst, count, true);
    std::fill(dst + got, dst + count, int16_t{0});
}

// The segments of the segment list, in list order; entries that do not name
// a segment are left out.
std::vector<SequenceEntry> SegmentListEntries() {
    std::vector<SequenceEntry> entries;
    const int count = std::clamp(segListCount, 0, kSegmentListSize);
    for (int k = 0; k < count; ++k) {
        const int tier = segListTier[static_cast<size_t>(k)];
        const int seg = segListSeg[static_cast<size_t>(k)];
        if (tier < 0 || tier >= std::min(nLabelTiers, kLabelTierCount)) continue;
        const LabelTier& t = labelTiers[tier];
        if (seg < 0 || seg >= t.nLabels ||
            static_cast<size_t>(seg) >= std::min(t.ti.size(), t.tf.size()))
            continue;
        entries.push_back({t.ti[static_cast<size_t>(seg)], t.tf[static_cast<size_t>(seg)]});
    }
    return entries;
}

// Sums every channel of the array over [from, to) into `mix`, clipped.
void MixArrayChannels(const std::vector<std::vector<int16_t>>& channels, int from, int to,
                      FrameTrack& mix) {
    if (mix.size() < static_cast<size_t>(to)) mix.resize(static_cast<size_t>(to), 0);
    for (int i = std::max(from, 0); i < to; ++i) {
        double sum = 0.0;
        for (const auto& ch : channels) {
            if (static_cast<size_t>(i) < ch.size()) sum += ch[static_cast<size_t>(i)];
        }
        mix[static_cast<size_t>(i)] = ClipSample(sum);
    }
}

// What the sequence player waits on: the program's clock, or a stop.
struct SequenceControl {
    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;
};
SequenceControl& Sequence() {
    static SequenceControl control;
    return control;
}

// The main engine ends its run a second after the stop, and has a second
// more to close its devices; an engine that plays a selection goes on.
void StopMainEngine(RecSound& engine) {
    if (engine.playSelectionMode != 0) return;
    sys::SleepMs(kEngineStopWaitMs);
    if (engine.playSelectionMode != 0) return;
    engine.runFlag = 0;
    sys::SleepMs(kEngineStopWaitMs);
}

}  // namespace

void WakeSequencePlayer() {
    SequenceControl& control = Sequence();
    {
        std::lock_guard lock(control.mu);
        control.stop = true;
    }
    control.cv.notify_all();
}

namespace {

// What the main engine does with samples `from` .. `to` of the sequence:
// the robot's motion follows them when its link is up, and a connected
// player gets them on the sender thread in place of the sound card (true
// then: nothing is to sound here).
bool SendRangeToEngine(int from, int to) {
    if (!recsound.Exists()) return false;
    if (recsound->robot.connected > 0) PlaybackMotionThread(from, to);
    if (recsound->output.connected <= 0) return false;
    StartPlaybackSendThread(from, to);
    return true;
}

// The sequence itself; `tell` gets the result of each open.
void PlaySequence(const std::vector<SequenceEntry>& entries, float rate,
                  const std::function<void(int)>& tell) {
    playing = 1;
    const DisplayRecord rec = Shown(1);
    audioPlayer->rate = static_cast<int>(rate);
    if (entries.empty()) {
        // The engine takes the marked interval, the sound card the whole signal.
        if (!SendRangeToEngine(playStart, playEnd))
            tell(audioPlayer->PlayRange(rec.samples, 0, rec.nstotal, 1.0f, 0));
        return;
    }
    const float t0 = static_cast<float>(playStart) / rate;
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [t0](const SequenceEntry& e) { return e.ti >= t0; });

    SequenceControl& control = Sequence();
    clock::ClockWatch watch(control.mu, control.cv);
    for (; entry != entries.end() && playing == 1; ++entry) {
        {
            std::lock_guard lock(control.mu);
            if (control.stop) break;
        }
        const int from = SampleOf(entry->ti, rate);
        const int to = SampleOf(entry->tf, rate);
        playStart = from;
        playEnd = to;
        const long long span = static_cast<long long>(to) - from;
        if (!SendRangeToEngine(from, to)) {
            const int opened = audioPlayer->PlayRange(
                rec.samples, from, static_cast<int>(std::clamp<long long>(span, INT_MIN, INT_MAX)),
                1.0f, playerBalance);
            tell(opened);
            if (opened != audio::kAudioOk) break;  // nothing more can sound
        } else {
            tell(audio::kAudioOk);  // no sound device is opened for the player
        }
        // The entry's duration, then the pause between entries.
        const int64_t waitMs =
            WholeMs(static_cast<double>(span) / rate * 1000.0) + WholeMs(pauseDuration * 1000.0);
        std::unique_lock lock(control.mu);
        if (!watch.WaitUntil(lock, clock::NowMs() + waitMs,
                             [&] { return control.stop || playing != 1; }))
            break;
    }
}

}  // namespace

void SequencePlayerThread(const std::vector<SequenceEntry>& entries, float rate,
                          std::promise<int>& firstOpen) {
    bool told = false;
    auto tell = [&](int result) {
        if (told) return;
        firstOpen.set_value(result);
        told = true;
    };
    PlaySequence(entries, rate, tell);
    tell(audio::kAudioOk);  // nothing was played
}

void SetPlayRange(CKelvoraView& view, int nstotal) {
    playStart = view.selection.markStart.load();
    playEnd = PlayEndOfMark(view.selection.markEnd, nstotal);
    if (view.playContinuous == 1 && view.playSelectionOnce == 0) {
        // Continuous play runs from the cursor to the end of the signal.
        int p = view.cursorSample;
        if (p < 0 || p >= nstotal) {
            p = 0;
            view.cursorSample = 0;
        }
        playStart = p;
        playEnd = nstotal;
        return;
    }
    MoveViewToPlayRange(view, nstotal);
}

// A range outside the time view moves the view so that the range starts a
// tenth of the view's length after the view's start.
void MoveViewToPlayRange(CKelvoraView& view, int nstotal) {
    if (playStart >= view.viewStart && playEnd <= view.viewEnd) return;
    view.viewStart = std::max(playStart - view.viewLength / 10, 0);
    view.viewEnd = view.viewStart + view.viewLength;
    if (view.viewEnd > nstotal) {
        view.viewEnd = nstotal;
        view.viewStart = std::max(nstotal - view.viewLength, 0);
    }
    view.viewLength = view.viewEnd - view.viewStart;
    view.redrawAll = 1;
    view.DrawPanels();
}

// The start shared by the commands that play record 1: a play key while
// playing stops; otherwise the play range is set (by the range rule, or the
// marked interval as it is) and, when record 1 holds a signal, playing starts
// (with the videos for the range rule). False when the command ends here.
bool BeginRecordOnePlay(CKelvoraView& view, bool rangeRule) {
    if (playing == 1) {
        OnStop(view);
        return false;
    }
    if (rangeRule) {
        SetPlayRange(view, Shown(1).nstotal);
    } else {
        playStart = view.selection.markStart.load();
        playEnd = PlayEndOfMark(view.selection.markEnd, Shown(1).nstotal);
    }
    if (!HoldsSignal(1)) {
        view.ShowStatus(kNoWaveformText);
        return false;
    }
    playing = 1;
    if (rangeRule) StartVideosForPlay(view);
    return true;
}

bool EndPlayOnDeviceFailure(CKelvoraView& view, int result) {
    if (result == audio::kAudioOk) return false;
    view.HaltPlayback();
    view.ShowStatus(std::string("Can't open the audio output: ") + audio::AudioResultText(result));
    return true;
}

void StartPlayTimer(CKelvoraView& view, int periodMs) {
    view.SetTimer(kPlayTimer, periodMs);
    view.longListShownWhilePlaying = false;
    view.playStartMs = clock::NowMs() + audioPlayerDelay + kCursorStartMargin;
}

// With the main engine's player connected, the play range goes to the player
// instead of the sound card, "[input player delay]" later, and the cursor runs
// as for local play (after the player's own delay when `cursorDelay`). False
// when no player is connected.
bool PlayToRemotePlayer(CKelvoraView& view, bool cursorDelay) {
    if (!recsound.Exists() || recsound->output.connected <= 0) return false;
    Pause(recsound->inputPlayerDelayMs);
    StartPlaybackSendThread(playStart, playEnd);
    if (cursorDelay) Pause(audioPlayerDelay + kCursorStartMargin);
    StartPlayTimer(view, kPlayTimerPeriod);
    return true;
}

void StartVideosForPlay(CKelvoraView& view) {
    if (view.showVideo == 0) return;
    if (view.SeekVideosToCursor(playStart) == 0 && view.videoPlayerDelay > 0)
        Pause(view.videoPlayerDelay);
}

void OnPlaySelection(CKelvoraView& view) {
    if (playing == 1) {
        OnStop(view);
        return;
    }
    switch (playChannelMode) {
        case 2:
            OnPlayStereo(view);
            return;
        case 3:
            PlayThreeChannels(view);
            return;
        case 4:
            PlayArrayMix(view);
            return;
        default:
            break;
    }
    const DisplayRecord rec = ShownRecord(CurrentRecordIndex());
    SetPlayRange(view, rec.nstotal);
    if (rec.nChannels == 0 && view.trackerDataMode != 1) {
        view.ShowStatus(kNoWaveformText);
        return;
    }
    playing = 1;
    StartVideosForPlay(view);
    view.OnlineEngine().StartPlaybackMotion(playStart, playEnd);
    const bool toPlayer = recsound.Exists() && recsound->output.connected > 0;
    if (!toPlayer) {
        // The robot's motion goes out ahead of the sound by the player delay.
        if (recsound.Exists() && recsound->robot.connected > 0) Pause(recsound->inputPlayerDelayMs);
        audioPlayer->rate = RateOf(rec);
        const int opened = audioPlayer->PlayRange(rec.samples, playStart, playEnd - playStart, 1.0f,
                                                  playerBalance);
        if (EndPlayOnDeviceFailure(view, opened)) return;
    }
    view.OnlineEngine().SendPlayedMotion(playStart, playEnd);
    // An asynchronous remote player takes the whole selection at once: no
    // timer, no cursor.
    if (toPlayer && recsound->inputAsynchronous == 1) {
        SendSelectionFrames(*recsound, playStart, playEnd);
        playing = 0;
        return;
    }
    if (PlayToRemotePlayer(view, true)) return;
    Pause(audioPlayerDelay + kCursorStartMargin);
    StartPlayTimer(view, kPlayTimerPeriod);
}

void PlayChannel(CKelvoraView& view, int k) {
    if (playing == 1) OnStop(view);  // the key restarts playback
    // Without record k + 1, the second channel of record 1 (the right
    // channel of a stereo file) plays.
    const int c = HoldsSignal(k + 1) ? k : 0;
    const DisplayRecord rec = Shown(c + 1);
    playStart = view.selection.markStart.load();
    playEnd = PlayEndOfMark(view.selection.markEnd, rec.nstotal);
    const FrameTrack& played = c == k ? rec.samples : Shown(1).samples2;
    if (view.playContinuous == 1 && view.playSelectionOnce == 0) {
        float ti = 0.0f;
        if (nLabelTiers > 0) {
            if (SelectedSegmentStart(view.selectedSegment, ti))
                playStart = SampleOf(ti, rec.sampfreq);
        } else {
            playStart = view.cursorSample;
        }
        playEnd = rec.nstotal;
    } else {
        MoveViewToPlayRange(view, rec.nstotal);
    }
    if (view.trackerDataMode == 1 && rec.nChannels > 0) {
        // The head-set recording of the selected person's segment.
        playing = 1;
        StartVideosForPlay(view);
        const std::optional<std::string> path = SelectedHeadsetRecording(view.selectedSegment);
        if (!path) return;  // no labels in tier 1: nothing plays, playing stays 1
        dlgFilePath = *path;
        LoadHeadsetRecording(Record(c + 1), dlgFilePath);
        audioPlayer->rate = RateOf(rec);
        if (EndPlayOnDeviceFailure(
                view, audioPlayer->PlayRange(rec.samples, playStart, playEnd - playStart, 1.0f, 0)))
            return;
        StartPlayTimer(view, kPlayTimerPeriod);
        return;
    }
    if (rec.nChannels == 0) {
        view.ShowStatus(kNoWaveformText);
        return;
    }
    playing = 1;
    StartVideosForPlay(view);
    if (PlayToRemotePlayer(view, false)) return;
    audioPlayer->rate = RateOf(rec);
    if (EndPlayOnDeviceFailure(
            view, audioPlayer->PlayRange(played, playStart, playEnd - playStart, 1.0f, 0)))
        return;
    StartPlayTimer(view, kPlayTimerPeriod);
}

void OnPlayStereo(CKelvoraView& view) {
    if (HoldsSignal(3)) {
        PlayChannel(view, 2);
        return;
    }
    if (!BeginRecordOnePlay(view, true)) return;
    const DisplayRecord rec = Shown(1);
    if (PlayToRemotePlayer(view, false)) return;
    audioPlayer->rate = RateOf(rec);
    if (EndPlayOnDeviceFailure(
            view,
            audioPlayer->PlayStereo(rec.samples, HoldsSignal(2) ? Shown(2).samples : rec.samples2,
                                    playEnd - playStart)))
        return;
    StartPlayTimer(view, kPlayTimerPeriod);
}

void PlayThreeChannels(CKelvoraView& view) {
    if (!BeginRecordOnePlay(view, true)) return;
    const DisplayRecord rec = Shown(1);
    if (PlayToRemotePlayer(view, false)) return;
    audioPlayer->rate = RateOf(rec);
    int opened = audio::kAudioOk;
    if (const auto* ch = ArrayChannels()) {
        // Left = channel 1 + channel 3 / 2, right = channel 2 + channel 3 / 2.
        opened = audioPlayer->PlayThreeChannels((*ch)[0], (*ch)[2], (*ch)[1], playEnd - playStart);
    } else {
        opened = audioPlayer->PlayStereo(
            rec.samples, HoldsSignal(2) ? Shown(2).samples : rec.samples2, playEnd - playStart);
    }
    if (EndPlayOnDeviceFailure(view, opened)) return;
    StartPlayTimer(view, kPlayTimerPeriod);
}

void PlayArrayMix(CKelvoraView& view) {
    if (!BeginRecordOnePlay(view, true)) return;
    const DisplayRecord rec = Shown(1);
    // The mix of every channel goes into record 2's second channel, which
    // plays with its present contents when the array has fewer than three.
    FrameTrack& mix = EditedSamples2(Record(2));
    if (const auto* ch = ArrayChannels();
        ch != nullptr && view.selection.markStart < view.selection.markEnd) {
        MixArrayChannels(*ch, view.selection.markStart, view.selection.markEnd, mix);
    }
    if (PlayToRemotePlayer(view, false)) return;
    audioPlayer->rate = RateOf(rec);
    if (EndPlayOnDeviceFailure(
            view, audioPlayer->PlayRange(mix, playStart, playEnd - playStart, 1.0f, playerBalance)))
        return;
    StartPlayTimer(view, kPlayTimerPeriod);
}

void OnPlayResidual(CKelvoraView& view) {
    if (!BeginRecordOnePlay(view, false)) return;
    // The residual of the play range cut to the residual's length (a range
    // that starts before 0 keeps its end), computed now: the player plays
    // from its own copy. At the rate the last play left.
    const FeatExtr& rec = Record(1);
    const FrameTrack residual = ComputeResidualSignal(
        rec, std::max(playStart.load(), 0), std::min<long long>(playEnd, ResidualLength(rec)));
    if (EndPlayOnDeviceFailure(
            view, audioPlayer->PlayRange(residual, 0, static_cast<int>(residual.size()), 1.0f,
                                         playerBalance)))
        return;
    StartPlayTimer(view, kResidualTimerPeriod);
}

void OnSequence(CKelvoraView& view) {
    if (!BeginRecordOnePlay(view, false)) return;
    // The thread plays from a copy of the list: the window may edit the tiers
    // while it runs.
    JoinWorker(view.sequenceThread);
    {
        std::lock_guard lock(Sequence().mu);
        Sequence().stop = false;
    }
    auto firstOpen = std::make_shared<std::promise<int>>();
    std::future<int> opened = firstOpen->get_future();
    view.sequenceThread =
        StartWorker("sequence player", WakeSequencePlayer,
                    [entries = SegmentListEntries(), rate = Shown(1).sampfreq, firstOpen] {
                        SequencePlayerThread(entries, rate, *firstOpen);
                    });
    if (view.sequenceThread == 0) return;
    // The first open is quick; a device that cannot be opened ends the sequence.
    if (opened.wait_for(std::chrono::milliseconds(kSequenceOpenWaitMs)) !=
        std::future_status::ready)
        return;
    if (EndPlayOnDeviceFailure(view, opened.get())) {
        StopAndJoinWorker(view.sequenceThread);
        view.sequenceThread = 0;
    }
}

void OnStop(CKelvoraView& view) {
    view.playSelectionOnce = 0;
    bgNoiseState = 0;  // a later estimation starts over
    // The sequence ends first, so that no entry starts after the sound is cut.
    StopAndJoinWorker(view.sequenceThread);
    view.sequenceThread = 0;
    if (HoldsSignal(1) && playing == 1) {
        audioPlayer->StopPlayback();
        playing = 0;
        if (view.showVideo != 0) view.VideoPlayers().PauseVideos(view);
        view.KillTimer(kPlayTimer);
    }
    // The audio tracker is asked to stop first.
    RaiseAudioTrackerStop(view);
    // The online modules that run are asked to end; the array engine's
    // threads are joined.
    StopArrayServices();
    // The offline array jobs (localisation, separation, inter-channel
    // suppression) end and are joined.
    StopOfflineArrayJobs();
    // The sound-separation sockets that run end their cycles and threads.
    if (mySoundSepSocket.Exists()) {
        for (SoundSepSocket& socket : mySoundSepSocket) {
            if (socket.running != 1) continue;
            StopSoundSepSocket(socket);
            socket.running = 0;
        }
    }
    // The head sockets that run end their cycles and threads.
    for (int k = 0; k < kHeadSockets; ++k) StopHeadSocket(k);
    // The audio tracker ends and the view leaves its room view.
    EndAudioTrackerRun(view);
    // The online engines that run are asked to end.
    if (recsounds.Exists()) {
        for (RecSound& engine : recsounds) {
            if (engine.runFlag == 1) engine.runFlag = 0;
        }
    }
    if (recsound.Exists() && recsound->runFlag == 1) {
        recsound->SendStopPacket();  // wav and textwav players hear of the stop
        StopEngineTimers(*recsound);
        StopMainEngine(*recsound);
    }
}

void OnSelectWholeSignal(CKelvoraView& view) {
    view.selection.start = 0;
    view.selection.end = Shown(1).nstotal - 1;
    view.redrawAll = 1;
    view.DrawPanels();
}

void OnHrtfFiltering(CKelvoraView&) {
    ui::MessageBox("Currently not used!");
}

void OnSubBandSignals(CKelvoraView& view) {
    FeatExtr& rec = Record(1);
    const DisplayRecord shown(rec);
    if (shown.options.f0candState == 0) return;
    ComputeSubBands(rec, shown.samples, shown.nstotal);
    OnBestF0PathPerSegment(view);
    view.ClearView();
    view.UpdateLayout();
}

void RegisterPlayCommands(CKelvoraView& view) {
    ui::CommandMap& commands = view.Commands();
    commands.On(kIdPlayChannel1, [&view] { PlayChannel(view, 0); });
    commands.On(kIdPlayChannel2, [&view] { PlayChannel(view, 1); });
}

}  // namespace kelvora
