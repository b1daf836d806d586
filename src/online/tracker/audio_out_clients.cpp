// The audio-out clients: packets, the connection to each audio server and
// the sender that streams a separation channel's cleaned voice to it.
#include "online/tracker/audio_out_clients.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/debug_log.h"
#include "online/engine/output_packets.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "online/tracker/tracker_renderer.h"

namespace kelvora {

namespace {

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr int kFirstHandOverInstance = 16;
constexpr size_t kWav80SmallBytes = 512;  // a wav80 packet whose samples fit in 512 bytes
constexpr int kWav38HeaderBytes = 38;
constexpr int kServerBlockBytes = 1460;  // what the client reads from its server at once
constexpr char kConnectionLog[] = "test-audiooutconnection.txt";

int Wrap(long long position) {
    const long long r = position % kRing;
    return static_cast<int>(r < 0 ? r + kRing : r);
}

void PutSamples(uint8_t* out, const int16_t* samples, int count) {
    for (int n = 0; n < count; ++n) PutInt16(out + 2 * n, samples[n]);
}

// The sound-separation server's own packet header.
void PutWav38Header(uint8_t* out, const PacketInfo& info) {
    PutInt16(out, info.firstField);
    PutInt32(out + 2, info.seconds);
    PutInt16(out + 6, info.ms);
    PutInt32(out + 8, info.packetIndex);
    PutInt16(out + 12, info.azimuth);
    PutInt16(out + 14, info.elevation);
    PutInt16(out + 16, info.range);
    PutInt16(out + 18, info.localSourceId);
    PutInt16(out + 20, info.flagFocus);
    PutInt32(out + 22, info.field22);
    PutInt32(out + 26, info.x);
    PutInt32(out + 30, info.y);
    PutInt32(out + 34, info.z);
}

void AppendLog(const char* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendDebugLogV(file, format, args);
    va_end(args);
}

std::string SenderLogName(int entry) {
    return "test-controller-sendaudioout" + std::to_string(entry) + ".txt";
}

int64_t MsOf(int64_t seconds, int ms) {
    return seconds * 1000 + ms;
}

int64_t BlockMs(const PacketInfo& info) {
    return MsOf(info.seconds, info.ms);
}

bool EmptyBlock(const PacketInfo& info) {
    return info.seconds == 0 && info.packetIndex == -1;
}

// A socket whose blocks may be read: its cycle runs and its rings are allocated.
bool SocketRuns(int s) {
    if (!mySoundSepSocket.Exists()) return false;
    const SoundSepSocket& k = mySoundSepSocket[s];
    return k.running.load() == 1 && k.quit.load() == 0 &&
           k.packetInfo[SoundSepSocket::kChannels - 1].size() ==
               static_cast<size_t>(SoundSepSocket::kRingBlocks);
}

const PacketInfo& RecordAt(int s, int channel, int position) {
    return mySoundSepSocket[s].packetInfo[channel][static_cast<size_t>(position / kBlock)];
}

// The renderer's hand-over ring of socket s and channel c, or null.
const std::vector<int16_t>* HandOverRing(int s, int channel) {
    if (!recsounds.Exists() || !mySoundSepSocket.Exists()) return nullptr;
    const int instance = kFirstHandOverInstance + s * mySoundSepSocket[0].channels + channel;
    if (instance < kFirstHandOverInstance || instance >= kRecSoundInstances) return nullptr;
    const RecSound& e = recsounds[instance];
    if (e.channelRings.empty() || e.channelRings[0].size() != static_cast<size_t>(kRing))
        return nullptr;
    return &e.channelRings[0];
}

void ReadBlock(const std::vector<int16_t>& ring, int position, int count, int16_t* samples) {
    for (int n = 0; n < count; ++n) samples[n] = ring[static_cast<size_t>(Wrap(position + n))];
}

bool AllZero(const int16_t* samples, int count) {
    return std::all_of(samples, samples + count, [](int16_t v) { return v == 0; });
}

// Horizontal distance from the room sensor with `sensorId` to (x, y), mm;
// infinite for a sensor that is not connected.
double SensorDistance(int sensorId, double x, double y) {
    const AudioTracker& t = *myAudioTracker;
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    const int known = std::min(t.numRoomSensors, static_cast<int>(t.roomSensors.size()));
    for (int i = 0; i < known; ++i) {
        const RoomSensor& r = t.roomSensors[static_cast<size_t>(i)];
        if (r.sensorId == sensorId) return std::hypot(r.x - x, r.y - y);
    }
    return std::numeric_limits<double>::infinity();
}

// What one round works with.
struct Round {
    int entry;
    AudioTracker& t;
    AudioOutSendState& st;
    int channel;
    int format;
    int blockSamples;
    bool running[2];
    int socket;  // the slot's connection; -1 while the slot is not connected
    clock::WallTime now;
};

// The socket that carries channel u: with both running, the one whose
// array is nearer (horizontally) to the position the first socket's block
// reports, the second on a tie.
int ChooseSocket(const Round& r, int u) {
    if (!(r.running[0] && r.running[1])) return r.running[0] ? 0 : 1;
    const PacketInfo& first = RecordAt(0, u, r.st.position[0]);
    const PacketInfo& second = RecordAt(1, u, r.st.position[1]);
    const double d0 = SensorDistance(first.firstField, first.x, first.y);
    const double d1 = SensorDistance(second.firstField, first.x, first.y);
    return d0 < d1 ? 0 : 1;
}

void LogStep(const Round& r, int s, int position, const TrackedHuman& holder, int packetIndex,
             const char* tag) {
    if (r.t.debugLevel != 3) return;
    const int c = std::max(r.channel, 0);
    AppendLog(SenderLogName(r.entry).c_str(), "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", r.channel,
              static_cast<int>(r.now.seconds), r.now.ms, s,
              mySoundSepSocket[s].ring_ch_reccnt[c].load(), position, holder.localHumanId,
              r.st.speaking, packetIndex, tag);
}

bool SendPacket(Round& r, const PacketInfo& info, const int16_t* samples, int count, int state) {
    uint8_t packet[kWav80Bytes + 2 * kAudioOutJuliusSamples];
    const size_t length =
        BuildAudioPacket(info, samples, count, r.format, state, packet, sizeof packet);
    if (length == 0 || net::SendBytes(r.socket, packet, length) < 0) return false;
    if (count > 0) r.st.lastPacketIndex = info.packetIndex;
    return true;
}

// Sends the block of socket s and channel u at `position`.
bool SendBlockAt(Round& r, int s, int u, int position, int state, const TrackedHuman& holder,
                 const char* tag) {
    const std::vector<int16_t>* ring = HandOverRing(s, u);
    if (ring == nullptr) return false;
    int16_t samples[kAudioOutJuliusSamples];
    ReadBlock(*ring, position, r.blockSamples, samples);
    const PacketInfo& info = RecordAt(s, u, position);
    LogStep(r, s, position, holder, info.packetIndex, tag);
    return SendPacket(r, info, samples, r.blockSamples, state);
}

// The blocks before a gated segment's first block: back from the current
// block (at most 100 blocks, never onto the block last sent) while the block
// lies after the speech start less "[pre roll]", then forward again, each
// block with any sound sent.
bool SendPreRoll(Round& r, int s, int u, int state, const TrackedHuman& holder) {
    const int current = r.st.position[s];
    const int64_t from =
        MsOf(holder.speechStartSeconds, holder.speechStartMs) - r.t.speechActivity.preRoll;
    int first = current;
    for (int steps = 0; steps < kAudioOutMaxPreRollBlocks; ++steps) {
        if (BlockMs(RecordAt(s, u, first)) <= from) break;
        const int before = Wrap(first - r.blockSamples);
        if (RecordAt(s, u, before).packetIndex == r.st.lastPacketIndex) break;
        first = before;
    }
    const std::vector<int16_t>* ring = HandOverRing(s, u);
    bool sent = false;
    for (int p = first; p != current && ring != nullptr; p = Wrap(p + r.blockSamples)) {
        int16_t samples[kAudioOutJuliusSamples];
        ReadBlock(*ring, p, r.blockSamples, samples);
        if (AllZero(samples, r.blockSamples)) continue;
        const PacketInfo& info = RecordAt(s, u, p);
        LogStep(r, s, p, holder, info.packetIndex, "preroll");
        sent = SendPacket(r, info, samples, r.blockSamples, state) || sent;
    }
    return sent;
}

// The end of a gated segment: Julius gets its end packet, wav16 the block
// once more with the state 0.
bool EndSegment(Round& r, int s, int u, const TrackedHuman& holder) {
    r.st.speaking = 0;
    if (r.format == kFormatWav16) return SendBlockAt(r, s, u, r.st.position[s], 0, holder, "end");
    const PacketInfo& info = RecordAt(s, u, r.st.position[s]);
    LogStep(r, s, r.st.position[s], holder, info.packetIndex, "end");
    return r.format == kFormatJulius && SendPacket(r, info, nullptr, 0, 0);
}

// The speech state of the block's slot holder: 0 for a silent one, halved
// with "[detection type]" 2, -1 when nobody holds the slot.
int SpeechState(const Round& r, const PacketInfo& info, TrackedHuman& holder) {
    const int state = SlotHolderActivity(r.t, info.localSourceId, &holder);
    if (state < 0) return -1;
    return r.t.detectionType == 2 ? state / 2 : state;
}

// The entry's own channel u: its block, gated or not.
bool SendChannel(Round& r, int u) {
    const int s = ChooseSocket(r, u);
    if (r.socket < 0 || u >= mySoundSepSocket[s].channels || HandOverRing(s, u) == nullptr)
        return false;
    const int position = r.st.position[s];
    const PacketInfo& info = RecordAt(s, u, position);
    if (EmptyBlock(info)) return false;  // the channel carries no data
    TrackedHuman holder{};
    const int state = SpeechState(r, info, holder);
    if (r.t.audioOut.flag[r.entry] == 0)
        return SendBlockAt(r, s, u, position, state, holder, "send");
    if (state >= 1) {
        bool sent = false;
        if (r.st.speaking == 0) {
            LogStep(r, s, position, holder, info.packetIndex, "start");
            sent = SendPreRoll(r, s, u, state, holder);
            r.st.speaking = 1;
            r.st.afterRollBlocks = 0;
        }
        return SendBlockAt(r, s, u, position, state, holder, "send") || sent;
    }
    if (r.st.speaking == 0) return false;
    // After the speech: blocks up to the last match plus "[after roll]",
    // while that moment is less than 0.4 s past.
    const int64_t until =
        MsOf(holder.activitySeconds, holder.activityMs) + r.t.speechActivity.afterRoll;
    const bool held = holder.prioritySlot > 0;  // someone holds the block's slot
    const bool afterRoll = held && BlockMs(info) < until &&
                           until + kAudioOutAfterRollGraceMs > MsOf(r.now.seconds, r.now.ms);
    if (!afterRoll) return EndSegment(r, s, u, holder);
    ++r.st.afterRollBlocks;
    return SendBlockAt(r, s, u, position, state, holder, "afterroll");
}

// The mix entry: the focused channels averaged, with the first focused
// channel's record and the speech state 1.
bool SendMix(Round& r) {
    if (r.socket < 0) return false;
    int32_t sum[kAudioOutJuliusSamples] = {};
    int focused = 0;
    const PacketInfo* first = nullptr;
    for (int u = 0; u < SoundSepSocket::kChannels; ++u) {
        const int s = ChooseSocket(r, u);
        if (u >= mySoundSepSocket[s].channels) continue;
        const PacketInfo& info = RecordAt(s, u, r.st.position[s]);
        if (info.flagFocus != 1) continue;
        const std::vector<int16_t>* ring = HandOverRing(s, u);
        if (ring == nullptr) return false;  // a focused voice without its ring: no partial mix
        int16_t samples[kAudioOutJuliusSamples];
        ReadBlock(*ring, r.st.position[s], r.blockSamples, samples);
        for (int n = 0; n < r.blockSamples; ++n) sum[n] += samples[n];
        if (first == nullptr) first = &info;
        ++focused;
    }
    if (focused == 0) return false;
    int16_t mix[kAudioOutJuliusSamples];
    for (int n = 0; n < r.blockSamples; ++n)
        mix[n] = static_cast<int16_t>(std::clamp(sum[n] / focused, -32768, 32767));
    return SendPacket(r, *first, mix, r.blockSamples, 1);
}

}  // namespace

size_t AudioPacketCapacity(int samples) {
    return std::max(kWav80Bytes,
                    kWav80SampleOffset + 2 * static_cast<size_t>(std::max(samples, 0)));
}

int AudioOutBlockSamples(int format) {
    return format == kFormatJulius ? kAudioOutJuliusSamples : kAudioOutBlockSamples;
}

size_t BuildAudioPacket(const PacketInfo& info, const int16_t* samples, int count, int format,
                        int speechState, uint8_t* out, size_t capacity) {
    count = samples == nullptr ? 0 : std::max(count, 0);
    if (capacity < AudioPacketCapacity(count)) return 0;
    const size_t bytes = 2 * static_cast<size_t>(count);
    const auto state = static_cast<int16_t>(speechState);
    const auto ms = static_cast<uint16_t>(info.ms);
    switch (format) {
        case kFormatWav:
            PutInt32(out, info.packetIndex);
            PutSamples(out + 4, samples, count);
            return 4 + bytes;
        case kFormatJulius:
            PutInt32(out, static_cast<int32_t>(bytes));
            PutSamples(out + 4, samples, count);
            return 4 + bytes;
        case kFormatWav16:
            PutWav16Header(out, info.seconds, ms, info.packetIndex, info.field22, state);
            PutSamples(out + 16, samples, count);
            return 16 + bytes;
        case kFormatWav38:
            PutWav38Header(out, info);
            PutSamples(out + kWav38HeaderBytes, samples, count);
            return kWav38HeaderBytes + bytes;
        case kFormatWav80: {
            const size_t used = kWav80SampleOffset + bytes;
            const size_t length =
                used < kWav80SmallBytes ? kWav80SmallBytes : std::max(used, kWav80Bytes);
            std::memset(out, 0, length);
            PutWav16Header(out, info.seconds, ms, info.packetIndex, info.field22, state);
            PutSamples(out + kWav80SampleOffset, samples, count);
            return length;
        }
        default:
            return 0;
    }
}

net::PeerCheck& TrackerClientPeerCheck() {
    static net::PeerCheck check;
    check.Configure(myAudioTracker->allowedPeers, "[AudioTracker]",
                    "\"[allowed peers]\" of config-controllersocket.txt");
    return check;
}

bool OpenTrackerPeer(const std::string& host, uint16_t port, std::atomic<int>& listen,
                     std::atomic<int>& connected, net::PeerCheck& check,
                     net::TcpProgress progress) {
    listen.store(net::CreateSocket(net::SocketKind::kTcp));
    // A stop that came before the socket was stored would not wake it.
    if (listen.load() < 0 || myAudioTracker->quit.load() != 0) {
        net::CloseField(listen);
        return false;
    }
    net::Ipv4Endpoint where;
    const int code = net::TcpEndpointOpen(listen, host, port, connected, where, check, progress);
    // A client's connection is the created socket itself: one field keeps it.
    if (!host.empty()) listen.store(net::kNoSocket);
    return code == net::kTcpEndpointOk;
}

void CloseTrackerPeer(std::atomic<int>& listen, std::atomic<int>& connected) {
    net::ShutdownField(connected);
    net::CloseField(connected);
    net::CloseField(listen);
}

void RunAudioServerClient(int entry) {
    if (entry < 0 || entry >= kTrackerAudioOutClients) return;
    AudioTracker& t = *myAudioTracker;
    AudioTrackerEngine& e = audioTrackerEngine;
    std::atomic<int32_t>& state = t.audioOut.state[entry];
    std::atomic<int>& socket = e.audioOut[entry].socket;
    const std::string host = t.audioOut.host[entry];
    const int port = t.audioOut.port[entry];
    net::PeerCheck& check = TrackerClientPeerCheck();
    const bool logging = t.debugLevel == 1;
    char block[kServerBlockBytes];
    while (t.quit.load() == 0) {
        state = 0;
        if (logging)
            AppendLog(kConnectionLog, "[audio out]%d\t%d(before connection)\n", entry,
                      socket.load());
        if (!OpenTrackerPeer(host, static_cast<uint16_t>(port), e.audioOutListen[entry].socket,
                             socket, check, net::TcpProgress::kFourLines)) {
            SleepUnlessQuit(2000);
            continue;
        }
        state = 1;
        if (logging)
            AppendLog(kConnectionLog, "[audio out]%d\t%d\t%d\t%d(after connection)\n", entry,
                      socket.load(), state.load(), port);
        while (ReceiveUnlessQuit(socket, block, sizeof block) > 0) {
        }
        if (t.quit.load() == 0) {
            std::printf("[AudioTracker] Disconnected by Audio server <%s:%d>\n", host.c_str(),
                        port);
            std::fflush(stdout);
        }
        // The sender sees the slot free before its socket goes.
        state = 0;
        SleepUnlessQuit(200);
        if (logging)
            AppendLog(kConnectionLog, "%d\t%d\t%d(disconnection)\n", entry, socket.load(), port);
        CloseTrackerPeer(e.audioOutListen[entry].socket, socket);
    }
    state = 0;
}

void StartAudioOut(int entry) {
    AudioTracker& t = *myAudioTracker;
    AudioOutSendState& st = t.audioOutSend[entry];
    const int channel = t.audioOut.channel[entry];
    for (int s = 0; s < kSoundSepSockets; ++s) {
        const bool receiving = channel == -1 && mySoundSepSocket.Exists();
        st.position[s] =
            receiving ? Wrap(mySoundSepSocket[s].ring_ch_reccnt[0].load()) : Wrap(icsallcnt.load());
    }
    st.lastPacketIndex = -1;
    st.speaking = 0;
    st.afterRollBlocks = 0;
    if (t.debugLevel != 2 && t.debugLevel != 3) return;
    std::FILE* f = std::fopen(SenderLogName(entry).c_str(), "w");
    if (f == nullptr) return;
    std::fputs(
        "ch\t(long)UnixTime\t(int)timestruct.millitm\tmySoundSepSocket[0]\tring_ch_reccnt[ch]\t"
        "cnt_sendsoundsepdata[nClient]\tnhl\tprev_speechactivity\tlocal_cnt\n",
        f);
    std::fprintf(f, "ch (AudioOutSourceId) = %d\tnclient = %d, host = %d\n", channel, entry,
                 t.audioOut.port[entry]);
    std::fclose(f);
}

bool SendAudioOutRound(int entry, clock::WallTime now) {
    AudioTracker& t = *myAudioTracker;
    AudioOutSendState& st = t.audioOutSend[entry];
    const int format = t.audioOut.format[entry];
    Round r{entry,
            t,
            st,
            t.audioOut.channel[entry],
            format,
            AudioOutBlockSamples(format),
            {SocketRuns(0), SocketRuns(1)},
            t.audioOut.state[entry].load() != 0 ? audioTrackerEngine.audioOut[entry].socket.load()
                                                : net::kNoSocket,
            now};
    const int ics = Wrap(icsallcnt.load());
    bool ready = r.running[0] || r.running[1];
    for (int s = 0; s < kSoundSepSockets; ++s) {
        if (!r.running[s]) {
            st.position[s] = ics;  // a socket that does not run follows the renderer
            continue;
        }
        int lag = ics - st.position[s];
        if (lag < -kRing / 2) lag += kRing;
        if (lag > kAudioOutMaxLag) {
            st.position[s] = ics;  // too far behind: skip ahead rather than send old audio
            lag = 0;
        }
        if (lag < r.blockSamples) ready = false;
    }
    bool sent = false;
    if (ready) {
        sent = r.channel == -1 ? SendMix(r) : SendChannel(r, r.channel);
        for (int s = 0; s < kSoundSepSockets; ++s)
            if (r.running[s]) st.position[s] = Wrap(st.position[s] + r.blockSamples);
    }
    if (r.socket < 0) st.lastPacketIndex = -1;
    return sent;
}

void SendAudioOut(int entry) {
    if (entry < 0 || entry >= kTrackerAudioOutClients) return;
    SleepUnlessQuit(1000);
    StartAudioOut(entry);
    while (myAudioTracker->quit.load() == 0) {
        if (!SendAudioOutRound(entry, clock::NowWall()))
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace kelvora
