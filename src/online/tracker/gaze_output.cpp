// The audio tracker's gaze output: the choice of whom to look at, the
// "/gazemode" commands, and the client and sender threads.
#include "online/tracker/gaze_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/process.h"
#include "platform/sys/random15.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

namespace {

// In `hitZ` this value marks a missing height; GazePointOf then uses the default.
constexpr int kNoValue = -10000;
constexpr int kDefaultHeightMm = 1500;  // a person whose height is unknown
constexpr int kAheadMinXMm = 100;
constexpr int kAheadMinZMm = 500;
constexpr double kSpeakerAzimuthLimit = 150.0;  // degrees: a speaker is chosen inside
constexpr double kSendAzimuthLimit = 160.0;     // and a point is sent inside
constexpr int kSpeakerMinResponse = 200;
constexpr int64_t kRecentSpeechMs = 300;  // a speech that ended this recently still counts
constexpr int kSpeakerHoldRounds = 10;
constexpr int kFirstRankedHoldRounds = 10;
constexpr int kWanderingCandidatesMax = 32;
constexpr int kWanderingMaxXMm = 7000;
constexpr int kWanderingMaxSideMm = 4000;
constexpr int kSmileDistanceMm = 2000;  // nearer than this the robot smiles
constexpr int kRoundMs = 10;
constexpr int kSmilePauseMs = 10;
constexpr int kRetryMs = 2000;
constexpr int kReconnectMs = 500;
constexpr GazePoint kInitialGazePoint{1000, 0, 1200};
constexpr std::string_view kGazeModeCommand = "/gazemode ";

// Held while the sender writes on the gaze connection and while the client
// closes it, so that no line goes to a descriptor number handed on.
std::mutex gazeSendMutex;

// Id 0 means nobody, as ResetGazeOutput sets it, and so never matches a person. The result points
// into `humans` and is valid only as long as that list is unchanged.
const TrackedHuman* FindById(const std::vector<TrackedHuman>& humans, int id) {
    if (id == 0) return nullptr;
    for (const TrackedHuman& h : humans)
        if (h.id == id) return &h;
    return nullptr;
}

const TrackedHuman* FirstRanked(const std::vector<TrackedHuman>& humans) {
    for (const TrackedHuman& h : humans)
        if (h.rank == 1) return &h;
    return nullptr;
}

// The millisecond difference may be negative and is balanced by the seconds: from 11 s 900 ms to
// 12 s 100 ms it is 1000 - 800 = 200 ms.
int64_t AgeMs(clock::WallTime now, int seconds, int ms) {
    return (now.seconds - seconds) * 1000 + (now.ms - ms);
}

// Looks at `human` (null: nobody) for `holdRounds` rounds.
GazePoint LookAt(const TrackedHuman* human, int holdRounds, GazeState& state,
                 const GazePoint& last) {
    // The hold is set even when there is nobody to look at, so an empty result also lasts
    // `holdRounds` rounds before the next choice.
    state.holdCount = holdRounds;
    if (human == nullptr) return last;
    state.lookedAtId = human->id;
    return GazePointOf(*human);
}

// Type 1: among those who speak or spoke within 0.3 s, hold no slot 1 and
// stand ahead within 150 degrees, the strongest response above 200; else
// the last speaker while tracked, else the first-ranked person.
GazePoint ChooseSpeaker(const std::vector<TrackedHuman>& humans, GazeState& state,
                        const GazePoint& last, clock::WallTime now) {
    const TrackedHuman* best = nullptr;
    int bestResponse = kSpeakerMinResponse;
    for (const TrackedHuman& h : humans) {
        const bool speaks =
            h.activity > 0 || AgeMs(now, h.activitySeconds, h.activityMs) < kRecentSpeechMs;
        if (!speaks || h.prioritySlot == 1) continue;
        if (!GazePointAhead(GazePointOf(h), kSpeakerAzimuthLimit)) continue;
        // The comparison is strict: a response of exactly 200 is not enough, and of two equal
        // responses the earlier person in the list wins.
        if (h.maxResponse > bestResponse) {
            best = &h;
            bestResponse = h.maxResponse;
        }
    }
    if (best != nullptr) {
        // Remembered for the fallback below, which keeps the gaze on this person after the speech
        // has ended.
        state.lastSpeakerId = best->id;
        state.lastRank = best->rank;
        return LookAt(best, kSpeakerHoldRounds, state, last);
    }
    const TrackedHuman* fallback = FindById(humans, state.lastSpeakerId);
    if (fallback == nullptr) fallback = FirstRanked(humans);
    return LookAt(fallback, kSpeakerHoldRounds, state, last);
}

// Type 3: a random one of the people in front, never the previous pick's
// position twice in a row; held by rank. With nobody in front, the previous
// pick's person while the list still reaches that far.
GazePoint ChooseWandering(const std::vector<TrackedHuman>& humans, GazeState& state,
                          const GazePoint& last, int (*random)()) {
    int candidates[kWanderingCandidatesMax];
    int count = 0;
    for (int i = 0; i < static_cast<int>(humans.size()) && count < kWanderingCandidatesMax; ++i) {
        const GazePoint p = GazePointOf(humans[static_cast<size_t>(i)]);
        if (p.x < kWanderingMaxXMm && p.y > -kWanderingMaxSideMm && p.y < kWanderingMaxSideMm &&
            GazePointAhead(p, kSendAzimuthLimit))
            candidates[count++] = i;
    }
    if (count == 0) {
        const int previous = state.previousPickHuman;
        // The previous pick is an index into a list that may have shrunk since, or -1 when there
        // was no pick yet, so it is checked before use.
        if (previous < 0 || previous >= static_cast<int>(humans.size())) return last;
        return LookAt(&humans[static_cast<size_t>(previous)], WanderingHoldCount(state.lastRank),
                      state, last);
    }
    // `pick` counts within the candidates, not within `humans`. With three candidates, a previous
    // pick of 2 and a random 5, 5 % 3 = 2 repeats the pick and moves on to (2 + 1) % 3 = 0. A
    // single candidate is picked again, since 1 % 1 is 0. `count` is not 0 here, so the remainder
    // is defined.
    int pick = random() % count;
    if (pick == state.previousPick) pick = (pick + 1) % count;
    state.previousPick = pick;
    state.previousPickHuman = candidates[pick];
    const TrackedHuman& chosen = humans[static_cast<size_t>(candidates[pick])];
    state.lastRank = chosen.rank;
    return LookAt(&chosen, WanderingHoldCount(chosen.rank), state, last);
}

// Sends a line on the gaze connection (while it is up).
void SendGazeLine(const std::string& line) {
    std::lock_guard lock(gazeSendMutex);
    // Loaded under the lock, so the client cannot close this descriptor between the load and the
    // send. A negative value means that there is no connection.
    const int socket = audioTrackerEngine.gazeOutput.socket.load();
    if (socket >= 0) net::SendBytes(socket, line.data(), line.size());
}

// The list as it is now, copied under the human-data lock.
std::vector<TrackedHuman> CopyHumans(AudioTracker& t) {
    // The copy keeps the lock short: the choice of a gaze point then works on its own list while
    // the tracker goes on updating the shared one.
    std::lock_guard lock(t.humanDataMutex);
    // Limiting the count to the array's size here and to at least 0 below keeps the copied range
    // valid whatever `numHumans` holds.
    const int count = std::min(t.numHumans, static_cast<int>(t.humans.size()));
    return {t.humans.begin(), t.humans.begin() + std::max(count, 0)};
}

GazePoint LastGazePoint(const AudioTracker& t) {
    return {t.gazeTarget[0].load(), t.gazeTarget[1].load(), t.gazeTarget[2].load()};
}

// Receives on the connection until it ends, obeying "/gazemode".
void ListenToGazeConsumer(AudioTracker& t) {
    char block[kTrackerBlockBytes];
    long n;
    while ((n = ReceiveUnlessQuit(audioTrackerEngine.gazeOutput.socket, block, sizeof block)) > 0)
        ApplyGazeModeCommands(std::string_view(block, static_cast<size_t>(n)), t.gaze.type);
    // When the tracker itself is quitting, the end of the connection is expected and not reported.
    if (t.quit.load() == 0)
        std::fprintf(stderr, "[AudioTracker] GazeOutputHost disconnected [%s:%d]\n",
                     t.gazeOutput.host.c_str(), t.gazeOutput.port);
}

}  // namespace

// Takes the first usable height: `z` from 1 up, then `hitZ`, then the default. With z 0 and hitZ
// -10000 the point gets a height of 1500.
GazePoint GazePointOf(const TrackedHuman& h) {
    int z = h.z;
    if (z < 1) z = h.hitZ != kNoValue ? h.hitZ : kDefaultHeightMm;
    return {h.x, h.y, z};
}

// All bounds are exclusive: x = 100 or z = 500 is refused. The azimuth is 0 straight ahead and
// positive for positive y, so x = 1000, y = 1000 gives 45 degrees.
bool GazePointAhead(const GazePoint& p, double limitDegrees) {
    if (p.x <= kAheadMinXMm || p.z <= kAheadMinZMm) return false;
    const double azimuth = std::atan2(p.y, p.x) * 180.0 / std::numbers::pi;
    return azimuth > -limitDegrees && azimuth < limitDegrees;
}

// The result counts rounds of kRoundMs, so 70 is about 0.7 s. Ranks outside 1 to 4, including the
// -1 set by ResetGazeOutput, get 30.
int WanderingHoldCount(int rank) {
    if (rank == 1) return 70;
    if (rank == 2) return 50;
    if (rank == 3 || rank == 4) return 40;
    return 30;
}

GazePoint ChooseGazePoint(const std::vector<TrackedHuman>& humans, int gazeType, GazeState& state,
                          const GazePoint& last, clock::WallTime now, int (*random)()) {
    // An unknown type leaves the hold untouched, so a running hold continues when a valid type
    // returns.
    if (gazeType < 1 || gazeType > 3) return last;
    // The count drops before it is tested: a hold of 10 repeats the person in the next 9 calls,
    // and the 10th chooses anew.
    if (state.holdCount > 0) --state.holdCount;
    if (state.holdCount > 0) {
        // The person is looked up again in every round, so the gaze follows their movement during
        // a hold. If they have left the list, the last point stays.
        const TrackedHuman* again = FindById(humans, state.lookedAtId);
        return again != nullptr ? GazePointOf(*again) : last;
    }
    if (gazeType == 1) return ChooseSpeaker(humans, state, last, now);
    if (gazeType == 2) return LookAt(FirstRanked(humans), kFirstRankedHoldRounds, state, last);
    return ChooseWandering(humans, state, last, random);
}

// Gets the text behind "/gazemode " and returns the mode in its second word: "robot 2\n" gives 2.
// The second word counts only once a blank, tab or line feed ends it, so "robot 2" at the end of a
// block gives -1. Two blanks in a row make the second word empty, which also gives -1.
int ParseGazeMode(std::string_view words) {
    std::string word;
    int number = 1;  // of the word being read
    for (char c : words) {
        // A slash begins another command, so this one ended before its mode was complete.
        if (c == '/') break;
        if (c != ' ' && c != '\t' && c != '\n') {
            // Characters beyond the limit are dropped, which bounds the word however long the
            // received text is.
            if (word.size() < kGazeModeWordMax) word += c;
            continue;
        }
        if (number == 2) return word == "1" ? 1 : word == "2" ? 2 : word == "3" ? 3 : -1;
        // A line feed behind the first word ends the command without a mode. The test comes after
        // the one for word 2, because a line feed may properly end that word.
        if (c == '\n') break;
        ++number;
        word.clear();
    }
    return -1;
}

// Handles every command in the block in order, so the last valid one decides. A command without a
// valid mode leaves `type` as it was.
void ApplyGazeModeCommands(std::string_view block, std::atomic<int>& type) {
    for (size_t at = block.find(kGazeModeCommand); at != std::string_view::npos;
         at = block.find(kGazeModeCommand, at + 1)) {
        const int mode = ParseGazeMode(block.substr(at + kGazeModeCommand.size()));
        if (mode > 0) type.store(mode);
    }
}

// For the point 1000, 0, 1200 the first line after connecting is "/look 1000 0 1200 0.5 0.5 0 2
// 100"; later lines end in 200.
std::string GazeLookLine(const GazePoint& p, bool firstAfterConnecting) {
    char line[96];
    std::snprintf(line, sizeof line, "/look %d %d %d 0.5 0.5 0 2 %d\n", p.x, p.y, p.z,
                  firstAfterConnecting ? 100 : 200);
    return line;
}

// Only the distance on the ground counts, not the height. The point 1200, 1600 is exactly 2000 mm
// away and already ends the smile.
std::string GazeSmileLine(const GazePoint& p, int smileLevel) {
    if (std::hypot(static_cast<double>(p.x), static_cast<double>(p.y)) >= kSmileDistanceMm)
        return "/smile end\n";
    char line[48];
    std::snprintf(line, sizeof line, "/smile start %d 1\n", smileLevel);
    return line;
}

void ResetGazeOutput() {
    AudioTracker& t = *myAudioTracker;
    GazeState& s = t.gaze;
    s.type.store(t.gazeType);
    s.connections.store(0);
    s.holdCount = 0;
    s.lastRank = -1;
    s.lastSpeakerId = 0;
    s.lookedAtId = 0;
    s.previousPick = -1;
    s.previousPickHuman = -1;
    // Both connection counts start at 0, so the first connection, number 1, differs from this one
    // and is greeted.
    s.greetedConnections = 0;
    t.gazeTarget[0] = kInitialGazePoint.x;
    t.gazeTarget[1] = kInitialGazePoint.y;
    t.gazeTarget[2] = kInitialGazePoint.z;
}

// Runs one round of the sender: greet a new connection, choose a point, store it, send it. With
// another output format the choice and the stored target are still updated, but nothing is sent.
void SendGazeRound(int (*random)()) {
    AudioTracker& t = *myAudioTracker;
    if (audioTrackerEngine.gazeOutput.connected.load() == 0) return;
    const bool sends = t.gazeOutputFormat == kGazeSendingFormat;
    GazeState& s = t.gaze;
    const int connection = s.connections.load();
    // Comparing numbers instead of the connected flag also reveals a connection that was lost and
    // made again between two rounds.
    if (connection != s.greetedConnections) {
        s.greetedConnections = connection;
        if (sends) SendGazeLine(GazeLookLine(LastGazePoint(t), true));
    }
    const GazePoint point = ChooseGazePoint(CopyHumans(t), s.type.load(), s, LastGazePoint(t),
                                            clock::NowWall(), random);
    // A refused point is not stored, so the target remains the last accepted one, and the next
    // round receives that as its `last`.
    if (!GazePointAhead(point, kSendAzimuthLimit)) return;
    t.gazeTarget[0] = point.x;
    t.gazeTarget[1] = point.y;
    t.gazeTarget[2] = point.z;
    if (!sends) return;
    SendGazeLine(GazeLookLine(point, false));
    if (t.smileLevel <= 0) return;
    sys::SleepMs(kSmilePauseMs);
    SendGazeLine(GazeSmileLine(point, t.smileLevel));
}

// Each pass opens one connection, listens on it until it ends and closes it. SendGazeRound uses
// the same connection from the sender's side, coordinated through the connected flag, the
// connection count and `gazeSendMutex`.
void RunGazeOutputClient() {
    AudioTracker& t = *myAudioTracker;
    AudioTrackerEngine& e = audioTrackerEngine;
    const auto port = static_cast<uint16_t>(t.gazeOutput.port);
    e.peerCheck.Configure(t.allowedPeers, "[AudioTracker]",
                          "\"[allowed peers]\" of config-controllersocket.txt");
    while (t.quit.load() == 0) {
        e.gazeOutput.connected.store(0);
        e.gazeOutputListen.store(net::CreateSocket(net::SocketKind::kTcp));
        // Quit may have been set while the socket was being created; testing again avoids starting
        // to open a connection during shutdown.
        if (t.quit.load() != 0) {
            net::CloseField(e.gazeOutputListen);
            break;
        }
        net::Ipv4Endpoint where;
        if (net::TcpEndpointOpen(e.gazeOutputListen, t.gazeOutput.host, port, e.gazeOutput.socket,
                                 where, e.peerCheck, net::TcpProgress::kTwoLines) != 0) {
            net::CloseField(e.gazeOutputListen);
            SleepUnlessQuit(kRetryMs);
            continue;
        }
        // Counted before the connected flag is set: a round that sees the flag then also sees the
        // new number and sends the greeting ahead of ordinary look lines.
        t.gaze.connections.fetch_add(1);
        e.gazeOutput.connected.store(1);
        ListenToGazeConsumer(t);
        // New rounds stop at this flag, while the lock below waits for a line that is just being
        // sent.
        e.gazeOutput.connected.store(0);
        {
            std::lock_guard lock(gazeSendMutex);
            // In client mode both fields hold the one connection: close it once.
            if (e.gazeOutputListen.load() == e.gazeOutput.socket.load())
                e.gazeOutputListen.store(net::kNoSocket);
            net::ShutdownField(e.gazeOutput.socket);
            net::CloseField(e.gazeOutput.socket);
            net::CloseField(e.gazeOutputListen);
        }
        SleepUnlessQuit(kReconnectMs);
    }
}

void SendGazeCommands() {
    // The timer does the work, one SendGazeRound per period; this thread only waits for quit and
    // then stops the timer.
    const int timer = timer::Start(kRoundMs, [] { SendGazeRound(sys::Rand15); });
    while (myAudioTracker->quit.load() == 0) sys::SleepMs(kRoundMs);
    timer::Stop(timer);
}

}  // namespace kelvora
