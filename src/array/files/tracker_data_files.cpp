/*
 * Loads saved sound-localisation and human-track text files into the tables of the global
 * myAudioTracker. ReadAudioTrackerData derives both file names from one path, calls the two
 * readers and, when no signal is loaded, sets the time span from the data. Each reader goes
 * through its file twice: the first pass counts lines so that the tables can grow in one step, the
 * second fills them. With a signal loaded, dataStartTime and dataEndTime bound what is taken, so
 * they must be set beforehand. New entries are appended after those already there, and the people
 * in the track are listed under humanDataMutex.
 */
#include "array/files/tracker_data_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/human_track.h"
#include "array/files/room_tables.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

constexpr size_t kTimeFieldMax = 32;   // time and id fields
constexpr size_t kOtherFieldMax = 16;  // every other field
constexpr int kLastCountedSensorId = 32674;

// Decides the reading mode: with a signal the span filters the lines, without one the span is
// derived from the lines afterwards.
bool SignalLoaded() {
    return myFeatExtr[0].nChannels > 0;
}

double SpanStart() {
    return myAudioTracker->dataStartTime;
}
double SpanEnd() {
    return myAudioTracker->dataEndTime;
}

double StampTime(const TrackerStamp& s) {
    return static_cast<double>(s.seconds) + static_cast<double>(s.ms) / 1000.0;
}

// Whitespace-separated words, each cut to its field's length.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w.substr(0, words.size() < 2 ? kTimeFieldMax : kOtherFieldMax));
    return words;
}

// A missing word gives 0, as does one that is not a number, so short lines parse without an error.
double Number(const std::vector<std::string>& words, size_t i) {
    return i < words.size() ? std::atof(words[i].c_str()) : 0.0;
}

// ------------------------------------------------------------ localisation

bool IsSensorLine(const std::string& line) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    return line.rfind("SENSOR", 0) == 0;
}
bool IsSensorHeader(const std::string& line) {
    return line.rfind("SensorId", 0) == 0;
}

// Time of a data line: its second word.
double DataLineTime(const std::vector<std::string>& words) {
    return words.size() > 1 ? StampTime(ParseTrackerStamp(words[1])) : 0.0;
}

// The first pass: the data lines the second pass will take.
int CountSoundLocLines(const std::string& path) {
    // Uses a reader of its own, so the caller's reader stays at the start of the file for the
    // second pass.
    sys::LineReader in(path);
    std::string line;
    int count = 0;
    if (!in.ReadLine(line)) return 0;  // the count starts at the second line
    while (in.ReadLine(line)) {
        if (!SignalLoaded()) {
            // Without a signal sensor lines are counted too; the result only sizes the tables, so
            // a count that is too high costs nothing but memory.
            ++count;
            continue;
        }
        if (IsSensorLine(line) || IsSensorHeader(line)) continue;
        const double t = DataLineTime(Words(line));
        if (t > SpanEnd()) break;
        if (t > SpanStart()) ++count;
    }
    return count;
}

// "SENSOR id x y z rot_z rot_x rot_y": updates the sensor with that id or
// fills the next free entry, counted only for ids 1 .. 32674.
void TakeSensorLine(AudioTracker& t, const std::vector<std::string>& w) {
    const int id = static_cast<int>(Number(w, 1));
    int i = 0;
    while (i < t.numRoomSensors && t.roomSensors[i].sensorId != id) ++i;
    // Remembered before the entry is written: only a new sensor may raise the count, while a
    // repeated id overwrites its pose in place.
    const bool added = i == t.numRoomSensors;
    if (i >= static_cast<int>(t.roomSensors.size())) return;  // the table is full
    RoomSensor& s = t.roomSensors[i];
    s.sensorId = id;
    s.x = static_cast<int>(Number(w, 2));
    s.y = static_cast<int>(Number(w, 3));
    s.z = static_cast<int>(Number(w, 4));
    s.rotZ = static_cast<float>(Number(w, 5));
    s.rotX = static_cast<float>(Number(w, 6));
    s.rotY = static_cast<float>(Number(w, 7));
    s.updated = 0;
    // An entry with an id outside the range is written but not counted, so the next new sensor
    // takes the same slot.
    if (added && id >= 1 && id <= kLastCountedSensorId) ++t.numRoomSensors;
}

// "id s.ms packet source azimuth elevation range response delay".
SoundLocRecord ParseSoundLocLine(const std::vector<std::string>& w) {
    // Angles in degrees become tenths and the response becomes hundredths, truncated toward zero:
    // 12.5 gives 125 and 0.75 gives 75. RayOf relies on the tenths when it divides by 1800. A
    // negative source index is kept, and UpdateSpeechActivity then passes over the record.
    const TrackerStamp stamp = ParseTrackerStamp(w.size() > 1 ? w[1] : std::string());
    SoundLocRecord r{};
    r.sensorId = static_cast<int16_t>(Number(w, 0));
    r.seconds = static_cast<int>(stamp.seconds);
    r.ms = static_cast<int>(stamp.ms);
    r.packetIndex = static_cast<int>(Number(w, 2));
    r.sourceIndex = static_cast<int>(Number(w, 3));
    r.azimuth = static_cast<int16_t>(Number(w, 4) * 10.0);
    r.elevation = static_cast<int16_t>(Number(w, 5) * 10.0);
    r.range = static_cast<int16_t>(Number(w, 6));
    r.response = static_cast<int16_t>(Number(w, 7) * 100.0);
    r.delay = static_cast<int16_t>(Number(w, 8));
    return r;
}

// -------------------------------------------------------------- human track

struct TrackLine {
    double time = 0.0;  // stamp + shift + delay
    int id = 0;
    int x = 0, y = 0, z = 0;
    int activity = 0;
    std::string localId;
};

// Empty fields between separators are kept, so that the later columns hold their positions; an
// empty field after the last separator is not returned.
std::vector<std::string> SplitFields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) {
        // Quotes go before the cut, so they do not use up the field's length.
        if (separator == ',')
            field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
        fields.push_back(field.substr(0, fields.size() < 2 ? kTimeFieldMax : kOtherFieldMax));
    }
    return fields;
}

int IntField(const std::vector<std::string>& f, size_t i) {
    return i < f.size() ? std::atoi(f[i].c_str()) : 0;
}

// The time field of a line (second field, or the first of the comma form)
// plus the shift; for the first pass.
double TrackLineStamp(const std::vector<std::string>& f, char separator, double shiftSeconds) {
    // Leaves out the delay column, which ParseTrackLine adds; the two times of a line can
    // therefore differ.
    const size_t i = separator == ',' ? 0 : 1;
    return (i < f.size() ? StampTime(ParseTrackerStamp(f[i])) : 0.0) + shiftSeconds;
}

// The comma form has neither activity, delay nor local id, which keep their defaults. In the other
// form the delay is in ms: a stamp of 100.250 with a shift of 0.5 s and a delay of 125 gives
// 100.875.
TrackLine ParseTrackLine(const std::vector<std::string>& f, char separator, double shiftSeconds) {
    TrackLine l;
    l.time = TrackLineStamp(f, separator, shiftSeconds);
    if (separator == ',') {
        l.id = IntField(f, 2);
        l.x = IntField(f, 4), l.y = IntField(f, 5), l.z = IntField(f, 6);
    } else {
        l.id = IntField(f, 0);
        l.x = IntField(f, 3), l.y = IntField(f, 4), l.z = IntField(f, 5);
        l.activity = IntField(f, 6);
        l.time += IntField(f, 7) / 1000.0;
        if (f.size() > 8) l.localId = f[8];
    }
    return l;
}

// The first pass: the count of lines within the span, and the offset of the
// line before the first one after the span's start (-1: from the start).
struct TrackScan {
    int count = 0;
    std::streamoff resume = -1;
};

TrackScan ScanHumanTrack(std::ifstream& in, char separator, double shiftSeconds) {
    TrackScan scan;
    std::string line;
    std::getline(in, line);  // the header
    // Offset 0 is the header, so when the first data line already lies past the span's start, the
    // second pass resumes at the header and skips that instead.
    std::streamoff previousLine = 0;
    // The position is taken before each line is read, so it is the offset where that line begins.
    for (std::streamoff at = in.tellg(); std::getline(in, line); at = in.tellg()) {
        if (!line.empty() && line[0] == '#') {
            previousLine = at;
            continue;
        }
        if (!SignalLoaded()) {
            ++scan.count;
            continue;
        }
        const double t = TrackLineStamp(SplitFields(line, separator), separator, shiftSeconds);
        // Set once, and before the check of the span's end. With a span from 100 and lines at 99.9
        // and 100.1, it is the offset of the 99.9 line, which the second pass discards to begin at
        // 100.1.
        if (t > SpanStart() && scan.resume < 0) scan.resume = previousLine;
        if (t > SpanEnd()) break;
        if (t > SpanStart()) ++scan.count;
        previousLine = at;
    }
    return scan;
}

// Updates the listed person of a sample, or lists a new one while there is room.
void ListPerson(AudioTracker& t, const HumanTrackSample& s, const std::string& localId) {
    // UpdateSpeechActivity reads and changes the same table under this mutex.
    std::lock_guard lock(t.humanDataMutex);
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        if (h.id != s.humanId) continue;
        // A known person gets only a new time and local id; the position stays that of the first
        // sample listed.
        h.lastSeconds = s.seconds, h.lastMs = s.ms;
        h.localHumanId = localId.empty() ? -1 : std::atoi(localId.c_str());
        return;
    }
    // Only the listing is dropped: the caller has already stored the sample in the track table.
    if (t.numHumans >= kMaxTrackedHumans) {
        std::printf("error: too many humans in the list!!\n");
        return;
    }
    TrackedHuman& h = t.humans[t.numHumans++];
    // Clearing has to come first, as the fields set below would otherwise be lost.
    ClearHuman(h);
    h.id = s.humanId;
    h.x = s.x, h.y = s.y, h.z = s.z;
    h.lastSeconds = s.seconds, h.lastMs = s.ms;
    h.localHumanId = localId.empty() ? 0 : std::atoi(localId.c_str());
}

// The tables are at least as large as the tracker's fixed ones.
void EnsureTables(AudioTracker& t) {
    if (t.roomSensors.size() < static_cast<size_t>(kTrackerRoomSensors))
        t.roomSensors.resize(kTrackerRoomSensors, RoomSensor{});
    std::lock_guard lock(t.humanDataMutex);
    if (t.humans.size() < static_cast<size_t>(kMaxTrackedHumans))
        t.humans.resize(kMaxTrackedHumans, TrackedHuman{});
}

// Grows a table to hold `needed` entries, keeping those it has.
template <class T>
void GrowTo(std::vector<T>& table, size_t needed) {
    // Never shrinks the table. Growing may move the entries, so no reference into it may be held
    // across this call.
    if (table.size() < needed) table.resize(needed, T{});
}

}  // namespace

void ReadSensorSoundLocFile(const std::string& base) {
    const std::string path = base + "-soundloc.txt";
    sys::LineReader in;
    if (!in.Open(path)) return;
    AudioTracker& t = *myAudioTracker;
    EnsureTables(t);
    // Counts the records already there as well, since the new ones go behind them, and adds ten
    // spare entries.
    const size_t needed = static_cast<size_t>(t.numSoundLocRecords) + CountSoundLocLines(path) + 10;
    GrowTo(t.soundLocRecords, needed);
    // A record and its ray block share one index, and UpdateSpeechActivity rejects an index beyond
    // either table.
    GrowTo(t.rayResults, needed);

    std::string line;
    while (in.ReadLine(line)) {
        if (IsSensorHeader(line)) continue;
        const std::vector<std::string> words = Words(line);
        if (IsSensorLine(line)) {
            TakeSensorLine(t, words);
            continue;
        }
        if (words.empty()) continue;
        const double time = DataLineTime(words);
        // Lines outside the span are passed over without ending the loop, so sensor lines further
        // down are still taken.
        if (SignalLoaded() && (time < SpanStart() || time > SpanEnd())) continue;
        // The count of the first pass excludes lines stamped exactly at the
        // start, which this pass takes: never write past the table.
        if (t.numSoundLocRecords >= static_cast<int>(t.soundLocRecords.size())) break;
        t.soundLocRecords[t.numSoundLocRecords++] = ParseSoundLocLine(words);
    }
}

void ReadHumanTrackFile(const std::string& path, char separator) {
    AudioTracker& t = *myAudioTracker;
    EnsureTables(t);
    // Both shifts are zeroed before the shift file is read, so that one from an earlier track does
    // not carry over.
    t.humanTimeShift = 0;
    humanTrackShift = 0;
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot counts as the start of an extension only after the last slash: "data/track.txt" gives
    // "data/track", while "data.v1/track" stays whole.
    t.humanTrackBase = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? path.substr(0, dot)
                           : path;
    // Must be set before ReadHumanShiftFile is called; the shift is then picked up from
    // humanTrackShift.
    humanTrackBase = t.humanTrackBase;
    ReadHumanShiftFile();
    t.humanTimeShift = humanTrackShift;
    const float rate = myFeatExtr[0].sampfreq > 0.0f ? myFeatExtr[0].sampfreq : 16000.0f;
    // The shift is in signal samples: 8000 at 16000 Hz is 0.5 s.
    const double shiftSeconds = humanTrackShift / static_cast<double>(rate);

    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const TrackScan scan = ScanHumanTrack(in, separator, shiftSeconds);
    GrowTo(t.humanTrack, static_cast<size_t>(t.numHumanTrack) + scan.count + 1);

    // From the line before the first one inside the span (or the header), skipped.
    in.clear();
    // This seek needs the clear before it, because a scan that ran to the end of the file leaves
    // the stream in a failed state.
    in.seekg(scan.resume >= 0 ? scan.resume : 0);
    std::string line;
    std::getline(in, line);
    // Lets the first line pass the time-order test whatever its stamp.
    double previous = -INFINITY;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') continue;
        const TrackLine l = ParseTrackLine(SplitFields(line, separator), separator, shiftSeconds);
        const bool take = SignalLoaded()
                              ? l.time >= SpanStart() && l.time <= SpanEnd() && l.time >= previous
                              : l.time > kEarliestTrackerTime;
        // Moves on for lines not taken too, so the order test compares each line with the data
        // line just before it.
        previous = l.time;
        if (take && t.numHumanTrack < static_cast<int>(t.humanTrack.size())) {
            HumanTrackSample& s = t.humanTrack[t.numHumanTrack++];
            s = HumanTrackSample{};
            s.humanId = l.id;
            // Splits the time into whole seconds and truncated milliseconds: 100.875 becomes 100
            // and 875.
            s.seconds = static_cast<int>(std::floor(l.time));
            s.ms = static_cast<int>(static_cast<int16_t>((l.time - s.seconds) * 1000.0));
            s.x = l.x, s.y = l.y, s.z = l.z;
            // With three arrays or more, ProcessTrackSample needs a value above 0 here before a
            // match counts, so a positive activity column confirms the sample from the start.
            s.intersections = l.activity;
            // Lies outside the range of atan2, which TestPerson stores here in radians, so it
            // marks a sample with no direction yet.
            s.headDirection = -10000.0f;
            ListPerson(t, s, l.localId);
        }
        if (SignalLoaded() && l.time > SpanEnd()) break;
    }
}

int ReadAudioTrackerData(const std::string& path) {
    AudioTracker& t = *myAudioTracker;
    const size_t dash = path.find_last_of('-');
    // Cuts the suffix at the last dash: "rec1-soundloc.txt" gives "rec1", from which both readers'
    // file names are built.
    const std::string base = dash == std::string::npos ? path : path.substr(0, dash);
    // ".../data/20240102/name": the day folder "20240102/" and the data folder ".../data/".
    const size_t slash = path.find_last_of('/');
    // With the slash at position 0, slash - 1 would wrap around and search the whole path, so that
    // case is split off. For "20240102/name" there is no earlier slash: the day folder is
    // "20240102/" and the save folder is empty.
    const size_t before = slash == std::string::npos || slash == 0
                              ? std::string::npos
                              : path.find_last_of('/', slash - 1);
    const size_t dayStart = before == std::string::npos ? 0 : before + 1;
    t.dayFolder =
        slash == std::string::npos ? std::string() : path.substr(dayStart, slash + 1 - dayStart);
    t.saveDir = path.substr(0, dayStart);

    // The tables may already hold data, so success is judged by growth over these counts.
    const int records = t.numSoundLocRecords, samples = t.numHumanTrack;
    ReadSensorSoundLocFile(base);
    ReadHumanTrackFile(base + "-humandata.txt", '\t');

    if (!SignalLoaded()) {
        auto sampleTime = [&t](int i) {
            return t.humanTrack[i].seconds + t.humanTrack[i].ms / 1000.0;
        };
        auto recordTime = [&t](int i) {
            return t.soundLocRecords[i].seconds + t.soundLocRecords[i].ms / 1000.0;
        };
        // The human track takes precedence and replaces the span; the records are used only when
        // there are no samples, and they only widen it. Both cases take the first and last entries
        // as the ends, so the tables must be in time order.
        if (t.numHumanTrack > 0) {
            t.dataStartTime = sampleTime(0);
            t.dataEndTime = sampleTime(t.numHumanTrack - 1);
        } else if (t.numSoundLocRecords > 0) {
            const double first = recordTime(0), last = recordTime(t.numSoundLocRecords - 1);
            // A start of 0.0 counts as not yet set.
            if (first < t.dataStartTime || t.dataStartTime == 0.0) t.dataStartTime = first;
            if (last > t.dataEndTime) t.dataEndTime = last;
        }
        FeatExtr& rec = myFeatExtr[0];
        // Gives the empty recording a length that covers the span, both ends included: 10 s at
        // 16000 Hz gives 160001 samples.
        rec.nstotal = static_cast<int>((t.dataEndTime - t.dataStartTime) * rec.sampfreq) + 1;
    }
    return t.numSoundLocRecords > records || t.numHumanTrack > samples ? 0 : -1;
}

}  // namespace kelvora
