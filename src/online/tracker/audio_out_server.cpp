// The audio-out server with its watch thread, and the prosody clients.
#include "online/tracker/audio_out_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/debug_log.h"
#include "online/tracker/audio_out_clients.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "platform/net/socket.h"

namespace kelvora {

namespace {

// Takes in audio servers that connect to the tracker, parks each connection in a free audio-out
// slot, and reads prosody lines from peers into ring blocks. The accepting thread claims a slot by
// turning its state word from 0 to -1; the watching thread polls the slots marked -1 and gives one
// back when its client has gone. Both share the slots' words and sockets with the tracker's stop.
// Prosody entries run apart from them, each reconnecting by itself and cutting its byte stream
// into lines.
constexpr int kServerBacklog = 5;
constexpr int kClientPauseMs = 500;
constexpr size_t kProsodyFieldMax = 2047;

void AppendServerLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendDebugLogV(kAudioOutServerLog, format, args);
    va_end(args);
}

// A slot that no entry's client thread uses; the first whose word is 0 is
// marked -1 and given the socket. -1 when every one is taken.
int TakeFreeSlot(int socket) {
    AudioTracker& t = *myAudioTracker;
    for (int i = 0; i < kTrackerAudioOutClients; ++i) {
        // An entry with a port has its own client thread, which writes this slot's word and
        // socket, so the slot is left out even while its word is 0 between two connections. With a
        // count of 3 and ports 5000, 0 and 5001, slot 1 and the slots from 3 up can be taken.
        const bool entryClient = i < t.audioOut.count && t.audioOut.port[i] > 0;
        // Set anew in each pass, since a failed exchange overwrites it with the word it found.
        int32_t free = 0;
        if (entryClient || !t.audioOut.state[i].compare_exchange_strong(free, -1)) continue;
        // The word is -1 before the socket arrives; the watcher passes over the slot while it
        // still reads a negative socket.
        audioTrackerEngine.audioOut[i].socket.store(socket);
        return i;
    }
    return -1;
}

int ConnectedSlots() {
    int n = 0;
    for (const auto& state : myAudioTracker->audioOut.state) n += state.load() != 0 ? 1 : 0;
    return n;
}

void LogConnectedSlots(int slot, int socket) {
    AudioTracker& t = *myAudioTracker;
    AppendServerLog("%d\t%d\t%d(connected)\n", slot, socket, t.audioOut.state[slot].load());
    AppendServerLog("<=========\n");
    for (int i = 0; i < kTrackerAudioOutClients; ++i) {
        const int state = t.audioOut.state[i].load();
        if (state != 0)
            AppendServerLog("%d\t%d\t%d\n", i, audioTrackerEngine.audioOut[i].socket.load(), state);
    }
    AppendServerLog("=========>\n");
}

// Binds and listens with the server's backlog; TcpEndpointOpen then takes
// the clients from the listening socket. kGiveUp when the port stays closed
// for the run (bind failed) or no socket could be made, kRetry when listen
// failed (tried again after 2 s).
enum class Listening { kYes, kRetry, kGiveUp };
Listening ListenOn(std::atomic<int>& listen, uint16_t port) {
    // Kept in the shared field from the start, where the tracker's stop can shut it down and so
    // end a pending accept.
    listen.store(net::CreateSocket(net::SocketKind::kTcp));
    if (listen.load() < 0) {
        std::printf("[AudioOut] Error when creating AudioOut socket(): %ld\n",
                    static_cast<long>(errno));
        return Listening::kGiveUp;
    }
    // Has to precede the bind: it lets the serving loop bind the port again while old connections
    // still linger in the TCP stack.
    net::SetOption(listen.load(), net::SocketOption::kReuseAddress, true);
    if (!net::Bind(listen.load(), {net::kAnyIpv4, port})) {
        std::printf("[AudioOut] AudioOut Bind() failed.\n");
        net::CloseField(listen);
        return Listening::kGiveUp;
    }
    if (!net::Listen(listen.load(), kServerBacklog)) {
        std::printf("[AudioOut] Error listening on AudioOut socket.\n");
        net::CloseField(listen);
        return Listening::kRetry;
    }
    return Listening::kYes;
}

// Takes clients until the accept fails or quit.
void AcceptAudioOutClients(std::atomic<int>& listen, uint16_t port, net::PeerCheck& check) {
    AudioTracker& t = *myAudioTracker;
    while (t.quit.load() == 0) {
        std::atomic<int> accepted{net::kNoSocket};
        net::Ipv4Endpoint where;
        const int code = net::TcpEndpointOpen(listen, "", port, accepted, where, check,
                                              net::TcpProgress::kTwoLines);
        // Quit is looked at after a success too, since the accept may have lasted until the stop;
        // the socket has no slot yet, so it is closed here.
        if (code != net::kTcpEndpointOk || t.quit.load() != 0) {
            net::CloseField(accepted);
            std::printf("[AudioOut] Failed to connect to AudioOut client <%d>\n", port);
            std::fflush(stdout);
            return;
        }
        const int slot = TakeFreeSlot(accepted.load());
        if (slot < 0) {
            std::printf("[AudioOut] Every AudioOut slot is taken: client refused\n");
            net::CloseField(accepted);
            continue;
        }
        std::printf("[AudioOut] Connected to AudioOut client <%d:%d>\n", slot, accepted.load());
        std::fflush(stdout);
        LogConnectedSlots(slot, accepted.load());
        SleepUnlessQuit(kClientPauseMs);
    }
}

// Frees a slot whose client left: the word first, so that its sender stops
// before the socket goes.
void FreeSlot(int slot) {
    std::atomic<int>& socket = audioTrackerEngine.audioOut[slot].socket;
    const int closing = socket.load();
    myAudioTracker->audioOut.state[slot] = 0;
    std::printf("[AudioOut] Disconnected by AudioOut client <%d:%d>\n", slot, closing);
    std::fflush(stdout);
    // The word is already 0, so ConnectedSlots leaves this slot out: with three in use before, the
    // line ends in 2.
    AppendServerLog("%d\t%d\t%d\t\t%d(disconnected)\n", slot, closing, 0, ConnectedSlots());
    net::CloseField(socket);
}

// The byte width of the longest tab-separated field of a line.
size_t LongestField(const std::string& line) {
    size_t longest = 0, width = 0;
    for (char c : line) {
        // A tab restarts the width and is not counted itself: a line with the fields 12, 345 and 6
        // gives 3.
        width = c == '\t' ? 0 : width + 1;
        longest = std::max(longest, width);
    }
    return longest;
}

// A missing field and one without a leading number both read as 0, so a short line still makes a
// record.
int FieldInt(const std::vector<std::string>& fields, size_t k) {
    return k < fields.size() ? std::atoi(fields[k].c_str()) : 0;
}

}  // namespace

void ServeAudioOutClients() {
    AudioTracker& t = *myAudioTracker;
    std::atomic<int>& listen = audioTrackerEngine.audioOutServerListen.socket;
    const auto port = static_cast<uint16_t>(t.unnamedPort);
    net::PeerCheck& check = TrackerClientPeerCheck();
    while (t.quit.load() == 0) {
        const Listening state = ListenOn(listen, port);
        if (state == Listening::kGiveUp) return;
        if (state == Listening::kYes && t.quit.load() == 0) {
            std::printf("[AudioOut] Waiting for a AudioOut client to connect...\n");
            std::fflush(stdout);
            AcceptAudioOutClients(listen, port, check);
        }
        net::CloseField(listen);
        SleepUnlessQuit(2000);
    }
}

void WatchAudioOutClients() {
    AudioTracker& t = *myAudioTracker;
    char block[kTrackerBlockBytes];
    while (t.quit.load() == 0) {
        // Rebuilt in each pass because clients come and go; index k names the same client in both
        // lists.
        std::vector<int> sockets, slots;
        for (int i = 0; i < kTrackerAudioOutClients; ++i) {
            const int socket = audioTrackerEngine.audioOut[i].socket.load();
            // The entries' own connections carry 1 and are read by their own threads; receiving
            // here would take their bytes.
            if (t.audioOut.state[i].load() != -1 || socket < 0) continue;
            sockets.push_back(socket);
            slots.push_back(i);
        }
        const std::vector<size_t> ready =
            sockets.empty() ? std::vector<size_t>{} : net::WaitReadableSet(sockets, 0);
        if (ready.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (size_t k : ready) {
            // A readable socket that yields 0 bytes was closed by its peer, and a negative result
            // is an error; both free the slot.
            if (net::Receive(sockets[k], block, sizeof block) > 0) continue;  // input is discarded
            FreeSlot(slots[k]);
        }
    }
}

bool StoreProsodyLine(int entry, const std::string& line, clock::WallTime now) {
    AudioTracker& t = *myAudioTracker;
    if (entry < 0 || entry >= kTrackerProsodyBlocks) return false;
    std::vector<ProsodyRecord>& block = t.prosodyBlocks[entry];
    // The write position runs up to kTrackerProsodyRecords - 1, so a block of another size, an
    // empty one included, is refused.
    if (block.size() != static_cast<size_t>(kTrackerProsodyRecords)) return false;
    if (LongestField(line) > kProsodyFieldMax) std::printf("error:j>2048\n");
    const std::vector<std::string> f = SplitTrackFields(line, "\t");
    ProsodyRecord r{};
    r.seconds = FieldInt(f, 0);
    r.ms = static_cast<int16_t>(FieldInt(f, 1));
    r.value = FieldInt(f, 2);
    for (size_t k = 0; k < 3; ++k) r.values[k] = static_cast<int16_t>(FieldInt(f, 3 + k));
    // Computed in 64 bits, since wall-clock seconds times 1000 exceed 32. A line stamped 99 s 900
    // ms and stored at 100 s 250 ms gives 100250 - 99900 = 350.
    const int64_t delay =
        now.seconds * 1000 + now.ms - (static_cast<int64_t>(r.seconds) * 1000 + r.ms);
    // Beyond 32.767 s the delay stays at the limit instead of wrapping; a line stamped ahead of
    // this clock gives a negative one.
    r.delay = static_cast<int16_t>(std::clamp<int64_t>(delay, -32768, 32767));
    const int at = t.prosodyWrite[entry].load();
    block[static_cast<size_t>(at)] = r;
    // Moved on only after the record is in place; from 2047 it returns to 0.
    t.prosodyWrite[entry].store((at + 1) % kTrackerProsodyRecords);
    return true;
}

void RunProsodyClient(int entry) {
    if (entry < 0 || entry >= kTrackerSparePorts) return;
    AudioTracker& t = *myAudioTracker;
    AudioTrackerEngine& e = audioTrackerEngine;
    const std::string host = t.sparePeers[entry].host;
    const int port = t.sparePeers[entry].port;
    TrackerPeerSocket& peer = e.prosody[entry];
    net::PeerCheck& check = TrackerClientPeerCheck();
    char block[kTrackerBlockBytes];
    while (t.quit.load() == 0) {
        if (!OpenTrackerPeer(host, static_cast<uint16_t>(port), e.prosodyListen[entry].socket,
                             peer.socket, check, net::TcpProgress::kFourLines)) {
            SleepUnlessQuit(2000);
            continue;
        }
        peer.connected = 1;
        // New for each connection, so that the unfinished tail of a dropped one is not joined to
        // the next one's first line.
        TrackLineBuffer lines;
        std::string line;
        bool dropNoted = false;
        long n;
        while ((n = ReceiveUnlessQuit(peer.socket, block, sizeof block)) > 0) {
            lines.Append(block, static_cast<size_t>(n));
            while (lines.NextLine(line)) {
                // The store comes first in the test, so each line is tried and only a connection's
                // first refusal reaches the diagnostic.
                if (StoreProsodyLine(entry, line, clock::NowWall()) || dropNoted) continue;
                std::fprintf(stderr,
                             "[AudioTracker] Prosody client %d has no block: lines dropped\n",
                             entry);
                dropNoted = true;
            }
        }
        if (t.quit.load() == 0) {
            std::printf("[AudioTracker] Disconnected by Prosody server <%s:%d>\n", host.c_str(),
                        port);
            std::fflush(stdout);
        }
        peer.connected = 0;
        CloseTrackerPeer(e.prosodyListen[entry].socket, peer.socket);
        SleepUnlessQuit(2000);
    }
}

}  // namespace kelvora
