// The audio tracker's speaker service: its server, its client watcher and
// the sender of the CSV and JSON lines.
#include "online/tracker/speaker_service.h"

#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "online/tracker/tracker_servers.h"
#include "platform/net/socket_send.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kNoValue = -10000;
// Unread samples further behind than half the ring are taken as a wrap.
constexpr int kRingHalf = kTrackerHumanTrackSamples / 2;
constexpr int kIdleMs = 9;          // between the fixed sources' rounds
constexpr int kStartWaitMs = 1000;  // before the first line
constexpr int kWatchPollMs = 10;    // the watcher's wait for input
constexpr int kWatchIdleMs = 1;     // and its pause when no client had any

// Copies the human's values that every line takes from the list.
void TakeHumanValues(const TrackedHuman& h, int detectionType, SpeakerLineValues& v) {
    v.vad = SpeakerVad(h.activity, detectionType);
    v.hitZ = h.hitZ;
    v.hitAngle = h.hitAngle;
    v.maxResponse = h.maxResponse;
    v.localHumanId = h.localHumanId;
    v.prioritySlot = h.prioritySlot;
    v.classId = h.classId;
    v.instanceId = h.instanceId;
}

void SendToAudioTrackClients(const std::string& line) {
    // An empty line means that the format has nothing to say, so no send is made.
    if (line.empty()) return;
    audioTrackerEngine.audioTrackClients.SendToAll(line.data(), line.size());
}

// In the CSV form a new client is first greeted (its text length only).
void GreetAudioTrackClient(int socket) {
    if (myAudioTracker->trackerFormat != kSpeakerCsvFormat) return;
    net::SendBytes(socket, kSpeakerCsvGreeting, sizeof kSpeakerCsvGreeting - 1);
}

// The lines of the fixed sources at `now`, taken under the human-data lock.
std::vector<std::string> FixedSourceLines(AudioTracker& t, clock::WallTime now) {
    std::vector<std::string> lines;
    std::lock_guard lock(t.humanDataMutex);
    // Bounded by the list's count and by the table's size, so the index stays inside the table
    // whichever is smaller.
    for (int i = 0; i < t.numHumans && i < static_cast<int>(t.humans.size()); ++i) {
        const TrackedHuman& h = t.humans[static_cast<size_t>(i)];
        // A negative id marks a fixed source. People with ids from 0 up are left out here, as
        // their lines come from the track samples.
        if (h.id >= 0) continue;
        const SpeakerLineValues v = FixedSourceLineValues(h, now, t.detectionType);
        std::string line = SpeakerLine(t.trackerFormat, v, true, t.juliusPorts);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// The line of the sample at `position`, with the human of its id, taken
// under the human-data lock.
std::string SampleLine(AudioTracker& t, int position) {
    // Held until the text is complete, because the sample and the human are used in place. The
    // returned string is independent of the list and can be sent after the lock is released.
    std::lock_guard lock(t.humanDataMutex);
    const HumanTrackSample& sample = t.humanTrack[static_cast<size_t>(position)];
    // Stays null when the person is no longer in the list; the sample's line is still made, with
    // the default values for what the list would supply.
    const TrackedHuman* human = nullptr;
    for (int i = 0; i < t.numHumans && i < static_cast<int>(t.humans.size()); ++i) {
        if (t.humans[static_cast<size_t>(i)].id == sample.humanId) {
            human = &t.humans[static_cast<size_t>(i)];
            break;
        }
    }
    const SpeakerLineValues v = SampleLineValues(sample, human, t.detectionType);
    return SpeakerLine(t.trackerFormat, v, false, t.juliusPorts);
}

}  // namespace

int SpeakerVad(int activity, int detectionType) {
    // Only -1 is replaced; other negative activities pass through. Activity 7 gives 7, or 3 with
    // detection type 2, and -5 gives -2 there, since integer division cuts toward zero.
    const int vad = activity == -1 ? 0 : activity;
    return detectionType == 2 ? vad / 2 : vad;
}

SpeakerLineValues SampleLineValues(const HumanTrackSample& sample, const TrackedHuman* human,
                                   int detectionType) {
    SpeakerLineValues v;
    v.seconds = sample.seconds;
    v.ms = sample.ms;
    v.trackValue = sample.trackValue;
    v.id = sample.humanId;
    v.x = sample.x;
    v.y = sample.y;
    v.requestedSlot = sample.requestedSlot;
    // Time, id, position and requested slot come from the sample even when a human is found, so
    // the line describes the sampled moment and not the list's newest position.
    if (human != nullptr) TakeHumanValues(*human, detectionType, v);
    return v;
}

SpeakerLineValues FixedSourceLineValues(const TrackedHuman& source, clock::WallTime now,
                                        int detectionType) {
    SpeakerLineValues v;
    v.seconds = static_cast<int>(now.seconds);
    v.ms = now.ms;
    v.id = source.id;
    v.x = source.x;
    v.y = source.y;
    v.requestedSlot = source.requestedSlot;
    TakeHumanValues(source, detectionType, v);
    return v;
}

std::string SpeakerCsvLine(const SpeakerLineValues& v, bool fixedSource) {
    char line[kTrackerBlockBytes];
    // Eleven values, five constant -10000 fields and two closing values make the 18 fields. The
    // arguments follow the format's order, and the tenth field is always kNoValue, so clients can
    // count on fixed positions.
    std::snprintf(line, sizeof line,
                  "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,-10000,-10000,-10000,-10000,-10000,%d,%d\n",
                  v.seconds, v.ms, fixedSource ? 0 : v.trackValue, v.id, v.vad, v.x, v.y, v.hitZ,
                  v.hitAngle, kNoValue, v.maxResponse, v.requestedSlot, v.localHumanId);
    return line;
}

std::string SpeakerJsonLine(const SpeakerLineValues& v,
                            const int32_t (&juliusPorts)[kTrackerAudioOutClients]) {
    char line[kTrackerBlockBytes];
    // The milliseconds are padded to three digits so that they read as a decimal fraction: 12 s
    // and 5 ms give 12.005, where unpadded digits would give 12.5. The object stays open for the
    // ending added below.
    int n = std::snprintf(line, sizeof line,
                          "{\"timestamp\": %d.%03d, \"human_id\": %d, \"vad\": %d, \"local_x\": "
                          "%d, \"local_y\": %d, \"local_z\": %d, \"local_id\": %d",
                          v.seconds, v.ms, v.id, v.vad, v.x, v.y, v.hitZ, v.prioritySlot);
    const size_t used = static_cast<size_t>(n);
    // The slot indexes the port table, so the range test must come first. Slot 19 still gets its
    // port; slot 20 or -1 gets the ending without "sep_port".
    if (v.prioritySlot >= 0 && v.prioritySlot < kTrackerAudioOutClients) {
        std::snprintf(line + used, sizeof line - used,
                      ", \"sep_port\": %d, \"class_id\": %d, \"instance_id\": %d}\n",
                      juliusPorts[v.prioritySlot], v.classId, v.instanceId);
    } else {
        std::snprintf(line + used, sizeof line - used, ", \"class_id\": %d, \"instance_id\": %d}\n",
                      v.classId, v.instanceId);
    }
    return line;
}

std::string SpeakerLine(int format, const SpeakerLineValues& v, bool fixedSource,
                        const int32_t (&juliusPorts)[kTrackerAudioOutClients]) {
    if (format == kSpeakerCsvFormat) return SpeakerCsvLine(v, fixedSource);
    if (format == kSpeakerJsonFormat && (!fixedSource || v.prioritySlot > 1))
        return SpeakerJsonLine(v, juliusPorts);
    return {};
}

int SendAudioTrackRound(int& readPosition) {
    AudioTracker& t = *myAudioTracker;
    // Without a ring there is no sample to index; returning 0 makes the sender pause before it
    // asks again.
    if (t.humanTrack.empty()) return 0;
    // Acquire order keeps the reads of the sample from being moved ahead of this load of the write
    // position.
    int unread = t.humanTrackWrite.load(std::memory_order_acquire) - readPosition;
    // With the reader at 4090 and the writer at 3 the difference is -4087; adding 4096 gives the 9
    // samples that wait. A small negative difference such as -1 is not a wrap and counts as
    // nothing unread.
    if (unread < -kRingHalf) unread += kTrackerHumanTrackSamples;
    if (unread < 1) {
        // The time is taken once, so all fixed sources of a round carry the same time stamp.
        for (const std::string& line : FixedSourceLines(t, clock::NowWall()))
            SendToAudioTrackClients(line);
        return 0;
    }
    SendToAudioTrackClients(SampleLine(t, readPosition));
    // Moves on by one sample per call, even if no client received the line; 4095 is followed by 0.
    readPosition = (readPosition + 1) % kTrackerHumanTrackSamples;
    return 1;
}

void ServeAudioTrackClients() {
    const TrackerServer server{"AudioTrack",
                               "[AudioTracker] Error when creating AudioTrack socket(): %ld\n",
                               "[AudioTracker] Waiting for an AudioTrack client to connect...\n",
                               audioTrackerEngine.audioTrackClients,
                               nullptr,
                               GreetAudioTrackClient};
    ServeTrackerServer(server, static_cast<uint16_t>(myAudioTracker->audioTrack.port),
                       audioTrackerEngine.audioTrackListen);
}

void ReceiveAudioTrackCommands() {
    ClientTable& table = audioTrackerEngine.audioTrackClients;
    char block[kTrackerBlockBytes];
    while (myAudioTracker->quit.load() == 0) {
        const std::vector<Client> ready = table.WaitForInput(kWatchPollMs);
        if (ready.empty()) {
            sys::SleepMs(kWatchIdleMs);
            continue;
        }
        for (const Client& client : ready) {
            // Reading is needed although the content is unused: unread bytes would keep the client
            // ready for input, and a result of 0 or less is how a departed client is noticed.
            if (client->Receive(block, sizeof block) > 0) continue;  // what clients say is dropped
            table.Remove(client, [](size_t index) {
                std::printf("[AudioTracker] Disconnected by AudioTrack client <%d:%d>\n",
                            static_cast<int>(index), 0);
                std::fflush(stdout);
            });
        }
    }
}

void SendAudioTrack() {
    // Reading begins at the ring's start and not at the current write position, so samples stored
    // there during the start wait are still sent.
    int readPosition = 0;
    SleepUnlessQuit(kStartWaitMs);
    while (myAudioTracker->quit.load() == 0) {
        // The pause follows only a round without a sample. A backlog therefore goes out without
        // delay, one line per round, while fixed sources repeat at the idle interval.
        if (SendAudioTrackRound(readPosition) == 0) sys::SleepMs(kIdleMs);
    }
}

}  // namespace kelvora
