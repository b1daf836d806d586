// The serial head-angle sensor of a head socket: the port class, the reader
// thread and the parser of the sensor's text lines.
//
// The sensor is sent "S" once its port is open and then streams lines of up to
// three numbers in degrees. The reader takes up to 23 characters per read,
// parses the complete lines and averages their values per axis; the sensor's
// values p, q, r become the head angles -q, -r, -p.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "online/robot/head_socket.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

constexpr int kOpenRetryMs = 100;
constexpr int kReadPauseMs = 10;
constexpr int kDrainPieceBytes = 256;
constexpr size_t kPartialLineWidth = 63;  // characters the carried line keeps
constexpr int kMaxSensorValue = 360;      // a value beyond +-360 is absent

// A sensor number in whole degrees, halves rounded away from zero.
int SensorNumber(const std::string& token) {
    return static_cast<int>(std::lround(std::strtod(token.c_str(), nullptr)));
}

// The tokens of a line up to the first "-" or empty one.
std::vector<std::string> LineTokens(std::string_view line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        size_t space = line.find(' ', start);
        std::string_view token =
            line.substr(start, space == std::string_view::npos ? line.npos : space - start);
        if (token.empty() || token == "-") break;
        tokens.emplace_back(token);
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return tokens;
}

struct AxisSums {
    int sum[3] = {0, 0, 0};
    int count[3] = {0, 0, 0};

    // Adds a value to axis `axis` (0..2) when it is in range; values above
    // 180 degrees count as negative angles.
    void Add(int axis, int value) {
        if (value < -kMaxSensorValue || value > kMaxSensorValue) return;
        if (value > 180) value -= 360;
        sum[axis] += value;
        count[axis] += 1;
    }
};

// Adds the values of line `number` (1-based) of `lines` lines. The first line
// may be the tail of a frame whose start was lost, so its values are aligned
// to the last axis; the last line may have lost its end, so its values start
// at the first axis; the lines between are used only when whole.
void AddLine(const std::vector<std::string>& tokens, int number, int lines, AxisSums& sums) {
    const int m = static_cast<int>(tokens.size());
    const int converted = std::min(m, 3);
    if (number == 1) {
        if (m > 3) return;
        if (m == 1 && SensorNumber(tokens[0]) == 0) return;
        for (int i = 0; i < converted; ++i) sums.Add(3 - m + i, SensorNumber(tokens[i]));
    } else if (number == lines) {
        for (int i = 0; i < converted; ++i) sums.Add(i, SensorNumber(tokens[i]));
    } else if (m == 3) {
        for (int i = 0; i < 3; ++i) sums.Add(i, SensorNumber(tokens[i]));
    }
}

// Wraps an angle into -180..180 degrees.
int WrapAngle(int angle) {
    if (angle < -180) return angle + 360;
    if (angle > 180) return angle - 360;
    return angle;
}

std::FILE* CreateMotionLog() {
    const std::string path = sys::ProgramDir() + "motiondata.txt";
    return std::fopen(path.c_str(), "w");
}

void LogAngles(std::FILE* log, const int angles[3]) {
    const clock::WallTime now = clock::NowWall();
    std::fprintf(log, "%d.%03d\t%3d\t%3d\t%3d\n", static_cast<int>(now.seconds), now.ms, angles[0],
                 angles[1], angles[2]);
    std::fflush(log);
}

}  // namespace

int SerialPort::Open(const std::string& name) {
    return OpenWithLine(name, serial::LineSettings{});
}

int SerialPort::OpenWithFlowControl(const std::string& name, int baud, int timeoutMs, int mode) {
    serial::LineSettings line;
    line.baud = baud;
    line.checkParity = mode == 1;
    line.modemLinesOn = mode != 1;
    if (OpenWithLine(name, line) != 0) return -1;
    readTimeoutMs_ = timeoutMs;
    return 0;
}

int SerialPort::OpenWithLine(const std::string& name, const serial::LineSettings& line) {
    Close();
    handle = serial::OpenDevice(name);
    if (handle == serial::kInvalidHandle) return -1;
    if (!serial::Configure(handle, line)) {
        Close();
        return -1;
    }
    readTimeoutMs_ = kTimeoutMs;
    Purge();
    return 0;
}

int SerialPort::SetTimeouts() {
    if (handle == serial::kInvalidHandle) return -1;
    readTimeoutMs_ = kTimeoutMs;
    return 0;
}

void SerialPort::Drain() {
    char piece[kDrainPieceBytes];
    while (serial::PendingInput(handle) > 0) {
        if (serial::ReadFor(handle, piece, kDrainPieceBytes, 0) <= 0) break;
    }
}

int SerialPort::Purge() {
    return serial::Flush(handle, serial::Queue::kBoth);
}

int SerialPort::PurgeOutput() {
    return serial::Flush(handle, serial::Queue::kOutput);
}

int SerialPort::PurgeInput() {
    return serial::Flush(handle, serial::Queue::kInput);
}

int SerialPort::WriteByte(uint8_t byte) {
    if (handle == serial::kInvalidHandle) return 0;
    return std::max(serial::Write(handle, &byte, 1), 0);
}

int SerialPort::ReadFrame(char* buffer) {
    if (handle == serial::kInvalidHandle) return 0;
    return std::max(serial::ReadFor(handle, buffer, kFrameBytes, readTimeoutMs_), 0);
}

void SerialPort::Close() {
    serial::CloseDevice(handle);
    handle = serial::kInvalidHandle;
}

bool HeadSocket::ParseSensorText(const std::string& text, int values[3]) {
    const size_t lastFeed = text.rfind('\n');
    std::string lines;
    if (lastFeed == std::string::npos) {
        partialLine = text.substr(0, kPartialLineWidth);
        return false;
    }
    lines = partialLine + text.substr(0, lastFeed + 1);
    partialLine = text.substr(lastFeed + 1, kPartialLineWidth);

    std::vector<std::string_view> nonEmpty;
    std::string_view rest(lines);
    while (!rest.empty()) {
        size_t feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        if (!line.empty()) nonEmpty.push_back(line);
        rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
    }
    AxisSums sums;
    const int n = static_cast<int>(nonEmpty.size());
    for (int k = 0; k < n; ++k) AddLine(LineTokens(nonEmpty[k]), k + 1, n, sums);
    for (int axis = 0; axis < 3; ++axis)
        if (sums.count[axis] == 0) return false;
    for (int axis = 0; axis < 3; ++axis) values[axis] = sums.sum[axis] / sums.count[axis];
    return true;
}

void HeadSocket::ReadSerialSensor() {
    std::FILE* log = saveMotionData == 1 ? CreateMotionLog() : nullptr;
    // serialOpen, serialQuit and partialLine were cleared by the cycle that
    // started this reader, so a stop raised before it runs is not lost.
    while (serialQuit == 0) {
        while (serialOpen == 0 && serialQuit == 0) {
            if (serialPort.Open(comPort) == 0) {
                serialPort.SetTimeouts();
                serialPort.Purge();
                serialOpen = 1;
            }
            sys::SleepMs(kOpenRetryMs);
        }
        if (serialQuit != 0) break;
        serialPort.WriteByte('S');
        char frame[SerialPort::kFrameBytes];
        while (serialOpen == 1 && serialQuit == 0) {
            // An empty read parses nothing and keeps the carried line; the
            // text of a read ends at its first zero byte.
            const int n = serialPort.ReadFrame(frame);
            int values[3];
            if (n > 0 && ParseSensorText(std::string(frame, strnlen(frame, static_cast<size_t>(n))),
                                         values)) {
                const int updated[3] = {WrapAngle(-values[1]), WrapAngle(-values[2]),
                                        WrapAngle(-values[0])};
                for (int a = 0; a < 3; ++a) angles[a].store(updated[a]);
                if (log != nullptr) LogAngles(log, updated);
            }
            sys::SleepMs(kReadPauseMs);
        }
    }
    if (log != nullptr) std::fclose(log);
    if (serialOpen == 1) {
        serialPort.Close();
        serialOpen = 0;
    }
}

}  // namespace kelvora
