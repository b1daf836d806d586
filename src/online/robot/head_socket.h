// The head-socket records: the global array myHeadSocket of two `HeadSocket`
// head-angle relays. A relay reads a person's head angles from a serial sensor
// (head_socket_serial.cpp), samples them every 30 ms into a ring of 1000
// `HeadSample`s and runs in cycles until it is stopped (head_socket_run.cpp);
// its settings come from "config-headsocket1.txt" / "config-headsocket2.txt"
// (head_socket_config.cpp). Each new sample is sent to the head output and
// written to dated head data files; a controller starts and stops the saving
// (head_socket_outputs.cpp).
//
//   StartHeadSocket(0, sys::ConfigDir() + "config-headsocket1.txt");  // when not active
//   ...                                                                 // samples flow
//   StopHeadSocket(0);            // ends the cycle and joins every thread of the relay
//
// A record is built by the program's global-records object
// (base/global_record.h) with its serial port closed (handle -1); destroying it
// closes the port when it is open. Settings and state are member initialisers.
//
// The controller, head output and head input endpoints connect to their host,
// or listen on their port for one client when the host is empty; a listening
// endpoint accepts only the peers of "[allowed peers]" (loopback only without
// the key). Every connection is retried 200 ms after it ends, until the stop.
//
// The ring's samples hold the head angles 1, 2, 3 in the fields `yaw`, `pitch`
// and `roll` of `HeadSample`, in that order, in whole degrees.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/global_record.h"
#include "base/worker_registry.h"
#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"
#include "platform/serial/serial_device.h"
#include "speechfiles/recording_file_set.h"

namespace kelvora {

// The serial port of a head-angle sensor: an operating-system handle, -1 when
// closed, and the read time-out that the port's time-out settings give.
class SerialPort {
  public:
    static constexpr int kFrameBytes = 23;  // the most a ReadFrame takes
    static constexpr int kTimeoutMs = 25;   // read and write time-outs of SetTimeouts

    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port ("COMn" or a device path) at 115200 baud 8N1, raw, DTR and
    // RTS on, and purges both directions. 0, or -1 (a port that opened but could
    // not be configured is closed again).
    int Open(const std::string& name);
    // Opens the port at `baud` 8N1 with a read time-out of `timeoutMs` ms. Mode 1:
    // parity errors checked (a byte in error reads as 0), DTR and RTS off; other
    // modes: no input check, DTR and RTS on. 0, or -1 (the port is closed again).
    int OpenWithFlowControl(const std::string& name, int baud, int timeoutMs, int mode);
    // Sets the 25 ms read time-out; 0, or -1 when closed.
    int SetTimeouts();
    // Reads and discards pending input in pieces of 256 bytes.
    void Drain();
    // Discard pending data: both directions, output, input. 0, or -1 when closed
    // or refused.
    int Purge();
    int PurgeOutput();
    int PurgeInput();
    // The number of bytes written (1), 0 when closed or refused.
    int WriteByte(uint8_t byte);
    // Reads up to kFrameBytes bytes into `buffer`, returning after the read
    // time-out at the latest: the number of bytes read, 0 when closed or on an
    // error.
    int ReadFrame(char* buffer);
    void Close();

    int handle = serial::kInvalidHandle;

  private:
    int OpenWithLine(const std::string& name, const serial::LineSettings& line);

    int readTimeoutMs_ = kTimeoutMs;
};

struct HeadSocket {
    static constexpr int kRingSlots = 1000;  // 30 s of samples at one per 30 ms
    static constexpr int kSamplePeriodMs = 30;

    HeadSocket() = default;
    ~HeadSocket();  // closes the serial port when it is open
    HeadSocket(const HeadSocket&) = delete;
    HeadSocket& operator=(const HeadSocket&) = delete;

    // Reads the settings file (defaults first, last occurrence of a key wins)
    // and hands the save folder and format to the recorder. 0, or -1 when the
    // file cannot be opened (the defaults then stay).
    int ReadConfig(const std::string& path);
    // Runs the relay's cycles until it is stopped for good: 0, or -2 when the
    // socket library cannot be started.
    int main();
    // One tick of the 30 ms sampling timer.
    void SampleTimerProc();
    // The sensor reader's thread body; returns when `serialQuit` is 1.
    void ReadSerialSensor();
    // Turns the text of one read (at most 23 characters) into the three sensor
    // values, using and updating the carried `partialLine`; true when every
    // axis got a value.
    bool ParseSensorText(const std::string& text, int values[3]);

    // The sender's thread body: every new ring sample goes to the head output
    // in its "[head output format]" while the port is open and the output is
    // connected.
    void SendHeadAngles();
    // The connection keepers of the head output and the head input: they hold
    // the connection open, drop what arrives and reconnect after a loss.
    void KeepHeadOutput();
    void KeepHeadInput();
    // The controller's thread body: "START <seconds> <ms>" starts the saving
    // with that time, "STOP" ends it.
    void ControllerClient();
    // The saver's thread body: writes every new ring sample to the head data
    // file while saving, changing files at whole save periods (or at the
    // controller's time when the interval is -1).
    void SaveHeadData();
    // Opens a new head data file and sets `saving`. Mode 0 names it after the
    // current time; mode 1 after the start time the recorder holds (the
    // current time when that is not positive).
    void StartSaving(int mode);

    int32_t index = 0;  // instance number, written by the starter
    SerialPort serialPort;
    std::atomic<int32_t> serialOpen{0};  // 1 while the port is open and configured
    std::string comPort = "COM3";        // "[headangle com]": "COMn" or a device path
    std::atomic<int32_t> serialQuit{0};  // 1 ends the sensor reader
    int32_t saveMotionData = 0;          // "[headangle save]": log every update
    // The current head angles 1, 2, 3 in whole degrees, -180..180.
    std::array<std::atomic<int32_t>, 3> angles{};
    std::string partialLine;              // the incomplete line carried between reads
    RecordingFileSet recorder;            // the head data files, used under recorderMutex
    std::mutex recorderMutex;             // the controller and the saver both change files
    std::atomic<int32_t> running{0};      // "active": claimed by a starter until stopped
    std::atomic<int32_t> stopRequest{0};  // "stop": every thread of the cycle ends
    std::atomic<int32_t> saving{0};       // 1 while head data files are written
    std::atomic<int32_t> end{0};          // no further cycle; the timer removes itself
    int32_t debug = 0;                    // "[debug]"
    std::atomic<int32_t> writeIndex{0};   // ring slot the timer fills next
    std::atomic<int32_t> saverIndex{0};
    std::atomic<int32_t> senderIndex{0};
    // Start time of the controller's last "START": seconds since 1970, ms.
    std::atomic<int32_t> controllerStartSec{0};
    std::atomic<int32_t> controllerStartMs{0};

    // Threads of the relay: its cycle runner and the threads a cycle starts.
    WorkerId mainThread = 0;
    WorkerId controllerThread = 0;
    WorkerId saverThread = 0;
    WorkerId senderThread = 0;
    WorkerId outputKeeperThread = 0;
    WorkerId inputThread = 0;  // the sensor reader or the input keeper

    std::string saveHeadDir;   // "[save head dir]", ends in a separator when set
    int32_t saveInterval = 0;  // "[save time interval]", ms; 0 disables rotation
    int32_t saveFormat = 0;    // "[save head format]": 2 txt, 1 bin, 0 none

    // The endpoints. A host resolved by name is replaced by its official name
    // when a cycle starts. The listening socket is -1 for a client, whose one
    // socket is the connection.
    int32_t controllerPort = -1;
    std::string controllerHost;  // empty: this side listens
    int32_t controllerFormat = 0;
    std::atomic<int32_t> controllerConnected{0};
    std::atomic<int> controllerSocket{net::kNoSocket};
    std::atomic<int> controllerListenSocket{net::kNoSocket};

    int32_t headOutputPort = -1;
    std::string headOutputHost;
    int32_t headOutputFormat = 0;  // a robot type's code, 0 none
    std::atomic<int32_t> headOutputConnected{0};
    std::atomic<int> headOutputSocket{net::kNoSocket};
    std::atomic<int> headOutputListenSocket{net::kNoSocket};
    // Held by the sender around a send and by the output keeper around the
    // close, so a send never reaches a descriptor the system has handed on.
    std::mutex headOutputSendMutex;

    int32_t headInputPort = -1;
    std::string headInputHost;
    int32_t headInputFormat = 0;  // 1 serial, 2 data, 0 none
    std::atomic<int32_t> headInputConnected{0};
    std::atomic<int> headInputSocket{net::kNoSocket};
    std::atomic<int> headInputListenSocket{net::kNoSocket};

    net::PeerCheck allowedPeers;  // "[allowed peers]": who a listening endpoint accepts

    std::atomic<int> timerId{0};   // the sampling timer, 0 when none
    std::vector<HeadSample> ring;  // kRingSlots samples during a cycle, empty between
};

constexpr int kHeadSockets = 2;
extern GlobalRecordArray<HeadSocket, kHeadSockets> myHeadSocket;

// The number of the next sample, one count for both relays, from 0 at start-up.
extern std::atomic<int32_t> headSampleNumber;

// Starts the socket library; replaced by tests to make it fail.
extern bool (*headSocketStartSocketLibrary)();

// The wait before a connection is tried again (ms); it returns early on the
// relay's stop. Replaced by tests to record the waits instead of sleeping.
extern void (*headSocketWait)(HeadSocket& s, int ms);

// Starts relay `index` unless it is active: reads `configPath`, then starts the
// relay's thread. 0 started, 1 already active (nothing done), -1 the file is
// missing ("Can't open config file ..." printed, the relay stays idle), -2 no
// thread could be started.
int StartHeadSocket(int index, const std::string& configPath);

// Stops relay `index` when it is active: raises its stop flags and joins its
// threads. Called on the window's thread.
void StopHeadSocket(int index);

// Starts the 30 ms sampling timer of relay `index` and keeps its id in the
// relay's `timerId`; returns the id, 0 when it could not start.
int StartSampleTimer(int index);

}  // namespace kelvora
