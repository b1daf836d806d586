// The person-face client: face identities and names from a person-face
// tracker, attached to the nearest tracked person.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "platform/net/tcp_endpoint.h"

namespace kelvora {

namespace {

constexpr double kFaceReachMm = 800.0;

// The nearest human to (x, y) within reach, the first found on a tie; -1 none.
int NearestHuman(const AudioTracker& t, double x, double y) {
    int nearest = -1;
    // Starting at the reach itself lets one comparison serve both the distance limit and the
    // search for the minimum.
    double best = kFaceReachMm;
    for (int i = 0; i < t.numHumans; ++i) {
        const double d = std::hypot(t.humans[i].x - x, t.humans[i].y - y);
        // The second test admits a person at exactly 800 mm while nobody is chosen; a later equal
        // distance fails both tests, so the first found stays.
        if (d < best || (nearest < 0 && d == best)) {
            nearest = i;
            best = d;
        }
    }
    return nearest;
}

}  // namespace

void ApplyPersonFaceLine(AudioTracker& t, const std::string& line) {
    const std::vector<std::string> f = SplitTrackFields(line, ",\t");
    // Indexes 2 to 5 must exist. The name at index 7 is optional, so a line of six or seven fields
    // yields an empty name.
    if (f.size() < 6) return;
    const int classId = std::atoi(f[2].c_str());
    const int instanceId = std::atoi(f[3].c_str());
    const double x = std::atof(f[4].c_str()), y = std::atof(f[5].c_str());
    const std::string name = f.size() > 7 ? f[7] : std::string();
    // Parsing is finished before the lock is taken. The search and the writes share one hold of
    // it, because the chosen index means nothing once the list changes.
    std::lock_guard lock(t.humanDataMutex);
    const int chosen = NearestHuman(t, x, y);
    if (chosen < 0) return;
    TrackedHuman& h = t.humans[chosen];
    if (classId >= 0) {
        h.classId = classId;
        CopyTrackName(name, h.name);
        // A class id belongs to one person at a time: when class 5 moves from person 0 to person
        // 2, person 0 loses its class, instance and name here.
        for (int i = 0; i < t.numHumans; ++i) {
            TrackedHuman& other = t.humans[i];
            if (i == chosen || other.classId != classId) continue;
            other.classId = -1;
            other.instanceId = -1;
            other.name[0] = '\0';
        }
    }
    // Independent of the class test: a line with class -1 and instance 7 changes the instance
    // alone.
    if (instanceId >= 0) h.instanceId = instanceId;
}

void RunPersonFaceClient() {
    AudioTracker& t = *myAudioTracker;
    AudioTrackerEngine& e = audioTrackerEngine;
    const std::string& host = t.personFace.host;
    const auto port = static_cast<uint16_t>(t.personFace.port);
    e.personFacePeerCheck.Configure(t.allowedPeers, "[AudioTracker]",
                                    "\"[allowed peers]\" of config-controllersocket.txt");
    while (t.quit.load() == 0) {
        e.personFaceListen.store(net::CreateSocket(net::SocketKind::kTcp));
        // Quit may be set while the socket is being created; it is closed here because the break
        // skips the closing code below.
        if (t.quit.load() != 0) {
            net::CloseField(e.personFaceListen);
            break;
        }
        net::Ipv4Endpoint where;
        if (net::TcpEndpointOpen(e.personFaceListen, host, port, e.personFace.socket, where,
                                 e.personFacePeerCheck, net::TcpProgress::kTwoLines) != 0) {
            net::CloseField(e.personFaceListen);
            SleepUnlessQuit(2000);
            continue;
        }
        t.personFaceConnected.store(1);
        // A new buffer for each connection keeps a half-received line of a lost peer from being
        // joined to the next peer's first bytes.
        TrackLineBuffer lines;
        std::string line;
        char block[kTrackerBlockBytes];
        long n;
        while ((n = ReceiveUnlessQuit(e.personFace.socket, block, sizeof block)) > 0) {
            lines.Append(block, static_cast<size_t>(n));
            while (lines.NextLine(line)) ApplyPersonFaceLine(t, line);
        }
        std::fprintf(stderr, "[AudioTracker] PersonFaceHost disconnected [%s:%d]\n", host.c_str(),
                     t.personFace.port);
        t.personFaceConnected.store(0);
        // In client mode both fields hold the one connection: close it once.
        if (e.personFaceListen.load() == e.personFace.socket.load())
            e.personFaceListen.store(net::kNoSocket);
        // When the fields differ, this closes the peer's connection and the next call the
        // listening socket, so the next round starts with new sockets.
        net::CloseField(e.personFace.socket);
        net::CloseField(e.personFaceListen);
        SleepUnlessQuit(500);
    }
}

}  // namespace kelvora
