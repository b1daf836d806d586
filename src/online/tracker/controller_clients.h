// The small peers that steer or feed an engine: a controller and a sensor
// manager that start and stop recording periods (the sensor manager also asks
// for the engine's status), and a face tracker whose text lines name the
// tracked face. The thread bodies are RecSound members
// (ReceiveControllerCommands, ServeSensorManager, ReceiveFaceTrack); the
// command and line rules are here, so that tests apply them directly.
//
//   ApplyPeerCommand(engine, block, PeerKind::kController);   // "start 1700000000 250"
//   FaceTrackLine line;
//   if (ParseFaceTrackLine("W 1A a b 0.5 0.25", line)) ... line.value == 26
#pragma once

#include <string>
#include <string_view>

namespace kelvora {

struct RecSound;

enum class PeerKind { kController, kSensorManager };

// Applies a received block when it is a start ("start"/"START", the sensor
// manager also "Start"; "%s %d %d": word, seconds, milliseconds) or a stop
// command ("stop"/"STOP", sensor manager also "Stop"). A block may be tested
// as both. Blocks are not reassembled: a split command is not recognised.
void ApplyPeerCommand(RecSound& engine, const char* block, PeerKind kind);

// The status reply: "id audiotracker\nTYPE audiotracker\nSTATUS <status>\n".
std::string SensorStatusReply(const char* status);

// 0-9 for "0".."9", 10-15 for "A".."F" and "a".."f", 0 for anything else.
int HexDigitValue(char c);

// One face-track line: "W", a separator, two hex digits (the face value), a
// separator, two words, then x and y. Numbers longer than 31 characters
// reject the line.
struct FaceTrackLine {
    int value = 0;
    double x = 0.0;
    double y = 0.0;
};
bool ParseFaceTrackLine(std::string_view line, FaceTrackLine& out);

// The face tracker's receive ring of 2048 bytes: blocks go in, complete lines
// come out (without their line feed). When a line outgrows the ring its
// oldest bytes are lost.
class FaceTrackRing {
  public:
    static constexpr size_t kBytes = 2048;
    void Append(const char* data, size_t size);
    // The next complete line; false when none is complete.
    bool NextLine(std::string& line);

  private:
    std::string pending_;
};

}  // namespace kelvora
