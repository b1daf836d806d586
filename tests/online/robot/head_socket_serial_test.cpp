/*
 * Checks the serial side of a head relay in three layers: the parsing of sensor text, the port
 * class, and the reader that joins them. The reader opens the port, sends "S", turns each complete
 * text into three angles and, if asked, logs them to motiondata.txt. A pseudo terminal plays the
 * sensor, with the test writing to its master end. SensorReader runs ReadSerialSensor on a thread,
 * so the tests poll for the angles and read the log only after the thread has been joined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "online/robot/head_socket.h"
#include "platform/sys/process.h"
#include "support/pseudo_terminal.h"
#include "support/temp_folder.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

using testing::PseudoTerminal;
using testing::TempProgramFolder;

// Each case starts from a carried partial line, parses one text and checks the values and the new
// remainder. Complete lines are averaged per axis: 10 20 30 and 40 50 60 give 25 35 45. Halves
// round away from zero, so 2.5 gives 3 and -2.5 gives -3. Values above 180 lose 360, so 350
// becomes -10, but -300 stays. Text without a line end gives no values and is carried over; with
// "9" carried, "1 2 3" reads as 91 2 3.
TEST(HeadSocketSerial, ParsesSensorText) {
    struct Case {
        const char* carried;
        const char* text;
        bool ok;
        int values[3];
        const char* carriedAfter;
    } cases[] = {
        {"", "12 -3 45\n", true, {12, -3, 45}, ""},
        {"", "350 10 0\n", true, {-10, 10, 0}, ""},
        {"", "3 4\n", false, {}, ""},
        {"9", "1 2 3\n", true, {91, 2, 3}, ""},
        {"", "10 20 30\n40 50 60\n", true, {25, 35, 45}, ""},
        {"", "999 1 2\n", false, {}, ""},
        {"", "2.5 -2.5 0\n", true, {3, -3, 0}, ""},
        {"", "12 -3 4", false, {}, "12 -3 4"},
        {"7 8", "12 -3 4", false, {}, "12 -3 4"},
        {"", "1 2 3\n4 5", true, {1, 2, 3}, "4 5"},
        // A first line of one 0 is a lost frame's end; a middle line counts only whole.
        {"", "0\n1 2 3\n", true, {1, 2, 3}, ""},
        {"", "1 2 3\n9 9\n5 6 7\n", true, {3, 4, 5}, ""},
        // The first line aligns to the last axis; the last line to the first.
        {"", "5\n1 2\n", true, {1, 2, 5}, ""},
        {"", "1 2 3 4\n", false, {}, ""},
        {"", "1 2 - 3\n", false, {}, ""},
        {"", "-300 -181 181\n", true, {-300, -181, -179}, ""},
        {"", "\n\n1 2 3\n", true, {1, 2, 3}, ""},
    };
    for (const Case& c : cases) {
        HeadSocket s;
        s.partialLine = c.carried;
        int values[3] = {111, 111, 111};
        EXPECT_EQ(s.ParseSensorText(c.text, values), c.ok) << c.text;
        // The values are compared only on success; after a refusal just the result and the
        // remainder count.
        if (c.ok) {
            EXPECT_EQ(values[0], c.values[0]) << c.text;
            EXPECT_EQ(values[1], c.values[1]) << c.text;
            EXPECT_EQ(values[2], c.values[2]) << c.text;
        }
        EXPECT_EQ(s.partialLine, c.carriedAfter) << c.text;
    }
}

TEST(HeadSocketSerial, APortClassOnAPseudoTerminal) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    // On a port that isn't open, the settings calls report -1, while writing and reading report 0
    // bytes.
    EXPECT_EQ(port.SetTimeouts(), -1);
    EXPECT_EQ(port.Purge(), -1);
    EXPECT_EQ(port.WriteByte('S'), 0);
    char frame[SerialPort::kFrameBytes];
    EXPECT_EQ(port.ReadFrame(frame), 0);
    EXPECT_EQ(port.Open("/nonexistent/COM3"), -1);
    EXPECT_EQ(port.handle, -1);

    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    EXPECT_EQ(port.SetTimeouts(), 0);
    EXPECT_EQ(port.WriteByte('S'), 1);
    EXPECT_EQ(pty.ReadMaster(1, 2000), "S");
    ASSERT_TRUE(pty.WriteMaster("0123456789012345678901234567"));
    std::string got;
    // The 28 bytes may arrive in several pieces and a read may return 0, so frames are joined
    // until all are there, for at most 100 reads.
    for (int i = 0; i < 100 && got.size() < 28; ++i) {
        int n = port.ReadFrame(frame);
        EXPECT_LE(n, SerialPort::kFrameBytes);
        got.append(frame, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "0123456789012345678901234567");
    ASSERT_TRUE(pty.WriteMaster("pending"));
    // Waits until all 7 bytes of "pending" have arrived; otherwise Drain could run too early and
    // leave some behind.
    for (int i = 0; i < 400 && serial::PendingInput(port.handle) < 7; ++i) sys::SleepMs(5);
    port.Drain();
    EXPECT_EQ(serial::PendingInput(port.handle), 0);
    EXPECT_EQ(port.PurgeInput(), 0);
    EXPECT_EQ(port.PurgeOutput(), 0);
    port.Close();
    EXPECT_EQ(port.handle, -1);

    ASSERT_EQ(port.OpenWithFlowControl(pty.SlavePath(), 9600, 50, 1), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(port.handle, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B9600);
    EXPECT_NE(tio.c_iflag & INPCK, 0u);
    // 12345 is not a standard rate. The refusal also leaves the port closed, although the call
    // before had opened it.
    EXPECT_EQ(port.OpenWithFlowControl(pty.SlavePath(), 12345, 50, 0), -1);
    EXPECT_EQ(port.handle, -1);
}

// A relay whose reader runs on a thread of the test, against the pty.
class SensorReader {
  public:
    // The fields are reset before the thread starts, so the reader can't see a quit flag left by
    // an earlier one. The HeadSocket is held by reference and must outlive this object.
    explicit SensorReader(HeadSocket& s) : s_(s) {
        s_.serialOpen = 0;
        s_.serialQuit = 0;
        s_.partialLine.clear();
        thread_ = std::thread([this] { s_.ReadSerialSensor(); });
    }
    ~SensorReader() { Stop(); }
    // Sets the quit flag first, since the join waits for ReadSerialSensor to return. The joinable
    // check lets the destructor call this again after an explicit stop.
    void Stop() {
        s_.serialQuit = 1;
        if (thread_.joinable()) thread_.join();
    }

  private:
    HeadSocket& s_;
    std::thread thread_;
};

// Waits up to 2 s for `done`.
template <class Done>
bool Within2s(Done done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        sys::SleepMs(5);
    }
    return done();
}

// Waits up to 2 s for the angles.
bool AnglesBecome(const HeadSocket& s, int a1, int a2, int a3) {
    // All three must match in the same poll, as the reader may be partway through updating them.
    return Within2s([&] { return s.angles[0] == a1 && s.angles[1] == a2 && s.angles[2] == a3; });
}

// Each angle is a negated sensor value in another order: the second, the third, then the first. So
// 12 -3 45 becomes 3 -45 -12, and 350 10 0, first wrapped to -10 10 0, becomes -10 0 10.
TEST(HeadSocketSerial, TheReaderSendsSAndMapsTheSensorValuesToAngles) {
    TempProgramFolder program;
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    HeadSocket s;
    s.comPort = pty.SlavePath();
    s.saveMotionData = 1;
    {
        SensorReader reader(s);
        ASSERT_EQ(pty.ReadMaster(1, 2000), "S");
        EXPECT_EQ(s.serialOpen, 1);
        ASSERT_TRUE(pty.WriteMaster("12 -3 45\n"));
        EXPECT_TRUE(AnglesBecome(s, 3, -45, -12));
        ASSERT_TRUE(pty.WriteMaster("350 10 0\n"));
        EXPECT_TRUE(AnglesBecome(s, -10, 0, 10));
        // Text without a value for every axis leaves the angles as they are.
        ASSERT_TRUE(pty.WriteMaster("3 4\n"));
        // Nothing signals that a text was refused, so the test gives the reader 100 ms before it
        // looks for a change.
        sys::SleepMs(100);
        EXPECT_EQ(s.angles[0], -10);
        EXPECT_EQ(s.angles[1], 0);
        EXPECT_EQ(s.angles[2], 10);
        // -(-200) is beyond 180 degrees and wraps.
        ASSERT_TRUE(pty.WriteMaster("-200 0 0\n"));
        EXPECT_TRUE(Within2s([&] { return s.angles[2] == -160; }));
    }
    EXPECT_EQ(s.serialOpen, 0);
    EXPECT_EQ(s.serialPort.handle, -1);
    const std::string log = testing::TempFolder::Read(program.Path() + "/motiondata.txt");
    int lines = 0;
    for (char ch : log) lines += ch == '\n';
    // Four texts were sent, but "3 4" gave no angles and so no line.
    EXPECT_EQ(lines, 3) << log;
    EXPECT_NE(log.find("\t  3\t-45\t-12\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t-10\t  0\t 10\n"), std::string::npos) << log;
    // The line starts with seconds.milliseconds.
    EXPECT_EQ(log.find('.'), log.find('\t') - 4) << log;

    // A new reader opens the port again and sends "S" again; the log starts anew.
    s.saveMotionData = 1;
    {
        SensorReader reader(s);
        EXPECT_EQ(pty.ReadMaster(1, 2000), "S");
    }
    // The second reader got no sensor text, so an empty file shows that the earlier lines were
    // discarded.
    EXPECT_EQ(testing::TempFolder::Read(program.Path() + "/motiondata.txt"), "");
}

// 250 ms with a path that doesn't exist leaves the reader running with the port closed and nothing
// printed. Leaving the block must still end it, though it never connected.
TEST(HeadSocketSerial, AMissingPortIsRetriedSilentlyUntilTheStop) {
    TempProgramFolder program;
    HeadSocket s;
    s.comPort = program.Path() + "/no port";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        SensorReader reader(s);
        sys::SleepMs(250);
        EXPECT_EQ(s.serialOpen, 0);
    }
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.serialPort.handle, -1);
    // No motion log without "[headangle save]".
    struct stat st;
    EXPECT_NE(::stat((program.Path() + "/motiondata.txt").c_str(), &st), 0);
}

}  // namespace
}  // namespace kelvora
