#include "view/input/room_map_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/jobs/direction_separation.h"
#include "base/missing_values.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "paint/room/room_view.h"
#include "paint/room/room_view_scene.h"
#include "paint/state/display_model.h"
#include "platform/clock/clock.h"
#include "view/input/polar_pick.h"
#include "view/input/room_objects.h"
#include "view/window/kelvora_view.h"
#include "view/window/status_texts.h"

namespace kelvora {

namespace {

// Radii of the room map's picks, mm.
constexpr float kReleaseRadius = 200.0f;     // a person on left release
constexpr float kRightClickRadius = 160.0f;  // a person on right click
constexpr float kRobotRightRadius = 100.0f;  // robots on right click
constexpr int kHighestLabel = 10;            // speaker labels run 1..10
constexpr int kPartnerLabel = 1;             // the robot's partner

// The people placed by hand: id and kind field of Shift+left and Shift+right.
constexpr int kLeftPlacedId = -1;
constexpr int kLeftPlacedKind = -2;
constexpr int kRightPlacedId = -2;
constexpr int kRightPlacedKind = -4;

// The time of a room event: global seconds and milliseconds.
struct EventTime {
    int seconds = 0;
    int ms = 0;
};

EventTime WallEventTime() {
    const clock::WallTime w = clock::NowWall();
    return {static_cast<int>(w.seconds), w.ms};
}

// The cursor's moment in the recording, or the time of day while the tracker runs.
EventTime CursorEventTime(const CKelvoraView& view) {
    if (audioTrackerMode == 1) return WallEventTime();
    const float fs = ShownRecord(0).sampfreq;
    double t = fs > 0.0f ? view.cursorSample / static_cast<double>(fs) : 0.0;
    t += static_cast<double>(myAudioTracker->recordingStartTime) +
         myAudioTracker->recordingStartMs / 1000.0;
    const double seconds = std::floor(t);
    return {static_cast<int>(seconds), static_cast<int>((t - seconds) * 1000.0)};
}

// The people in the list, bounded by the table's capacity.
int PeopleCount(const AudioTracker& t) {
    const int held = std::min(static_cast<int>(t.humans.size()), kTrackerHumans);
    return std::clamp(t.numHumans, 0, held);
}

// Appends a line to the tracker's log of manual labelling when it is open;
// the tracker may replace the log at a period boundary meanwhile.
template <class... Args>
void LogSelection(AudioTracker& t, const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    t.AppendHumanTrackLog(line);
}

// The smallest label from `first` to 10 that nobody carries; 0 when all are taken.
int FreeLabel(const AudioTracker& t, int first) {
    const int n = PeopleCount(t);
    for (int label = first; label <= kHighestLabel; ++label) {
        bool taken = false;
        for (int i = 0; i < n && !taken; ++i) taken = t.humans[i].prioritySlot == label;
        if (!taken) return label;
    }
    return 0;
}

// An entry as the tracker's table holds an empty one.
TrackedHuman EmptyHuman() {
    TrackedHuman h{};
    h.activity = -1;
    h.maxResponse = -1;
    h.hitAngle = h.hitX = h.hitY = h.hitZ = kMissingTrackValue;
    h.azimuth = h.elevation = kMissingTrackValue;
    h.rank = -1;
    h.distance = -1.0;
    h.classId = h.instanceId = -1;
    return h;
}

// Places the person of `id` (placed by hand) at p, appending it when it is not
// in the list yet; shows "<x> <y> human:<id> cnt_humanlist=<n>" and logs it.
// False when the list is full. The caller holds the human-data lock.
bool PlaceHumanByHand(CKelvoraView& view, RoomPoint p, int id, int kind,
                      std::optional<EventTime> placed, EventTime logged) {
    AudioTracker& t = *myAudioTracker;
    const int n = PeopleCount(t);
    int i = 0;
    while (i < n && t.humans[i].id != id) ++i;
    if (i == n) {
        if (n >= static_cast<int>(t.humans.size()) || n >= kTrackerHumans) {
            ShowRoomStatus(view, "human list full");
            return false;
        }
        TrackedHuman h = EmptyHuman();
        h.id = id;
        h.z = -1;
        if (placed) {
            h.lastSeconds = placed->seconds;
            h.lastMs = placed->ms;
        }
        h.localHumanId = n;
        h.requestedSlot = kind;
        t.humans[i] = h;
        t.numHumans = n + 1;
        ++t.labelledHumanCount;
    }
    TrackedHuman& h = t.humans[i];
    h.x = static_cast<int>(p.x);
    h.y = static_cast<int>(p.y);
    char text[96];
    std::snprintf(text, sizeof text, "%d %d human:%d cnt_humanlist=%d", h.x, h.y, id, t.numHumans);
    ShowRoomStatus(view, text);
    LogSelection(t, "%d\t%d.%03d\t%d\t%d\t%d\t%d\n", h.id, logged.seconds, logged.ms,
                 h.prioritySlot, h.x, h.y, h.z);
    return true;
}

// The robot's partner (label 1) takes the main engine's robot along.
void FollowPartner(const AudioTracker& t) {
    if (!recsound.Exists()) return;
    const int n = PeopleCount(t);
    for (int i = 0; i < n; ++i) {
        const TrackedHuman& h = t.humans[i];
        if (h.prioritySlot != kPartnerLabel) continue;
        recsound->roomPosition[0] = h.x;
        recsound->roomPosition[1] = h.y;
        recsound->roomPosition[2] = h.z;
    }
}

// Left release without Shift: the first person within 200 mm is picked (the
// person the separation by human follows) and cycles none -> labelled (new)
// -> labelled -> none.
bool CycleLabelAt(RoomPoint p, EventTime e) {
    AudioTracker& t = *myAudioTracker;
    const int n = PeopleCount(t);
    for (int i = 0; i < n; ++i) {
        TrackedHuman& h = t.humans[i];
        if (!Within(p, h.x, h.y, kReleaseRadius)) continue;
        selectedHumanId = h.id;
        if (h.prioritySlot < 1) {
            AssignHumanLabel(i, e.seconds, e.ms);
        } else if (h.slotHeld != 0) {
            h.slotHeld = 0;
        } else {
            RemoveHumanLabel(i, e.seconds, e.ms);
        }
        return true;
    }
    return false;
}

// Offline the people the room map draws are the human track's group of the
// cursor's moment: the first of them within 200 mm is picked for the
// separation by human. False when nobody is there.
bool PickTrackedPersonAt(const CKelvoraView& view, RoomPoint p) {
    const AudioTracker& t = *myAudioTracker;
    const std::vector<HumanTrackSample>& track = t.humanTrack;
    const int start = LastRecordNotAfter(track, t.numHumanTrack, RoomMomentOf(view.cursorSample));
    if (start < 0) return false;
    const HumanTrackSample& first = track[start];
    for (int i = start; i >= 0; --i) {
        const HumanTrackSample& s = track[i];
        if (s.seconds != first.seconds || s.ms != first.ms) break;
        if (!Within(p, s.x, s.y, kReleaseRadius)) continue;
        selectedHumanId = s.humanId;
        return true;
    }
    return false;
}

// Right click without Shift on person i: the smallest free number 1..10, or
// the label taken away with the higher ones moved down, or the new mark cleared.
void RenumberAt(int i, EventTime e) {
    AudioTracker& t = *myAudioTracker;
    TrackedHuman& h = t.humans[i];
    if (h.prioritySlot < 1) {
        const int label = FreeLabel(t, 1);
        if (label == 0) return;
        h.prioritySlot = label;
        h.slotHeld = 0;
        LogSelection(t, "%d\t%d\t%d\t%d\n", e.seconds, e.ms, label, h.id);
        ++t.labelledHumanCount;
        return;
    }
    if (h.slotHeld != 0) {
        h.slotHeld = 0;
        return;
    }
    LogSelection(t, "%d\t%d\t%d\t%d\n", e.seconds, e.ms, -h.prioritySlot, h.id);
    const int n = PeopleCount(t);
    for (int j = 0; j < n; ++j) {
        TrackedHuman& other = t.humans[j];
        if (other.prioritySlot <= h.prioritySlot) continue;
        --other.prioritySlot;
        LogSelection(t, "%d\t%d\t%d\t%d\n", e.seconds, e.ms, h.prioritySlot, h.id);
    }
    --t.labelledHumanCount;
    h.prioritySlot = 0;
    h.slotHeld = 0;
}

void ShowRobot(CKelvoraView& view, int i) {
    const RecSound& r = i == 0 ? *recsound : recsounds[i];
    const std::string text = RobotText(RobotPose(r), view.trackerDataMode);
    if (!text.empty()) ShowRoomStatus(view, text);
}

}  // namespace

void ShowRoomStatus(CKelvoraView& view, const std::string& text) {
    if (view.mainFrame != nullptr) view.mainFrame->SetStatusText(ui::kPaneMessage, text);
}

RoomPoint RoomPointAt(const PanelRect& room, int x, int y) {
    if (room.width <= 0 || room.height <= 0)
        return {static_cast<float>(roomX[0]), static_cast<float>(roomY[0])};
    const float px = static_cast<float>(x - room.left);
    const float py = static_cast<float>(y - (room.baseY - room.height));
    float W = std::fabs(static_cast<float>(roomX[2] - roomX[0]));
    float H = std::fabs(static_cast<float>(roomY[2] - roomY[0]));
    const bool quarter = roomRotation == 90 || roomRotation == -90 || roomRotation == 270;
    if (quarter) std::swap(W, H);
    float ox = 0.0f;
    float oy = 0.0f;
    if (roomRotation == 90) {
        ox = -W;
    } else if (roomRotation == 180) {
        ox = -W;
        oy = -H;
    } else if (roomRotation == -90 || roomRotation == 270) {
        oy = -H;
    }
    const float width = static_cast<float>(room.width);
    const float height = static_cast<float>(room.height);
    const float X = px * W / width + ox;
    const float Y = (height - py) * H / height + oy;
    const float a = -static_cast<float>(roomRotation) / 180.0f * std::numbers::pi_v<float>;
    return {X * std::cos(a) - Y * std::sin(a) + static_cast<float>(roomX[0]),
            X * std::sin(a) + Y * std::cos(a) + static_cast<float>(roomY[0])};
}

RoomPoint RoomPointFromPixel(CKelvoraView& view, int x, int y) {
    const PanelRect& room = view.panelRects[kSlotRoom];
    const RoomPoint p = RoomPointAt(room, x, y);
    char text[128];
    std::snprintf(text, sizeof text, "Select human or sensor: (%d,%d) (%d,%d) (mlb=%d)",
                  x - room.left, y - (room.baseY - room.height), static_cast<int>(p.x),
                  static_cast<int>(p.y), view.mouseDown);
    ShowRoomStatus(view, text);
    return p;
}

void AssignHumanLabel(int i, int seconds, int ms) {
    AudioTracker& t = *myAudioTracker;
    const int label = FreeLabel(t, 2);
    if (label == 0) return;
    TrackedHuman& h = t.humans[i];
    // A kind field below -1 carries the label the person was placed with.
    h.prioritySlot = h.requestedSlot < -1 ? -h.requestedSlot : label;
    h.slotHeld = 1;
    LogSelection(t, "%d\t%d\t%d\t%d\n", seconds, ms, h.prioritySlot, h.id);
    ++t.labelledHumanCount;
}

void RemoveHumanLabel(int i, int seconds, int ms) {
    AudioTracker& t = *myAudioTracker;
    TrackedHuman& h = t.humans[i];
    LogSelection(t, "%d\t%d\t%d\t%d\n", seconds, ms, -h.prioritySlot, h.id);
    --t.labelledHumanCount;
    h.prioritySlot = -1;
    h.slotHeld = 0;
}

void RoomClickRelease(CKelvoraView& view, int x, int y, bool shift) {
    const RoomPoint p = RoomPointFromPixel(view, x, y);
    RoomClickSelect(view, p);
    if (!myAudioTracker.Exists()) return;
    bool redraw = false;
    {
        AudioTracker& t = *myAudioTracker;
        std::lock_guard lock(t.humanDataMutex);
        if (!shift) {
            redraw = true;
            if (!CycleLabelAt(p, CursorEventTime(view)) && audioTrackerMode != 1)
                PickTrackedPersonAt(view, p);
        } else {
            const EventTime now = WallEventTime();
            redraw = PlaceHumanByHand(view, p, kLeftPlacedId, kLeftPlacedKind, now, now);
        }
        FollowPartner(t);
    }
    // The room view's painter takes the human-data lock itself.
    if (redraw) view.DrawCursorDisplays(view.cursorSample);
}

void RoomRightClick(CKelvoraView& view, int x, int y, bool shift) {
    const RoomPoint p = RoomPointFromPixel(view, x, y);
    if (myAudioTracker.Exists()) {
        AudioTracker& t = *myAudioTracker;
        int changed = 0;
        {
            std::lock_guard lock(t.humanDataMutex);
            if (!shift && view.cursorSample >= 0) {
                const EventTime e = CursorEventTime(view);
                for (int i = 0; i < PeopleCount(t); ++i) {
                    if (!Within(p, t.humans[i].x, t.humans[i].y, kRightClickRadius)) continue;
                    RenumberAt(i, e);
                    ++changed;
                }
            } else if (shift) {
                const EventTime now = WallEventTime();
                if (PlaceHumanByHand(view, p, kRightPlacedId, kRightPlacedKind, std::nullopt, now))
                    ++changed;
            }
        }
        for (int k = 0; k < changed; ++k) view.DrawCursorDisplays(view.cursorSample);
    }
    if (!recsound.Exists()) return;
    RecSound& robot = *recsound;
    if (Within(p, robot.roomPosition[0], robot.roomPosition[1], kRobotRightRadius)) {
        ShowRobot(view, 0);
        robot.markState = robot.markState == -1 ? 0 : -1;
    }
    if (!recsounds.Exists()) return;
    for (int i = 1; i < kRoomEngines; ++i) {
        RecSound& r = recsounds[i];
        if (!EngineInRoom(r) || !Within(p, r.roomPosition[0], r.roomPosition[1], kRobotRightRadius))
            continue;
        ShowRobot(view, i);
        r.roomSelected = r.roomSelected == -1 ? 0 : -1;
        break;
    }
}

void RoomLongPress(CKelvoraView& view, int x, int y) {
    if (!StrictlyInside(view.panelRects[kSlotRoom], x, y) || view.showRoom <= 0) return;
    if (!myAudioTracker.Exists()) return;
    AudioTracker& t = *myAudioTracker;
    std::lock_guard lock(t.humanDataMutex);
    const int n = PeopleCount(t);
    for (int i = 0; i < n; ++i) {
        if (t.humans[i].id == kLeftPlacedId) return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "left button hold: %d, %d (mlb=%d)", x, y, view.mouseDown);
    ShowRoomStatus(view, text);
    if (view.cursorSample < 0) return;
    const RoomPoint p = RoomPointAt(view.panelRects[kSlotRoom], x, y);
    int i = 0;
    while (i < n && !Within(p, t.humans[i].x, t.humans[i].y, kRobotRadius)) ++i;
    if (i == n) return;
    TrackedHuman& h = t.humans[i];
    if (h.prioritySlot == 0 || h.prioritySlot >= 2) {
        for (int j = 0; j < n; ++j) {
            if (t.humans[j].prioritySlot != kPartnerLabel) continue;
            t.humans[j].prioritySlot = 0;
            t.humans[j].slotHeld = 1;
            break;
        }
        h.prioritySlot = kPartnerLabel;
        h.slotHeld = 0;
        if (recsound.Exists()) {
            recsound->roomPosition[0] = h.x;
            recsound->roomPosition[1] = h.y;
            recsound->roomPosition[2] = h.z;
        }
    }
    if (!mySoundSepSocket.Exists()) return;
    // The listener's head turns towards the room's origin; the bias keeps the
    // sensor's reading consistent with the new angle.
    const double degrees =
        std::atan2(static_cast<double>(-h.y), static_cast<double>(-h.x)) * 180.0 / std::numbers::pi;
    const auto a = static_cast<int16_t>(static_cast<int>(degrees));
    SoundSepSocket& s = mySoundSepSocket[0];
    s.headAngleBias = static_cast<int16_t>(s.headAngleBias + a - s.headAngles[2]);
    s.headAngles[2] = a;
}

void RoomClickSelect(CKelvoraView& view, RoomPoint p) {
    if (MoveSelectedObject(view, p)) return;
    if (recsound.Exists() &&
        Within(p, recsound->roomPosition[0], recsound->roomPosition[1], kRobotRadius)) {
        ShowRobot(view, 0);
        if (myAudioTracker.Exists()) myAudioTracker->labelledHumanCount = 0;
    }
    if (recsounds.Exists()) {
        for (int i = 1; i < kRoomEngines; ++i) {
            RecSound& r = recsounds[i];
            if (!EngineInRoom(r) || !Within(p, r.roomPosition[0], r.roomPosition[1], kRobotRadius))
                continue;
            ShowRobot(view, i);
            if (myAudioTracker.Exists()) myAudioTracker->labelledHumanCount = 0;
            r.markState = r.markState == 0 ? 1 : r.markState == 1 ? -1 : 0;
            break;
        }
    }
    PickSensorAt(view, p);
    PickArrayAt(view, p);
}

}  // namespace kelvora
