// The array engine's localisation and separated-audio servers and monitors:
// one server routine and one monitor routine, with a table of each kind's texts.
#include "online/arraysocket/array_servers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "online/arraysocket/array_controller_client.h"
#include "online/arraysocket/array_socket.h"
#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kAcceptPollMs = 50;  // the server looks at the stop request this often
constexpr int kRoomPollMs = 5;     // a full table looks for a place this often
constexpr int kRelistenMs = 2000;  // after a failed accept, before listening again
constexpr int kPauseSliceMs = 50;  // the pause looks at the stop request this often
constexpr int kMonitorPollMs = 1;  // the monitor's wait for input
constexpr int kMonitorIdleMs = 1;  // and its pause when no client had any
constexpr int kClientBlockBytes = 1460;
constexpr int kDebugLevelLines = 1;

// What differs between the two kinds: their texts (all on standard output),
// their fields, and what a client gets and may send.
struct ServerKind {
    const char* invalidSocket;
    const char* bindFailed;
    const char* errorListening;
    const char* waiting;
    const char* connected;
    const char* failedToConnect;
    const char* finished;
    const char* disconnected;
    const char* peerPrefix;  // of the refused-peer log line
    std::atomic<int> ArraySocket::*listenSocket;
    ClientTable ArraySocket::*clients;
    int ArraySocket::*port;
    RepeatedLines (ArraySocket::*lines)[2];
    bool localisation;  // SENSOR greeting, BGMS commands
};

const ServerKind kSoundLoc{
    "[Soundloc] Invalid socket (SoundLoc): %ld\n",
    "[Soundloc] SoundLoc Bind() failed.\n",
    "[Soundloc] Error listening on SoundLoc socket.\n",
    "[Soundloc] Waiting for a SoundLoc client to connect...\n",
    "[Soundloc] Connected to SoundLoc client <%d:%d>\n",
    "[Soundloc] Failed to connect to SoundLoc client <%d>\n",
    "[Soundloc] SoundLocServer finished.\n",
    "[AudioTracker] Disconnected by SoundLoc client <%d:%d>\n",
    "[Soundloc]",
    &ArraySocket::soundLocListenSocket,
    &ArraySocket::soundLocClients,
    &ArraySocket::soundLocPort,
    &ArraySocket::soundLocLines,
    true,
};

const ServerKind kSoundSep{
    "[ArraySocket] Invalid socket (SoundSep): %ld\n",
    "[ArraySocket] SoundSep Bind() failed.\n",
    "[ArraySocket] Error listening on SoundSep socket.\n",
    "[ArraySocket] Waiting for a SoundSep client to connect...\n",
    "[ArraySocket] Connected to SoundSep client <%d:%d>\n",
    "[ArraySocket] Failed to connect to SoundSep client <%d>\n",
    "[ArraySocket] SoundSepServer finished.\n",
    "[ArraySocket] Disconnected by SoundSep client <%d:%d>\n",
    "[ArraySocket]",
    &ArraySocket::soundSepListenSocket,
    &ArraySocket::soundSepClients,
    &ArraySocket::soundSepPort,
    &ArraySocket::soundSepLines,
    false,
};

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

void PauseUnlessStopped(const ArraySocket& s, int ms) {
    for (int waited = 0; waited < ms && !StopRaised(s); waited += kPauseSliceMs)
        sys::SleepMs(kPauseSliceMs);
}

void Print(const char* format, auto... values) {
    if constexpr (sizeof...(values) == 0)
        std::fputs(format, stdout);
    else
        std::printf(format, values...);
    std::fflush(stdout);
}

enum class AcceptEnd { kStopped, kAcceptFailed };

// The servers' lines about their clients, each printed once per peer address
// (per server for the departures, whose address the table does not keep)
// and then counted: churning clients cannot fill the log.
RepeatedLines& ClientLines(ArraySocket& s, const ServerKind& kind, bool left) {
    return (s.*kind.lines)[left ? 1 : 0];
}

std::string Line(const char* format, auto... values) {
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// With the table full, waits until a client leaves (the monitor takes it
// out) or the engine stops; false at stop. The server keeps listening.
bool WaitForRoom(const ArraySocket& s, const ClientTable& table) {
    while (table.Count() >= ClientTable::kCapacity) {
        if (StopRaised(s)) return false;
        sys::SleepMs(kRoomPollMs);
    }
    return !StopRaised(s);
}

// Waits, looking at the stop request, until a client knocks on `listening`.
bool WaitForClient(const ArraySocket& s, int listening) {
    while (!StopRaised(s)) {
        if (net::WaitReadable(listening, kAcceptPollMs) != 0) return true;
    }
    return false;
}

// Accepts clients until the engine stops or an accept fails; while the
// table is full it waits for a place.
AcceptEnd AcceptClients(ArraySocket& s, const ServerKind& kind, int listening,
                        net::PeerCheck& peers) {
    ClientTable& table = s.*kind.clients;
    for (;;) {
        if (!WaitForRoom(s, table)) return AcceptEnd::kStopped;
        net::PeerAddress peer;
        const int client =
            WaitForClient(s, listening) ? net::Accept(listening, &peer) : net::kNoSocket;
        if (client == net::kNoSocket || StopRaised(s)) {
            int late = client;  // accepted as the stop came: not served
            net::Close(late);
            Print(kind.failedToConnect, s.*kind.port);
            return StopRaised(s) ? AcceptEnd::kStopped : AcceptEnd::kAcceptFailed;
        }
        if (!peers.Admit(peer)) {
            int refused = client;
            net::Close(refused);
            continue;
        }
        const std::string from = peer.Unmapped().Text();
        ClientLines(s, kind, false)
            .Print(
                stdout, from,
                Line(kind.connected, static_cast<int>(table.Count()), client) + " (" + from + ")");
        net::SetOption(client, net::SocketOption::kDebug, true);
        net::SetOption(client, net::SocketOption::kReuseAddress, true);
        if (kind.localisation && s.sensorId >= 0) {
            const std::string line = ArraySensorLine(s);
            net::SendBytes(client, line.data(), line.size());
            if (s.debugLevel == kDebugLevelLines) Print("%s", line.c_str());
        }
        table.Add(client);
    }
}

// One listening socket's life: steps 1 to 6. False when the server must end
// for good (no socket, the port cannot be bound, stop).
bool ListenOnce(ArraySocket& s, const ServerKind& kind, net::PeerCheck& peers) {
    std::atomic<int>& field = s.*kind.listenSocket;
    const int listening = net::CreateSocket(net::SocketKind::kTcp);
    if (listening == net::kNoSocket) {
        Print(kind.invalidSocket, static_cast<long>(errno));
        return false;
    }
    field.store(listening);
    net::SetOption(listening, net::SocketOption::kDebug, true);
    net::SetOption(listening, net::SocketOption::kReuseAddress, true);
    const int port = s.*kind.port;
    if (port < 0 || port > 65535 ||
        !net::Bind(listening, {net::kAnyIpv4, static_cast<uint16_t>(port)})) {
        Print(kind.bindFailed);
        net::CloseField(field);
        return false;
    }
    AcceptEnd end = AcceptEnd::kAcceptFailed;
    // As many pending connections as the table has places: clients that
    // come together (or connect and close in quick turns) queue, not stall.
    if (!net::Listen(listening, static_cast<int>(ClientTable::kCapacity))) {
        Print(kind.errorListening);
    } else {
        Print(kind.waiting);
        end = AcceptClients(s, kind, listening, peers);
    }
    // The clients stay with the table, which closes them when they leave or
    // at stop; only the listening socket goes here.
    net::CloseField(field);
    Print(kind.finished);
    return end == AcceptEnd::kAcceptFailed;
}

void ServeArrayClients(const ServerKind& kind) {
    ArraySocket& s = *myArraySocket;
    net::PeerCheck peers;
    peers.Configure(s.allowedPeers, kind.peerPrefix,
                    "\"[allowed peers]\" in config-arraysocket.txt");
    for (RepeatedLines& lines : s.*kind.lines) lines.Clear();
    while (!StopRaised(s) && ListenOnce(s, kind, peers)) PauseUnlessStopped(s, kRelistenMs);
}

void MonitorArrayClients(const ServerKind& kind) {
    ArraySocket& s = *myArraySocket;
    ClientTable& table = s.*kind.clients;
    while (!StopRaised(s)) {
        const std::vector<Client> ready = table.WaitForInput(kMonitorPollMs);
        if (ready.empty()) {
            sys::SleepMs(kMonitorIdleMs);
            continue;
        }
        for (const Client& client : ready) {
            char block[kClientBlockBytes] = {};
            const long got = client->Receive(block, sizeof block);
            if (got <= 0) {
                table.Remove(client, [&s, &kind](size_t index) {
                    ClientLines(s, kind, true)
                        .Print(stdout, "", Line(kind.disconnected, static_cast<int>(index), 0));
                });
                continue;
            }
            if (!kind.localisation) continue;  // separated-audio clients are not listened to
            const std::string_view text(block, strnlen(block, static_cast<size_t>(got)));
            HandleBgmsCommand(s, text, text);
        }
    }
}

}  // namespace

void SoundLocServerThread() {
    ServeArrayClients(kSoundLoc);
}
void SoundLocMonitorThread() {
    MonitorArrayClients(kSoundLoc);
}
void SoundSepServerThread() {
    ServeArrayClients(kSoundSep);
}
void SoundSepMonitorThread() {
    MonitorArrayClients(kSoundSep);
}

}  // namespace kelvora
