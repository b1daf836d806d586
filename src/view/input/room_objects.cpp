/*
 * Handles picking, moving and turning of robots, sensors and microphone arrays in the room. The
 * pick state is a selection word kept in each object, and the click and jog paths share it: a
 * click sets or clears it, and a jog press acts on objects whose word is 1. With the "all" box
 * set, moves reach unpicked objects too, and turns also carry the others round the picked one
 * through RotateRoomObjects. MoveSelectedObject has to run before the pick functions, since its
 * false result is what tells the caller that the click is free to pick something.
 */
#include "view/input/room_objects.h"

#include <cmath>
#include <numbers>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "linalg/geometry.h"
#include "online/engine/rec_sound.h"
#include "platform/ui/window.h"
#include "view/window/kelvora_view.h"
#include "view/window/status_texts.h"
#include "view/window/view_layout.h"

namespace kelvora {

namespace {

constexpr int kJogAxes = 6;          // x, y, z, then the turns about x, y and z
constexpr int kMoveStep = 10;        // mm per press
constexpr int kMoveStepShift = 100;  // with Shift
constexpr float kTurnStep = 1.0f;    // degrees per press
constexpr float kTurnStepShift = 10.0f;
constexpr float kCarryStep = 0.2f;  // degrees the others turn with "all"
constexpr float kCarryStepShift = 5.0f;

// Clamping the count to the vector's size keeps the callers' indices valid even if numRoomSensors
// is larger. Without a tracker the result is null with count 0.
std::vector<RoomSensor>* Sensors(int& count) {
    count = 0;
    if (!myAudioTracker.Exists()) return nullptr;
    AudioTracker& t = *myAudioTracker;
    count = std::clamp(t.numRoomSensors, 0, static_cast<int>(t.roomSensors.size()));
    return &t.roomSensors;
}

// Gives 0 when no arrays exist, so loops bounded by it never touch myMicArray then.
int LoadedArrays() {
    return myMicArray.Exists() ? std::clamp(numArrays, 0, kMicArrays) : 0;
}

// A positive selection word becomes 0.
void Deselect(int& word) {
    // Negative words are left as they are.
    if (word > 0) word = 0;
}

// Every object's positive selection word becomes 0, except the sensor or
// array given (-1: none).
void DeselectAllBut(int keepSensor, int keepArray) {
    int n = 0;
    if (std::vector<RoomSensor>* sensors = Sensors(n)) {
        for (int i = 0; i < n; ++i) {
            if (i != keepSensor) Deselect((*sensors)[i].updated);
        }
    }
    for (int a = 0; a < LoadedArrays(); ++a) {
        if (a != keepArray) Deselect(myMicArray[a].selectedInRoom);
    }
    if (recsound.Exists()) Deselect(recsound->roomSelected);
    if (recsounds.Exists()) {
        for (int i = 0; i < kRoomEngines; ++i) Deselect(recsounds[i].roomSelected);
    }
}

// Moves an object picked earlier when p is more than 300 mm from it.
template <class T>
void MoveTo(RoomPoint p, T& x, T& y) {
    // The limit itself counts as near. For an object at (1000, 1000), a click at (1200, 1200) is
    // about 283 mm away and leaves it in place, while (1300, 1200) is about 361 mm away and moves
    // it.
    if (Within(p, x, y, kRobotRadius)) return;
    x = static_cast<T>(p.x);
    y = static_cast<T>(p.y);
}

// An empty text leaves the status bar showing what it had.
void ShowSensorText(CKelvoraView& view, const RoomSensor& s) {
    const std::string text = RoomSensorText(s, view.trackerDataMode);
    if (!text.empty()) ShowRoomStatus(view, text);
}

void ShowArrayPose(CKelvoraView& view, const MicArray& a) {
    const std::string text = ArrayText(a, view.trackerDataMode);
    if (!text.empty()) ShowRoomStatus(view, text);
}

void ShowEngineText(CKelvoraView& view, const RecSound& r) {
    const std::string text = RobotText(RobotPose(r), view.trackerDataMode);
    if (!text.empty()) ShowRoomStatus(view, text);
}

// p turned about `pivot` by R, truncated to whole mm.
void TurnAbout(const linalg::RotationMatrix3x3& R, int pivotX, int pivotY, int pivotZ, int& x,
               int& y, int& z) {
    // All three differences are taken before any result is written, because x, y and z are
    // references that the last lines overwrite.
    const linalg::Point3 d{static_cast<float>(x - pivotX), static_cast<float>(y - pivotY),
                           static_cast<float>(z - pivotZ)};
    linalg::Point3 r;
    linalg::MultiplyMatrix3Vector(d, R, r);
    // The cast drops the fraction towards zero: 1498.9 becomes 1498 and -1498.9 becomes -1498.
    x = static_cast<int>(static_cast<float>(pivotX) + r.x);
    y = static_cast<int>(static_cast<float>(pivotY) + r.y);
    z = static_cast<int>(static_cast<float>(pivotZ) + r.z);
}

float Radians(float degrees) {
    return degrees / 180.0f * std::numbers::pi_v<float>;
}

// The step of a move or a turn along one axis: {x, y, z}.
struct AxisStep {
    float v[3] = {};
};

// The axis must be 0, 1 or 2, as it indexes the array directly. Along(2, 5) gives {0, 0, 5}, a
// step about z alone.
AxisStep Along(int axis, float step) {
    AxisStep s;
    s.v[axis] = step;
    return s;
}

// The jog step on sensors, arrays and robots; `turnAxis` < 0 for a move.
void JogSensors(CKelvoraView& view, bool all, int moveAxis, int turnAxis, float step, float carry) {
    int n = 0;
    std::vector<RoomSensor>* sensors = Sensors(n);
    for (int i = 0; sensors != nullptr && i < n; ++i) {
        RoomSensor& s = (*sensors)[i];
        if (turnAxis >= 0) {
            if (s.updated != 1) continue;  // turns act on picked sensors only
            // The pointer table lets the axis number choose the field, so one code path serves all
            // three angles.
            float* angle[3] = {&s.rotX, &s.rotY, &s.rotZ};
            *angle[turnAxis] += step;
            if (all) {
                const AxisStep c = Along(turnAxis, carry);
                // RotateRoomObjects skips sensor i, so the picked sensor gets only the full step
                // while the others get the smaller carry. Without Shift that is 1 degree against
                // 0.2, with Shift 10 against 5.
                RotateRoomObjects(i, c.v[0], c.v[1], c.v[2]);
            }
        } else {
            if (s.updated != 1 && !all) continue;
            int* coordinate[3] = {&s.x, &s.y, &s.z};
            *coordinate[moveAxis] += static_cast<int>(step);
        }
        // When "all" moves several sensors, each text replaces the one before, so the last
        // sensor's text stays in the status bar.
        ShowSensorText(view, s);
    }
}

// Follows the same rules as JogSensors, with selectedInRoom as the selection word.
void JogArrays(CKelvoraView& view, bool all, int moveAxis, int turnAxis, float step, float carry) {
    for (int k = 0; k < LoadedArrays(); ++k) {
        MicArray& a = myMicArray[k];
        if (turnAxis >= 0) {
            if (a.selectedInRoom != 1) continue;
            float* angle[3] = {&a.rotX, &a.rotY, &a.rotZ};
            *angle[turnAxis] += step;
            if (all) {
                const AxisStep c = Along(turnAxis, carry);
                RotateRoomObjects(k, c.v[0], c.v[1], c.v[2]);
            }
        } else {
            if (a.selectedInRoom != 1 && !all) continue;
            int* coordinate[3] = {&a.posX, &a.posY, &a.posZ};
            *coordinate[moveAxis] += static_cast<int>(step);
        }
        ShowArrayPose(view, a);
    }
}

// Robots only move.
void JogRobot(CKelvoraView& view, RecSound& r, bool all, int moveAxis, int step) {
    // A robot that is not picked still moves when "all" is set.
    if (r.roomSelected != 1 && !all) return;
    r.roomPosition[moveAxis] += step;
    ShowEngineText(view, r);
}

}  // namespace

// A point exactly at the radius counts as within.
bool Within(RoomPoint p, float x, float y, float radius) {
    return std::hypot(x - p.x, y - p.y) <= radius;
}

bool Within(RoomPoint p, int x, int y, float radius) {
    return Within(p, static_cast<float>(x), static_cast<float>(y), radius);
}

bool EngineInRoom(const RecSound& r) {
    return r.input.connected == 1;
}

// The values are matched to the fields of RoomPose by position, so their order matters; the angles
// go in as 1, 2, 0, not in index order.
RoomPose RobotPose(const RecSound& r) {
    return {r.sensorId,      r.roomPosition[0], r.roomPosition[1], r.roomPosition[2],
            r.roomAngles[1], r.roomAngles[2],   r.roomAngles[0]};
}

// Looks at the main robot, then the instances, then the sensors, and handles only the first picked
// one. It returns true even when the object was too close to move, so that the click is used up by
// deselecting it.
bool MoveSelectedObject(CKelvoraView& view, RoomPoint p) {
    if (recsound.Exists() && recsound->roomSelected >= 1) {
        MoveTo(p, recsound->roomPosition[0], recsound->roomPosition[1]);
        recsound->roomSelected = 0;
        HideJogButtons(view);
        return true;
    }
    if (recsounds.Exists()) {
        for (int i = 0; i < kRoomEngines; ++i) {
            RecSound& r = recsounds[i];
            if (r.roomSelected <= 0) continue;
            MoveTo(p, r.roomPosition[0], r.roomPosition[1]);
            r.roomSelected = 0;
            HideJogButtons(view);
            return true;
        }
    }
    int n = 0;
    std::vector<RoomSensor>* sensors = Sensors(n);
    for (int i = 0; sensors != nullptr && i < n; ++i) {
        RoomSensor& s = (*sensors)[i];
        if (s.updated == 0) continue;
        MoveTo(p, s.x, s.y);
        s.updated = 0;
        HideJogButtons(view);
        return true;
    }
    return false;
}

void PickSensorAt(CKelvoraView& view, RoomPoint p) {
    int n = 0;
    std::vector<RoomSensor>* sensors = Sensors(n);
    for (int i = 0; sensors != nullptr && i < n; ++i) {
        RoomSensor& s = (*sensors)[i];
        // Sensors with an id below 1 can't be picked. Where several lie in range, the lowest index
        // wins.
        if (s.sensorId < 1 || !Within(p, s.x, s.y, kSensorRadius)) continue;
        ShowSensorText(view, s);
        s.updated = s.updated == 0 ? 1 : 0;
        // Sensor i is kept out of this, otherwise the pick just made would be cleared again.
        DeselectAllBut(i, -1);
        // The buttons are shown or hidden only while showRoom is 1; the pick itself changes either
        // way.
        if (view.showRoom == 1) {
            if (s.updated == 1) {
                ShowJogButtons(view);
            } else {
                HideJogButtons(view);
            }
        }
        view.DrawCursorDisplays(view.cursorSample);
        return;
    }
}

void PickArrayAt(CKelvoraView& view, RoomPoint p) {
    for (int k = 0; k < LoadedArrays(); ++k) {
        MicArray& a = myMicArray[k];
        if (!Within(p, a.posX, a.posY, kSensorRadius)) continue;
        const std::string text = ArrayPickText(p.x, p.y, a, view.trackerDataMode);
        if (!text.empty()) ShowRoomStatus(view, text);
        a.selectedInRoom = a.selectedInRoom == 0 ? 1 : 0;
        // No sensor is kept here, so when the caller has just tried the sensors with the same
        // point, an array in range takes the pick over from a sensor.
        DeselectAllBut(-1, k);
        if (myAudioTracker.Exists()) myAudioTracker->labelledHumanCount = 0;
        if (a.selectedInRoom == 1) {
            ShowJogButtons(view);
        } else {
            HideJogButtons(view);
        }
        return;
    }
}

void RotateRoomObjects(int k, float aboutX, float aboutY, float aboutZ) {
    // One matrix serves both kinds of object. The angles arrive in degrees and are converted to
    // radians for it.
    linalg::RotationMatrix3x3 R;
    linalg::RotationMatrix3(R, Radians(aboutX), Radians(aboutY), Radians(aboutZ));
    int n = 0;
    std::vector<RoomSensor>* sensors = Sensors(n);
    if (sensors != nullptr && k >= 0 && k < n) {
        // Object k is the fixed centre: the loop skips it, so neither its position nor its angles
        // change.
        const RoomSensor pivot = (*sensors)[k];
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            RoomSensor& s = (*sensors)[i];
            TurnAbout(R, pivot.x, pivot.y, pivot.z, s.x, s.y, s.z);
            s.rotX += aboutX;
            s.rotY += aboutY;
            s.rotZ += aboutZ;
        }
    }
    const int arrays = LoadedArrays();
    // The same index k is tested against the arrays separately, so one call can turn both kinds,
    // one of them, or neither.
    if (k >= 0 && k < arrays) {
        const MicArray& pivot = myMicArray[k];
        const int px = pivot.posX, py = pivot.posY, pz = pivot.posZ;
        for (int i = 0; i < arrays; ++i) {
            if (i == k) continue;
            MicArray& a = myMicArray[i];
            TurnAbout(R, px, py, pz, a.posX, a.posY, a.posZ);
            a.rotX += aboutX;
            a.rotY += aboutY;
            a.rotZ += aboutZ;
        }
    }
}

void OnJogButton(CKelvoraView& view, int id) {
    // The box has to be handled first, because its id lies just past the twelve buttons and the
    // range check below would reject it.
    if (id == kAllObjectsId) {
        view.moveAllRoomObjects = view.moveAllRoomObjects == 1 ? 0 : 1;
        view.allObjectsCheckBox.SetCheck(view.moveAllRoomObjects);
        return;
    }
    const int k = id - kJogFirstId;
    if (k < 0 || k >= 2 * kJogAxes) return;
    // The first six ids step down and the next six step up, in the same axis order. Id 7010 gives
    // k = 10, so the sign is +1 and the axis is 10 % 6 = 4, a turn about y.
    const int sign = k < kJogAxes ? -1 : 1;
    const int axis = k % kJogAxes;
    const bool all = view.moveAllRoomObjects == 1;
    const bool shift = view.shiftDown != 0;
    if (axis >= 3) {
        const float step = static_cast<float>(sign) * (shift ? kTurnStepShift : kTurnStep);
        const float carry = static_cast<float>(sign) * (shift ? kCarryStepShift : kCarryStep);
        // Axes 3 to 5 become turn axes 0 to 2. The move axis passed as 0 is not used for a turn.
        JogSensors(view, all, 0, axis - 3, step, carry);
        JogArrays(view, all, 0, axis - 3, step, carry);
    } else {
        // "x-" has always read Shift from the keyboard for the sensors, the
        // arrays and the main robot.
        const bool keyShift = id == kJogFirstId ? ui::IsKeyDown(ui::vk::kShift) : shift;
        const int keyStep = sign * (keyShift ? kMoveStepShift : kMoveStep);
        const int viewStep = sign * (shift ? kMoveStepShift : kMoveStep);
        // A turn axis of -1 selects the move branch, where the carry has no effect.
        JogSensors(view, all, axis, -1, static_cast<float>(keyStep), 0.0f);
        JogArrays(view, all, axis, -1, static_cast<float>(keyStep), 0.0f);
        if (recsound.Exists()) JogRobot(view, *recsound, all, axis, keyStep);
        // Starts at 1, as the main robot has been moved just above. The instances take viewStep,
        // which can differ from keyStep only for "x-".
        for (int i = 1; recsounds.Exists() && i < kRoomEngines; ++i)
            JogRobot(view, recsounds[i], all, axis, viewStep);
    }
    // Redraws once, after every kind of object has been changed.
    view.DrawCursorDisplays(view.cursorSample);
}

void RegisterJogCommands(CKelvoraView& view) {
    // The range includes the "all" box. The handler holds a reference to the view, so the view
    // must outlive the registration.
    view.Commands().OnRange(kJogFirstId, kAllObjectsId, [&view](int id) { OnJogButton(view, id); });
}

}  // namespace kelvora
