/*
 * Draws tracker records against the time axis of the view: sound sources by azimuth in one strip,
 * people by their x position in another. PaintTrackerPanels decides which strips are due and
 * builds one TimeBase, which both painters use to pick a range of records and to turn a stamp into
 * a column. Both draw at the origin of their own back buffer and then copy it to their slot in the
 * window. The source painter works out its slot from layoutY, so layoutY must be set before the
 * call; the human painter takes its slot as it finds it.
 */
#include "paint/panels/tracker_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/tracker_time.h"

namespace kelvora {

namespace {

// Divisor that wraps a list index into the colour pens, so people eleven places apart share a
// colour.
constexpr int kPersonColours = 11;

// The fill is one pixel larger than w by h each way because the callers copy w + 1 by h + 1
// pixels. It comes before any data, so the dots lie on top of the marked interval.
void DrawBackground(PanelView& v, gdi::Dc& dc, const gdi::Brush& brush, int w, int h) {
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&brush);
    dc.Rectangle(0, 0, w + 1, h + 1);
    // A negative start column means there is no interval to show.
    if (v.markStartX >= 0) {
        dc.SelectPen(&v.penGrey220);
        dc.SelectBrush(&v.brushGrey220);
        dc.Rectangle(v.markStartX, 0, v.markEndX, h + 1);
    }
}

// Returns a reference to a shared pen, because the caller selects the pen by its address. Ids
// outside the four listed get black.
const gdi::Pen& SensorPen(int sensorId) {
    switch (sensorId) {
        case 11001:
            return penRed1;
        case 11002:
            return penCyan1;
        case 11003:
            return penGreen1;
        case 11004:
            return penBlue1;
        default:
            return penBlack1;
    }
}

void PaintSourcePanel(PanelView& v, const AudioTracker& tracker, const TimeBase& tb) {
    PanelRect& r = v.panelRects[kSlotSoundLoc];
    // The column of the panels above, so that times line up.
    const PanelRect& wave = v.panelRects[kSlotWaveform];
    // The slot is filled in before the size test, so it is current even when nothing is drawn.
    // baseY is the bottom row, hence layoutY plus the height.
    r.left = wave.left;
    r.height = v.specHeight;
    r.baseY = v.layoutY + v.specHeight;
    r.width = wave.width;
    const int w = r.width;
    const int h = r.height;
    if (w <= 0 || h <= 0) return;
    gdi::Dc& dc = v.memDC[6];
    DrawBackground(v, dc, brushWhite, w, h);
    dc.SelectPen(&penDotBlack);
    // Guide lines at 0, -90 and +90 degrees: with h = 200 they fall on rows 100, 150 and 50.
    for (int y : {h / 2, h - h / 4, h - 3 * h / 4}) {
        dc.MoveTo(0, y);
        dc.LineTo(w, y);
    }
    const auto [first, last] = WalkRange(tracker.soundLocRecords, tracker.numSoundLocRecords, tb);
    dc.SelectBrush(&v.hollowBrush);
    for (int i = first; i < last; ++i) {
        const SoundLocRecord& rec = tracker.soundLocRecords[i];
        const int x = tb.Column(tb.Time(rec.seconds, rec.ms), w);
        if (x < 0) continue;
        // Azimuths are tenths of a degree, and those above 180 degrees wrap to negative. For
        // example 2700 becomes -900, turn is -0.5, and with h = 200 the row is 100 + 50 = 150.
        int a = rec.azimuth;
        if (a > 1800) a -= 3600;
        const float turn = static_cast<float>(a) / 1800.0f;
        const int y = h - h / 2 + static_cast<int>(-0.5 * h * turn);
        dc.SelectPen(&SensorPen(rec.sensorId));
        dc.Ellipse(x - 2, y - 2, x + 2, y + 2);
    }
    v.ClientDc().BitBlt(r.left, r.baseY - h, w + 1, h + 1, dc, 0, 0);
}

// What the human panel draws of one sample.
struct HumanDot {
    // Holds only the fields needed for drawing, so the lock can be released before any drawing
    // starts.
    int seconds, ms;
    int humanId;
    int x;  // mm
};

// The people's picks by id: the list index of the first person with the id,
// and whether that person is picked on the room map.
struct PersonPick {
    // Index also selects the pen colour.
    int index;
    bool picked;
};

void PaintHumanPanel(PanelView& v, AudioTracker& tracker, const TimeBase& tb) {
    const PanelRect& r = v.panelRects[kSlotHumanData];
    const int w = r.width;
    const int h = r.height;
    if (w <= 0 || h <= 0) return;
    gdi::Dc& dc = v.memDC[5];
    DrawBackground(v, dc, v.brushBackground, w, h);

    // One copy of the track and the people per paint: the human-tracker
    // client changes both on its own thread under this lock.
    std::vector<HumanDot> dots;
    std::unordered_map<int, PersonPick> people;
    {
        // Held only for the copying; the block ends before the first dot is drawn, so the other
        // thread does not wait for the painting.
        std::lock_guard lock(tracker.humanDataMutex);
        const auto [first, last] = WalkRange(tracker.humanTrack, tracker.numHumanTrack, tb);
        // A negative difference would turn into a huge unsigned size in reserve.
        dots.reserve(std::max(last - first, 0));
        for (int i = first; i < last; ++i) {
            const HumanTrackSample& s = tracker.humanTrack[i];
            dots.push_back({s.seconds, s.ms, s.humanId, s.x});
        }
        // The count is kept apart from the vector, so it is bounded by the vector's real size
        // before indexing.
        const int count = std::clamp(tracker.numHumans, 0, static_cast<int>(tracker.humans.size()));
        for (int k = 0; k < count; ++k) {
            const TrackedHuman& person = tracker.humans[k];
            // try_emplace leaves an existing entry alone, so the first person with a repeated id
            // wins.
            people.try_emplace(person.id, PersonPick{k, person.localHumanId > 0});
        }
    }

    // Widened before subtracting so that extreme room bounds cannot overflow an int.
    const int64_t span = static_cast<int64_t>(roomX[2]) - roomX[0];
    dc.SelectBrush(&v.hollowBrush);
    for (const HumanDot& dot : dots) {
        const int x = tb.Column(tb.Time(dot.seconds, dot.ms), w);
        // A room without x extent places nobody.
        if (x < 0 || span == 0) continue;
        // Share of the room's x extent: in a room from 0 to 6000 mm, x = 1500 gives 0.25, which
        // with h = 200 is row 150.
        const float across =
            static_cast<float>(static_cast<int64_t>(dot.x) - roomX[0]) / static_cast<float>(span);
        const double height = static_cast<double>(across) * h;
        // Keeps the cast to int below within range.
        if (!(std::abs(height) < 1.0e9)) continue;  // far outside the room
        const int y = h - static_cast<int>(height);
        const gdi::Pen* pen = &penBlack1;
        const auto person = people.find(dot.humanId);
        if (person != people.end() && person->second.picked)
            pen = &v.colourPens[person->second.index % kPersonColours];
        dc.SelectPen(pen);
        dc.Ellipse(x - 1, y - 1, x + 1, y + 1);
    }
    v.ClientDc().BitBlt(r.left, r.baseY - h, w + 1, h + 1, dc, 0, 0);
}

}  // namespace

// The two panels are decided independently. Only the source panel requires tb.end to be above
// zero.
void PaintTrackerPanels(PanelView& v, const DisplayRecord& rec) {
    if (v.redrawAll == 0 || !myAudioTracker.Exists()) return;
    AudioTracker& tracker = *myAudioTracker;
    const TimeBase tb = TimeBaseOf(v, rec, tracker);
    if (v.trackerDataMode == 1 && numArrays <= 1 && tb.end > 0.0 && v.showDetectedSources == 1)
        PaintSourcePanel(v, tracker, tb);
    if (v.showHumanData > 0) PaintHumanPanel(v, tracker, tb);
}

}  // namespace kelvora
