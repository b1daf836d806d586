// Parsing of what the audio tracker's SoundLoc and controller clients send.
#include "online/tracker/tracker_servers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/tracker_engine_state.h"
#include "platform/net/socket_send.h"
#include "platform/net/tcp_endpoint.h"

namespace kelvora {

namespace {

// A Shift_JIS first byte: the next byte belongs to the same character.
bool IsDoubleByteLead(unsigned char c) {
    // Bytes 0xA1 to 0xDF lie between the two ranges and are single-byte katakana, so they count as
    // one character on their own.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// A field that the line does not have reads as 0, as does text that does not start with a number,
// so a short line still fills every value of its row or record.
int FieldInt(const std::vector<std::string>& fields, size_t i) {
    return i < fields.size() ? std::atoi(fields[i].c_str()) : 0;
}

double FieldReal(const std::vector<std::string>& fields, size_t i) {
    return i < fields.size() ? std::atof(fields[i].c_str()) : 0.0;
}

// The row of "roomsensors.txt" with the id, or null.
const RoomSensor* FindRoomSensorRow(int sensorId) {
    const AudioTracker& tracker = *myAudioTracker;
    // The count is held to the table's real size so that the loop cannot index past its end. With
    // an id listed twice, the first row wins.
    const int rows =
        std::min(tracker.numRoomSensorRows, static_cast<int>(tracker.roomSensorRows.size()));
    for (int i = 0; i < rows; ++i)
        if (tracker.roomSensorRows[static_cast<size_t>(i)].sensorId == sensorId)
            return &tracker.roomSensorRows[static_cast<size_t>(i)];
    return nullptr;
}

// Fields 1 to 7 are the id, x, y, z, then the rotations in the order Z, X, Y. The row index is the
// client's index in the client table, and MoveSoundLocClientsDown keeps the two in step.
void FillSensorRow(const std::vector<std::string>& f, int clientIndex) {
    AudioTracker& tracker = *myAudioTracker;
    if (clientIndex < 0 || clientIndex >= static_cast<int>(tracker.roomSensors.size())) return;
    RoomSensor& row = tracker.roomSensors[static_cast<size_t>(clientIndex)];
    row.sensorId = FieldInt(f, 1);
    // A known id takes the pose of "roomsensors.txt"; any other id its line's.
    if (const RoomSensor* known = FindRoomSensorRow(row.sensorId)) {
        // This copies the whole row, its updated value included, whereas CopyRoomSensorPose takes
        // only the pose and sets updated to 0.
        row = *known;
    } else {
        row.x = FieldInt(f, 2);
        row.y = FieldInt(f, 3);
        row.z = FieldInt(f, 4);
        row.rotZ = static_cast<float>(FieldReal(f, 5));
        row.rotX = static_cast<float>(FieldReal(f, 6));
        row.rotY = static_cast<float>(FieldReal(f, 7));
        row.updated = 0;
    }
    std::printf("Received sensor info(%d): <%d,%d,%d,%d,%.3f,%.3f,%.3f>\n", clientIndex,
                row.sensorId, row.x, row.y, row.z, row.rotZ, row.rotX, row.rotY);
}

// Fills the slot at the write position and moves the position on only afterwards.
// ReceiveTrackerClients holds soundLocMutex around this, and SoundLocWritePosition takes the same
// mutex, so a reader never sees a position whose record is half filled. Without a ring the record
// is dropped.
void AppendSoundLocRecord(const std::vector<std::string>& f, clock::WallTime now) {
    AudioTracker& tracker = *myAudioTracker;
    if (tracker.soundLocRecords.empty()) return;
    SoundLocRecord& r = tracker.soundLocRecords[static_cast<size_t>(tracker.numSoundLocRecords)];
    r.sensorId = static_cast<int16_t>(FieldInt(f, 1));
    r.seconds = FieldInt(f, 2);
    r.ms = FieldInt(f, 3);
    r.packetIndex = FieldInt(f, 4);
    r.sourceIndex = FieldInt(f, 5);
    r.azimuth = static_cast<int16_t>(FieldInt(f, 6));
    r.elevation = static_cast<int16_t>(FieldInt(f, 7));
    r.range = static_cast<int16_t>(FieldInt(f, 8));
    r.response = static_cast<int16_t>(FieldInt(f, 9));
    const int64_t nowMs = now.seconds * 1000 + now.ms;
    // The seconds are widened before the multiplication because present-day epoch seconds times
    // 1000 do not fit in 32 bits.
    const int64_t delay = nowMs - (static_cast<int64_t>(r.seconds) * 1000 + r.ms);
    // The delay is measured against the sender's own time stamp; the restamping below changes the
    // record's time but leaves this value.
    r.delay = static_cast<int16_t>(delay);
    // A record more than 300 ms late is dated 200 ms before its arrival. With now at 1000.100 and
    // a stamp of 999.500 the delay is 600, so the record becomes 999.900. A delay of exactly 300,
    // or a stamp in the future, keeps the sender's time.
    if (delay > 300) {
        const int64_t restamped = nowMs - 200;
        r.seconds = static_cast<int>(restamped / 1000);
        r.ms = static_cast<int>(restamped % 1000);
    }
    tracker.numSoundLocRecords = (tracker.numSoundLocRecords + 1) % kTrackerSoundLocRecords;
}

}  // namespace

// The result has at least one field, even for an empty line, which is why ParseSoundLocLine may
// read fields[0] unchecked. Neighbouring tabs give empty fields: "a", tab, tab, "b" makes three,
// so later columns keep their numbers.
std::vector<std::string> SplitSoundLocFields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool cut = false;  // the current field was cut: skip to the next tab
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\t') {
            fields.emplace_back();
            cut = false;
            continue;
        }
        if (cut) continue;
        std::string& field = fields.back();
        // Both bytes of a double-byte character are tested and appended together. If only one byte
        // of room is left, the character is dropped whole instead of being split. A first byte at
        // the very end of the line has no partner and counts as one.
        const size_t width = IsDoubleByteLead(c) && i + 1 < line.size() ? 2 : 1;
        if (field.size() + width > kSoundLocFieldMax) {
            std::printf("error:j>512\n");
            cut = true;
            continue;
        }
        field.append(line.substr(i, width));
        // The loop's own increment accounts for one byte, so only the second byte of a pair is
        // added here.
        i += width - 1;
    }
    return fields;
}

// The first field alone decides the kind of line. START and STOP change nothing here, and anything
// else than SENSOR is read as a localisation record.
void ParseSoundLocLine(std::string_view line, int clientIndex, clock::WallTime now) {
    const std::vector<std::string> fields = SplitSoundLocFields(line);
    if (fields[0] == "SENSOR") {
        FillSensorRow(fields, clientIndex);
    } else if (fields[0] != "START" && fields[0] != "STOP") {
        AppendSoundLocRecord(fields, now);
    }
}

// The position is the index of the next slot to be filled, not a running total: it returns to 0
// after the ring's last entry, which readers must allow for.
int SoundLocWritePosition() {
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    return myAudioTracker->numSoundLocRecords;
}

// A line may arrive in several pieces, so its unfinished part waits in the client's own text until
// the newline comes: "SEN" followed by "SOR" and the rest parses as one SENSOR line. The caller
// holds soundLocMutex, because a removal shifts these texts between indices.
void ReceiveSoundLocBytes(int clientIndex, std::string_view bytes, clock::WallTime now) {
    constexpr size_t kTextRing = 8192;
    if (clientIndex < 0 || clientIndex >= static_cast<int>(ClientTable::kCapacity)) return;
    std::string& text = audioTrackerEngine.soundLocText[clientIndex];
    for (char c : bytes) {
        if (c == '\n') {
            ParseSoundLocLine(text, clientIndex, now);
            text.clear();
        } else if (text.size() < kTextRing - 1) {
            text += c;  // a line longer than the ring loses its end
        }
    }
}

// Closes the gap a leaving client makes in the data kept by client index. When client 1 of 0, 1
// and 2 leaves, the text and sensor row of client 2 move to index 1. It must run under
// soundLocMutex, together with the removal from the client table.
void MoveSoundLocClientsDown(int clientIndex) {
    AudioTracker& tracker = *myAudioTracker;
    auto& texts = audioTrackerEngine.soundLocText;
    const int last = static_cast<int>(ClientTable::kCapacity) - 1;
    for (int i = clientIndex; i < last; ++i) texts[i] = std::move(texts[i + 1]);
    // The last text was either moved from or belonged to the leaving client; clearing it keeps a
    // later client at this index from inheriting the start of a line.
    texts[last].clear();
    // The last row keeps its old content after the shift. AddSoundLocClient clears a row's id
    // before a new client owns it.
    const int rows = static_cast<int>(tracker.roomSensors.size());
    for (int i = clientIndex; i + 1 < rows; ++i)
        tracker.roomSensors[static_cast<size_t>(i)] =
            tracker.roomSensors[static_cast<size_t>(i + 1)];
    if (tracker.numRoomSensors > 0) --tracker.numRoomSensors;
    if (tracker.numSoundLocClients > 0) --tracker.numSoundLocClients;
}

// Messages travel as blocks of fixed length, padded with zero bytes. As many bytes are replaced as
// are written, so the size stays the same, and a longer line loses its end.
std::string TrackerBlock(std::string_view line) {
    std::string block(kTrackerBlockBytes, '\0');
    block.replace(0, std::min(line.size(), block.size()), line.substr(0, block.size()));
    return block;
}

namespace {

std::string SepModeBlock() {
    char line[64];
    std::snprintf(line, sizeof line, "SEPMODE\t%d\n", soundSepMode.load());
    return TrackerBlock(line);
}

}  // namespace

// An unknown id returns -1 and leaves the sensor untouched.
int CopyRoomSensorPose(RoomSensor& sensor) {
    const RoomSensor* known = FindRoomSensorRow(sensor.sensorId);
    if (known == nullptr) return -1;
    sensor.x = known->x;
    sensor.y = known->y;
    sensor.z = known->z;
    sensor.rotZ = known->rotZ;
    sensor.rotX = known->rotX;
    sensor.rotY = known->rotY;
    sensor.updated = 0;
    return 0;
}

int SendSepMode() {
    AudioTracker& tracker = *myAudioTracker;
    const int mode = soundSepMode.load();
    // Modes -2 and -4 record the kind each renderer source has at this moment; any other mode
    // clears the marks to 0.
    const bool marked = mode == -2 || mode == -4;
    for (int i = 0; i < kTrackerRendererSources; ++i)
        tracker.rendererMarkedKinds[i] = marked ? tracker.rendererSources[i].kind : 0;
    if (recsound.Exists()) recsound->secondRingPosition = recsound->renderedPosition.load();
    const std::string block = SepModeBlock();
    audioTrackerEngine.soundLocClients.SendToAll(block.data(), block.size());
    return 0;
}

void GreetSoundLocClient(const Client& client) {
    GreetSoundLocSocket(client->Socket());
}

// Writes straight to the socket because the client is not in the table yet. A client that joins
// during an open period has missed the START sent to the others, so it gets one here, carrying the
// present time and not the period's start.
void GreetSoundLocSocket(int socket) {
    std::string block = SepModeBlock();
    net::SendBytes(socket, block.data(), block.size());
    if (myAudioTracker->running.load() == 1) {
        clock::WallTime now = clock::NowWall();
        block = TrackerBlock(TrackerTimeLine("START", now.seconds, now.ms));
        net::SendBytes(socket, block.data(), block.size());
    }
}

int SendBgmsCommand(int mode) {
    const char* line = mode == 1    ? "BGMS ON\n"
                       : mode == 0  ? "BGMS OFF\n"
                       : mode == -1 ? "BGMS RESET\n"
                                    : nullptr;
    // Only 1, 0 and -1 have a command; for any other mode nothing is sent.
    if (line == nullptr) return -1;
    const std::string block = TrackerBlock(line);
    audioTrackerEngine.soundLocClients.SendToAll(block.data(), block.size());
    return 0;
}

namespace {

// Sleeps `ms`, waking every 10 ms to look at quit.
void SleepUnlessQuit(int ms) {
    // The short naps let a server thread notice quit within about 10 ms instead of after the whole
    // wait.
    for (int slept = 0; slept < ms && myAudioTracker->quit.load() == 0; slept += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

namespace {

// Takes over an accepted socket as a SoundLoc client: it also counts as a
// client and a room sensor, in one step with its arrival so that a client
// that leaves at once is never counted after its removal. The room-sensor
// row it will own is cleared first.
Client AddSoundLocClient(int socket) {
    AudioTracker& tracker = *myAudioTracker;
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    // The count before the addition is the index the new client will get. It is compared with the
    // number of rows, as the table may hold more clients than there are rows.
    const size_t next = audioTrackerEngine.soundLocClients.Count();
    if (next < tracker.roomSensors.size()) tracker.roomSensors[next].sensorId = 0;
    Client client = audioTrackerEngine.soundLocClients.Add(socket);
    if (client) {
        ++tracker.numRoomSensors;
        ++tracker.numSoundLocClients;
    }
    return client;
}

// A new controller client is told the time while a result period is open.
void GreetControllerClient(int socket) {
    if (myAudioTracker->running.load() != 1) return;
    clock::WallTime now = clock::NowWall();
    std::string block = TrackerBlock(TrackerTimeLine("START", now.seconds, now.ms));
    net::SendBytes(socket, block.data(), block.size());
}

}  // namespace

// Each turn of the outer loop opens a listening socket, accepts clients until the table is full,
// an attempt fails or quit is set, then closes the socket and pauses. While the table stays full
// the inner loop is skipped, so a freed place is noticed at the next turn, roughly 2.2 s later at
// most.
void ServeTrackerServer(const TrackerServer& server, uint16_t port,
                        std::atomic<int>& listenSocket) {
    AudioTracker& tracker = *myAudioTracker;
    const char* kind = server.name;
    audioTrackerEngine.peerCheck.Configure(tracker.allowedPeers, "[AudioTracker]",
                                           "\"[allowed peers]\" of config-controllersocket.txt");
    while (tracker.quit.load() == 0) {
        listenSocket.store(net::CreateSocket(net::SocketKind::kTcp));
        if (listenSocket.load() < 0) {
            std::printf(server.createFailed, -1L);
            return;
        }
        std::printf("%s", server.waiting);
        std::fflush(stdout);
        while (server.clients.Count() < ClientTable::kCapacity && tracker.quit.load() == 0) {
            const size_t next = server.clients.Count();
            std::atomic<int> accepted{net::kNoSocket};
            net::Ipv4Endpoint where;
            int code =
                net::TcpEndpointOpen(listenSocket, "", port, accepted, where,
                                     audioTrackerEngine.peerCheck, net::TcpProgress::kTwoLines);
            if (code == net::kTcpEndpointBindFailed) {
                // The port stays closed for the rest of the run.
                std::printf("[AudioTracker] %s Bind() failed.\n", kind);
                std::fflush(stdout);
                return;
            }
            if (code == net::kTcpEndpointListenFailed)
                std::printf("[AudioTracker] Error listening on %s socket.\n", kind);
            // A listen failure also ends up here, and the break leads to a fresh socket after the
            // pauses. If quit was set while a client was being accepted, no table owns that socket
            // yet, so it is closed here.
            if (code != net::kTcpEndpointOk || tracker.quit.load() != 0) {
                if (code == net::kTcpEndpointOk) net::CloseField(accepted);
                std::printf("[AudioTracker] Failed to connect to %s client <%d>\n", kind, port);
                break;
            }
            std::printf("[AudioTracker] Connected to %s client <%zu:%d>\n", kind, next,
                        accepted.load());
            std::fflush(stdout);
            // Greeted before the senders see it, so that the greeting comes first.
            if (server.greet) server.greet(accepted.load());
            if (server.add)
                server.add(accepted.load());
            else
                server.clients.Add(accepted.load());
        }
        SleepUnlessQuit(200);
        net::CloseField(listenSocket);
        SleepUnlessQuit(2000);
    }
}

void ServeTrackerClients(bool soundLoc, uint16_t port, std::atomic<int>& listenSocket) {
    const TrackerServer soundLocServer{
        "SoundLoc",
        "[AudioTracker] Invalid socket (SoundLoc): %ld\n",
        "[AudioTracker] Waiting for a SoundLoc client to connect...\n",
        audioTrackerEngine.soundLocClients,
        AddSoundLocClient,
        GreetSoundLocSocket};
    // The null entry makes ServeTrackerServer add the client directly to the table, since
    // controllers own no sensor row and no counts.
    const TrackerServer controllerServer{
        "Controller",
        "[AudioTracker] Error when creating Controller socket(): %ld\n",
        "[AudioTracker] Waiting for a Controller client to connect...\n",
        audioTrackerEngine.controllerClients,
        nullptr,
        GreetControllerClient};
    ServeTrackerServer(soundLoc ? soundLocServer : controllerServer, port, listenSocket);
}

void ReceiveTrackerClients(bool soundLoc) {
    AudioTracker& tracker = *myAudioTracker;
    ClientTable& table =
        soundLoc ? audioTrackerEngine.soundLocClients : audioTrackerEngine.controllerClients;
    char block[kTrackerBlockBytes];
    while (tracker.quit.load() == 0) {
        const std::vector<Client> ready = table.WaitForInput(10);
        if (ready.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (const Client& client : ready) {
            // A result of 0 or less means that the connection has ended or failed, and the client
            // is removed below.
            long n = client->Receive(block, sizeof block);
            if (n > 0) {
                if (!soundLoc) {
                    ApplyControllerSettings(std::string_view(block, static_cast<size_t>(n)));
                    continue;
                }
                // The lock covers both the index lookup and the parsing, so no removal can shift
                // the texts and rows in between.
                std::lock_guard lock(audioTrackerEngine.soundLocMutex);
                // The index is looked up afresh for each client because a removal earlier in the
                // same batch moves the later ones down: if clients 0 and 2 are ready and 0 leaves,
                // client 2 is now at 1.
                const std::vector<Client> now = table.Snapshot();
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] == client)
                        ReceiveSoundLocBytes(static_cast<int>(i),
                                             std::string_view(block, static_cast<size_t>(n)),
                                             clock::NowWall());
                continue;
            }
            // Only SoundLoc clients have rows and texts to move, so controllers are removed
            // without this lock. It is taken before the table is changed, the same order as in
            // AddSoundLocClient.
            std::unique_lock lock(audioTrackerEngine.soundLocMutex, std::defer_lock);
            if (soundLoc) lock.lock();
            table.Remove(client, [&](size_t index) {
                std::printf("[AudioTracker] Disconnected by %s client <%zu:%d>\n",
                            soundLoc ? "SoundLoc" : "Controller", index, client->Socket());
                if (soundLoc) MoveSoundLocClientsDown(static_cast<int>(index));
            });
        }
    }
}

// Looks for every key at every position, so keys may come in any order with other text around
// them. A repeated key takes its last value, and a key that is absent leaves its setting alone.
void ApplyControllerSettings(std::string_view text) {
    AudioTracker& tracker = *myAudioTracker;
    SpeechActivitySettings& s = tracker.speechActivity;
    // A value less than whenBelow is replaced by below: "[min pause]-5" stores 500, and
    // "[detection type]0" stores 1 while 3 stays 3. A key without a number reads as 0, which for
    // the three times is a valid value and is stored.
    struct Key {
        std::string_view name;
        int* value;
        int whenBelow;
        int below;
    } keys[] = {{"[min pause]", &s.minPause, 0, 500},
                {"[pre roll]", &s.preRoll, 0, 200},
                {"[after roll]", &s.afterRoll, 0, 200},
                {"[detection type]", &tracker.detectionType, 2, 1}};
    const std::string copy(text);  // strtol needs a terminated text
    for (size_t at = 0; at < copy.size(); ++at) {
        for (const Key& key : keys) {
            // Near the end of the text compare sees fewer characters than the key has and reports
            // a difference, so no separate length check is needed.
            if (copy.compare(at, key.name.size(), key.name) != 0) continue;
            long v = std::strtol(copy.c_str() + at + key.name.size(), nullptr, 10);
            *key.value = v < key.whenBelow ? key.below : static_cast<int>(v);
        }
    }
}

}  // namespace kelvora
