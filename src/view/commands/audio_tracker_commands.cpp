// The audio tracker's view commands and the tracker's part of the view's Stop.
#include "view/commands/audio_tracker_commands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/core/triangulation.h"
#include "array/files/offline_tracker.h"
#include "array/files/room_tables.h"
#include "array/files/tracker_data_files.h"
#include "array/jobs/batch_jobs.h"
#include "base/time_stamp.h"
#include "base/ui_codes.h"
#include "base/worker_registry.h"
#include "motion/lipsync_config.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker/tracker_servers.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/clock/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"
#include "view/window/view_timer_ids.h"

namespace kelvora {

namespace {

constexpr int kStreamSamples = 320000;  // an online stream's record: 20 s at 16 kHz
constexpr int kFirstStreamRecord = 16;  // the sound-separation streams' first record
constexpr int kStreamStartMs = 100;     // between dependent starts
constexpr int kSecondSocketMs = 200;
constexpr int kSettleMs = 500;
constexpr int kReadyPollMs = 10;
constexpr int kStopWaitMs = 1500;
constexpr int kPeriodStartMs = 10;
constexpr int kDisplayTimerMs = 100;  // timer 7: the tracker's room view
constexpr int kDefaultPanelSeconds = 20;
constexpr int kHeadAngleData = 2;  // "[headangle format]" data

// The workers the online start began and the Stop joins: the engine and
// the sound-separation sockets.
WorkerId engineWorker = 0;
WorkerId soundSepWorkers[kSoundSepSockets] = {};
int addedTierCount = 0;

std::string Printf(const char* format, auto... values) {
    char text[1024];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The working folder at construction is the working folder again at the end
// of the scope: the file dialogs move it to the chosen file's folder.
class KeepWorkingFolder {
  public:
    KeepWorkingFolder() : folder_(std::filesystem::current_path(error_)) {}
    ~KeepWorkingFolder() { Restore(); }
    KeepWorkingFolder(const KeepWorkingFolder&) = delete;
    KeepWorkingFolder& operator=(const KeepWorkingFolder&) = delete;
    void Restore() {
        if (!folder_.empty()) std::filesystem::current_path(folder_, error_);
    }

  private:
    std::error_code error_;
    std::filesystem::path folder_;
};

// A settings file the online start reads; when saving is on, a file read is
// copied beside the results (a failed copy is not reported).
struct SettingsCopier {
    bool on = false;
    std::string folder;
    void Copy(const std::string& path, const std::string& name) const {
        if (on) sys::CopyFile(path, folder + name);
    }
};

// Record r as an online stream: 20 s of samples, frame arrays for them, a signal.
void PrepareOnlineStream(int r) {
    FeatExtr& rec = AnalysisRecord(r);
    SizeSignal(rec, kStreamSamples);
    ResizeFrameArrays(rec, kStreamSamples / std::max<int>(DisplayRecord(rec).frameshift, 1));
    SetChannelCount(rec, 1);
}

// Starts engine instance r on stream record r with a new label tier.
void StartStreamEngine(CKelvoraView& view, int r) {
    RecSound& engine = recsounds[r];
    JoinRecSoundThread(r);  // a previous run has ended
    engine.channel = r;
    engine.instanceNo = r;
    engine.playSelectionMode = 0;
    view.OnNewLabel();
    engine.labelTierIndex = curLabelTier;
    StartRecSoundInstanceThread(r);
    sys::SleepMs(kStreamStartMs);
    SetFrameAnalysis(AnalysisRecord(r), engine.saveParam != 0 ? 1 : 0);
}

// The stream records of socket n's channels from record `first` on (below
// 32); returns the record after the last.
int PrepareSocketStreams(CKelvoraView& view, int n, int first, bool lipsync) {
    const SoundSepSocket& s = mySoundSepSocket[n];
    int r = first;
    for (int m = 0; m < s.channels && r < ShownRecordCount(); ++m, ++r) {
        PrepareOnlineStream(r);
        nSignal = 1;
        if (lipsync) {
            ReadLipsyncConfig(AnalysisRecord(r), sys::ConfigDir() + "config-lipsync.txt",
                              LipsyncReport::kQuiet);
        }
        if (recsounds.Exists() && recsounds[r].runFlag == 0) StartStreamEngine(view, r);
    }
    return r;
}

// A socket's "[param dir]" replaces the program's parameter folder, where
// the localisation results go from now on.
void UseSocketParamDir(const SoundSepSocket& s) {
    if (!s.paramDir.empty()) paramDir = s.paramDir;
}

bool SocketIdle(const SoundSepSocket& s) {
    return s.active == 0 && s.running == 0;
}

void StartSoundSepSocketOf(int n) {
    JoinWorker(soundSepWorkers[n]);  // a cycle that ended by itself
    soundSepWorkers[n] = StartSoundSepSocket(n);
}

// Steps 9 and 10: both sound-separation sockets with their streams, and head
// socket 1 when socket 0 takes head angles as data.
void StartSoundSepSockets(CKelvoraView& view) {
    if (!mySoundSepSocket.Exists()) return;
    const std::string config = sys::ConfigDir();
    int next = kFirstStreamRecord;
    SoundSepSocket& first = mySoundSepSocket[0];
    if (SocketIdle(first)) {
        if (first.ReadConfig(config + "config-soundsepsocket.txt") != 0)
            ui::MessageBox("Can't open config file <config-soundsepsocket.txt>!\n");
        UseSocketParamDir(first);
        if (first.headAngle.format == kHeadAngleData && myHeadSocket.Exists() &&
            myHeadSocket[0].running == 0) {
            const std::string path = config + "config-headsocket.txt";
            if (sys::IsRegularFile(path)) {
                StartHeadSocket(0, path);
            } else {
                std::printf("Can't open config file <config-headsocket.txt><%s>!\n", path.c_str());
                std::fflush(stdout);
            }
        }
        StartSoundSepSocketOf(0);
        sys::SleepMs(kStreamStartMs);
        next = PrepareSocketStreams(view, 0, next, false);
    }
    SoundSepSocket& second = mySoundSepSocket[1];
    if (SocketIdle(second)) {
        const std::string path = config + "config-soundsepsocket2.txt";
        if (second.ReadConfig(path) != 0) {
            std::printf("Can't open config file <config-soundsepsocket2.txt><%s>!\n", path.c_str());
            std::fflush(stdout);
        }
        UseSocketParamDir(second);
        sys::SleepMs(kSecondSocketMs);
        StartSoundSepSocketOf(1);
        sys::SleepMs(kStreamStartMs);
        PrepareSocketStreams(view, 1, next, true);
    }
}

// Steps 11 to 13: the main engine, or record 0 as a stream, and the numbered
// engines whose files exist.
void StartOnlineEngines(CKelvoraView& view) {
    const std::string config = sys::ConfigDir();
    if (recsound.Exists() && recsound->runFlag == 0) {
        if (sys::IsRegularFile(config + "config-recsound.txt")) {
            JoinRecSoundThread(0);
            RecSound& main = *recsound;
            main.channel = 0;
            main.instanceNo = 0;
            main.playSelectionMode = 0;
            view.OnNewLabel();
            main.labelTierIndex = curLabelTier;
            StartRecSoundThread();
        } else {
            PrepareOnlineStream(0);
        }
    }
    for (int n = 1; n <= kRecordedInstances && recsounds.Exists(); ++n) {
        RecSound& engine = recsounds[n];
        if (engine.runFlag != 0) continue;
        const std::string path = config + "config-recsound" + std::to_string(n) + ".txt";
        if (!sys::IsRegularFile(path)) continue;  // the instance is not used
        JoinRecSoundThread(n);
        engine.ReadConfig(path);
        FeatExtr& rec = AnalysisRecord(n);
        engine.channel = n;
        engine.instanceNo = n;
        engine.playSelectionMode = 0;
        SetChannelCount(rec, 1);
        SetRobotType(rec, engine.robot.format);
        ReadLipsyncConfig(rec, config + "config-lipsync.txt", LipsyncReport::kQuiet);
        StartRecSoundInstanceThread(n);
        sys::SleepMs(kStreamStartMs);
    }
    sys::SleepMs(kSettleMs);
    if (!recsound.Exists() || recsound->runFlag == 0) PrepareOnlineStream(0);
}

// Step 15: the live tracker view.
void ShowTrackerView(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    view.selection.start = view.selection.end = 0;
    view.selection.markStart = 0;
    view.selection.markEnd = 0;
    view.viewStart = 0;
    view.viewEnd = rec0.nstotal;
    view.viewLength = rec0.nstotal;
    SetFrameAnalysis(AnalysisRecord(0), 0);
    const bool arraySocket = myArraySocket.Exists() && myArraySocket->engineRunning == 1;
    const bool soundSep = mySoundSepSocket.Exists() && !SocketIdle(mySoundSepSocket[0]);
    view.showWaveform = arraySocket || soundSep ? 1 : 0;
    view.showRoom = 1;
    view.showHumanId = 2;
    view.showDirectionLines = 1;
    for (int* off :
         {&view.showF0, &view.showAutocorrelation, &view.showPower, &view.showSpectrogram,
          &view.showMcepSpectrogram, &view.showSoundLocPanel, &view.showMusicSpectrogram,
          &view.showMusicDeltaSpec, &view.showDetectedSources, &view.showFrame,
          &view.showSoundLocFrame, &view.showLabelTiers})
        *off = 0;
    addedTierCount = 0;
}

std::string TrackerConfigPath(const std::string& name) {
    return sys::ConfigDir() + name;
}

// "%04d%02d%02d/%02d%02d%02d-soundloc.txt" of a local time.
std::string DayFolderSoundLocName(const sys::LocalTime& t) {
    return FormatDayFolder(t) + Printf("%02d%02d%02d-soundloc.txt", t.hour, t.minute, t.second);
}

std::string StampedSoundLocName(const sys::LocalTime& t) {
    return Printf("%04d%02d%02d-%02d%02d%02d-000-soundloc.txt", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
}

// The folder of the controller's recordings beside the opened wave, or the
// human-data folder; empty when none can be entered.
std::string ControllerFolder(const DisplayRecord& rec0) {
    const std::string wavDir = rec0.wavDir.empty() ? std::string("./") : rec0.wavDir;
    for (const std::string& folder :
         {wavDir + "controller/", sys::ParentFolder(wavDir) + "controller/", initHumanDir}) {
        if (!folder.empty() && sys::IsDirectory(folder)) return folder;
    }
    return {};
}

// The first localisation file of the recording: the run's file of the 20 s
// piece the recording starts in, in the day folder or flat.
std::string FirstTrackerFile(const std::string& folder) {
    const AudioTracker& t = *myAudioTracker;
    sys::LocalTime start = sys::ToLocalTime(static_cast<std::time_t>(t.recordingStartTime));
    start.second = start.second > 40 ? 40 : start.second > 20 ? 20 : 0;
    const std::string inDay = folder + DayFolderSoundLocName(start);
    if (sys::IsRegularFile(inDay)) return inDay;
    start.second = 0;
    return folder + StampedSoundLocName(start);
}

// The tables a recorded run is read into, emptied.
void EmptyTrackerTables() {
    AudioTracker& t = *myAudioTracker;
    t.soundLocRecords.clear();
    t.rayResults.clear();
    t.numSoundLocRecords = 0;
    t.roomSensors.assign(kTrackerRoomSensors, RoomSensor{});
    t.numRoomSensors = 0;
    t.numHumanTrack = 0;
    std::lock_guard lock(t.humanDataMutex);
    t.humans.assign(kTrackerHumans, TrackedHuman{});
    t.numHumans = 0;
}

// The minutes after the first file: for t = 60, 120 ... below the
// recording's length, the file of that minute in one of three names.
// Returns the last file read.
std::string ReadFollowingMinutes(const std::string& folder, std::string last) {
    const DisplayRecord rec0 = ShownRecord(0);
    const int64_t start = myAudioTracker->recordingStartTime;
    const int seconds = static_cast<int>(rec0.nstotal / rec0.sampfreq);
    for (int offset = 60; offset < seconds; offset += 60) {
        const sys::LocalTime exact = sys::ToLocalTime(static_cast<std::time_t>(start + offset));
        sys::LocalTime minute = exact;
        if (minute.second > 57) {
            // Just before a minute: the file of the next minute.
            minute.minute += 1;
            minute.second = 0;
            minute = sys::ToLocalTime(sys::FromLocalTime(minute));
        }
        for (const std::string& path :
             {folder + DayFolderSoundLocName(minute),
              folder + FormatDayFolder(exact) + StampedSoundLocName(exact),
              folder + StampedSoundLocName(minute)}) {
            if (ReadAudioTrackerData(path) == 0) {
                last = path;
                break;
            }
        }
    }
    return last;
}

// A settings file of a recorded run: in its data's config folder, else the
// program's. Empty when neither has it.
std::string RunSettingsFile(const std::string& dataConfig, const std::string& name) {
    for (const std::string& path : {dataConfig + name, TrackerConfigPath(name)})
        if (sys::IsRegularFile(path)) return path;
    return {};
}

// Step 10 of "Open audio tracker data".
void ReadRunSettings(const std::string& dataConfig) {
    AudioTracker& t = *myAudioTracker;
    const auto missing = [](const char* name) {
        ui::MessageBox(Printf("Can't open config file <%s>!", name));
    };
    std::string path = RunSettingsFile(dataConfig, "config-controllersocket.txt");
    if (path.empty() || t.ReadConfig(path) != 0) missing("config-controllersocket.txt");
    path = RunSettingsFile(dataConfig, "config-multiarrayspeechactivity.txt");
    if (path.empty() || t.ReadSpeechActivityConfig(path) != 0)
        missing("config-multiarrayspeechactivity.txt");
    path = RunSettingsFile(dataConfig, "roomsensors.txt");
    if (path.empty() || ReadRoomSensors(t, path) == -1) {
        missing("roomsensors.txt");
    } else {
        t.configCopyDir = sys::SplitPath(path).folder;
    }
    path = RunSettingsFile(dataConfig, "roomgeometry.txt");
    if (!path.empty()) {
        ReadRoomGeometry(path);
        ReadReflectorPlanes(sys::SplitPath(path).folder + "reflectorplanes.txt");
    }
    path = RunSettingsFile(dataConfig, "roomsources.txt");
    if (!path.empty()) ReadRoomSources(t, path);
    path = RunSettingsFile(dataConfig, "roompriorityarea.txt");
    if (!path.empty()) ReadPriorityArea(t, path);
}

// The current tier's segments inside the recording.
void ClampTierToRecording() {
    if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
    LabelTier& tier = labelTiers[curLabelTier];
    const DisplayRecord rec0 = ShownRecord(0);
    const float length = static_cast<float>(rec0.nstotal) / rec0.sampfreq;
    for (int i = 0; i < tier.nLabels && i < static_cast<int>(tier.ti.size()); ++i) {
        if (tier.ti[i] < 0.0f) {
            tier.ti[i] = 0.0f;
        } else if (tier.tf[i] > length) {
            tier.tf[i] = length;
        }
    }
}

void Relayout(CKelvoraView& view) {
    view.ClearView();
    view.UpdateLayout();
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void OnOnlineAudioTracker(CKelvoraView& view) {
    if (audioTrackerMode == 1 || !myAudioTracker.Exists()) return;
    AudioTracker& t = *myAudioTracker;
    // A run that a closing view left behind ends before the next one starts.
    JoinWorker(engineWorker);
    engineWorker = 0;

    // 2. A fresh view.
    view.trackerDataMode = 0;
    for (int tier = nLabelTiers - 1; tier >= 0; --tier) {
        curLabelTier = tier;
        view.OnCloseLabel();
    }
    view.selectedSegment = kNoSegment;
    view.baseLogFont.height = 20;
    view.baseLogFont.width = 10;

    // 3, 4. The engine's settings.
    t.quit = 0;
    t.running = 0;
    t.ready = 0;
    if (t.ReadConfig(TrackerConfigPath("config-controllersocket.txt")) != 0)
        ui::MessageBox("Can't open config file <config-controllersocket.txt>!");

    // 5. Saving: the settings go beside the results of the day.
    SettingsCopier copier;
    if (t.soundLocSave != 0 || t.humanTrackSave != 0 || t.audioTrackSave != 0) {
        const clock::WallTime now = clock::NowWall();
        t.startDate = sys::ToLocalTime(static_cast<std::time_t>(now.seconds), now.ms);
        t.dayFolder = FormatDayFolder(t.startDate);
        t.configCopyDir = t.saveDir + t.dayFolder + t.saveSubfolder + "config/";
        copier.on = true;
        copier.folder = t.configCopyDir;
        sys::CreateFolder(copier.folder);
    }

    // 6. The rest of the settings and the room.
    const auto read = [&copier](const char* name, auto reader, const char* missing) {
        const std::string path = TrackerConfigPath(name);
        if (reader(path) == -1) {
            if (missing != nullptr) ui::MessageBox(missing);
            return;
        }
        copier.Copy(path, name);
    };
    read(
        "config-multiarrayspeechactivity.txt",
        [&t](const std::string& p) { return t.ReadSpeechActivityConfig(p); },
        "Can't open config file <config-multiarrayspeechactivity.txt>!");
    read("roomgeometry.txt", ReadRoomGeometry, "Can't open config file <roomgeometry.txt>!");
    read("reflectorplanes.txt", ReadReflectorPlanes, nullptr);
    read(
        "roomsensors.txt", [&t](const std::string& p) { return ReadRoomSensors(t, p); },
        "Can't open config file <roomsensors.txt>!");

    // 7. The engine; the window waits until it is ready or has failed.
    engineWorker = StartWorker(
        "audio tracker", [] { myAudioTracker->quit = 1; }, MultiControllerThread);
    if (engineWorker == 0) t.quit = 1;
    while (t.quit == 0 && t.ready == 0) sys::SleepMs(kReadyPollMs);

    // 8. The fixed sources (after the engine has made the human table) and
    // the priority area, which is never copied.
    read(
        "roomsources.txt", [&t](const std::string& p) { return ReadRoomSources(t, p); }, nullptr);
    ReadPriorityArea(t, TrackerConfigPath("roompriorityarea.txt"));

    // 9 to 13. The separated voices and the online engines.
    StartSoundSepSockets(view);
    StartOnlineEngines(view);

    // 14. The tracker runs from now.
    audioTrackerMode = 1;
    const clock::WallTime now = clock::NowWall();
    t.dataStartTime = static_cast<double>(now.seconds) + now.ms / 1000.0;
    globalStartTime = t.dataStartTime;
    const std::string title = Printf("Audio tracker running ... (%.03f)", t.dataStartTime);
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(title);

    // 15, 16. The room view, followed by timer 7.
    ShowTrackerView(view);
    sys::SleepMs(kSettleMs);
    Relayout(view);
    // The layout titles the window after record 0 unless the main engine runs.
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(title);
    view.SetTimer(kAudioTrackerTimer, kDisplayTimerMs);
}

void OnOpenAudioTrackerData(CKelvoraView& view) {
    if (audioTrackerMode == 1 || !myAudioTracker.Exists()) return;
    KeepWorkingFolder workingFolder;
    const DisplayRecord rec0 = ShownRecord(0);
    if (rec0.nChannels == 0) {
        view.OnOpenWave();
        if (rec0.nChannels == 0) return;  // no file chosen
    }
    // The recording is accompanied by tracker data (its channel count stays).
    view.trackerDataMode = 1;
    ClampTierToRecording();

    // 4 to 6. The run's first file.
    const std::string folder = ControllerFolder(rec0);
    std::string path = folder.empty() ? std::string() : FirstTrackerFile(folder);
    if (path.empty() || !sys::IsRegularFile(path)) {
        ui::FileDialogRequest request;
        request.filter = "audio tracker data file (*.txt)|*.TXT;|All files(*,*)|*.*||";
        request.initialName = path.empty() ? std::string("*") : sys::FileNameOf(path);
        request.initialFolder = path.empty() ? std::string() : sys::SplitPath(path).folder;
        const ui::FileDialogResult chosen = ui::FileDialog(request);
        if (!chosen.ok) return;
        path = chosen.path;
    }
    workingFolder.Restore();

    // 7 to 9. The tables, filled from the run's files minute by minute.
    EmptyTrackerTables();
    AudioTracker& t = *myAudioTracker;
    if (ReadAudioTrackerData(path) != 0) return;
    globalStartTime = t.dataStartTime;
    const std::string minutesFolder = folder.empty() ? t.saveDir : folder;
    const std::string last =
        rec0.nstotal > 60 * rec0.sampfreq ? ReadFollowingMinutes(minutesFolder, path) : path;

    // 10. The run's settings.
    ReadRunSettings(sys::SplitPath(last).folder + "config/");

    // 11. The recording with its tracker data.
    view.selection.markStart = 0;
    view.selection.markEnd = 0;
    view.selection.start = view.selection.end = 0;
    view.trackerDataMode = 1;
    view.viewStart = 0;
    int end = rec0.nstotal;
    const int seconds = view.panelTimeInterval > 0    ? view.panelTimeInterval
                        : view.panelTimeInterval == 0 ? kDefaultPanelSeconds
                                                      : -1;
    if (seconds > 0) end = std::min(end, static_cast<int>(seconds * rec0.sampfreq));
    view.viewEnd = end;
    view.viewLength = end;
    view.showRoom = 1;
    view.showDirectionLines = 1;
    view.showDetectedSources = 1;
    view.showSoundLocPanel = 1;
    view.redrawAll = 1;
    Relayout(view);
}

void OnOpenHumanTrackData(CKelvoraView& view) {
    if (audioTrackerMode == 1 || !myAudioTracker.Exists()) return;
    KeepWorkingFolder workingFolder;
    ReadRoomGeometry(sys::ProgramDir() + "config/roomgeometry.txt");
    const DisplayRecord rec0 = ShownRecord(0);
    ui::FileDialogRequest request;
    request.filter = "human tracker data file (*.csv,*.txt)|*.CSV|*.TXT|All files(*,*)|*.*||";
    if (initHumanDir.empty() || sys::IsDirectory(initHumanDir)) {
        request.initialFolder = initHumanDir;
        request.initialName = rec0.wavBase.substr(0, 8) + "*.txt";
    } else {
        request.initialFolder = rec0.wavDir;
        request.initialName = "*.txt";
    }
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    workingFolder.Restore();
    if (!chosen.ok) return;

    dlgFilePath = chosen.path;
    AudioTracker& t = *myAudioTracker;
    t.numHumanTrack = 0;
    {
        std::lock_guard lock(t.humanDataMutex);
        t.humans.assign(kTrackerHumans, TrackedHuman{});
        t.numHumans = 0;
    }
    if (EndsWith(dlgFilePath, "txt")) {
        ReadHumanTrackFile(dlgFilePath, '\t');
    } else if (EndsWith(dlgFilePath, "csv")) {
        ReadHumanTrackFile(dlgFilePath, ',');
    }
    view.redrawAll = 1;
    view.showFrame = 0;
    view.showRoom = 1;
    view.showHumanData = 1;
    Relayout(view);
}

void OnOfflineAudioTracker(CKelvoraView& view) {
    if (view.trackerDataMode == 1) {
        RunOfflineAudioTracker();
        ++addedTierCount;
    } else {
        TriangulateSoundSources();
    }
    view.redrawAll = 1;
    Relayout(view);
}

void OnBatchPostProcSoundLoc(CKelvoraView&) {
    KeepWorkingFolder workingFolder;
    const ui::FileDialogResult chosen =
        ui::OpenFileDialog("soundloc list file (*.txt)|*.TXT;|All files(*,*)|*.*||", {}, "*.txt");
    workingFolder.Restore();
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    PostProcessSoundLocBatch(dlgFilePath, paramDir);
}

void OpenAudioTrackerPeriod() {
    if (!myAudioTracker.Exists() || myAudioTracker->running != 0 ||
        WorkerRunning(audioTrackerEngine.sessionIntervalWorker))
        return;
    JoinWorker(audioTrackerEngine.sessionIntervalWorker);  // a loop that has ended
    SessionIntervalThread();
    sys::SleepMs(kPeriodStartMs);
    SendSepMode();
    if (trackerOpenResultFiles != nullptr) trackerOpenResultFiles();
}

void RaiseAudioTrackerStop(const CKelvoraView& view) {
    if (audioTrackerMode == 1 && view.closing == 0 && myAudioTracker.Exists())
        myAudioTracker->quit = 1;
}

void EndAudioTrackerRun(CKelvoraView& view) {
    if (audioTrackerMode != 1) return;
    audioTrackerMode = 0;
    if (myAudioTracker.Exists()) myAudioTracker->quit = 1;
    sys::SleepMs(kStopWaitMs);
    // The engine closes its peers and joins its own workers before it ends;
    // the sockets' cycles end on the stop the view raised.
    JoinWorker(engineWorker);
    engineWorker = 0;
    for (int n = 0; n < kSoundSepSockets; ++n) {
        if (mySoundSepSocket.Exists()) StopSoundSepSocket(mySoundSepSocket[n]);
        JoinWorker(soundSepWorkers[n]);
        soundSepWorkers[n] = 0;
    }

    curLabelTier = 0;
    view.firstListRow = 0;
    view.editColumn = 0;
    view.selectedSegment = nLabelTiers > 0 ? 0 : kNoSegment;
    lastSelectedSegment = 0;
    SetSignalLength(AnalysisRecord(0), 0);
    SetChannelCount(AnalysisRecord(0), 0);
    view.showWaveform = 0;
    view.showRoom = 0;
    if (view.closing != 0) return;
    for (ui::Window* control :
         {static_cast<ui::Window*>(&view.vowelMapButton),
          static_cast<ui::Window*>(&view.viewModeButton),
          static_cast<ui::Window*>(&view.noiseButton), static_cast<ui::Window*>(&view.configButton),
          static_cast<ui::Window*>(&view.muteButton),
          static_cast<ui::Window*>(&view.allObjectsCheckBox)})
        ViewControls::HideControl(*control);
    for (ui::Button& jog : view.jogButtons) ViewControls::HideControl(jog);
    Relayout(view);
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText("Audio Tracker finished.");
}

int AddedTierCount() {
    return addedTierCount;
}

void RegisterAudioTrackerCommands(CKelvoraView& view) {
    ui::CommandMap& commands = view.Commands();
    commands.On(kIdOnlineAudioTracker, [&view] { OnOnlineAudioTracker(view); });
    commands.On(kIdOpenAudioTrackerData, [&view] { OnOpenAudioTrackerData(view); });
    commands.On(kIdOpenHumanTrackData, [&view] { OnOpenHumanTrackData(view); });
    commands.On(kIdOfflineAudioTracker, [&view] { OnOfflineAudioTracker(view); });
    commands.On(kIdBatchPostProcSoundLoc, [&view] { OnBatchPostProcSoundLoc(view); });
}

}  // namespace kelvora
