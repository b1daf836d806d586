// The network audio input (RecSound::ReceiveAudioInput): connects to the
// input peer (or waits for it), reads its stream, and decodes every whole
// packet into the rings under analysisMutex; reconnects every 2 s.
#include "online/streams/network_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "analysis/record/feat_extr.h"
#include "online/engine/input_decoders.h"
#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "online/streams/textwav_input.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int kRetryWaitMs = 2000;         // between connection attempts
constexpr int kStopWaitMs = 200;           // before the last period is stopped
constexpr int kRunPollMs = 10;             // the run flag is looked at this often while waiting
constexpr int kReadPollMs = 1;             // an empty socket is waited on this long
constexpr double kFsyncHeaderLead = 0.05;  // s the fsync label header stands before now
// One byte less than the slot's text field, because TakeResult writes a terminating nul at index
// n, which can be as large as this limit.
constexpr int kResultTextMax = UtteranceSlot::kTextWidth - 1;
constexpr size_t kRobotBlockBytes = 2048;
constexpr int kRobotFormatJulius = 7;

// The type is the fourth byte of an fsync packet. DecodeFsync skips values not listed here, and
// the payload follows from byte 4.
enum FsyncType : uint8_t {
    kFsyncAudio = 0,
    kFsyncStart = 1,
    kFsyncEnd = 2,
    kFsyncAbort = 6,
    kFsyncResult = 12,
};

// Values kept in speechFlags, one per frame of the ring. Positive marks stand for a start or
// running audio, negative ones for an end or an abort, and EndUtterance puts the start frame back
// to 0.
constexpr int16_t kMarkStart = 7, kMarkAudio = 5, kMarkEnd = -7, kMarkAbort = -5;

// Sleeps in steps of kRunPollMs, so a cleared runFlag ends a 2000 ms wait after about 10 ms
// instead of the whole time. The result tells whether the engine is still to run.
bool SleepWhileRunning(const RecSound& r, int ms) {
    for (int waited = 0; waited < ms && r.runFlag == 1; waited += kRunPollMs)
        sys::SleepMs(kRunPollMs);
    return r.runFlag == 1;
}

int NextSlot(int slot) {
    return slot + 1 >= kUtteranceSlots ? 0 : slot + 1;
}

// The ring frame that holds the write position, rounded down: at sample 1650 with 160 samples a
// frame this is frame 10. A frame size of 0 gives 0 instead of a division by zero.
int WriteFrame(const RecSound& r) {
    return r.frameSamples > 0 ? r.ringbuf_reccnt / r.frameSamples : 0;
}

// Frames outside speechFlags are ignored. Callers rely on this: an fsync end at write position 0
// asks for frame -1.
void MarkFrame(RecSound& r, int frame, int16_t mark) {
    if (frame >= 0 && frame < static_cast<int>(r.speechFlags.size()))
        r.speechFlags[static_cast<size_t>(frame)] = mark;
}

// Time comes from frameCounter, not from the ring position that WriteFrame uses. With 250 frames
// of 160 samples at 16000 Hz it is 2.5 s; without a sample rate it is 0.
float SecondsOfCount(const RecSound& r) {
    return r.sampleRate > 0 ? r.frameCounter * r.frameSamples / r.sampleRate : 0.0f;
}

// An utterance that the stream marks begins at the write position.
void BeginUtterance(RecSound& r, const char* tag) {
    const int frame = WriteFrame(r);
    std::fprintf(stderr, "[%s] START: frame %d.\n", tag, frame);
    MarkFrame(r, frame, kMarkStart);
    UtteranceSlot& slot = r.utterances[static_cast<size_t>(r.uttSlot.load())];
    // The slot keeps both a ring frame and a time by the frame count. SegmentOrLabel places its
    // label by the frames and prints the times.
    slot.startFrame = frame;
    slot.startTime = SecondsOfCount(r);
}

// Ends the utterance of slot uttSlot at `endFrame` (marked `mark`; `aborted`
// when the stream gave it up).
void EndUtterance(RecSound& r, int endFrame, int16_t mark, const char* line, const char* tag,
                  bool aborted = false) {
    UtteranceSlot& slot = r.utterances[static_cast<size_t>(r.uttSlot.load())];
    // The caller's line is used as the printf format, so it must take one string and then two
    // ints, in that order.
    std::fprintf(stderr, line, tag, slot.startFrame, endFrame);
    MarkFrame(r, endFrame, mark);
    // DecodeFsync leaves a start mark in place when audio is written to its frame, so a mark not
    // cleared here would still read as a start when the ring comes round to that frame again.
    MarkFrame(r, slot.startFrame, 0);
    slot.aborted = aborted ? 1 : 0;
    slot.endFrame = endFrame;
    slot.endTime = SecondsOfCount(r);
}

// Call this only after the slot has been completed, since EndUtterance finds its slot through
// uttSlot. The slot wraps at kUtteranceSlots while uttCount goes on counting.
void AdvanceUtterance(RecSound& r) {
    r.uttSlot = NextSlot(r.uttSlot);
    r.uttCount += 1;
}

// Without "[process segment]" an utterance's segment becomes a label of the
// engine's tier: its start, and its end less the analysis lag (a full record
// later when that falls before 0 or before the start).
void SegmentOrLabel(RecSound& r, int slot, const char* tag) {
    if (r.processSegment == 1) {
        r.ProcessSegment(slot);
        return;
    }
    const UtteranceSlot& u = r.utterances[static_cast<size_t>(slot)];
    std::fprintf(stderr, "[%s] Segment [%d]: %.03f - %.03f s.\n", tag, slot,
                 static_cast<double>(u.startTime), static_cast<double>(u.endTime));
    // The tier index is used on labelTiers and the rate as a divisor below, so both are checked
    // first; without a valid tier only the log line is written.
    if (r.labelTierIndex < 0 || r.labelTierIndex >= nLabelTiers || r.sampleRate <= 0) return;
    const FeatExtr& rec = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
    const int frames = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    int end = u.endFrame - r.analysisLag;
    // With 1000 frames in the record, a start at 990, an end at 20 and a lag of 5, the end becomes
    // 15, lies before the start and is moved to 1015, so the label still runs forward.
    if (end < 0 || end < u.startFrame) end += frames;
    // Seconds per frame: 160 samples at 16000 Hz give 0.01, so frame 990 stands at 9.9 s.
    const float perFrame = r.frameSamples / r.sampleRate;
    LabelTier& tier = labelTiers[r.labelTierIndex];
    tier.InsertLabel(u.startFrame * perFrame, end * perFrame, tier.nLabels, tier.baseName);
}

// Stores a recogniser text of the current result slot, analyses or labels
// its segment, moves to the next result slot and gives the text to the
// tier's label of that index.
void TakeResult(RecSound& r, const char* text, size_t length, const char* tag) {
    // resultSlot moves one step per result and apart from uttSlot, so a text can arrive after the
    // next utterance has already begun.
    const int slot = r.resultSlot;
    char* dest = r.utterances[static_cast<size_t>(slot)].text;
    // The length comes from the caller and the text need not end in a nul. Longer texts are cut to
    // kResultTextMax bytes.
    const size_t n = std::min<size_t>(length, kResultTextMax);
    std::memcpy(dest, text, n);
    dest[n] = '\0';
    SegmentOrLabel(r, slot, tag);
    const int next = NextSlot(slot);
    r.resultSlot = next;
    // Slots wrap at kUtteranceSlots but the tier has a capacity of its own, so the index is tested
    // against it before text1 is touched.
    if (r.labelTierIndex >= 0 && r.labelTierIndex < nLabelTiers &&
        next < labelTiers[r.labelTierIndex].capacity)
        labelTiers[r.labelTierIndex].text1[static_cast<size_t>(next)].assign(dest, n);
    r.lastResultText.assign(dest, n);
}

// Fsync samples come high byte first: 0x80 0x01 is 0x8001, which is -32767 once cast to 16 bits.
// DecodeJulius builds its samples the other way round.
int16_t BigEndianSample(const uint8_t* p) {
    return static_cast<int16_t>(p[0] << 8 | p[1]);
}

// Needs at least one channel ring, which the callers check. The echo rings get the same sample, so
// the player finds this audio whichever source it reads. The position is read once, and moved only
// after all three writes.
void WriteSampleAt(RecSound& r, int16_t v) {
    const auto at = static_cast<size_t>(r.ringbuf_reccnt.load());
    r.channelRings[0][at] = v;
    r.echoRing1[at] = v;
    r.echoRing2[at] = v;
    AdvanceWriteSample(r);
}

// For a robot of type 7 the start of a julius utterance goes out as a text
// block of 2048 bytes.
void TellRobotStart(RecSound& r) {
    if (r.robot.format != kRobotFormatJulius || r.robot.connected == 0) return;
    // Zero-filled because the whole block is sent, not just the text at its start.
    char block[kRobotBlockBytes] = {};
    const UtteranceSlot& slot = r.utterances[static_cast<size_t>(r.uttSlot.load())];
    std::snprintf(block, sizeof block, "START\t%d\t%.03f\n", r.uttCount.load(),
                  static_cast<double>(slot.startTime));
    // Held over the whole send, so that another sender taking the same mutex cannot put its bytes
    // in the middle of this block.
    std::lock_guard lock(r.robotSendMutex);
    SendToConnectedRobot(r, block, sizeof block);
}

const char* DebugFormatName(int format) {
    switch (format) {
        case kFormatJulius:
            return "JULIUS";
        case kFormatWav16:
            return "WAV16";
        case kFormatWav48:
            return "WAV48";
        case kFormatWav80:
            return "WAV80";
        default:
            return "";
    }
}

// The receive file that "[debug]" 2, 12 or 5 opens for the engine instance,
// appending; it stays open while the receiver runs.
struct ReceiveDebugFile {
    // Stays null at other debug levels or when fopen fails, and the destructor then has nothing to
    // close.
    std::FILE* file = nullptr;
    explicit ReceiveDebugFile(const RecSound& r) {
        const char* stem = r.debugLevel == 2    ? "test-receiveaudiodata-ch"
                           : r.debugLevel == 12 ? "test-receiveaudiodata12-ch"
                           : r.debugLevel == 5  ? "test-receiveaudiodata2-ch"
                                                : nullptr;
        if (stem != nullptr)
            file = std::fopen((stem + std::to_string(r.instanceNo) + ".txt").c_str(), "a");
    }
    ~ReceiveDebugFile() {
        if (file != nullptr) std::fclose(file);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    ReceiveDebugFile(const ReceiveDebugFile&) = delete;
    ReceiveDebugFile& operator=(const ReceiveDebugFile&) = delete;
};

}  // namespace

InputReceiver::InputReceiver(RecSound& r)
    : r_(r),
      format_(r.input.format),
      packetBytes_(InputPacketBytes(r.input.format, std::max(r.inputChannels, 1), r.frameBytes)) {
    // The queue has room for as many packets as the sample ring has frames: 160000 samples at 160
    // a frame make 1000 packets.
    const int frames = r.frameSamples > 0 ? r.ringSamples / r.frameSamples : 0;
    // ssep has no packet of its own: it is queued by the frame's bytes.
    if (packetBytes_ == 0) packetBytes_ = r.frameBytes + 4;
    // At least one packet is reserved, since Queue takes remainders by ring_.size() and an empty
    // ring would mean a division by zero.
    ring_.assign(static_cast<size_t>(packetBytes_) * static_cast<size_t>(std::max(frames, 1)), 0);
}

void InputReceiver::Connected() {
    state.resyncCounter = 1;
}

// The bytes go to two places: the engine's packetBuffer, which may be empty and is then left out,
// and the private ring_, from which Take feeds the decoders.
void InputReceiver::Queue(const uint8_t* bytes, size_t n) {
    std::vector<uint8_t>& q = r_.packetBuffer;
    size_t at = static_cast<size_t>(r_.packetWriteIndex.load());
    for (size_t i = 0; i < n && !q.empty(); ++i) {
        if (at >= q.size()) at = 0;
        q[at++] = bytes[i];
    }
    if (at >= q.size()) at = 0;
    r_.packetWriteIndex = static_cast<int32_t>(at);
    // A ring that overflows loses its oldest bytes.
    for (size_t i = 0; i < n; ++i) {
        ring_[writeAt_] = bytes[i];
        writeAt_ = writeAt_ + 1 == ring_.size() ? 0 : writeAt_ + 1;
    }
    // Suppose a ring of 1000 bytes has 900 pending from 50 on, and 300 arrive. The write index
    // goes from 950 to 250, pending_ stops at 1000 and the read index becomes 250, so the 200
    // oldest bytes are gone.
    pending_ = std::min(pending_ + n, ring_.size());
    readAt_ = (writeAt_ + ring_.size() - pending_) % ring_.size();
}

// Call only while pending_ is above 0; the count is not checked here and would wrap round.
uint8_t InputReceiver::Take() {
    const uint8_t b = ring_[readAt_];
    readAt_ = readAt_ + 1 == ring_.size() ? 0 : readAt_ + 1;
    --pending_;
    return b;
}

// False means that the stream can no longer be followed, and the receive loop then gives up the
// connection. Only the julius decoder reports this.
bool InputReceiver::Arrived(const uint8_t* bytes, size_t n) {
    Queue(bytes, n);
    return DecodePending();
}

bool InputReceiver::DecodePending() {
    if (format_ == kFormatJulius) return DecodeJulius();
    const auto P = static_cast<size_t>(packetBytes_);
    std::vector<uint8_t> packet(P);
    // One read may bring part of a packet or several. Whole ones are decoded here and the rest
    // stays pending until more bytes arrive.
    while (pending_ >= P) {
        for (uint8_t& b : packet) b = Take();
        // Without channel rings the packet is still taken out and dropped, so the queue keeps
        // moving.
        if (r_.channelRings.empty()) continue;
        if (format_ == kFormatFsync)
            DecodeFsync(packet.data());
        else if (format_ == kFormatTextWav)
            DecodeTextWavAudio(packet.data());
        else
            DecodeFramePacket(r_, state, format_, packet.data());  // ssep and others: dropped
    }
    return true;
}

void InputReceiver::DecodeFsync(const uint8_t* packet) {
    RecSound& r = r_;
    // Written once, with the first packet decoded while processing is active; the flag keeps later
    // packets from repeating it.
    if (r.processingActive == 1 && r.recording.labelHeaderWritten == 0) {
        const clock::WallTime now = clock::NowWall();
        char line[64];
        std::snprintf(line, sizeof line, "#\t%.03f\n",
                      static_cast<double>(now.seconds) + now.ms / 1000.0 - kFsyncHeaderLead);
        r.recording.WriteLabelLineToAll(line);
        r.recording.labelHeaderWritten = 1;
    }
    switch (packet[3]) {
        case kFsyncAudio: {
            // The frame is looked up and marked before the samples go in, because each sample
            // written moves the position it is derived from.
            const int frame = WriteFrame(r);
            if (frame < static_cast<int>(r.speechFlags.size()) &&
                r.speechFlags[static_cast<size_t>(frame)] != kMarkStart)
                MarkFrame(r, frame, kMarkAudio);
            for (int i = 0; i < r.frameSamples; ++i)
                WriteSampleAt(r, BigEndianSample(packet + 4 + 2 * i));
            break;
        }
        case kFsyncStart:
            BeginUtterance(r, "Paraling");
            break;
        case kFsyncEnd:
        case kFsyncAbort: {
            const bool abort = packet[3] == kFsyncAbort;
            // The end arrives after the last audio frame, when the write position is already on
            // the next one. Audio in frames 10 to 14 leaves it at 15, so the utterance ends at 14.
            EndUtterance(r, WriteFrame(r) - 1, abort ? kMarkAbort : kMarkEnd,
                         abort ? "[%s] Abort: frame %d %d.\n" : "[%s] END: frame %d %d.\n",
                         "Paraling", abort);
            // No segment is made here: for fsync that happens in TakeResult, when the recogniser's
            // text comes in.
            AdvanceUtterance(r);
            break;
        }
        case kFsyncResult: {
            const char* text = reinterpret_cast<const char*>(packet + 4);
            // The text may fill the packet without a nul, so the search stops at the end of the
            // payload.
            const size_t length = strnlen(text, static_cast<size_t>(packetBytes_ - 4));
            std::fprintf(stderr, "[Paraling] [%d][%d] Received zelk result: <%.*s>\n",
                         r.uttSlot.load(), r.resultSlot.load(), static_cast<int>(length), text);
            TakeResult(r, text, length, "Paraling");
            break;
        }
        default:
            break;  // other packet types are skipped
    }
}

// The stream is a row of chunks, each a 4-byte length and that many bytes of samples; a length of
// 0 ends the utterance. Progress is kept in members, so a read may break off anywhere, even within
// a length or a sample.
bool InputReceiver::DecodeJulius() {
    RecSound& r = r_;
    while (pending_ > 0) {
        if (chunkLeft_ == 0) {
            while (countHave_ < 4 && pending_ > 0) count_[countHave_++] = Take();
            if (countHave_ < 4) return true;
            countHave_ = 0;
            // Low byte first: 0x40 0x01 0x00 0x00 is 320 bytes, or 160 samples. The top byte is
            // shifted as unsigned, and a set top bit gives the negative length refused below.
            const int32_t L = static_cast<int32_t>(count_[0] | count_[1] << 8 | count_[2] << 16 |
                                                   static_cast<uint32_t>(count_[3]) << 24);
            if (L < 0) return false;
            if (L > 0) {
                // Only the first chunk with data opens an utterance; those after it continue the
                // same one until the zero length.
                if (!inUtterance_) {
                    BeginUtterance(r, "Julius");
                    TellRobotStart(r);
                    inUtterance_ = true;
                }
                chunkLeft_ = L;
            } else {
                EndUtterance(r, WriteFrame(r), kMarkEnd, "[%s] END: frame %d %d.\n", "Julius");
                // Must stand between its neighbours: it reads the end that EndUtterance has just
                // stored, and AdvanceUtterance then moves uttSlot to another slot.
                SegmentOrLabel(r, r.uttSlot, "Julius");
                AdvanceUtterance(r);
                inUtterance_ = false;
            }
            continue;
        }
        const uint8_t b = Take();
        --chunkLeft_;
        // A negative sampleHalf_ means that no low byte is waiting. It outlives the chunk, so a
        // sample split between two chunks is still put together.
        if (sampleHalf_ < 0) {
            sampleHalf_ = b;
        } else if (!r.channelRings.empty()) {
            WriteSampleAt(r, static_cast<int16_t>(sampleHalf_ | b << 8));
            sampleHalf_ = -1;
        } else {
            // The pair is dropped without rings, but the half is reset all the same so that later
            // bytes keep their pairing.
            sampleHalf_ = -1;
        }
    }
    return true;
}

void InputReceiver::DecodeTextWavAudio(const uint8_t* packet) {
    const int32_t type = static_cast<int32_t>(packet[0] | packet[1] << 8 | packet[2] << 16 |
                                              static_cast<uint32_t>(packet[3]) << 24);
    // Negative numbers are control packets, handed over whole. From 0 up the number counts audio
    // frames, and frame 0 starts the player's audio before its samples are written.
    if (type < 0) {
        HandleTextWavPacket(r_, packet, packetBytes_);
        return;
    }
    if (type == 0) BeginPlayerAudio(r_);
    InputFrame f{.samples = packet + 4, .numbered = true, .number = type};
    WriteInputFrame(r_, f);
}

int RecSound::ReceiveAudioInput() {
    const ReceiveDebugFile debugFile(*this);
    InputReceiver rx(*this);
    SocketEndpoint& e = input;
    const bool udp = e.socketType == kUdpSocket;
    // A read takes at most one packet's worth of bytes; Queue joins the pieces when packets and
    // reads do not line up.
    std::vector<uint8_t> buffer(static_cast<size_t>(rx.PacketBytes()));
    while (runFlag == 1) {
        CloseEndpointSockets(e);
        if (OpenSocket(e, allowedPeers) != kOpenSocketOk) {
            e.connected = 0;
        } else {
            e.connected = 1;
            rx.Connected();
            if (e.format == kFormatArray) {
                std::string request = "channels=";
                // The selectors count from 0 and the request from 1: selectors 0 and 2 are sent as
                // "channels=1,3," and a newline.
                for (int k = 0; k < std::max(inputChannels, 1); ++k)
                    request +=
                        std::to_string(inputChannelSelector[static_cast<size_t>(k)] + 1) + ",";
                request += "\n";
                SendToEndpoint(e, request.data(), request.size());
            }
            if (debugLevel == 5)
                std::printf("%d\t%s\n", inputSourceChannel, DebugFormatName(e.format));
            // With no controller to start it, processing begins with the connection, provided that
            // audio is to be saved and no sensor manager is configured.
            if (controller.format == kFormatNone && saveAudioFormat != 0 &&
                !SensorManagerConfigured())
                StartProcessing(0);
            // Empty reads wait on the socket (a short poll), so no core spins
            // on a quiet stream, over TCP or UDP.
            while (e.connected == 1 && runFlag == 1) {
                const int s = e.sock.load();
                const int ready = net::WaitReadable(s, kReadPollMs);
                // Nothing came within the poll time; going round again lets a cleared runFlag or
                // connected flag end the loop on a quiet stream.
                if (ready == 0) continue;
                if (ready < 0) break;
                const long n =
                    udp ? ReceiveFromAllowedPeer(s, buffer.data(), buffer.size(), allowedPeers)
                        : net::Receive(s, buffer.data(), buffer.size());
                if (n <= 0) {
                    // Zero bytes mean a closed connection over TCP, but UDP has no connection to
                    // close, so the loop goes on. Errors leave the loop for both.
                    if (udp && n == 0 && runFlag == 1) continue;
                    break;
                }
                // Taken only once the bytes are here, so the analysis is not held up while the
                // socket is waited on, and kept until all whole packets are decoded.
                std::lock_guard lock(analysisMutex);
                if (!rx.Arrived(buffer.data(), static_cast<size_t>(n))) break;
            }
            e.connected = 0;
            StopProcessing();
        }
        if (runFlag != 1) break;
        CloseEndpointSockets(e);
        SleepWhileRunning(*this, kRetryWaitMs);
    }
    // Processing can still be marked active after the loop; it then gets kStopWaitMs more before
    // it is stopped.
    if (processingActive == 1) {
        e.connected = 0;
        sys::SleepMs(kStopWaitMs);
        StopProcessing();
    }
    CloseEndpointSockets(e);
    return 0;
}

}  // namespace kelvora
