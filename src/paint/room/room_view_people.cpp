/*
 * Draws the located people, sound sources, engines, sensors and arrays into the room picture
 * through the shared RoomScene. World positions are mostly made room-relative first, then go to
 * the ring, cross, pointer and text helpers, which end in the primitives of room_view.h.
 * DrawPeople takes the lock and bounds the person count once; the helpers below it rely on both.
 * Online state and the view's trackerDataMode decide whether speech and direction come from the
 * live person record or from the track sample. Later shapes cover earlier ones, so the order of
 * calls within a step decides what stays visible.
 */
#include "paint/room/room_view_people.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numbers>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "paint/state/palette.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr int kPersonPens = 11;  // person colours, repeated from the twelfth person on
// Marks a direction that was never measured. It is an int compared with both int and float fields;
// -10000 is exact in float, so the equality test holds.
constexpr int kUnset = -10000;
constexpr float kGazeRadius = 300.0f;  // mm
constexpr float kPickedRing = 200.0f;
constexpr float kPickedCross = 160.0f;
constexpr float kSourceCross = 200.0f;
// Smaller than the 200 mm picked ring, so that ring still shows around a state ring drawn over it.
constexpr float kStateRing = 140.0f;
constexpr float kFacePointer = 240.0f;
constexpr float kHeadPointer = 300.0f;
constexpr double kRecentSpeech = 0.3;  // s: a person who spoke this recently still speaks
constexpr int kEngines = 15;           // recsounds[1..15] are drawn
constexpr float kEngineRing = 100.0f;
constexpr float kSensorRing = 150.0f;
constexpr float kSelectedSensorRing = 180.0f;
// Equal to kSensorRing, so the axes of a level sensor or array end on its ring.
constexpr float kAxisLength = 150.0f;
constexpr float kArrayLabelSize = 120.0f;
constexpr float kArrayLabelOffset = 300.0f;
// In pixels of the back buffer, not millimetres: a strip 400 wide and 20 high near the top left
// corner, whatever the room's scale.
constexpr gdi::Rect kStaleLineBox{1, 21, 401, 41};

// The name as the peer sent it, up to its terminator or the field's end.
std::string NameOf(const TrackedHuman& h) {
    return std::string(h.name, strnlen(h.name, sizeof h.name));
}

void Ring(const RoomScene& s, linalg::Point3 p, float radius, const gdi::Pen& pen,
          const gdi::Brush& brush) {
    RoomCircle(s.dc, s.proj, p, pen, brush, radius);
}

// e is the reach along each room axis, so an arm measures e times the square root of 2: 160 mm
// gives about 226 mm, which sticks out of a 140 mm state ring drawn over the cross.
void Cross(const RoomScene& s, linalg::Point3 p, float e, const gdi::Pen& pen) {
    RoomLine(s.dc, s.proj, {p.x - e, p.y - e, p.z}, {p.x + e, p.y + e, p.z}, pen);
    RoomLine(s.dc, s.proj, {p.x - e, p.y + e, p.z}, {p.x + e, p.y - e, p.z}, pen);
}

// The listener's head angle of the first separation socket, radians.
double ListenerHeadAngle() {
    // Without a socket the angle is 0, so a pointer drawn with it lies along the room's x axis.
    // Otherwise the third head angle is turned from degrees to radians: 90 gives about 1.571.
    if (!mySoundSepSocket.Exists()) return 0.0;
    return mySoundSepSocket[0].headAngles[2] / 180.0 * std::numbers::pi;
}

bool Online() {
    return audioTrackerMode == 1;
}

// The colour follows the position in the list, not the id, so a person who moves within the list
// changes colour. Index 11 takes pen 0 again.
const gdi::Pen& PersonPen(const RoomScene& s, int h) {
    return s.v.colourPensThick[h % kPersonPens];
}

// A picked person or source (local_id > 0): a ring while its mark is set, else a cross.
void DrawPickMark(const RoomScene& s, const TrackedHuman& h, linalg::Point3 p, const gdi::Pen& pen,
                  const gdi::Brush& ringBrush, float crossSize) {
    // A slot of 0 or less means not picked. A picked entry whose slotHeld is neither 0 nor 1 gets
    // no mark either.
    if (h.prioritySlot <= 0) return;
    if (h.slotHeld == 1) {
        Ring(s, p, kPickedRing, pen, ringBrush);
    } else if (h.slotHeld == 0) {
        Cross(s, p, crossSize, pen);
    }
}

void DrawLabel(RoomScene& s, const TrackedHuman& h, linalg::Point3 p, bool trackedPerson,
               float size, float sizeMode3) {
    const int mode = s.v.showHumanId;
    // Dereferenced without a test: labels are drawn only below DrawPeople, which has returned
    // already if there is no tracker.
    const bool faceConnected = myAudioTracker->personFaceConnected == 1;
    const std::string text = RoomPersonLabel(mode, h, trackedPerson, faceConnected);
    if (!text.empty()) RoomText(s.v, s.dc, s.proj, p, text, mode == 3 ? sizeMode3 : size);
}

// Index of the first person of the list with this id, -1 none.
int PersonIndexOf(const AudioTracker& t, int numHumans, int id) {
    // numHumans must not exceed the size of the list; DrawPeople clamps it. With duplicate ids the
    // first entry wins.
    for (int h = 0; h < numHumans; ++h) {
        if (t.humans[h].id == id) return h;
    }
    return -1;
}

bool SameStamp(const HumanTrackSample& a, const HumanTrackSample& b) {
    return a.seconds == b.seconds && a.ms == b.ms;
}

// Online: the last complete time-stamp group of the ring, the one before the
// group still arriving at the newest sample.
int OnlineGroupStart(const std::vector<HumanTrackSample>& track, int count) {
    const int n = std::min<int>(count, track.size());
    if (n <= 0) return -1;
    const int newest = n - 1;
    if (track[newest].seconds <= 0) return newest;
    int i = newest;
    // Walks backwards from the newest sample, wrapping from slot 0 to the last slot. With stamps
    // 10.0, 10.0, 10.1 in slots 0 to 2 it returns 1, the end of the 10.0 group, from where
    // DrawHumanTrack goes on downwards. The count of visited slots ends the search when no stamp
    // differs.
    for (size_t visited = 0; visited < track.size(); ++visited) {
        if (!SameStamp(track[i], track[newest])) return i;
        if (--i < 0) i = static_cast<int>(track.size()) - 1;
    }
    return newest;  // the whole ring carries one stamp
}

void DrawTrackSample(RoomScene& s, const AudioTracker& t, int numHumans,
                     const HumanTrackSample& sample) {
    // A sample carries only the id, position and replay values; name, slots and live activity come
    // from the list. A sample whose id has left the list is not drawn.
    const int h = PersonIndexOf(t, numHumans, sample.humanId);
    if (h < 0) return;
    const TrackedHuman& person = t.humans[h];
    const gdi::Pen& pen = PersonPen(s, h);
    const linalg::Point3 p = RoomRelative(
        static_cast<float>(sample.x), static_cast<float>(sample.y), static_cast<float>(sample.z));
    // Drawn before the state ring, whose filled disc then covers the middle of the mark and leaves
    // its outer part visible.
    DrawPickMark(s, person, p, pen, brushWhite, kPickedCross);

    const bool replay = s.v.trackerDataMode > 0;
    const double lastSpoke = person.activitySeconds + person.activityMs / 1000.0;
    // The 0.3 s tail bridges short pauses: speech last stamped at 100.9 s still counts at 101.1 s,
    // but not at 101.3 s. Replay looks at the sample's intersections instead.
    const bool speaks =
        (Online() && (person.activity >= 1 || s.t.now - lastSpoke <= kRecentSpeech)) ||
        (replay && sample.intersections >= 1);
    if (speaks) {
        Ring(s, p, kStateRing, pen, person.activity >= 2 ? brushRed : brushYellow);
    } else if ((Online() && person.activity < -1) || (replay && sample.intersections < -1)) {
        Ring(s, p, kStateRing, pen, brushYellow);
    } else {
        Ring(s, p, kStateRing, pen, brushWhite);
    }

    // headDirection is used as radians as it stands, while hitAngle is in tenths of a degree: 900
    // / 1800 * pi is a quarter turn, towards the room's y axis. A valid replay direction takes
    // precedence over the live one.
    if (replay && sample.headDirection != static_cast<float>(kUnset)) {
        RoomPointer(s, p, kFacePointer, sample.headDirection, penBlack3);
    } else if (Online() && person.hitAngle != kUnset) {
        RoomPointer(s, p, kFacePointer, person.hitAngle / 1800.0 * std::numbers::pi, penBlack3);
    }
    if (Online() && person.prioritySlot == 1) {
        RoomPointer(s, p, kHeadPointer, ListenerHeadAngle(), penBlue3);
    }
    DrawLabel(s, person, p, true, 120.0f, 100.0f);
}

// The people of the human track's group at the moment shown, or online the
// age of the last group when it is too old.
void DrawHumanTrack(RoomScene& s, const AudioTracker& t, int numHumans) {
    const std::vector<HumanTrackSample>& track = t.humanTrack;
    // Both searches give the index from which the group is read downwards, so the loop below
    // serves online and replay alike.
    const int start = Online() ? OnlineGroupStart(track, t.numHumanTrack)
                               : LastRecordNotAfter(track, t.numHumanTrack, s.t);
    if (start < 0) return;
    const HumanTrackSample& first = track[start];
    // Seconds are subtracted as integers before the milliseconds are added, which keeps the
    // precision: 100 s 50 ms against 99 s 950 ms gives -0.9 + 1 = 0.1 s. An age equal to the
    // window already counts as too old.
    const double dt =
        (s.t.ms - first.ms) / 1000.0 + static_cast<double>(s.t.seconds - first.seconds);
    if (!(dt < s.window)) {
        if (Online()) {
            std::string text;
            AppendFormat(text, "last human track data: %.03f seconds ago.", dt);
            s.dc.DrawText(text, kStaleLineBox, gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine);
        }
        return;
    }
    // Only the live track wraps past slot 0; in other modes the records are in plain time order
    // and the group ends there. The visited count stops a ring filled with one stamp from being
    // drawn twice.
    const bool ring = Online() && s.v.trackerDataMode == 0;
    int i = start;
    for (size_t visited = 0; visited < track.size() && SameStamp(track[i], first); ++visited) {
        DrawTrackSample(s, t, numHumans, track[i]);
        if (--i < 0) {
            if (!ring) break;
            i = static_cast<int>(track.size()) - 1;
        }
    }
}

// The sources of the room-sources table (negative ids): offline an outline only.
void DrawFixedSources(RoomScene& s, const AudioTracker& t, int numHumans) {
    for (int h = 0; h < numHumans; ++h) {
        const TrackedHuman& src = t.humans[h];
        if (src.id >= 0) continue;
        const gdi::Pen& pen = PersonPen(s, h);
        // A source's height is drawn as stored, not relative to the room.
        const linalg::Point3 p{static_cast<float>(src.x - roomX[0]),
                               static_cast<float>(src.y - roomY[0]), static_cast<float>(src.z)};
        DrawPickMark(s, src, p, pen, s.v.hollowBrush, kSourceCross);
        // Hollow by default, so the pick mark drawn before stays visible inside the outline.
        // Unlike a tracked person, a source turns red from activity 1, and -1 and 0 both leave it
        // hollow.
        const gdi::Brush* brush = &s.v.hollowBrush;
        if (Online() && src.activity >= 1) brush = &brushRed;
        if (Online() && src.activity < -1) brush = &brushYellow;
        Ring(s, p, kStateRing, pen, *brush);
        if (Online() && src.prioritySlot == 1) {
            RoomPointer(s, p, kHeadPointer, ListenerHeadAngle(), penRed3);
        }
        DrawLabel(s, src, p, false, 120.0f, 250.0f);
    }
}

// Online without a track: the listener's head at the first person of the list.
void DrawHeadWithoutTrack(RoomScene& s, const AudioTracker& t) {
    // The track is drawn for a count above 0 only, so this pointer never doubles the one
    // DrawTrackSample draws. Here the head sensor must also be connected, as there is no other
    // sign that the angle is real.
    if (t.numHumanTrack != 0 || !Online() || t.humans.empty()) return;
    if (!mySoundSepSocket.Exists() || mySoundSepSocket[0].headAngleConnected != 1) return;
    const TrackedHuman& h = t.humans[0];
    RoomPointer(
        s, RoomRelative(static_cast<float>(h.x), static_cast<float>(h.y), static_cast<float>(h.z)),
        kHeadPointer, ListenerHeadAngle(), penBlue3);
}

// One engine's robot or listener at its room position.
void DrawEngine(RoomScene& s, const RecSound& e, const gdi::Pen& pen, bool mainEngine) {
    const linalg::Point3 p =
        RoomRelative(static_cast<float>(e.roomPosition[0]), static_cast<float>(e.roomPosition[1]),
                     static_cast<float>(e.roomPosition[2]));
    // The radii are staggered (100 for the body, 130 for the mark, 150 for the selection) and the
    // outer rings hollow, so all states can be read at once.
    Ring(s, p, kEngineRing, pen, s.v.hollowBrush);
    if (e.Speaking() == 1) Ring(s, p, kEngineRing, pen, brushRed);
    if (e.roomSelected == 1) Ring(s, p, 150.0f, pen, s.v.hollowBrush);
    if (mainEngine) {
        if (e.markState == -1 || e.roomSelected == -1) {
            Cross(s, p, 120.0f, pen);
        } else if (e.markState == 1) {
            Ring(s, p, 130.0f, pen, s.v.hollowBrush);
        }
    } else if (e.peerMarkState == -1) {
        Cross(s, p, 130.0f, penRed3);
    } else if (e.markState == -1) {
        Cross(s, p, 120.0f, penRed3);
    } else if (e.markState == 1) {
        Ring(s, p, 130.0f, penRed3, s.v.hollowBrush);
    }
}

// The local x (red) and y (green) axes of a pose at p.
void DrawAxes(RoomScene& s, linalg::Point3 p, const linalg::RotationMatrix3x3& R) {
    // The local origin maps to p itself, so both axes start at the centre of the ring. A tilted
    // pose shortens them in the top view.
    RoomLineLocal(s.dc, s.proj, {}, {kAxisLength, 0.0f, 0.0f}, R, p, penRed1);
    RoomLineLocal(s.dc, s.proj, {}, {0.0f, kAxisLength, 0.0f}, R, p, penGreen1);
}

void DrawSensors(RoomScene& s, const AudioTracker& t) {
    // The count and the vector are separate values; the smaller one bounds the loop.
    const int n = std::min<int>(t.numRoomSensors, t.roomSensors.size());
    for (int i = 0; i < n; ++i) {
        const RoomSensor& r = t.roomSensors[i];
        if (r.sensorId <= 0) continue;
        const linalg::Point3 p =
            RoomRelative(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z));
        if (r.updated == 1) Ring(s, p, kSelectedSensorRing, penBlack1, s.v.hollowBrush);
        Ring(s, p, kSensorRing, penBlack1, s.v.hollowBrush);
        DrawAxes(s, p, PoseMatrix(r.rotX, r.rotY, r.rotZ));
    }
}

// The loaded arrays: red ring upright, blue upside down, filled red when current.
void DrawArrays(RoomScene& s) {
    if (!myMicArray.Exists()) return;
    const int arrays = std::min(numArrays, kMicArrays);
    for (int n = 0; n < arrays; ++n) {
        const MicArray& a = myMicArray[n];
        const linalg::Point3 p = RoomRelative(
            static_cast<float>(a.posX), static_cast<float>(a.posY), static_cast<float>(a.posZ));
        const linalg::RotationMatrix3x3 R = PoseMatrix(a.rotX, a.rotY, a.rotZ);
        linalg::Point3 up;
        // The array's own up axis turned into the room. Its z is cos(rotX) * cos(rotY), so rotX =
        // 180 gives -1 and a blue ring, while rotZ has no influence.
        linalg::MultiplyMatrix3Vector({0.0f, 0.0f, 1.0f}, R, up);
        Ring(s, p, kSensorRing, up.z >= 0.0f ? penRed3 : penBlue3,
             n == curArray ? brushRed : brushWhite);
        // Moved 300 mm along both room axes, about 424 mm from the centre, to clear the 150 mm
        // ring.
        RoomText(s.v, s.dc, s.proj, {p.x + kArrayLabelOffset, p.y + kArrayLabelOffset, p.z},
                 ArraySensorLabel(a.sensorId), kArrayLabelSize);
        DrawAxes(s, p, R);
    }
}

}  // namespace

std::string RoomPersonLabel(int mode, const TrackedHuman& h, bool trackedPerson,
                            bool faceConnected) {
    std::string text;
    const int localId = h.prioritySlot;
    switch (mode) {
        case 1:
            // Integer division cuts towards zero: a distance of 1239.9 and an azimuth of -456 give
            // "123;-45".
            AppendFormat(text, "%d;%d", static_cast<int>(h.distance) / 10, h.azimuth / 10);
            break;
        case 2:
            // Someone not picked gets an empty text, which DrawLabel then skips.
            if (localId <= 0) break;
            if (trackedPerson && faceConnected) {
                AppendFormat(text, "%d ", localId);
                text += NameOf(h);
            } else {
                AppendFormat(text, "%d", localId);
            }
            break;
        case 3:
            // The order of the fields differs by kind. With z 1650, requested slot 2, slot 1 and
            // local id 3, a tracked person with a positive id shows "1650/2/3/1"; a source with id
            // -4 shows "2/1/3/-4".
            if (!trackedPerson) {
                AppendFormat(text, "%d/%d/%d/%d", h.requestedSlot, localId, h.localHumanId, h.id);
            } else if (h.id <= 0) {
                AppendFormat(text, "%d/%d/%d/%d/%d", h.requestedSlot, localId, h.localHumanId, h.id,
                             h.z);
            } else {
                AppendFormat(text, "%d/%d/%d/%d", h.z, h.requestedSlot, h.localHumanId, localId);
            }
            break;
        default:
            break;
    }
    return text;
}

std::string ArraySensorLabel(int sensorId) {
    std::string text;
    AppendFormat(text, "%d", sensorId);
    // The size test is needed because substr throws when the start lies beyond the end, as for a
    // two-digit id. 110012 gives "12".
    return text.size() > 4 ? text.substr(4) : std::string();
}

void DrawGazeTarget(RoomScene& s) {
    if (!myAudioTracker.Exists()) return;
    const AudioTracker& t = *myAudioTracker;
    // Filled, so it hides what lies beneath; it has to be drawn before the people.
    Ring(s,
         RoomRelative(static_cast<float>(t.gazeTarget[0]), static_cast<float>(t.gazeTarget[1]),
                      static_cast<float>(t.gazeTarget[2])),
         kGazeRadius, penGrey1, brushGrey);
}

void DrawPeople(RoomScene& s) {
    if (!myAudioTracker.Exists()) return;
    AudioTracker& t = *myAudioTracker;
    // The human-tracker client changes the list of people under this lock.
    std::lock_guard lock(t.humanDataMutex);
    // Bounds every index the helpers use, even if the count and the vector disagree. It is read
    // after the lock is taken, so it fits the list for the whole drawing.
    const int numHumans = std::clamp<int>(t.numHumans, 0, t.humans.size());
    if (t.numHumanTrack > 0) DrawHumanTrack(s, t, numHumans);
    DrawFixedSources(s, t, numHumans);
    DrawHeadWithoutTrack(s, t);
}

void DrawOnlineEngines(RoomScene& s) {
    if (!Online()) return;
    if (recsound.Exists()) DrawEngine(s, *recsound, penBlue3, true);
    if (!recsounds.Exists()) return;
    // Starts at 1, so recsounds must have at least 16 entries. Entry 0 is not drawn, and the main
    // engine comes from recsound, without a test for a connection.
    for (int n = 1; n <= kEngines; ++n) {
        if (recsounds[n].input.connected == 1) DrawEngine(s, recsounds[n], penBlack1, false);
    }
}

void DrawRoomSensors(RoomScene& s) {
    // The count alone decides: if it is above 0 but no sensor has a positive id, neither sensors
    // nor arrays appear.
    if (myAudioTracker.Exists() && myAudioTracker->numRoomSensors > 0) {
        DrawSensors(s, *myAudioTracker);
    } else {
        DrawArrays(s);
    }
}

}  // namespace kelvora
