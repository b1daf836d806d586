// recvController: the array engine's controller client and the handling of
// the controller's lines.
#include "online/arraysocket/array_controller_client.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_saver.h"
#include "platform/clock/clock.h"
#include "platform/net/socket.h"
#include "platform/net/socket_send.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kRetryPauseMs = 2000;      // between two connection attempts
constexpr int kPollSliceMs = 10;         // waits look at the stop request this often
constexpr int kHeadEnableWaitMs = 3000;  // after the head controller's reply
constexpr int kStopWaitMs = 200;         // the savers leave the files before they close
constexpr int kDebugReceived = 3;
constexpr int kDebugSloc1h1 = 4;
constexpr size_t kBgmsParameterOffset = 7;  // the reals follow "BGMS ON"
constexpr size_t kBgmsMinimumText = 8;      // a block this short carries no reals
constexpr size_t kBgmsParameterWidth = 64;  // characters the reals are read from
// SEPMODE accepts the modes from this value up to 0.
constexpr int kMinSendMode = -4;
constexpr char kHeadEnable[] = "MOVE HEAD ENABLE\r\n";

// The listening socket of the server role (empty "[controller host]").
std::atomic<int> controllerListenSocket{net::kNoSocket};

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

// Sleeps in slices of kPollSliceMs, so a stop request ends even a long pause after at most about
// one slice. With ms 0 it returns without sleeping.
void PauseUnlessStopped(const ArraySocket& s, int ms) {
    for (int waited = 0; waited < ms && !StopRaised(s); waited += kPollSliceMs)
        sys::SleepMs(kPollSliceMs);
}

// The bounds are those of the uint16_t that Connect casts the port to, so a negative or larger
// setting never reaches the cast.
bool ValidPort(int port) {
    return port >= 0 && port <= 65535;
}

// Reads the leading decimal number and ignores what follows, so "12\r" gives 12. Text without a
// number gives 0.
long ToInteger(const std::string& v) {
    return std::strtol(v.c_str(), nullptr, 10);
}

// One value of a report line into one field of the item.
using FieldSetter = void (*)(SlocItem&, const std::string&);
// The member is a template argument, so each instantiation is an ordinary function with the
// FieldSetter signature. That lets fields of different types share one table, with the value's
// index in the line as the table index.
template <auto Member>
void SetField(SlocItem& item, const std::string& v) {
    using T = std::remove_reference_t<decltype(item.*Member)>;
    // The field's own type picks the conversion: "12.7" keeps its fraction in a floating-point
    // field and becomes 12 in an integer one.
    if constexpr (std::is_floating_point_v<T>) {
        item.*Member = static_cast<T>(std::strtod(v.c_str(), nullptr));
    } else {
        item.*Member = static_cast<T>(ToInteger(v));
    }
}

// SLOC1H1 values 1..21 (value 20, the sender's activity, is not kept).
constexpr std::array<FieldSetter, 22> kSloc1h1Fields = {
    nullptr,
    &SetField<&SlocItem::targetNumber>,
    &SetField<&SlocItem::humanId>,
    &SetField<&SlocItem::timeSec>,
    &SetField<&SlocItem::timeMs>,
    &SetField<&SlocItem::reportSensorId>,
    &SetField<&SlocItem::packetCounter>,
    &SetField<&SlocItem::azimuth>,
    &SetField<&SlocItem::elevation>,
    &SetField<&SlocItem::rangeMm>,
    &SetField<&SlocItem::personX>,
    &SetField<&SlocItem::personY>,
    &SetField<&SlocItem::personZ>,
    &SetField<&SlocItem::intersectionCount>,
    &SetField<&SlocItem::arrayX>,
    &SetField<&SlocItem::arrayY>,
    &SetField<&SlocItem::arrayZ>,
    &SetField<&SlocItem::arrayRotX>,
    &SetField<&SlocItem::arrayRotY>,
    &SetField<&SlocItem::arrayRotZ>,
    nullptr,
    &SetField<&SlocItem::slotHeld>,
};

// SLOCM values 1..10 (value 10 is not kept).
constexpr std::array<FieldSetter, 11> kSlocmFields = {
    nullptr,
    &SetField<&SlocItem::reportSensorId>,
    &SetField<&SlocItem::timeSec>,
    &SetField<&SlocItem::timeMs>,
    &SetField<&SlocItem::packetCounter>,
    &SetField<&SlocItem::sourceIndex>,
    &SetField<&SlocItem::azimuth>,
    &SetField<&SlocItem::elevation>,
    &SetField<&SlocItem::rangeMm>,
    &SetField<&SlocItem::power>,
    nullptr,
};

// Values that have no field are ignored: index 0 (the keyword), an index past the table's end and
// a nullptr entry. A line with extra values therefore does no harm.
template <size_t N>
void SetListedField(const std::array<FieldSetter, N>& fields, SlocItem& item, int index,
                    const std::string& value) {
    if (index > 0 && static_cast<size_t>(index) < N && fields[static_cast<size_t>(index)])
        fields[static_cast<size_t>(index)](item, value);
}

// Alpha and beta from the block's text after "BGMS ON", read from a bounded
// copy; a value that is not there keeps the one in force.
void ReadBgmsParameters(std::string_view block) {
    NoiseSuppressor& ns = *arrayNoiseSuppressor;
    // "BGMS ON" with its newline is exactly 8 characters and carries no numbers. The test also
    // keeps the offset of 7 inside the block, as substr throws when it starts past the end.
    if (block.size() > kBgmsMinimumText) {
        const std::string text(block.substr(kBgmsParameterOffset, kBgmsParameterWidth));
        char* end = nullptr;
        const double alpha = std::strtod(text.c_str(), &end);
        // strtod leaves end at the start when it finds no number. Beta is looked for only behind a
        // number that was read as alpha: "BGMS ON 2.0 0.01" gives alpha 2.0 and beta 0.01, while
        // "BGMS ON 2.0" leaves beta as it was.
        if (end != text.c_str()) {
            ns.bnsAlpha = alpha;
            const char* rest = end;
            const double beta = std::strtod(rest, &end);
            if (end != rest) ns.bnsBeta = beta;
        }
    }
    // These checks run even when the command brought no numbers, so the values already in force
    // are tested too. The negated form also catches NaN, which strtod can return and for which
    // every comparison is false.
    if (!(ns.bnsAlpha > 0.0 && ns.bnsAlpha <= 10.0)) ns.bnsAlpha = 1.0;
    if (!(ns.bnsBeta > 0.0 && ns.bnsBeta < 1.0)) ns.bnsBeta = 0.001;
}

// With a host set, the controller socket itself is opened towards that host. With an empty host, a
// separate listening socket is used and the accepted connection goes into controllerSocket.
// Returns true only when the endpoint reports success.
bool Connect(ArraySocket& s, net::PeerCheck& peers) {
    if (!ValidPort(s.controllerPort)) return false;
    std::atomic<int>& endpoint =
        s.controllerHost.empty() ? controllerListenSocket : s.controllerSocket;
    // A socket is created only when none is held, so a listening socket left from an earlier round
    // is used again.
    if (endpoint.load() == net::kNoSocket) endpoint = net::CreateSocket(net::SocketKind::kTcp);
    // The stop request is looked at after the socket has been stored, so a stop raised during the
    // creation still prevents the open from starting.
    if (StopRaised(s)) return false;
    net::Ipv4Endpoint where;
    return net::TcpEndpointOpen(endpoint, s.controllerHost, static_cast<uint16_t>(s.controllerPort),
                                s.controllerSocket, where, peers, net::TcpProgress::kTwoLines) == 0;
}

void SendText(const ArraySocket& s, const std::string& text) {
    s.SendToController(text.data(), text.size());
}

// Step 3's greeting of the dialect. The head controller's token goes out as
// set and is printed masked.
void Greet(ArraySocket& s) {
    // Format 1 sends the token, waits for a reply and then enables the head; format 2 sends the
    // sensor line. Other formats send nothing.
    if (s.controllerFormat == 1) {
        SendText(s, "AUTH " + s.controllerAuthToken + "\r\n");
        std::printf("AUTH ****\r\n");
        std::fflush(stdout);
        char reply[kControllerBlockBytes];
        // Only the arrival of the reply matters here: neither its text nor the result is examined.
        // If the connection has ended, the first receive in ReceiveLoop deals with it.
        net::Receive(s.controllerSocket.load(), reply, sizeof reply);
        PauseUnlessStopped(s, kHeadEnableWaitMs);
        if (StopRaised(s)) return;
        SendText(s, kHeadEnable);
        std::printf("%s", kHeadEnable);
    } else if (s.controllerFormat == 2) {
        while (s.sensorId < 0 && !StopRaised(s)) sys::SleepMs(kPollSliceMs);
        // The wait above also ends on a stop request, when the sensor id may still be negative; no
        // line is sent then.
        if (StopRaised(s)) return;
        const std::string line = ArraySensorLine(s);
        SendText(s, line);
        std::printf("%s", line.c_str());
    }
    std::fflush(stdout);
}

// Step 4: receives until the controller goes away or the socket is shut.
// After the stop request the engine's closing order still sends on the
// socket (the head's last command) before it shuts it: until then the
// socket stays open and what arrives is not handled.
void ReceiveLoop(ArraySocket& s, ControllerLineParser& parser) {
    char block[kControllerBlockBytes];
    for (;;) {
        std::memset(block, 0, sizeof block);
        const long got = net::Receive(s.controllerSocket.load(), block, sizeof block);
        // Zero means that the other side closed the connection and a negative value that the
        // receive failed; both end the session.
        if (got <= 0) {
            std::printf("[recvController] Disconnected by Controller.\n");
            std::fflush(stdout);
            s.CloseController();
            // A running recording does not outlive its controller connection: its files are closed
            // here, before another connection is attempted.
            if (s.recordingActive.load() == 1) EndArrayRecording(s);
            return;
        }
        if (!StopRaised(s)) parser.Feed(block, static_cast<size_t>(got));
    }
}

// Step 1: a new connection starts with an empty ring of lines and targets.
void ResetConnection(ArraySocket& s, ControllerLineParser& parser) {
    parser.Reset();
    s.slocWriteIndex = 0;
    for (SlocItem& item : s.slocItems) item.timeSec = 0;
    s.controllerConnected = 0;
}

}  // namespace

// Splits at tabs and commas and drops empty values, so "START,,5" gives "START" and "5", with 5 at
// index 1. Spaces do not separate, which keeps "BGMS ON" together as one keyword.
std::vector<std::string> SplitControllerValues(std::string_view line) {
    std::vector<std::string> values;
    std::string value;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A byte with its high bit set takes the following byte along, so the second byte of such
        // a pair is not tested as a separator. The length check covers a line that ends after the
        // first byte.
        if ((static_cast<unsigned char>(c) & 0x80) != 0) {
            value += c;
            if (i + 1 < line.size()) value += line[++i];
        } else if (c == '\t' || c == ',') {
            if (!value.empty()) values.push_back(value);
            value.clear();
        } else {
            value += c;
        }
    }
    if (!value.empty()) values.push_back(value);
    return values;
}

// Fields are separated by tabs: the id, three whole-number positions and three rotations with
// three decimals. Id 2 at 100, 0, 1500 with rotations 0, 0, 90 ends in "0.000", "0.000" and
// "90.000".
std::string ArraySensorLine(const ArraySocket& s) {
    char line[kControllerBlockBytes] = {};
    std::snprintf(line, sizeof line, "SENSOR\t%d\t%d\t%d\t%d\t%.3f\t%.3f\t%.3f\n", s.sensorId,
                  s.sensorPosition[0], s.sensorPosition[1], s.sensorPosition[2],
                  s.sensorRotation[0], s.sensorRotation[1], s.sensorRotation[2]);
    return line;
}

// Returns false for a keyword that is no BGMS command, and HandleKeyword then goes on to the other
// words. `keyword` selects the command, while the numbers come from `block`, because a tab would
// have split them off the keyword.
bool HandleBgmsCommand(ArraySocket& s, std::string_view keyword, std::string_view block) {
    if (keyword.find("BGMS ON") != std::string_view::npos) {
        // The parameters are in place before the state turns to 1, so that estimation does not
        // begin with the old ones.
        ReadBgmsParameters(block);
        std::fprintf(stderr, "Estimate Background MUSIC spectrum.\n");
        s.bgmsState = 1;
    } else if (keyword.find("BGMS OFF") != std::string_view::npos) {
        std::printf("Finish Background MUSIC spectrum estimation.\n");
        int estimating = 1;
        // OFF moves the state to 2 only from 1. When no estimate is running, the state stays as it
        // is.
        s.bgmsState.compare_exchange_strong(estimating, 2);
    } else if (keyword.find("BGMS RESET") != std::string_view::npos) {
        std::printf("Reset Background MUSIC spectrum.\n");
        s.bgmsState = 0;
    } else {
        return false;
    }
    std::fflush(stdout);
    return true;
}

// The flag is cleared first, so that the saver's loop stops taking steps, and the files are closed
// after the wait. Closing first would let a saver step still under way begin a new period, whose
// files would then stay open. The caller is held up for the whole wait.
void EndArrayRecording(ArraySocket& s) {
    s.recordingActive = 0;
    sys::SleepMs(kStopWaitMs);
    CloseRecordingSets(s);
}

// The ring's bytes need no clearing, because a line is read only from lineStart_ up to a newline
// written after it. An unfinished line of the previous connection is forgotten.
void ControllerLineParser::Reset() {
    lineStart_ = 0;
    write_ = 0;
}

// Characters are collected across calls, so a line may arrive in several blocks and one block may
// hold several lines. NUL bytes are skipped, but `text`, which the BGMS parameters are read from,
// ends at the first one.
void ControllerLineParser::Feed(const char* block, size_t size) {
    const std::string_view text(block, strnlen(block, size));
    for (size_t i = 0; i < size; ++i) {
        if (block[i] == '\0') continue;
        ring_[static_cast<size_t>(write_)] = block[i];
        // Kept before write_ moves on: this is the exclusive end of the line, so the newline
        // itself is not copied.
        const int newline = write_;
        write_ = (write_ + 1) % kControllerLineRing;
        if (block[i] != '\n') continue;
        // The line runs from its start to the newline, wrapping in the ring.
        std::string line;
        // If a ring of 8 had lineStart_ at 6 and the newline at 1, this would read positions 6, 7
        // and 0.
        for (int p = lineStart_; p != newline; p = (p + 1) % kControllerLineRing)
            line += ring_[static_cast<size_t>(p)];
        lineStart_ = write_;
        HandleLine(line, text);
    }
}

// Value 0 is the keyword and decides what the later values mean. BGMS and STOP take effect as soon
// as the keyword is read, START at its second value, and the reports fill the current item value
// by value. An empty line has no values but still reaches AfterLine.
void ControllerLineParser::HandleLine(std::string_view line, std::string_view block) {
    const std::vector<std::string> values = SplitControllerValues(line);
    Keyword keyword = Keyword::kNone;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 0) {
            keyword = HandleKeyword(values[0], block);
        } else {
            HandleValue(keyword, static_cast<int>(i), values[i]);
        }
    }
    AfterLine(keyword);
}

// The words are searched anywhere in the value, so characters around them do not matter, and the
// first match in this order wins.
ControllerLineParser::Keyword ControllerLineParser::HandleKeyword(const std::string& value,
                                                                  std::string_view block) {
    auto has = [&](const char* word) { return value.find(word) != std::string::npos; };
    if (HandleBgmsCommand(s_, value, block)) return Keyword::kBgms;
    if (has("SLOC1H1")) return Keyword::kSloc1h1;
    if (has("SLOCM")) {
        if (s_.slocItems.size() == ArraySocket::kSlocItems) {
            SlocItem& item = s_.slocItems[static_cast<size_t>(s_.slocWriteIndex.load())];
            // A SLOCM line has no values for these fields, and the reused item may hold those of
            // an earlier line. Target number 0 also keeps AfterLine from changing the target
            // direction tables.
            item.targetNumber = 0;
            item.humanId = 0;
            item.slotHeld = 1;
        }
        return Keyword::kSlocm;
    }
    if (has("SEPMODE")) return Keyword::kSepmode;
    if (has("START")) return Keyword::kStart;
    if (has("STOP")) {
        std::printf("Received stop time:<%s>\n", value.c_str());
        std::fflush(stdout);
        EndArrayRecording(s_);
        return Keyword::kStop;
    }
    return Keyword::kNone;
}

void ControllerLineParser::HandleValue(Keyword keyword, int index, const std::string& value) {
    const bool ring = s_.slocItems.size() == ArraySocket::kSlocItems;
    // The item being filled is the one at the write index; AfterLine moves the index on once the
    // line is complete. Without a ring of full size, report values are dropped while SEPMODE and
    // START still work.
    SlocItem* item = ring ? &s_.slocItems[static_cast<size_t>(s_.slocWriteIndex.load())] : nullptr;
    switch (keyword) {
        case Keyword::kSloc1h1:
            if (item == nullptr) return;
            SetListedField(kSloc1h1Fields, *item, index, value);
            // Value 9 is the range, the last field printed, so all nine fields have been handled
            // by now.
            if (index == 9 && s_.debugLevel == kDebugSloc1h1)
                std::printf("Received: SLOC1H1 %d %d %d %d %d %d %d %d %d\n", item->targetNumber,
                            item->humanId, item->timeSec, item->timeMs, item->reportSensorId,
                            item->packetCounter, item->azimuth, item->elevation, item->rangeMm);
            return;
        case Keyword::kSlocm:
            if (item != nullptr) SetListedField(kSlocmFields, *item, index, value);
            return;
        case Keyword::kSepmode: {
            if (index != 1) return;
            const long mode = ToInteger(value);
            // A mode outside -4..0 changes nothing, and the line printed next shows the mode in
            // force: after "SEPMODE,-2", a "SEPMODE,3" still prints -2.
            if (mode >= kMinSendMode && mode <= 0) s_.soundSepSendMode = static_cast<int>(mode);
            std::printf("Received SEPMODE: <%d>\n", s_.soundSepSendMode.load());
            std::fflush(stdout);
            return;
        }
        case Keyword::kStart:
            // The seconds wait in startSeconds_ until the milliseconds arrive. "START,5000,250"
            // stores 5000 and then starts with 250; a line without the second value starts
            // nothing.
            if (index == 1) startSeconds_ = static_cast<int>(ToInteger(value));
            if (index == 2) StartFromController(static_cast<int>(ToInteger(value)));
            return;
        default:
            return;
    }
}

// During a recording, only the audio set's next start time and a request are stored, and nothing
// is opened on this thread. SaverStep answers the request when the save interval is -1. Otherwise
// every enabled set gets the start time and a new recording begins here.
void ControllerLineParser::StartFromController(int milliseconds) {
    SetArrayPeriodStart(s_.audioFiles, startSeconds_, milliseconds);
    if (s_.recordingActive.load() == 1) {
        // The savers begin the new period at their next step.
        s_.periodRestartRequest = 1;
        return;
    }
    const int channels = std::min(s_.soundSepChannels, ArraySocket::kSeparationChannels);
    for (int c = 0; c < channels; ++c) {
        SetArrayPeriodStart(s_.separatedFiles[static_cast<size_t>(c)], startSeconds_, milliseconds);
        SetArrayPeriodStart(s_.separatedFiles2[static_cast<size_t>(c)], startSeconds_,
                            milliseconds);
    }
    // The start times must be set before this call, as it begins the periods at once. Mode 1 keeps
    // the given start, or takes the current time when the given seconds are not positive.
    StartRecordingPeriod(1);
}

void ControllerLineParser::AfterLine(Keyword keyword) {
    if (s_.slocItems.size() != ArraySocket::kSlocItems) return;
    const int index = s_.slocWriteIndex.load(std::memory_order_relaxed);
    SlocItem& item = s_.slocItems[static_cast<size_t>(index)];
    const clock::WallTime now = clock::NowWall();
    // The age of the report in milliseconds: one stamped 100 s 950 ms and handled at 101 s 20 ms
    // gives 1000 + 20 - 950 = 70. It relies on both clocks agreeing.
    item.latencyMs =
        static_cast<int16_t>((now.seconds - item.timeSec) * 1000 + now.ms - item.timeMs);
    if (s_.debugLevel == kDebugReceived &&
        (keyword == Keyword::kSloc1h1 || keyword == Keyword::kSlocm)) {
        const bool sloc1h1 = keyword == Keyword::kSloc1h1;
        std::fprintf(stderr, "[Received] %s %d %d %d %d %d %d %d %d %d %d %d\n",
                     sloc1h1 ? "SLOC1H1" : "SLOCM", sloc1h1 ? 4 : 7, item.targetNumber,
                     item.humanId, item.timeSec, item.timeMs, item.reportSensorId,
                     item.packetCounter, item.azimuth, item.elevation, item.rangeMm,
                     item.latencyMs);
    }
    // Number 0, which SLOCM lines get, names no target, and the upper bound keeps the index inside
    // the two tables.
    if (item.targetNumber >= 1 && item.targetNumber < kTargetDirections) {
        targetAzimuth[static_cast<size_t>(item.targetNumber)] = item.azimuth;
        targetElevation[static_cast<size_t>(item.targetNumber)] = item.elevation;
    }
    // The item is kept only with a time stamp; otherwise the next line overwrites it.
    if (item.timeSec > 0 && item.timeMs > 0)
        s_.slocWriteIndex.store((index + 1) % ArraySocket::kSlocItems, std::memory_order_release);
}

// Each round resets the line state, connects, greets and receives until the connection ends, then
// pauses before the next. A failed connection attempt takes the same pause, and only the stop
// request ends the loop.
void RecvController() {
    ArraySocket& s = *myArraySocket;
    net::PeerCheck peers;
    peers.Configure(s.allowedPeers, "[recvController]",
                    "\"[allowed peers]\" in config-arraysocket.txt");
    // Reported once, ahead of the loop. The thread keeps running, but Connect refuses the port in
    // every round.
    if (!ValidPort(s.controllerPort))
        std::fprintf(stderr, "[recvController] no [controller port] set: not connecting\n");
    ControllerLineParser parser(s);
    while (!StopRaised(s)) {
        ResetConnection(s, parser);
        if (Connect(s, peers)) {
            s.controllerConnected = 1;
            std::printf("Connected to Controller server <%s:%d>\n", s.controllerHost.c_str(),
                        s.controllerPort);
            std::fflush(stdout);
            Greet(s);
            ReceiveLoop(s, parser);
        }
        // ReceiveLoop closes the socket when a session ends, so this is for one that is still held
        // after a connection attempt failed.
        if (s.controllerSocket.load() != net::kNoSocket) {
            s.CloseController();
            std::printf("closed controller socket\n");
            std::fflush(stdout);
        }
        s.controllerConnected = 0;
        PauseUnlessStopped(s, kRetryPauseMs);
    }
    // The listening socket is kept from round to round, so it is released only when the thread
    // ends.
    net::CloseField(controllerListenSocket);
}

// The stop request has to be raised before this call: a RecvController that wakes without seeing
// it would pause and then try to connect again.
void WakeControllerListener() {
    net::ShutdownWhenListening(controllerListenSocket, 0);
}

}  // namespace kelvora
