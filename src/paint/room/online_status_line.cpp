#include "paint/room/online_status_line.h"

#include <algorithm>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

constexpr double kFreshAge = 10.0;  // s: older stamps show crosses
constexpr int kMicrophoneCapture = 6;
constexpr int kSocketStreams = 4;  // streams of socket 0 looked at
constexpr gdi::Rect kLineBox{1, 1, 1001, 19};
constexpr int kFontWidth = 10;
constexpr int kFontHeight = 20;

// Age of a global time stamp at the moment shown, ms.
double AgeMs(const RoomMoment& t, int seconds, int ms) {
    return ((t.ms - ms) / 1000.0 + static_cast<double>(t.seconds - seconds)) * 1000.0;
}

bool Fresh(const RoomMoment& t, int seconds, int ms) {
    return seconds >= 1 && AgeMs(t, seconds, ms) < kFreshAge * 1000.0;
}

// Age in ms of ring frame f of the engine; false when the frame has no stamp.
bool FrameAgeMs(const RoomMoment& t, const RecSound& e, int f, double& age) {
    if (f < 0 || f >= static_cast<int>(e.frameSeconds.size()) ||
        f >= static_cast<int>(e.frameMillis.size())) {
        return false;
    }
    age = AgeMs(t, e.frameSeconds[f], e.frameMillis[f]);
    return true;
}

// The last complete recorded frame: the one before the write position.
void AppendRecording(std::string& line, const RoomMoment& t, const RecSound& e) {
    if (e.frameSamples <= 0) return;
    int f = e.ringbuf_reccnt / e.frameSamples - 1;
    if (f < 0) f += e.ringSamples / e.frameSamples;
    double age = 0.0;
    if (FrameAgeMs(t, e, f, age)) AppendFormat(line, " R:%02.0f", age);
}

// How far the inter-channel suppression trails the write position.
void AppendSuppressionLag(std::string& line, const RecSound& e) {
    if (!(e.sampleRate > 0.0f)) return;
    const int diff = e.ringbuf_reccnt - icsallcnt;
    double lag = diff / static_cast<double>(e.sampleRate);
    if (diff < -(e.ringSamples / 2)) lag += e.ringSamples / static_cast<double>(e.sampleRate);
    AppendFormat(line, " ICS:%02.0f", lag * 1000.0);
}

// The stamp index of a socket's streams at the suppression's position; -1 none.
int StampIndex(const SoundSepSocket& socket) {
    if (socket.blockSamples <= 0) return -1;
    int g = icsallcnt / socket.blockSamples - 1;
    if (g < 0) g += socket.ringSamples / socket.blockSamples;
    return g;
}

// The stamp of stream k (1..) at index g: the packet of channel k - 1 there;
// an empty stamp where the stream holds nothing.
PacketInfo StreamStamp(const SoundSepSocket& socket, int k, int g) {
    const int channel = k - 1;
    if (channel < 0 || channel >= SoundSepSocket::kChannels) return PacketInfo{};
    const std::vector<PacketInfo>& packets = socket.packetInfo[channel];
    return g < static_cast<int>(packets.size()) ? packets[g] : PacketInfo{};
}

bool SocketRuns(const SoundSepSocket& socket) {
    return socket.audioConnected == 1 && socket.running == 1;
}

void AppendSocket0(std::string& line, const RoomMoment& t, const SoundSepSocket& socket,
                   const RecSound* engine) {
    AppendFormat(line, " SS:%02d", static_cast<int>(socket.latency));
    if (engine != nullptr) AppendSuppressionLag(line, *engine);
    const int g = StampIndex(socket);
    if (g < 0) return;
    for (int k = 1; k <= kSocketStreams; ++k) {
        const PacketInfo stamp = StreamStamp(socket, k, g);
        if (Fresh(t, stamp.seconds, stamp.ms)) {
            AppendFormat(line, " SS[0;%d]:%03.0f", k, AgeMs(t, stamp.seconds, stamp.ms));
            return;
        }
    }
    line += " SS[0]:xxx";
}

void AppendSocket1(std::string& line, const RoomMoment& t, const SoundSepSocket& socket) {
    AppendFormat(line, " SS:%02d", static_cast<int>(socket.latency));
    const int g = StampIndex(socket);
    if (g < 0) return;
    for (int k = 1; k <= 2; ++k) {
        const PacketInfo stamp = StreamStamp(socket, k, g);
        AppendFormat(line, " SS[1]:%03.0f", AgeMs(t, stamp.seconds, stamp.ms));
    }
}

// Sending to the output peer: its delay and the age of the frame being sent.
void AppendOutput(std::string& line, const RoomMoment& t, const RecSound& e) {
    AppendFormat(line, " OUT:%02d", static_cast<int>(e.outputDelayMs));
    if (e.frameSamples <= 0) return;
    double age = 0.0;
    if (FrameAgeMs(t, e, e.outputReadPos / e.frameSamples, age)) {
        AppendFormat(line, " SND:%03.0f", age);
    }
}

}  // namespace

std::string OnlineStatusText(const RoomMoment& t, const SoundLocRecord& start) {
    std::string line;
    if (Fresh(t, start.seconds, start.ms)) {
        AppendFormat(line, "SL:%04.0f", AgeMs(t, start.seconds, start.ms));
    } else {
        line = "SL:xxxx";
    }
    const RecSound* engine = recsound.Exists() ? recsound.Get() : nullptr;
    const bool engineRuns = engine != nullptr && engine->runFlag == 1;
    if (engineRuns &&
        (engine->input.format == kMicrophoneCapture || engine->input.connected == 1)) {
        AppendRecording(line, t, *engine);
    }
    if (mySoundSepSocket.Exists()) {
        if (SocketRuns(mySoundSepSocket[0])) AppendSocket0(line, t, mySoundSepSocket[0], engine);
        if (SocketRuns(mySoundSepSocket[1])) AppendSocket1(line, t, mySoundSepSocket[1]);
    }
    if (engineRuns && engine->output.connected == 1) AppendOutput(line, t, *engine);
    const bool recording = myAudioTracker.Exists() && myAudioTracker->recording != 0;
    line += recording ? " REC" : " NO_REC";
    return line;
}

void DrawOnlineStatusLine(const RoomScene& s, const SoundLocRecord& start) {
    gdi::Font& font = RoomScratchObjects().statusFont;
    font = s.v.memDC[0].CurrentFont();
    font.width = kFontWidth;
    font.height = kFontHeight;
    s.dc.SelectFont(&font);
    s.dc.DrawText(OnlineStatusText(s.t, start), kLineBox,
                  gdi::kDtLeft | gdi::kDtVCenter | gdi::kDtSingleLine);
}

}  // namespace kelvora
