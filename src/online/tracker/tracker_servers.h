// The audio tracker's SoundLoc and controller servers: the parsing of the
// lines the array engines send (SENSOR poses, SLOC localisation records) and
// of the settings the controllers change.
//
//   ParseSoundLocLine("SLOC\t3\t1600000000\t7\t12\t0\t450\t30\t0\t2100", 0, clock::NowWall());
//   ApplyControllerSettings(receivedText);   // "[min pause] 300" and the like
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/client_table.h"
#include "platform/clock/clock.h"

namespace kelvora {

// Longest field of a SoundLoc line, bytes; longer fields are cut.
constexpr size_t kSoundLocFieldMax = 510;

// The tab-separated fields of one line; a field longer than 510 bytes is cut
// there (a double-byte character is kept whole) with "error:j>512\n".
std::vector<std::string> SplitSoundLocFields(std::string_view line);

// Handles one complete line (without its newline) of SoundLoc client
// `clientIndex`: SENSOR fills that client's room-sensor row, START and STOP
// are ignored, anything else is appended to the localisation ring as
// received at `now`.
void ParseSoundLocLine(std::string_view line, int clientIndex, clock::WallTime now);

// The localisation ring's write position (numSoundLocRecords), read under
// the engine's soundLocMutex, which the receive thread holds while it
// appends: every record before it is complete.
int SoundLocWritePosition();

// Bytes received from SoundLoc client `clientIndex`: kept in that client's
// text (at most 8192 bytes unfinished) and every complete line parsed.
void ReceiveSoundLocBytes(int clientIndex, std::string_view bytes, clock::WallTime now);
// The client at `clientIndex` left: the later clients' unfinished texts and
// room-sensor rows move down one place, and the room-sensor count drops.
// Runs under the engine's soundLocMutex and the client table's lock
// (ClientTable::Remove's whileLocked).
void MoveSoundLocClientsDown(int clientIndex);

// `line` in a zeroed 1460-byte block.
std::string TrackerBlock(std::string_view line);
// The greeting of a new SoundLoc client: SEPMODE, and START while a result
// period is open; each a whole block.
void GreetSoundLocClient(const Client& client);
// The same greeting on an accepted socket, before it joins the clients.
void GreetSoundLocSocket(int socket);
// The separation mode to every SoundLoc client ("SEPMODE" blocks), after
// the renderer's marked kinds follow the mode (kept in modes -2 and -4,
// cleared otherwise) and the main engine's second ring position takes its
// rendered position. Returns 0.
int SendSepMode();
// Copies the pose of the "roomsensors.txt" row with the sensor's id into
// `sensor` and clears its updated word: 0, or -1 when no row has the id.
int CopyRoomSensorPose(RoomSensor& sensor);

// "BGMS ON" (1), "BGMS OFF" (0), "BGMS RESET" (-1) as blocks to every
// SoundLoc client: 0; any other mode sends nothing: -1.
int SendBgmsCommand(int mode);

// What tells the tracker's multi-client servers apart: the name in their
// progress lines ("SoundLoc" gives "[AudioTracker] SoundLoc Bind() failed.\n"
// and the like), the two lines of their own, their clients, and what a new
// client gets.
struct TrackerServer {
    const char* name;
    const char* createFailed;  // printf form with the socket error (%ld)
    const char* waiting;       // whole line
    ClientTable& clients;
    Client (*add)(int socket);  // takes over an accepted socket; null: clients.Add
    void (*greet)(int socket);  // what a new client gets first; may be null
};

// The accept thread of a server on `port` (0: a free one), until quit: up to
// 32 clients from the peers "[allowed peers]" admits, taken with
// TcpEndpointOpen; after the accept loop ends it waits 200 ms, closes and
// listens again 2 s later. A socket that cannot be made or bound ends the
// thread. The listening socket is kept in `listenSocket` so that a stop can
// wake the accept.
void ServeTrackerServer(const TrackerServer& server, uint16_t port, std::atomic<int>& listenSocket);

// The accept threads: clients of the SoundLoc (true) or controller server
// on `port` (0: a free one), until quit; the listening socket is kept in
// `listenSocket` so that a stop can wake the accept.
void ServeTrackerClients(bool soundLoc, uint16_t port, std::atomic<int>& listenSocket);
// The receive threads: input of the SoundLoc (true) or controller clients, until quit.
void ReceiveTrackerClients(bool soundLoc);

// Searches a controller's text for "[min pause]", "[pre roll]", "[after
// roll]" and "[detection type]" and applies each value with its clamp.
void ApplyControllerSettings(std::string_view text);

}  // namespace kelvora
