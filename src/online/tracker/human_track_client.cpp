// The human-track client: line assembly and parsing, the per-sample update of
// the tracked-human list, and the connection loop.
#include "online/tracker/human_track_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "base/sjis.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/tracker_engine_state.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

// Marks hit values that are not known yet; UpdateGeometry tests hitZ against it before using it as
// a height.
constexpr int kNoHit = -10000;
constexpr int kRestampDelayMs = 100;
constexpr int kRemovalSeconds = 2;

// Cuts `field` to at most `limit` bytes without splitting a double-byte character.
void CutWhole(std::string& field, size_t limit) {
    // With a limit of 31 and a lead byte at index 30, the two-byte step would reach 32, so the cut
    // falls at 30 and the whole character is dropped.
    if (field.size() <= limit) return;
    size_t end = 0;
    while (end < limit) {
        const size_t step = IsSjisLeadByte(static_cast<unsigned char>(field[end])) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    field.resize(end);
}

// A missing or empty field leaves `value` as it was; text that does not start with a number gives
// 0, as atoi does.
void StoreInt(const std::vector<std::string>& fields, size_t k, int& value) {
    if (k < fields.size() && !fields[k].empty()) value = std::atoi(fields[k].c_str());
}

void StoreFloat(const std::vector<std::string>& fields, size_t k, float& value) {
    if (k < fields.size() && !fields[k].empty())
        value = static_cast<float>(std::atof(fields[k].c_str()));
}

}  // namespace

// The cut leaves one byte for the terminator. `field` is taken by value because it is shortened
// here.
void CopyTrackName(std::string field, char (&name)[kTrackerNameLength]) {
    CutWhole(field, kTrackerNameLength - 1);
    std::memcpy(name, field.data(), field.size());
    name[field.size()] = '\0';
}

namespace {

// Computed in 64 bits, since wall-clock seconds times 1000 do not fit into an int.
int64_t MsOf(int64_t seconds, int ms) {
    return seconds * 1000 + ms;
}

// Clears a human's slot; one that held a slot ends its speech.
void SetSlot(TrackedHuman& h, int slot, int held) {
    // Moving from slot 2 to 3 or to 0 ends the speech, while setting slot 2 again, or giving a
    // slot to someone without one, leaves the activity alone.
    if (h.prioritySlot > 0 && h.prioritySlot != slot) h.activity = -1;
    h.prioritySlot = slot;
    h.slotHeld = held;
}

// Gives the sample's person the slot it asks for and takes that slot from anyone else, so no two
// people share it. The fields are written directly, not through SetSlot, so the activity of both
// stays as it is.
void TakeRequestedSlot(AudioTracker& t, const HumanTrackSample& s) {
    if (s.requestedSlot <= 0) return;
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        if (h.id == s.humanId) {
            h.requestedSlot = s.requestedSlot;
            h.prioritySlot = s.requestedSlot;
            h.slotHeld = 1;
        } else if (h.prioritySlot == s.requestedSlot) {
            h.prioritySlot = 0;
            h.slotHeld = 0;
        }
    }
}

// Overwrites only what a sample carries. Rank, priority slot, activity and speech start belong to
// the tracker and must survive from sample to sample.
void CopySample(TrackedHuman& h, const HumanTrackSample& s) {
    h.lastSeconds = s.seconds;
    h.lastMs = s.ms;
    h.x = s.x;
    h.y = s.y;
    h.z = s.z;
    h.type = s.type;
    h.delay = s.delay;
    h.requestedSlot = s.requestedSlot;
    h.classId = s.classId;
    h.instanceId = s.instanceId;
    std::memcpy(h.name, s.name, sizeof h.name);
}

void UpdateOrAdd(AudioTracker& t, const HumanTrackSample& s) {
    for (int i = 0; i < t.numHumans; ++i) {
        if (t.humans[i].id == s.humanId) {
            CopySample(t.humans[i], s);
            return;
        }
    }
    // These conditions apply to newcomers only; a person already listed was updated above whatever
    // the stamp. A new entry needs a positive id, positive seconds and milliseconds, and room in
    // the list.
    if (s.humanId <= 0 || s.seconds <= 0 || s.ms <= 0 || t.numHumans >= kTrackedHumansMax) return;
    TrackedHuman h{};
    CopySample(h, s);
    h.id = s.humanId;
    h.activity = -1;
    h.speechStartSeconds = s.seconds;
    h.speechStartMs = s.ms;
    h.maxResponse = -1;
    // A running number that is not reused when people leave the list; RunHumanTrackClient sets the
    // counter back to 0 when it starts.
    h.localHumanId = t.humansEverAdded++;
    h.hitAngle = h.hitX = h.hitY = h.hitZ = kNoHit;
    // Rank and distance are placeholders that UpdateGeometry and Rank replace within the same
    // update.
    h.rank = -1;
    h.distance = -1;
    t.humans[t.numHumans++] = h;
}

double Degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

void UpdateGeometry(AudioTracker& t) {
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        // Distance on the floor from the room's origin; the products are formed in double, so
        // large coordinates cannot overflow an int.
        h.distance = std::sqrt(double(h.x) * h.x + double(h.y) * h.y);
        double azimuth = Degrees(std::atan2(double(h.y), double(h.x)));
        if (azimuth <= -180.0) azimuth += 360.0;
        // The elevation is measured from a level of 1200 mm, using z, else the last hit height,
        // else 300 mm above that level. With z 1700 at distance 2000 the height is 500, atan2
        // gives 14.04 degrees, and 140 is stored.
        double height = 300.0;  // in place of the height above 1200 mm when none is known
        if (h.z >= 1)
            height = h.z - 1200.0;
        else if (h.hitZ != kNoHit)
            height = h.hitZ - 1200.0;
        h.azimuth = static_cast<int>(azimuth * 10.0);
        h.elevation = static_cast<int>(Degrees(std::atan2(height, h.distance)) * 10.0);
    }
}

// Ranks by ascending key, stable; the first fixed source (id -1) keeps rank 0 and slot 1.
void Rank(AudioTracker& t) {
    // The key is the distance in metres, plus up to 1 for the angle off the front when
    // priorityFront is set. Someone 2 m away at 90 degrees gets 2.5 and ranks behind someone 2.2 m
    // straight ahead.
    std::vector<double> key(t.numHumans);
    bool fixedFirst = false;
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        key[i] = h.distance / 1000.0;
        if (t.priorityFront > 0) key[i] += std::abs(h.azimuth / 10.0) / 180.0;
        h.rank = i;
        if (h.id == -1) fixedFirst = true;
    }
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        if (h.id == -1) {
            h.rank = 0;
            h.prioritySlot = 1;
        } else if (fixedFirst && h.prioritySlot == 1) {
            SetSlot(h, 0, 0);
        }
        if (!fixedFirst) ++h.rank;
    }
    // An insertion sort on the ranks, leaving the list itself in place. Each person takes the best
    // rank among earlier entries with a larger key, and those from there on move back by one. Keys
    // 3, 1, 2 start with ranks 1, 2, 3, become 2, 1, 3 and end as 3, 1, 2. Equal keys keep the
    // list order.
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        if (h.id == -1) continue;
        int target = h.rank;
        for (int j = 0; j < i; ++j)
            if (t.humans[j].id != -1 && key[j] > key[i] && t.humans[j].rank < target)
                target = t.humans[j].rank;
        if (target == h.rank) continue;
        for (int j = 0; j < i; ++j)
            if (t.humans[j].rank >= target && t.humans[j].rank < h.rank) ++t.humans[j].rank;
        h.rank = target;
    }
}

// People outside the priority area fall behind the priority ranks.
void ApplyPriorityArea(AudioTracker& t) {
    const int n = t.numPrioritySources;
    // Going down from the last priority rank keeps the order of those moved out. With n = 2 and
    // ranks 1 and 2 both outside, rank 2 goes to 3 first; then rank 1 goes to 3 and pushes the
    // other to 4. Nobody moves up into the ranks left empty.
    for (int k = n; k >= 1; --k) {
        for (int i = 0; i < t.numHumans; ++i) {
            TrackedHuman& h = t.humans[i];
            if (h.rank != k && h.prioritySlot != k) continue;
            // InPriorityArea looks the index up in myAudioTracker, so `t` must be that same
            // tracker.
            if (!InPriorityArea(i)) {
                for (int j = 0; j < t.numHumans; ++j)
                    if (t.humans[j].rank >= n + 1) ++t.humans[j].rank;
                h.rank = n + 1;
                if (h.prioritySlot > 0 && h.prioritySlot <= n) {
                    h.prioritySlot = 0;
                    h.slotHeld = 0;
                }
            }
            break;
        }
    }
}

// Goes by prioritySlot; the slotHeld flag of a person plays no part in whether the slot is taken.
bool SlotHeld(const AudioTracker& t, int slot) {
    for (int i = 0; i < t.numHumans; ++i)
        if (t.humans[i].prioritySlot == slot) return true;
    return false;
}

// 0 means that none is free, which is unambiguous because slots count from 1. An empty range,
// `from` above `to`, gives 0 too.
int LowestFreeSlot(const AudioTracker& t, int from, int to) {
    for (int s = from; s <= to; ++s)
        if (!SlotHeld(t, s)) return s;
    return 0;
}

// A slot of 2 .. N + 1 for a human ranked 1 .. N: a free one, else one taken
// from a holder ranked behind it, who gets the taker's previous slot.
void TakePrioritySlot(AudioTracker& t, TrackedHuman& h, int n) {
    // The search starts at 2: slot 1 is given out only to a fixed source or on request.
    if (const int s = LowestFreeSlot(t, 2, n + 1); s > 0) {
        SetSlot(h, s, 1);
        return;
    }
    // Searches from the highest slot down for a holder with a larger rank number. With n = 2,
    // slots 2 and 3 held by ranks 1 and 4, a person of rank 2 without a slot takes 3, and the
    // former holder is left with 0.
    for (int s = n + 1; s >= 2; --s) {
        for (int j = 0; j < t.numHumans; ++j) {
            TrackedHuman& holder = t.humans[j];
            if (holder.prioritySlot != s || holder.rank <= h.rank) continue;
            // Both people's values are saved first, because each SetSlot overwrites what the other
            // half of the swap needs.
            const int previousSlot = h.prioritySlot, previousHeld = h.slotHeld;
            const int takenHeld = holder.slotHeld;
            SetSlot(holder, previousSlot, previousHeld);
            SetSlot(h, s, takenHeld);
            return;
        }
    }
}

// Works in rank order so that better ranks choose first. With n = 2 and m = 6, ranks 1 and 2 get
// slots from 2 to 3, and ranks 3 to 5 get free ones from 4 to 6. A person who already has a
// suitable slot keeps it, which avoids needless changes of slot.
void AssignSlots(AudioTracker& t, int separationChannels) {
    const int n = t.numPrioritySources, m = separationChannels;
    for (int r = 1; r <= n; ++r)
        for (int i = 0; i < t.numHumans; ++i) {
            TrackedHuman& h = t.humans[i];
            if (h.rank == r && (h.prioritySlot == 0 || h.prioritySlot > n + 1))
                TakePrioritySlot(t, h, n);
        }
    for (int r = n + 1; r <= m - 1; ++r)
        for (int i = 0; i < t.numHumans; ++i) {
            TrackedHuman& h = t.humans[i];
            // Any slot from 1 to m is kept here, so someone who fell out of the priority ranks
            // holds on to it until a better-ranked person takes it.
            if (h.rank != r || (h.prioritySlot != 0 && h.prioritySlot <= m)) continue;
            if (const int s = LowestFreeSlot(t, n + 2, m); s > 0) SetSlot(h, s, h.slotHeld);
        }
    // Slots beyond the separation channels are withdrawn; with m = 0 that clears every slot.
    for (int i = 0; i < t.numHumans; ++i)
        if (t.humans[i].prioritySlot > m) SetSlot(t.humans[i], 0, 0);
}

// Compacts the list in place and keeps its order; `kept` never passes `i`, so no unread entry is
// overwritten.
void RemoveStale(AudioTracker& t, const HumanTrackSample& s) {
    int kept = 0;
    for (int i = 0; i < t.numHumans; ++i) {
        const TrackedHuman& h = t.humans[i];
        // Only positive ids expire, so fixed sources stay. The comparison is in whole seconds of
        // the sample's stamp: at 100, a person last seen at 97 goes and one at 98 stays.
        if (h.id > 0 && h.lastSeconds < s.seconds - kRemovalSeconds) {
            if (h.prioritySlot > 0) --t.labelledHumanCount;
            continue;
        }
        t.humans[kept++] = h;
    }
    t.numHumans = kept;
}

// Copies the position of the holder of slot 1 to the recording engine. When nobody holds that
// slot, the engine keeps the previous position.
void SetEngineTarget(const AudioTracker& t) {
    if (!recsound.Exists()) return;
    for (int i = 0; i < t.numHumans; ++i) {
        const TrackedHuman& h = t.humans[i];
        if (h.prioritySlot != 1) continue;
        recsound->roomPosition[0] = h.x;
        recsound->roomPosition[1] = h.y;
        recsound->roomPosition[2] = h.z;
        return;
    }
}

}  // namespace

void TrackLineBuffer::Append(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // NUL bytes are dropped here, so later C string functions see each line in full.
        if (data[i] == '\0') continue;
        if (dropping_) {
            if (data[i] == '\n') dropping_ = false;
            continue;
        }
        // A line that fills the buffer without a newline is thrown away whole, and `dropping_`
        // discards its remainder too, so that its tail is not parsed as a line of its own. If this
        // very byte is the newline, nothing remains to drop.
        if (text_.size() >= kTrackTextRing && text_.find('\n') == std::string::npos) {
            text_.clear();
            dropping_ = data[i] != '\n';
            continue;
        }
        text_.push_back(data[i]);
    }
}

bool TrackLineBuffer::NextLine(std::string& line) {
    // An unfinished line stays in the buffer until a later Append brings its newline.
    const size_t end = text_.find('\n');
    if (end == std::string::npos) return false;
    line.assign(text_, 0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text_.erase(0, end + 1);
    return true;
}

std::vector<std::string> SplitTrackFields(const std::string& line, const char* separators) {
    // Starting with one field keeps positions fixed: "a,,b" gives three fields with an empty
    // middle one, and an empty line gives one empty field.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The second byte of a double-byte character can have the value of a separator, so both
        // bytes are taken together before separators are looked for.
        if (IsSjisLeadByte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
            fields.back().append(line, i, 2);
            ++i;
        } else if (std::strchr(separators, c) != nullptr) {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    for (std::string& f : fields) CutWhole(f, kTrackFieldMax);
    return fields;
}

// Fills the ring entry in place by field position; fields 3 and 4 are not used. A field that is
// absent or empty leaves the entry's earlier value standing.
void ParseHumanTrackLine(const std::string& line, HumanTrackSample& sample) {
    const std::vector<std::string> f = SplitTrackFields(line, ",");
    StoreInt(f, 0, sample.seconds);
    StoreInt(f, 1, sample.ms);
    StoreInt(f, 2, sample.trackValue);
    StoreInt(f, 5, sample.humanId);
    StoreInt(f, 6, sample.type);
    StoreInt(f, 7, sample.x);
    StoreInt(f, 8, sample.y);
    StoreInt(f, 9, sample.z);
    for (size_t k = 0; k < 3; ++k) StoreFloat(f, 10 + k, sample.trackerValues[k]);
    StoreFloat(f, 13, sample.headDirection);
    StoreInt(f, 14, sample.requestedSlot);
    StoreInt(f, 15, sample.classId);
    StoreInt(f, 16, sample.instanceId);
    if (f.size() > 17 && !f[17].empty()) CopyTrackName(f[17], sample.name);
    // Not part of the line, so it is reset here because the ring entry is reused.
    sample.intersections = 0;
}

void EndPausedSpeech(AudioTracker& t, clock::WallTime now) {
    const int64_t nowMs = MsOf(now.seconds, now.ms);
    for (int i = 0; i < t.numHumans; ++i) {
        TrackedHuman& h = t.humans[i];
        // The negated value marks ended speech and keeps its magnitude: with a minimum pause of
        // 500 ms, an activity of 3 last updated 600 ms ago becomes -3. Values of 0 or below are
        // left alone, so repeated calls change nothing more.
        if (h.activity > 0 &&
            nowMs - MsOf(h.activitySeconds, h.activityMs) > t.speechActivity.minPause)
            h.activity = -h.activity;
    }
}

void UpdateHumansFromSample(AudioTracker& t, HumanTrackSample& s, clock::WallTime now,
                            int separationChannels) {
    const int64_t delay = MsOf(now.seconds, now.ms) - MsOf(s.seconds, s.ms);
    s.delay = static_cast<int>(delay);
    // A late sample takes the local time, because removal and the localisation sender's sample
    // search compare stamps with it. One 250 ms late keeps 250 in `delay` but is stamped now. A
    // stamp ahead of the local clock gives a negative delay and is kept.
    if (delay > kRestampDelayMs) {
        s.seconds = static_cast<int>(now.seconds);
        s.ms = now.ms;
    }
    // The whole update runs under one lock, so readers see no half-ranked list. The order matters:
    // ranking needs the fresh distances and azimuths, the area check needs the ranks, slot
    // assignment needs both, and the engine target needs the final slots.
    std::lock_guard lock(t.humanDataMutex);
    TakeRequestedSlot(t, s);
    EndPausedSpeech(t, now);
    UpdateOrAdd(t, s);
    UpdateGeometry(t);
    Rank(t);
    ApplyPriorityArea(t);
    // With other values of autoHumanId, slots come only from requests and the fixed source.
    if (t.autoHumanId == 1) AssignSlots(t, separationChannels);
    RemoveStale(t, s);
    SetEngineTarget(t);
}

void StoreHumanTrackLine(const std::string& line) {
    AudioTracker& t = *myAudioTracker;
    const int position = t.humanTrackWrite.load(std::memory_order_relaxed);
    // The sample is parsed straight into the entry at the write position, which FindSample does
    // not reach until the position moves on.
    HumanTrackSample& sample = t.humanTrack[position];
    ParseHumanTrackLine(line, sample);
    const int channels = mySoundSepSocket.Exists() ? mySoundSepSocket[0].channels : 0;
    UpdateHumansFromSample(t, sample, clock::NowWall(), channels);
    // A sample without a positive time is not published; the next line reuses its entry. The
    // release store makes the finished entry visible to the sender's acquire load.
    if (sample.seconds > 0)
        t.humanTrackWrite.store((position + 1) % kTrackerHumanTrackSamples,
                                std::memory_order_release);
}

// The limits are inclusive. `index` must be a valid list position, and no lock is taken here;
// ApplyPriorityArea runs with humanDataMutex already held.
int InPriorityArea(int index) {
    const AudioTracker& t = *myAudioTracker;
    const TrackedHuman& h = t.humans[index];
    const PriorityArea& a = t.priorityArea;
    return h.x >= a.xMin && h.x <= a.xMax && h.y >= a.yMin && h.y <= a.yMax ? 1 : 0;
}

// Copies one field and returns where the next begins: "ab\tcd" from position 0 gives "ab" and 3,
// then "cd" and 5, the length. `buffer` must hold 1024 bytes.
int CopyTabField(const char* text, int position, int length, char* buffer) {
    constexpr int kBuffer = 1024;
    int n = 0, i = position;
    while (i < length && text[i] != '\t' && text[i] != '\n') {
        const int step =
            IsSjisLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
        // Characters that no longer fit are skipped while the scan goes on, so the returned
        // position is right even for an overlong field; the strict comparison leaves room for the
        // terminator.
        if (n + step < kBuffer) {
            std::memcpy(buffer + n, text + i, static_cast<size_t>(step));
            n += step;
        }
        i += step;
    }
    buffer[n] = '\0';
    return i < length ? i + 1 : i;
}

std::string HumanTrackRequest(int type, const std::string& greeting) {
    if (type == 0) return "GETALL HT 1.1\n";
    if (type == 1) return "GETALL HT 0.2 [HumanTracker]\n";
    // Any other type sends the tracker's own greeting back as the request.
    return greeting;
}

void SleepUnlessQuit(int milliseconds) {
    // Sleeps in steps of at most 20 ms, so 50 becomes 20, 20 and 10, and a quit is noticed after
    // one step.
    for (int waited = 0; waited < milliseconds && myAudioTracker->quit.load() == 0; waited += 20)
        sys::SleepMs(std::min(20, milliseconds - waited));
}

long ReceiveUnlessQuit(const std::atomic<int>& field, char* buffer, size_t size) {
    while (myAudioTracker->quit.load() == 0) {
        // The field is read anew on every turn, so a socket closed and cleared by another thread
        // ends the wait. The 100 ms limit bounds how long a quit goes unnoticed.
        const int socket = field.load();
        if (socket < 0) return -1;
        const int ready = net::WaitReadable(socket, 100);
        if (ready < 0) return -1;
        if (ready == 1) return net::Receive(socket, buffer, size);
    }
    return -1;
}

namespace {

// The address of the human tracker: a dotted address, else a host-name look-up.
bool HumanTrackAddress(const std::string& host, uint32_t& address) {
    address = net::ParseDottedIpv4(host);
    if (address != net::kNoIpv4) return true;
    const auto resolved = net::LookUpHost(host);
    if (!resolved) {
        std::fprintf(stderr, "[AudioTracker] Unknown HumanTrack host %s\n", host.c_str());
        return false;
    }
    address = resolved->address;
    return true;
}

// The greeting, the request and the stream of track lines of one connection.
void ConverseWithHumanTracker(AudioTracker& t, const std::atomic<int>& field) {
    char block[kTrackerBlockBytes];
    // The tracker speaks first; without a greeting no request is sent and the connection ends.
    long n = ReceiveUnlessQuit(field, block, sizeof block);
    if (n > 0) {
        const std::string greeting(block, static_cast<size_t>(n));
        std::fprintf(stderr, "Received: [%s]\n",
                     greeting.substr(0, kTrackerBlockBytes - 1).c_str());
        const std::string request = HumanTrackRequest(t.humanTrackType, greeting);
        net::SendBytes(field.load(), request.data(), request.size());
        // Made anew for each connection, so half a line from a broken one is not joined to the
        // next.
        TrackLineBuffer lines;
        std::string line;
        while ((n = ReceiveUnlessQuit(field, block, sizeof block)) > 0) {
            lines.Append(block, static_cast<size_t>(n));
            while (lines.NextLine(line)) StoreHumanTrackLine(line);
        }
    }
    if (t.quit.load() == 0)
        std::fprintf(stderr, "[AudioTracker] HumanTrack disconnected [%d]\n", t.humanTracker.port);
}

}  // namespace

int RunHumanTrackClient() {
    AudioTracker& t = *myAudioTracker;
    TrackerPeerSocket& peer = audioTrackerEngine.humanTracker;
    t.humanTrackWrite.store(0);
    // Seconds of 0 make every old entry look far too old, so the localisation sender finds no
    // sample from an earlier run.
    for (HumanTrackSample& s : t.humanTrack) s.seconds = 0;
    t.humansEverAdded = 0;
    const std::string& host = t.humanTracker.host;
    const auto port = static_cast<uint16_t>(t.humanTracker.port);
    while (t.quit.load() == 0) {
        int socket = net::CreateSocket(net::SocketKind::kTcp);
        if (socket < 0) {
            std::fputs("[AudioTracker] Invalid socket (sockfd_HumanTrackClient)!\n", stderr);
            return -1;
        }
        net::SetOption(socket, net::SocketOption::kDebug, true);
        net::SetOption(socket, net::SocketOption::kReuseAddress, true);
        uint32_t address = 0;
        if (!HumanTrackAddress(host, address)) {
            // The socket is not yet in `peer` here, so it is closed directly; after the store
            // below it must be closed through the field.
            net::Close(socket);
            SleepUnlessQuit(100 + 2000);
            continue;
        }
        std::fprintf(stderr, "[AudioTracker] Trying connection to HumanTrack Host [%s:%d]\n",
                     host.c_str(), port);
        // Published before connecting, so that other threads can reach the socket through the
        // field; quit is then tested again, so one set in the meantime skips the connection
        // attempt.
        peer.socket.store(socket);
        if (t.quit.load() != 0 || !net::Connect(socket, {address, port})) {
            net::CloseField(peer.socket);
            SleepUnlessQuit(100 + 2000);
            continue;
        }
        std::fprintf(stderr, "[AudioTracker] Connected to HumanTrack Host [%s:%d]\n", host.c_str(),
                     port);
        peer.connected.store(1);
        ConverseWithHumanTracker(t, peer.socket);
        peer.connected.store(0);
        net::ShutdownField(peer.socket);
        net::CloseField(peer.socket);
        SleepUnlessQuit(2000);
    }
    return 0;
}

void AudioTracker::SetSlotFlag(int index, int value) {
    TrackedHuman& h = humans[index];
    h.slotHeld = value;
    // Changing the flag of a slot holder ends its current speech, as a change of slot does in
    // SetSlot.
    if (h.prioritySlot > 0) h.activity = -1;
}

}  // namespace kelvora
