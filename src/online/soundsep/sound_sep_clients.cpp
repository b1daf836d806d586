// The two clients of a sound-separation socket: the controller, whose
// "START" gives the recording's start time, and the head-angle stream of a
// listener, whose "HEAD" lines turn the rendering.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/c_file.h"
#include "base/settings_file.h"
#include "online/common/controller_words.h"
#include "online/common/sound_sep_socket.h"
#include "online/soundsep/sound_sep_link.h"

namespace kelvora {

namespace {

constexpr int kMessageBytes = 1460;      // one receive of the controller or head angles
constexpr size_t kWordWidth = 63;        // characters of a controller word
constexpr size_t kHeadLineWidth = 2048;  // characters of a head-angle line, line feed excluded
constexpr int kReconnectMs = 2000;

// Takes one receive of the controller as a whole message, which ControllerClient has ended with a
// zero byte. "START 1200 350" splits into three words, and the second and third become the start
// time: 1200 s and 350 ms.
void HandleControllerMessage(SoundSepSocket& s, const char* message) {
    if (std::strstr(message, "START") == nullptr) return;
    std::string words[3];
    // The message is dropped whole, before any field is written, so a cut-off number never becomes
    // a start time.
    if (!FirstThreeWords(message, words, kWordWidth)) {
        std::fprintf(stderr,
                     "[SoundSep] START message dropped: a word is longer than %zu "
                     "characters\n",
                     kWordWidth);
        return;
    }
    s.controllerStartSec = ParseInt(words[1]);
    s.controllerStartMs = ParseInt(words[2]);
    std::printf("Received start time: <%s>\n", message);
    std::fflush(stdout);
    // Within a cycle the first START sets the recorders' period start and opens the files. Later
    // ones only update controllerStartSec and controllerStartMs, until main() clears started for
    // the next cycle.
    if (s.started != 0) return;
    for (int c = 0; c < s.channels; ++c) {
        std::lock_guard lock(s.recorderLocks[c]);
        s.recorders[c].periodStartSec = s.controllerStartSec;
        s.recorders[c].periodStartMs = s.controllerStartMs;
    }
    // StartSaving takes the recorder locks again, so the loop above has to release each one first.
    s.StartSaving(1);
}

// Takes one complete head-angle line.
void HandleHeadLine(SoundSepSocket& s, const std::string& line, std::FILE* log) {
    char word[16] = {};
    int seconds = 0, ms = 0, a1 = 0, a2 = 0, a3 = 0;
    // Only the word is required: numbers missing at the end of the line stay 0. "HEAD 100 20 30"
    // gives 100 s, 20 ms and a first angle of 30, with the other two 0. An empty line makes sscanf
    // return EOF, which is also below 1.
    if (std::sscanf(line.c_str(), "%15s %d %d %d %d %d", word, &seconds, &ms, &a1, &a2, &a3) < 1 ||
        std::strcmp(word, "HEAD") != 0)
        return;
    const int16_t third = static_cast<int16_t>(a3 + s.headAngleBias);
    // The ring has its full size only between AllocateSoundSepBuffers and FreeSoundSepBuffers. At
    // any other size the sample is not stored, which keeps headRingIndex inside the vector, but
    // the current angles below are still updated.
    if (s.headRing.size() == static_cast<size_t>(SoundSepSocket::kHeadRingSize)) {
        HeadSample& h = s.headRing[s.headRingIndex];
        h = HeadSample{};
        h.seconds = static_cast<uint32_t>(seconds);
        h.ms = static_cast<int16_t>(ms);
        h.yaw = static_cast<int16_t>(a1);
        h.pitch = static_cast<int16_t>(a2);
        h.roll = third;
        s.headRingIndex = (s.headRingIndex + 1) % SoundSepSocket::kHeadRingSize;
    }
    s.headAngles[0] = static_cast<int16_t>(a1);
    s.headAngles[1] = static_cast<int16_t>(a2);
    s.headAngles[2] = third;
    if (log != nullptr) std::fprintf(log, "%d\n", a1);
}

// Collects received bytes into lines; a line longer than its buffer starts
// again at its beginning, zero bytes are skipped.
struct LineCollector {
    std::string line;
    template <class OnLine>
    void Take(const char* bytes, long count, OnLine onLine) {
        for (long i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (c == '\0') continue;
            if (c == '\n') {
                onLine(line);
                line.clear();
                continue;
            }
            // The 2049th character without a line feed discards the 2048 before it and becomes the
            // first of a new line, so memory stays bounded when a peer sends no line feeds.
            if (line.size() >= kHeadLineWidth) line.clear();
            line += c;
        }
    }
};

}  // namespace

void SoundSepSocket::ControllerClient() {
    // One byte more than a receive can fill, and zeroed before each one, so the text always ends
    // in a zero and a short message shows no tail of a longer one before it.
    std::vector<char> buffer(kMessageBytes + 1);
    while (quit == 0) {
        controllerConnected = 0;
        if (OpenSoundSepPeer(controller, *this)) controllerConnected = 1;
        while (controllerConnected == 1 && quit == 0) {
            std::fill(buffer.begin(), buffer.end(), '\0');
            const long n = ReceiveUnlessQuit(*this, controller.sock, buffer.data(), kMessageBytes);
            // Covers a closed peer, a failed read and a stop, since ReceiveUnlessQuit returns -1
            // once quit is raised; the message is printed only when it was not a stop.
            if (n <= 0) {
                if (quit == 0) std::printf("[SoundSep] Disconnected by Controller.\n");
                break;
            }
            HandleControllerMessage(*this, buffer.data());
        }
        controllerConnected = 0;
        CloseSoundSepPeer(controller);
        SleepUnlessQuit(*this, kReconnectMs);
    }
}

void SoundSepSocket::HeadAngleClient() {
    CFile log;
    if (debug == 3) {
        const std::string name = "test-receiveheadangle" + std::to_string(index) + ".txt";
        log.reset(std::fopen(name.c_str(), "w"));
    }
    std::vector<char> buffer(kMessageBytes + 1);
    while (quit == 0) {
        headAngleConnected = 0;
        if (OpenSoundSepPeer(headAngle, *this)) {
            headAngleConnected = 1;
            if (log) std::fputs("connected\n", log.get());
        }
        // Made anew for each connection, so half a line left by a lost connection is not joined to
        // the first line of the next. Within a connection it carries a line split over several
        // receives.
        LineCollector lines;
        while (headAngleConnected == 1 && quit == 0) {
            std::fill(buffer.begin(), buffer.end(), '\0');
            const long n = ReceiveUnlessQuit(*this, headAngle.sock, buffer.data(), kMessageBytes);
            if (n <= 0) {
                if (quit == 0) std::printf("[SoundSep] Disconnected by Headangle.\n");
                break;
            }
            if (log) std::fprintf(log.get(), "%d %s", static_cast<int>(n), buffer.data());
            lines.Take(buffer.data(), n, [this, &log](const std::string& line) {
                HandleHeadLine(*this, line, log.get());
            });
        }
        headAngleConnected = 0;
        CloseSoundSepPeer(headAngle);
        SleepUnlessQuit(*this, kReconnectMs);
    }
}

}  // namespace kelvora
