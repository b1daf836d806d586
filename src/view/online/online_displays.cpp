// The online displays: while an online module runs, a view timer copies the
// newest samples of its ring into analysis record 0 so that the ordinary
// panels show the live signal, draws marker lines at the module's ring
// positions and writes status texts; the tick that finds the module stopped
// kills the timer, says how it ended and puts the view back offline.
//   timer 4: the online engine recsound and its instances (DrawOnlineStatus);
//   timer 6: the array engine myArraySocket (UpdateArraySocketDisplay);
//   timer 7: the audio tracker myAudioTracker (UpdateAudioTrackerDisplay).
// The modules publish plain counters and rings without locks, so a copied
// stretch may mix two of their cycles; only the tracker's people are locked.
#include "view/online/online_displays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "paint/panels/cursor_line.h"
#include "paint/room/room_view.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"
#include "view/input/room_map_input.h"
#include "view/window/kelvora_view.h"
#include "view/window/view_coordinates.h"

namespace kelvora {

namespace {

constexpr int kLiveDisplayReason = 306;   // paint and cursor-display reason of the live copies
constexpr int kLiveSeconds = 10;          // record 0 holds this much while an engine stopped
constexpr int kTierDropWaitMs = 500;      // the engine's threads let go of the tiers
constexpr int kRecordingSettleMs = 1000;  // the engine's saver closes its files
constexpr int kEngines = 16;              // recsound and the instances 1..15
constexpr int kHumanMaxAgeSeconds = 2;
// The companion of a two-channel recording replaces its last 7 characters ("c01.wav").
constexpr size_t kChannelSuffixLength = 7;

constexpr int kMicFormat = 6;        // "[input format]" mic: the sound card
constexpr int kTextWavFormat = 13;   // "[input format]" textwav
constexpr int kBlankLine = 74;       // spaces of an unused connection line
constexpr int kBlankRecording = 81;  // spaces of an empty recording line
constexpr int kTextColumn = 10;      // connection lines, pixels
constexpr int kFirstLineY = 340;
constexpr int kLineStep = 20;

std::string Spaces(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// The status bar's first pane.
void Status(CKelvoraView& view, const std::string& text) {
    ShowRoomStatus(view, text);
}

// A ring position wrapped into 0 .. length - 1.
int WrapRing(int p, int length) {
    if (length <= 0) return p;
    p %= length;
    return p < 0 ? p + length : p;
}

// A marker line across the panels at a sample position strictly inside the view.
void DrawMarker(CKelvoraView& view, gdi::Dc& dc, int position, const gdi::Pen& pen) {
    const int length = view.viewEnd - view.viewStart;
    if (!(view.viewStart < position && position < view.viewEnd) || length <= 0) return;
    const PanelRect& first = view.panelRects[kSlotWaveform];
    const int x =
        first.left + static_cast<int>(int64_t{position - view.viewStart} * first.width / length);
    DrawCursorLine(view, x, pen, dc, 0);
}

// An engine's ring position in the displayed window.
int Displayed(const RecSound& r, int position) {
    return position - r.windowStart + r.displayOffset;
}

// Copies ring[from .. to) of a live ring into a record's samples, the index
// wrapping at the record's length. Returns where the copy ended.
int CopyLive(const std::vector<int16_t>& ring, int from, int to, FrameTrack& samples, int nstotal,
             const std::atomic<int>* stop = nullptr) {
    const int length =
        std::min({nstotal, static_cast<int>(ring.size()), static_cast<int>(samples.size())});
    if (length <= 0) return to;
    int i = WrapRing(from, length);
    const int end = WrapRing(to, length);
    while (i != end) {
        if (stop != nullptr && *stop != 0) break;
        samples[static_cast<size_t>(i)] = ring[static_cast<size_t>(i)];
        i = (i + 1) % length;
    }
    return i;
}

// --- Connection lines of the teleoperation layout.

// One line: "[name] Waiting ..." (server), "[name] Trying ..." (client) or
// "[name] Connected with ...", each padded so that it covers a longer one
// drawn before it. `mid` follows the port and format of the first two,
// `tail` of the connected one.
std::string PeerLine(const char* name, const SocketEndpoint& e, const std::string& mid,
                     const std::string& tail, int connectedPad) {
    char text[512];
    if (e.connected == 1) {
        std::snprintf(text, sizeof text, "[%s] Connected with %s:%d(%d)%s", name, e.host.c_str(),
                      e.port, e.format, tail.c_str());
        return text + Spaces(connectedPad);
    }
    if (e.host.empty()) {
        std::snprintf(text, sizeof text, "[%s] Waiting connection from client: %d(%d)%s...", name,
                      e.port, e.format, mid.c_str());
    } else {
        std::snprintf(text, sizeof text, "[%s] Trying connection to server: %s:%d(%d)%s...", name,
                      e.host.c_str(), e.port, e.format, mid.c_str());
    }
    return text + Spaces(13);
}

std::string Milliseconds(int ms) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
    // "<" + std::to_string(ms).
    std::string text = "<";
    text += std::to_string(ms);
    text += "ms>";
    return text;
}

}  // namespace

std::vector<ConnectionLine> ConnectionLines(const RecSound& r, bool instance) {
    RecSound& main = *recsound;
    const SocketEndpoint& motionInput = main.motionInput;
    int clients = 0;
    {
        std::lock_guard lock(main.motionInputClients.mutex);
        clients = main.motionInputClients.count;
    }
    const std::string motionMs = Milliseconds(r.motionDelay * 10);
    std::vector<ConnectionLine> lines;
    lines.push_back(
        {r.input.format != 0 && r.input.format != kMicFormat,
         PeerLine("Audio input", r.input, "", Milliseconds(r.inputNetworkDelayMs), 27)});
    lines.push_back(
        {r.output.format != 0, PeerLine("Audio output", r.output, "", "", instance ? 25 : 24)});
    if (instance) {
        lines.push_back({r.output2.format != 0, PeerLine("Audio output2", r.output2, "", "", 25)});
    }
    lines.push_back({r.robot.format != 0,
                     PeerLine("Motion output", r.robot, motionMs, motionMs, instance ? 26 : 27)});
    lines.push_back({motionInput.format != 0,
                     PeerLine("Motion input", motionInput, "", " [" + std::to_string(clients) + "]",
                              instance ? 28 : 26)});
    lines.push_back({r.controller.format != 0,
                     PeerLine("Controller", r.controller, "", "", instance ? 13 : 24)});
    return lines;
}

// --- Timer 4: the online engine.

void DrawOnlineStatus(CKelvoraView& view) {
    if (!recsound.Exists()) return;
    if (recsound->runFlag < 1) {
        EndOnlineEngineDisplay(view);
        return;
    }
    const int r = ShownEngine(view);
    RecSound& engine = r == 0 ? *recsound : recsounds[r];
    gdi::Dc& dc = view.ClientDc();
    if (view.hideAllPanels == 0 && view.teleopMode == 0) {
        SelectLastLiveSegment(view);
        view.soundLocMapDirty = 0;
        view.UpdateLayout();
        DrawEngineMarkers(view, dc, engine);
        char text[64];
        const int frame = std::max<int>(engine.frameSamples, 1);
        std::snprintf(text, sizeof text, "%d %d", engine.ringbuf_reccnt / frame / 100,
                      engine.windowStart / frame / 100);
        Status(view, text);
    }
    if (mySoundSepSocket.Exists()) {
        const SoundSepSocket& s = mySoundSepSocket[0];
        char text[64];
        std::snprintf(text, sizeof text, "%d %d %d", static_cast<int>(s.headAngles[0]),
                      static_cast<int>(s.headAngles[1]), static_cast<int>(s.headAngles[2]));
        Status(view, text);
    }
    if (engine.blinkOn != 0) engine.blinkPhase = (engine.blinkPhase + 1) % 3;
    if (view.hideAllPanels == 0) {
        if (view.teleopMode == 1) view.DrawThresholdMeter(dc, AnalysisRecord(r));
        const int p = PlayingPosition(view, r, engine);
        if (p >= 0) view.DrawCursorDisplays(p);
    }
    if (view.teleopMode == 1) {
        DrawRecordingLine(view, dc, engine);
        const std::array<int, 5> on = {engine.motionOn, engine.sendIdleMotion, engine.gazeMotionOn,
                                       engine.faceMotionOn, engine.lipMotionOn};
        for (int k = 0; k < 5; ++k) view.motionCheckBoxes[k].SetCheck(on[k] != 0 ? 1 : 0);
        DrawConnectionLines(view, dc, r, engine);
    }
    if (!view.OnlineEngine().AudioTrackerMode()) view.SetTitle();
}

// The engine whose signal is shown: nSignal - 1, or while the tracker runs
// the engine whose channels, counted from the main engine's on over the
// running instances, reach nSignal.
int ShownEngine(const CKelvoraView&) {
    int r = nSignal - 1;
    if (audioTrackerMode == 1 && recsounds.Exists()) {
        int channels = recsound->inputChannels;
        r = 0;
        for (int i = 1; i < kEngines && channels < nSignal; ++i) {
            if (recsounds[i].runFlag < 1) continue;
            channels += recsounds[i].inputChannels;
            r = i;
        }
    }
    if (r < 0 || r >= kEngines || (r > 0 && !recsounds.Exists())) r = 0;
    return r;
}

// The last segment of the current tier becomes the selection.
void SelectLastLiveSegment(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(0);
    const int t = curLabelTier;
    const int count =
        t >= 0 && t < std::min(nLabelTiers, kLabelTierCount) ? labelTiers[t].nLabels : 0;
    if (count <= 0 || labelTiers[t].tf.size() < static_cast<size_t>(count)) {
        view.selection.start = view.selection.end = 0;
        view.selection.markStart = view.selection.markEnd = 0;
        return;
    }
    const LabelTier& tier = labelTiers[t];
    const size_t last = static_cast<size_t>(count - 1);
    view.selectedSegment = count - 1;
    view.selection.start = TimeToSample(tier.ti[last], rec.sampfreq);
    view.selection.end =
        tier.tf[last] < 0.0f ? rec.nstotal : TimeToSample(tier.tf[last], rec.sampfreq);
}

void DrawEngineMarkers(CKelvoraView& view, gdi::Dc& dc, const RecSound& engine) {
    DrawMarker(view, dc, engine.displayOffset, penBlue1);
    if (recsounds.Exists() && recsounds[1].runFlag > 0) {
        const RecSound& second = recsounds[1];
        DrawMarker(view, dc, second.displayOffset, penCyan1);
        DrawMarker(view, dc, Displayed(second, second.ringbuf_reccnt), penMagenta1);
    }
    DrawMarker(view, dc, Displayed(engine, engine.ringbuf_reccnt), penRed1);
    DrawMarker(view, dc, Displayed(engine, engine.ringbuf_playcnt), penBlue1);
    if (engine.output.connected == 1)
        DrawMarker(view, dc, Displayed(engine, engine.outputReadPos), penGreen1);
}

// Where the cursor displays follow the engine: its play position less the
// motion delay (the motion lags the sound), wrapped into the ring.
int PlayingPosition(const CKelvoraView&, int r, const RecSound& engine) {
    const int delay = engine.frameSamples * engine.motionDelay;
    int p = engine.ringbuf_playcnt - delay;
    if (r == 0) {
        if (engine.input.format == kTextWavFormat) {
            p = engine.ringSamples / 2;
        } else if (engine.inputAsynchronous == 1 && engine.input.format != kMicFormat) {
            p = Displayed(engine, engine.outputReadPos);
        }
    }
    return WrapRing(p, engine.ringSamples);
}

void DrawRecordingLine(CKelvoraView&, gdi::Dc& dc, RecSound& engine) {
    std::string line = Spaces(kBlankRecording);
    gdi::Colour colour = gdi::Rgb(0, 0, 0);
    if (engine.saveAudioFormat > 0 && engine.recordingOpen == 1) {
        if (engine.saveDirExists == 1) {
            std::lock_guard lock(engine.analysisMutex);
            line = "Recording: " + engine.firstFilePath;
        } else {
            line = "Save directory not found: " + engine.saveAudioDir;
            colour = gdi::Rgb(255, 0, 0);
        }
    }
    dc.SetTextColour(colour);
    dc.TextOut(20, 320, line);
    dc.SetTextColour(gdi::Rgb(0, 0, 0));
}

void DrawConnectionLines(CKelvoraView&, gdi::Dc& dc, int r, const RecSound& engine) {
    const std::vector<ConnectionLine> lines = ConnectionLines(engine, r > 0);
    int y = kFirstLineY;
    for (const ConnectionLine& line : lines) {
        if (r > 0 && !line.configured) continue;  // an instance lists what it uses
        dc.TextOut(kTextColumn, y, line.configured ? line.text : Spaces(kBlankLine));
        y += kLineStep;
    }
    for (; r > 0 && y <= 440; y += kLineStep) dc.TextOut(kTextColumn, y, Spaces(kBlankLine));
}

// The tiers of the live session are dropped and nothing is selected.
void DropLiveTiers(CKelvoraView& view) {
    nLabelTiers = 0;
    curLabelTier = 0;
    view.firstListRow = 0;
    view.editColumn = 0;
    lastSelectedSegment = 0;
    view.selectedSegment = kNoSegment;
}

void EndOnlineEngineDisplay(CKelvoraView& view) {
    view.KillTimer(kOnlineStatusTimer);
    RecSound& engine = *recsound;
    if (engine.runFlag == 0) {
        Status(view, "Stopped.");
    } else if (engine.runFlag == -1) {
        Status(view, "Can't open audio device!");
    } else if (engine.runFlag < -2) {
        Status(view, "Sampling rate or Channel number incompatible!");
    }
    engine.runFlag = 0;
    // The engine threads have ended their runs (or end them now) and are joined.
    if (engine.playSelectionMode == 0) CloseRecSoundThreads();
    if (engine.paralinguisticMode == 1) engine.resultTick += 1;
    for (int k = 0; k < kHeadSockets; ++k) StopHeadSocket(k);
    DropLiveTiers(view);
    sys::SleepMs(kTierDropWaitMs);

    // Record 0 becomes an empty buffer of 10 s.
    const DisplayRecord rec = ShownRecord(0);
    SizeSignal(AnalysisRecord(0), static_cast<int>(rec.sampfreq) * kLiveSeconds);
    view.viewStart = 0;
    view.viewEnd = rec.nstotal;
    view.viewLength = rec.nstotal;
    view.cursorSample = 0;
    view.selection.start = 0;
    view.selection.end = rec.nstotal;
    view.soundLocMapDirty = 1;
    view.showSpectrogram = 1;
    if (view.showFrame == 0) view.showFrame = view.panelFrameSetting;
    if (engine.playSelectionMode == 0) sys::SleepMs(kRecordingSettleMs);

    if (engine.saveAudioFormat > 0 && view.teleopMode == 0) ReopenLastRecording(view, engine);
    if (view.teleopMode == 1) {
        gdi::Dc& dc = view.ClientDc();
        dc.SelectPen(&view.penBackground);
        dc.SelectBrush(&view.brushBackground);
        dc.Rectangle(10, 320, 600, 500);
    } else {
        view.UpdateLayout();
    }
    view.startButton.SetWindowText("START");
}

// Opens the recording the engine saved last with its label file, and for
// two channels the "c02" companion with its own.
void ReopenLastRecording(CKelvoraView& view, const RecSound& engine) {
    FeatExtr& rec = AnalysisRecord(0);
    SetFrameAnalysis(rec, 0);
    view.showF0 = view.showAutocorrelation = view.showPower = view.showMcepSpectrogram = 0;
    SetChannelCount(AnalysisRecord(1), 0);
    SetChannelCount(AnalysisRecord(2), 0);

    dlgFilePath = engine.firstFilePath;
    const std::string path = dlgFilePath;
    if (path.size() < 4) {
        view.showWaveform = view.showLabelTiers = view.showF0 = view.showAutocorrelation =
            view.showPower = 0;
        view.showSpectrogram = view.showFrame = 0;
        return;
    }
    view.noFileDialog = 1;
    view.OnOpenWave();
    OpenLabelAt(view, path.substr(0, path.size() - 3) + "ctr");
    if (engine.inputChannels == 2 && path.size() >= kChannelSuffixLength) {
        // A shorter path has no channel suffix to replace.
        const std::string stem = path.substr(0, path.size() - kChannelSuffixLength);
        if (ReadWave(rec, stem + "c02.wav", true, 0) != 0) ReadWave(rec, stem + "c02.raw", true, 0);
        view.showMaskedSpectrogram = 1;
        OpenLabelAt(view, stem + "c02.ctr");
    }
    view.noFileDialog = 0;
}

void OpenLabelAt(CKelvoraView& view, const std::string& path) {
    dlgFilePath = path;
    view.openLabelFromPath = 1;
    view.OnOpenLabel();
    view.openLabelFromPath = 0;
}

// --- Timer 6: the array engine.

void UpdateArraySocketDisplay(CKelvoraView& view) {
    if (!myArraySocket.Exists()) return;
    ArraySocket& socket = *myArraySocket;
    if (socket.engineRunning == 0) {
        EndArraySocketDisplay(view);
        return;
    }
    FeatExtr& rec0 = AnalysisRecord(0);
    if (socket.audioConnected == 1) {
        const int to = socket.ringWriteCounter;
        const size_t channel = static_cast<size_t>(std::max(nSignal - 1, 0));
        if (channel < socket.rings.size()) {
            CopyLive(socket.rings[channel], view.arraySocketCopied, to, EditedSamples(rec0),
                     DisplayRecord(rec0).nstotal);
        }
        if (myBeamformer.Exists()) {
            FeatExtr& rec1 = AnalysisRecord(1);
            CopyLive(myBeamformer[0].outRing, view.arraySocketCopied, to, EditedSamples(rec1),
                     DisplayRecord(rec0).nstotal);
        }
        view.arraySocketCopied = to;
        view.redrawAll = 1;
        view.soundLocMapDirty = 0;
        view.paintReason = kLiveDisplayReason;
        view.DrawPanels();
        if (view.mainFrame != nullptr) view.mainFrame->SetWindowText("Online sound localization");
    }
    gdi::Dc& dc = view.ClientDc();
    const int frame = onlineSoundLocBlock;
    const int frameLength = myMicArray.Exists() ? myMicArray[0].BLOCK_LENGTH : 0;
    DrawMarker(view, dc, socket.processedCounter, penRed1);
    DrawMarker(view, dc, (frame + 1) * frameLength, penBlue1);
    DrawMarker(view, dc, socket.playerPosition, penBlack1);
    DrawMarker(view, dc, socket.separatedCounter[0], penGreen1);
    view.cursorPaintReason = kLiveDisplayReason;
    view.DrawCursorDisplays(frame * frameLength);
    view.cursorPaintReason = 0;
}

void EndArraySocketDisplay(CKelvoraView& view) {
    view.KillTimer(kArraySocketTimer);
    // The engine's threads end on its stop request; the window waits for them.
    for (WorkerId& thread : myArraySocket->waitedThreads) {
        JoinWorker(thread);
        thread = 0;
    }
    Status(view, "Playing sound finished.");
    DropLiveTiers(view);
    view.showRoom = view.showWaveform = view.showLabelTiers = view.showSoundLocPanel = 0;
    view.showMusicSpectrogram = view.showSoundLocFrame = 0;
    view.redrawAll = 1;
    view.ClearView();
    view.UpdateLayout();
    view.DrawPanels();
}

// --- Timer 7: the audio tracker.

void UpdateAudioTrackerDisplay(CKelvoraView& view) {
    if (!myAudioTracker.Exists()) return;
    if (myAudioTracker->quit == 1) {
        EndAudioTrackerDisplay(view);
        return;
    }
    if (view.teleopMode == 0) {
        CopyTrackerLive(view);
        view.redrawAll = 1;
        view.soundLocMapDirty = 0;
        view.paintReason = kLiveDisplayReason;
        view.DrawPanels();
        DrawTrackerMarkers(view, view.ClientDc());
    }
    RemoveStaleHumans(view);
    if (view.teleopMode == 1) view.displaysTop = 480;
    DrawRoomView(view, view.cursorSample);
    if (view.mainFrame != nullptr) {
        char title[64];
        std::snprintf(title, sizeof title, "Audio tracker (%d)", nSignal);
        view.mainFrame->SetWindowText(title);
    }
}

void CopyTrackerLive(CKelvoraView& view) {
    FeatExtr& rec0 = AnalysisRecord(0);
    if (myArraySocket.Exists() && myArraySocket->audioConnected == 1) {
        ArraySocket& socket = *myArraySocket;
        const size_t channel = static_cast<size_t>(std::max(nSignal - 1, 0));
        if (channel >= socket.rings.size()) return;
        view.audioTrackerCopied =
            CopyLive(socket.rings[channel], view.audioTrackerCopied, socket.processedCounter,
                     EditedSamples(rec0), DisplayRecord(rec0).nstotal, &socket.stopRequest);
        return;
    }
    if (!recsound.Exists() || !recsounds.Exists()) return;
    int running = recsound->runFlag > 0 ? 1 : 0;
    for (int i = 1; i < kEngines; ++i) running += recsounds[i].runFlag > 0 ? 1 : 0;
    const RecSound* source = nullptr;
    if (running > 1) {
        if (recsound->ringDisplay != 0 && nSignal == 1) source = &*recsound;
    } else if (nSignal == 1) {
        source = &*recsound;
    } else if (nSignal > 1 && nSignal <= kEngines && recsounds[nSignal - 1].runFlag > 0) {
        source = &recsounds[nSignal - 1];
    }
    if (source == nullptr || source->channelRings.empty()) return;
    const std::vector<int16_t>& ring = source->channelRings[0];
    FrameTrack& samples = EditedSamples(rec0);
    const size_t n = std::min({ring.size(), samples.size(),
                               static_cast<size_t>(std::max(DisplayRecord(rec0).nstotal, 0))});
    std::copy_n(ring.begin(), n, samples.begin());
}

void DrawTrackerMarkers(CKelvoraView& view, gdi::Dc& dc) {
    if (myArraySocket.Exists() && myArraySocket->audioConnected == 1) {
        const ArraySocket& socket = *myArraySocket;
        DrawMarker(view, dc, socket.processedCounter, penRed1);
        if (socket.audioPlayerOn != 0) DrawMarker(view, dc, socket.playerPosition, penGreen1);
    }
    if (recsound.Exists()) {
        const RecSound& main = *recsound;
        if (main.output.connected == 1) DrawMarker(view, dc, main.outputReadPos, penMagenta1);
        if (main.input.connected == 1 || main.input.format == kMicFormat)
            DrawMarker(view, dc, main.ringbuf_reccnt, penRed1);
        if (main.inputPlayer != 0) DrawMarker(view, dc, main.ringbuf_playcnt, penBlue1);
    }
    if (recsounds.Exists()) {
        if (recsounds[1].input.connected == 1)
            DrawMarker(view, dc, recsounds[1].ringbuf_reccnt, penGreen1);
        if (recsounds[2].input.connected == 1)
            DrawMarker(view, dc, recsounds[2].ringbuf_reccnt, penCyan1);
    }
    if (mySoundSepSocket.Exists()) {
        const size_t s =
            static_cast<size_t>(std::clamp(nSignal - 1, 0, SoundSepSocket::kChannels - 1));
        if (mySoundSepSocket[0].running == 1)
            DrawMarker(view, dc, mySoundSepSocket[0].playPosition[s], penMagenta1);
        if (mySoundSepSocket[1].running == 1)
            DrawMarker(view, dc, mySoundSepSocket[1].playPosition[s], penGreen1);
    }
}

// People the human tracker has not reported for more than 2 s leave the
// list, one place at a time: the entry moved into a freed place is looked at
// on the next tick.
void RemoveStaleHumans(CKelvoraView&) {
    AudioTracker& t = *myAudioTracker;
    const int64_t now = clock::NowWall().seconds;
    std::lock_guard lock(t.humanDataMutex);
    const int held = std::min(static_cast<int>(t.humans.size()), kTrackerHumans);
    t.numHumans = std::clamp(t.numHumans, 0, held);
    for (int i = 0; i < t.numHumans; ++i) {
        const TrackedHuman& h = t.humans[static_cast<size_t>(i)];
        if (h.id <= 0 || h.lastSeconds >= now - kHumanMaxAgeSeconds) continue;
        std::copy(t.humans.begin() + i + 1, t.humans.begin() + t.numHumans, t.humans.begin() + i);
        --t.numHumans;
    }
}

void EndAudioTrackerDisplay(CKelvoraView& view) {
    view.KillTimer(kAudioTrackerTimer);
    curLabelTier = 0;
    view.firstListRow = 0;
    view.editColumn = 0;
    view.selectedSegment = nLabelTiers > 0 ? 0 : kNoSegment;
    lastSelectedSegment = 0;
    if (recsound.Exists()) {
        RecSound& engine = *recsound;
        if (engine.runFlag == -1) {
            Status(view, "Can't open audio device!");
        } else if (engine.runFlag <= -3) {
            Status(view, "Sampling rate or Channel number incompatible!");
        }
        engine.runFlag = 0;
    }
    FeatExtr& rec = AnalysisRecord(0);
    SetSignalLength(rec, 0);
    SetChannelCount(rec, 0);
    view.showWaveform = view.showLabelTiers = view.showRoom = 0;
    for (int k = 0; k < 3; ++k) CKelvoraView::HideControl(view.motionCheckBoxes[k]);
    for (ui::Button& jog : view.jogButtons) CKelvoraView::HideControl(jog);
    CKelvoraView::HideControl(view.allObjectsCheckBox);
    view.ClearView();
    view.UpdateLayout();
}

}  // namespace kelvora
