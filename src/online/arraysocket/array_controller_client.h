// The array engine's controller client (`recvController`): it connects to
// the controller server ("[controller host]", "[controller port]"; an empty
// host waits for the controller as a one-client server with
// "[allowed peers]"), greets it in its dialect ("[controller format]": 1
// head, 2 data, 3 hark, 4 control) and handles its lines: recordings start
// and stop, target reports go into the target ring, the separation mode and
// the background-noise estimation are switched. It reconnects 2 s after a
// loss and ends on the engine's stop request (the closing order shuts its
// socket down to wake a receive).
//
//   ControllerLineParser parser(s);
//   parser.Feed(block, received);   // every complete line is handled
//
// Lines: values separated by tabs (a comma also ends one), empty values not
// counted, value 0 the keyword (found as a substring); a byte with the high
// bit set takes the next byte with it; zero bytes are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "online/arraysocket/array_socket.h"

namespace kelvora {

constexpr int kControllerBlockBytes = 1460;  // one receive, and one command block
constexpr int kControllerLineRing = 2048;    // lines longer than 2047 bytes wrap

// The values of one line: tabs and commas end a value, empty values are
// dropped, and a byte with the high bit set takes the next byte with it.
std::vector<std::string> SplitControllerValues(std::string_view line);

// The array's greeting to a data controller or a localisation client:
// "SENSOR\t<sensorId>\t<x>\t<y>\t<z>\t<rx>\t<ry>\t<rz>\n" with the sensor pose.
std::string ArraySensorLine(const ArraySocket& s);

// The background-noise commands of a controller or localisation client:
// "BGMS ON" (with a block whose text is longer than 8 characters, two reals
// read after its first 7 characters give the suppressor's alpha and beta),
// "BGMS OFF" and "BGMS RESET". `keyword` is the line's value 0 and `block`
// the received block it came in. False when the keyword is none of them.
bool HandleBgmsCommand(ArraySocket& s, std::string_view keyword, std::string_view block);

// Ends a running recording as a controller STOP does: recordingActive 0,
// 200 ms for the savers, then every set whose format is set is closed.
void EndArrayRecording(ArraySocket& s);

// The line ring of one controller connection and the handling of its lines.
class ControllerLineParser {
  public:
    explicit ControllerLineParser(ArraySocket& s) : s_(s) {}
    // Empties the ring (a new connection).
    void Reset();
    // Puts every non-zero byte of a received block into the ring and handles
    // each line that a newline completes.
    void Feed(const char* block, size_t size);

  private:
    enum class Keyword { kNone, kBgms, kSloc1h1, kSlocm, kSepmode, kStart, kStop };
    void HandleLine(std::string_view line, std::string_view block);
    Keyword HandleKeyword(const std::string& value, std::string_view block);
    void HandleValue(Keyword keyword, int index, const std::string& value);
    void AfterLine(Keyword keyword);
    // A START line's milliseconds: the start time, then a new period or recording.
    void StartFromController(int milliseconds);

    ArraySocket& s_;
    std::array<char, kControllerLineRing> ring_{};
    int lineStart_ = 0;
    int write_ = 0;
    int startSeconds_ = 0;  // value 1 of the START line in progress
};

// The thread body, started by the engine thread when "[controller format]" is set.
void RecvController();

// Wakes a RecvController that waits for its controller in the server role
// (empty "[controller host]"); the closing order calls it after raising the
// stop request.
void WakeControllerListener();

}  // namespace kelvora
