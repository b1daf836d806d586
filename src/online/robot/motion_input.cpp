// The Motion Input server (accept and receive threads), its client list, the
// client role, and the delivery of what a parse answers.
#include "online/robot/motion_input.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "motion/robot_type.h"
#include "online/common/debug_log.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "online/robot/motion_input_commands.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kServerBlockBytes = 1460;  // one receive of a server client
constexpr int kClientReadBytes = 511;    // one receive of the client role
// As many pending connections as the list has places: clients that come
// together (or connect and close in quick turns) queue, not stall.
constexpr int kListenBacklog = MotionInputClients::kMaxClients;
constexpr int kAcceptPollMs = 50;  // the accept thread looks at the run flag this often
constexpr int kIdleMs = 1;         // the receive thread's pause when no client had input
constexpr int kClientPollMs = 1;
constexpr int kSettleMs = 200;    // before the sockets close
constexpr int kRoomWaitMs = 500;  // a full list waits this long for clients that left
constexpr int kRoomPollMs = 5;
constexpr int kRetryMs = 2000;  // before the client connects again
constexpr int kDebugLevelFiles = 1;
constexpr const char* kClientDebugFile = "test-receivemotion.txt";

void Print(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

bool Running(const RecSound& r) {
    return r.runFlag == 1;
}

std::string Line(const char* format, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// With the list full, waits (looking at the run flag) for the receive thread
// to drop the clients that have left: only clients connected now count.
bool WaitForRoom(RecSound& r) {
    MotionInputClients& t = r.motionInputClients;
    for (int waited = 0;; waited += kRoomPollMs) {
        {
            std::lock_guard hold(t.mutex);
            if (t.count < MotionInputClients::kMaxClients) return true;
        }
        if (!Running(r) || waited >= kRoomWaitMs) return false;
        sys::SleepMs(kRoomPollMs);
    }
}

// Takes an admitted client into the list and greets it, or closes it when
// the list is full.
void TakeClient(RecSound& r, int client, const std::string& peer) {
    MotionInputClients& t = r.motionInputClients;
    const bool room = WaitForRoom(r);
    std::lock_guard hold(t.mutex);
    t.acceptedLines.Print(
        stdout, peer,
        Line("[Motion Input Server] Accepted connection from Motion Input client <%d:%d> (%s)",
             t.count, client, peer.c_str()));
    if (!room || t.count >= MotionInputClients::kMaxClients) {
        t.refusedLines.Print(stdout, peer,
                             Line("[Motion Input Server] Exceeded allowed number of clients <%d>",
                                  static_cast<int>(r.motionInput.port)));
        net::Close(client);
        return;
    }
    t.peers[t.count] = peer;
    t.sockets[t.count] = client;
    t.texts[t.count].clear();
    net::SetOption(client, net::SocketOption::kDebug, true);
    // A greeting that fails shows as a closed client to the receive thread.
    const std::string greeting = MotionInputGreeting(r);
    net::SendBytes(client, greeting.data(), greeting.size());
    ++t.count;
    r.motionInput.connected += 1;
}

// Waits, looking at the run flag, until a client knocks on `listening`.
bool WaitForClient(const RecSound& r, int listening) {
    while (Running(r)) {
        if (net::WaitReadable(listening, kAcceptPollMs) != 0) return true;
    }
    return false;
}

// Accepts clients on `listening` until the run ends or an accept fails.
void AcceptOn(RecSound& r, int listening, net::PeerCheck& peers) {
    while (Running(r)) {
        net::PeerAddress peer;
        int client = WaitForClient(r, listening) ? net::Accept(listening, &peer) : net::kNoSocket;
        if (client == net::kNoSocket || !Running(r)) {
            net::Close(client);  // accepted as the run ended: not served
            Print("[Motion Input Server] Failed to connect to client <%d>\n",
                  static_cast<int>(r.motionInput.port));
            return;
        }
        if (!peers.Admit(peer)) {
            net::Close(client);  // logged once per address by the check
            continue;
        }
        TakeClient(r, client, peer.Unmapped().Text());
    }
}

// One listening socket's life; false when the server must end (no socket,
// the port cannot be bound or listened on).
bool ListenOnce(RecSound& r, net::PeerCheck& peers) {
    std::atomic<int>& field = r.motionInput.listenSock;
    const int listening = net::CreateSocket(net::SocketKind::kTcp);
    if (listening == net::kNoSocket) return false;
    field = listening;
    // A stop that came before the field was set did not see this socket.
    if (!Running(r)) {
        net::CloseField(field);
        return false;
    }
    net::SetOption(listening, net::SocketOption::kDebug, true);
    net::SetOption(listening, net::SocketOption::kReuseAddress, true);
    if (!net::Bind(listening, {net::kAnyIpv4, r.motionInput.port}) ||
        !net::Listen(listening, kListenBacklog)) {
        net::CloseField(field);
        return false;
    }
    std::fprintf(stderr, "Waiting connection from Port [%d]\n", net::LocalEndpoint(listening).port);
    std::fflush(stderr);
    AcceptOn(r, listening, peers);
    net::CloseField(field);
    return true;
}

// Reads the client in `slot` once: its text is parsed, or it is dropped when
// it left.
void ServeClient(RecSound& r, int slot, int socket) {
    MotionInputClients& t = r.motionInputClients;
    char block[kServerBlockBytes] = {};
    const long got = net::Receive(socket, block, sizeof block);
    if (got <= 0) {
        RemoveMotionInputClient(t, slot);
        return;
    }
    // Only this thread moves slots and texts, so the slot stays the client's
    // while its text is parsed outside the lock (answers take the lock).
    std::string text;
    {
        std::lock_guard hold(t.mutex);
        t.texts[slot].append(block, static_cast<size_t>(got));
        text.swap(t.texts[slot]);
    }
    r.ParseMotionCommand(text, slot);
    std::lock_guard hold(t.mutex);
    t.texts[slot] = std::move(text);
}

void SendToSender(RecSound& r, int sender, const std::string& text) {
    if (sender < 0) {
        net::SendBytes(r.motionInput.sock.load(), text.data(), text.size());
        return;
    }
    MotionInputClients& t = r.motionInputClients;
    std::lock_guard hold(t.mutex);
    if (sender < t.count) net::SendBytes(t.sockets[sender], text.data(), text.size());
}

// One connection of the client role: reads until the peer leaves or the run ends.
void ReadConnection(RecSound& r, std::string& buffer) {
    char block[kClientReadBytes + 1] = {};
    while (r.motionInput.connected == 1 && Running(r)) {
        const int s = r.motionInput.sock.load();
        if (net::WaitReadable(s, kClientPollMs) == 0) continue;
        const long got = net::Receive(s, block, kClientReadBytes);
        if (got <= 0) {
            Print("[Motion Input] Disconnected by Motion Input [%d].\n",
                  static_cast<int>(r.motionInput.port));
            return;
        }
        block[got] = '\0';
        buffer.append(block, static_cast<size_t>(got));
        r.ParseMotionCommand(buffer, -1);
        // A "tomsa" peer steers the robot directly as well.
        if (r.motionInput.format == kRobotTomsa && r.robot.connected == 1 && Running(r))
            SendRobotLines(r, {std::string(block, static_cast<size_t>(got))});
    }
}

}  // namespace

std::string MotionStateLine(const char* stem, int value) {
    return std::string(stem) + (value != 0 ? " state on\n" : " state off\n");
}

std::string MotionInputGreeting(const RecSound& engine) {
    return MotionStateLine("/motion", engine.motionOn) +
           MotionStateLine("/lipmotion", engine.lipMotionOn) +
           MotionStateLine("/blinkmotion", engine.sendIdleMotion) +
           MotionStateLine("/gazemotion", engine.gazeMotionOn) +
           MotionStateLine("/facemotion", engine.faceMotionOn);
}

int NotifyMotionInputClients(RecSound& engine, const std::string& line, int exceptSlot) {
    MotionInputClients& clients = engine.motionInputClients;
    std::lock_guard<std::mutex> hold(clients.mutex);
    int reached = 0;
    const int count = std::min(clients.count, MotionInputClients::kMaxClients);
    for (int i = 0; i < count; ++i) {
        const int socket = clients.sockets[i];
        if (socket == net::kNoSocket || i == exceptSlot) continue;
        // A client that went away stays in the list; the receive thread drops it.
        if (net::SendBytes(socket, line.data(), line.size()) == static_cast<long>(line.size()))
            ++reached;
    }
    return reached;
}

void RemoveMotionInputClient(MotionInputClients& t, int slot) {
    std::lock_guard hold(t.mutex);
    if (slot < 0 || slot >= t.count) return;
    t.leftLines.Print(stdout, t.peers[slot],
                      Line("[Motion Input Server] Disconnected by Audio Input client <%d:%d> (%s)",
                           slot, t.sockets[slot], t.peers[slot].c_str()));
    net::Close(t.sockets[slot]);
    for (int i = slot; i + 1 < t.count; ++i) {
        t.sockets[i] = t.sockets[i + 1];
        t.texts[i] = std::move(t.texts[i + 1]);
        t.peers[i] = std::move(t.peers[i + 1]);
    }
    --t.count;
    t.sockets[t.count] = net::kNoSocket;
    t.texts[t.count].clear();
    t.peers[t.count].clear();
}

void CloseMotionInputClients(MotionInputClients& t) {
    std::lock_guard hold(t.mutex);
    for (int i = 0; i < MotionInputClients::kMaxClients; ++i) {
        net::Close(t.sockets[i]);
        t.texts[i].clear();
    }
    t.count = 0;
}

int RecSound::AcceptMotionInputClients() {
    // Refusals are logged under the server's own prefix.
    net::PeerCheck peers;
    peers.Configure(allowedPeers.Allowed(), "[Motion Input Server]", allowedPeers.SettingName());
    // The list starts empty; clients held when a listening socket fails stay
    // with the receive thread.
    CloseMotionInputClients(motionInputClients);
    for (RepeatedLines* lines : {&motionInputClients.acceptedLines,
                                 &motionInputClients.refusedLines, &motionInputClients.leftLines})
        lines->Clear();
    while (Running(*this) && ListenOnce(*this, peers)) {
    }
    return 0;
}

int RecSound::ReceiveMotionInputCommands() {
    MotionInputClients& t = motionInputClients;
    std::vector<int> sockets;
    while (Running(*this)) {
        {
            std::lock_guard hold(t.mutex);
            sockets.assign(t.sockets.begin(), t.sockets.begin() + t.count);
        }
        // The first client in slot order with input (or gone) is served.
        const std::vector<size_t> ready = net::WaitReadableSet(sockets, 0);
        if (ready.empty()) {
            sys::SleepMs(kIdleMs);
            continue;
        }
        ServeClient(*this, static_cast<int>(ready.front()), sockets[ready.front()]);
    }
    motionInput.connected = 0;
    sys::SleepMs(kSettleMs);
    CloseMotionInputClients(t);
    return 0;
}

int RecSound::ReceiveMotionInput() {
    if (debugLevel == kDebugLevelFiles)
        AppendDebugLog(kClientDebugFile, "test receive motion data\n");
    std::string buffer;
    while (Running(*this)) {
        motionInput.connected = OpenSocket(motionInput, allowedPeers) == kOpenSocketOk ? 1 : 0;
        ReadConnection(*this, buffer);
        motionInput.connected = 0;
        linkWait(*this, kSettleMs);
        CloseEndpointSockets(motionInput);
        linkWait(*this, kRetryMs);
    }
    motionInput.connected = 0;
    CloseEndpointSockets(motionInput);
    return 0;
}

int RecSound::ParseMotionCommand(std::string& text, int sender) {
    for (const MotionAnswer& a : ApplyMotionInput(*this, text)) {
        switch (a.to) {
            case MotionAnswer::To::kSender:
                SendToSender(*this, sender, a.text);
                break;
            case MotionAnswer::To::kOtherClients:
                NotifyMotionInputClients(*this, a.text, sender);
                break;
            case MotionAnswer::To::kRobot:
                SendRobotLines(*this, {a.text});
                break;
        }
    }
    return 0;
}

}  // namespace kelvora
