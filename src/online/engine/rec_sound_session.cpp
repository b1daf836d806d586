// The preparation and end of an engine's run: ResetSession, AllocBuffers,
// ClearBuffers and Disconnect.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "dsp/frame_windows.h"
#include "motion/robot_type.h"
#include "online/engine/input_decoders.h"
#include "online/engine/output_packets.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kUnset = -10000;
constexpr int kEndPacketWaitMs = 200;     // the peer takes an end packet before the next
constexpr int kSocketSettleMs = 500;      // the peers see their connections end
constexpr int kSpeexQueueBytes = 183200;  // 200 entries of 916 bytes

// The look-at limits and the six words after them for the lurva2 and lurva3 robots.
constexpr std::array<int32_t, 9> kLurvaLookAtLimits = {0, 0, 0, -15, 15, 0, 0, 0, kUnset};
constexpr std::array<int32_t, 6> kLurvaLookAtExtras = {80, -4, -80, 4, 0, -5};

// An analysis record as the engine's live buffer: its windows, echo gain and,
// unless a selection is played, the geometry of the ring.
void PrepareRecord(RecSound& r, FeatExtr& rec, bool sizeForRing) {
    FrameAnalysis& a = rec.analysis;
    a.specHannLength = a.specWindow & ~1;
    if (a.specHannLength >= 2) MakeHannWindow(a.specHannLength, a.specHann);
    rec.options.echoGainBalance = r.echoGainBalance * 100;
    if (!sizeForRing) return;
    // The frame shift is the engine's frame; a record already at the
    // engine's rate keeps its windows.
    if (rec.sampfreq != r.sampleRate || rec.frameshift != r.frameSamples)
        SetAnalysisGeometry(rec, r.sampleRate);
    rec.options.f0Method = 0;
    rec.nChannels = 2;
    rec.nstotal = r.ringSamples;
    ResizeSignalBuffers(rec, rec.nstotal);
    rec.nframes = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    ResizeFrameArrays(rec, rec.nframes);
    SizeMotionTracksNow(rec.motion);
}

FeatExtr& RecordOf(int channel) {
    return myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
}

// The start of the readers that follow the capture: behind it by two frames
// for the echo canceller, at the player with the ring mode, else at 0.
int32_t ReaderStart(const RecSound& r) {
    if (r.echoCanceller == 1) return r.ringSamples - 2 * r.frameSamples;
    if (r.echoCanceller == 2) return r.ringbuf_playcnt;
    return 0;
}

void ResetUtterances(RecSound& r) {
    for (UtteranceSlot& u : r.utterances) {
        u.startFrame = -1;
        u.endFrame = -1;
        u.text[0] = '\0';
        u.resultText[0] = '\0';
        u.aborted = 0;
    }
    PlayerUtteranceTable& p = r.playerUtterances;
    for (PlayerUtteranceSlot& slot : p.slots) {
        slot.lastFrame = -1;
        slot.status = -1;
        slot.id = -1;
        slot.receiverMark = -1;
        slot.audioDone = 0;
        slot.durationMs = -1;
    }
    r.uttSlot = 0;
    r.uttWrittenSlot = 0;
    r.uttCount = 0;
    r.resultSlot = 0;
    p.receivedCount = 0;
    p.playIndex = 0;
    p.analysisIndex = 0;
}

void ResetRobotMotionState(RecSound& r) {
    r.lookAtLimits.fill(kUnset);
    r.lookAtLimitExtras.fill(0);
    if (r.robot.format == kRobotLurva2 || r.robot.format == kRobotLurva3) {
        r.lookAtLimits = kLurvaLookAtLimits;
        r.lookAtLimitExtras = kLurvaLookAtExtras;
    }
    r.lookAngles.fill(0.0);
    r.lastGazeYaw = 0.0;
    r.lookTarget = LookTarget{1000.0, 0.0, 500.0, {0.5, 0.5, 0.0}};
    r.blinkDuration = 0;
    r.blinkRequest = 0;
    r.blinkWriteIndex = 0;
    r.blinkReadIndex = 0;
    r.motionFrameCount = 0;
    r.prosodyFrameCount = 0;
    // The gaze and smile requests of record 0.
    LipsyncSettings& l = myFeatExtr[0].options.lipsync;
    l.aversionPriority = 0;
    l.aversionDuration = 100;
    l.laughIntensity = 0;
    l.laughType = 0;
    l.smileOverride = 0;
    l.smileReserved = 500;
    l.smileReleaseCountdown = 0;
    l.smileOnsetCountdown = 0;
    l.headYawOffset = 0;
    l.headPitchOffset = 0;
}

// The two end packets of an fsync stream (byte 3: 2, then a line feed) or
// the four zero bytes of a julius stream, then the peer's wait.
void SendEndOfStream(const SocketEndpoint& e, int frameBytes) {
    if (e.format == kFormatFsync) {
        std::vector<uint8_t> packet(static_cast<size_t>(std::max(frameBytes, 0)) + 4, 0);
        packet[3] = 2;
        SendToEndpoint(e, packet.data(), packet.size());
        packet[3] = '\n';
        SendToEndpoint(e, packet.data(), packet.size());
    } else if (e.format == kFormatJulius) {
        const uint8_t zero[4] = {};
        SendToEndpoint(e, zero, sizeof zero);
    } else {
        return;
    }
    sys::SleepMs(kEndPacketWaitMs);
}

void SendRobotGoodbye(RecSound& r) {
    const char* text = r.robot.format == kRobotQuintar      ? "MOVE HEAD DISABLE\r\n"
                       : r.robot.format == kRobotBeaglebone ? "E\n"
                                                            : nullptr;
    if (text == nullptr) return;
    {
        // The end command is the last thing the robot gets: no sender passes
        // the connected check after it.
        std::lock_guard lock(r.robotSendMutex);
        SendToEndpoint(r.robot, text, std::strlen(text));
        r.robot.connected = 0;
    }
    sys::SleepMs(kEndPacketWaitMs);
}

}  // namespace

void RecSound::ResetSession(int keepConnections) {
    // 1. Ring geometry.
    const int rate = static_cast<int>(sampleRate);
    ringSamples = rate * ringBufferDur;
    frameBytes = static_cast<int32_t>(rate * 2 * 0.01);
    frameSamples = static_cast<int16_t>(rate / 100);

    // 2, 3. The analysis records that receive the engine's audio.
    const bool sizeForRing = playSelectionMode == 0;
    PrepareRecord(*this, RecordOf(channel), sizeForRing);
    if (inputChannels == 2) PrepareRecord(*this, myFeatExtr[1], sizeForRing);

    // 4. Counters.
    frameCounter = 0;
    processedFrames = 0;
    savedFrames = 0;
    ringbuf_reccnt = 0;
    motionFrameCount = 0;
    prosodyFrameCount = 0;
    inputPacketId = 0;
    analysisPos = 0;
    recordPos = 0;
    packetWriteIndex = 0;
    packetReadIndex = 0;
    copyPos = 0;
    analysisFrame = 0;
    processingActive = 0;
    thresholdsKnown = 0;
    aboveCount = 0;
    belowCount = 0;
    playerFramesLeft = input.format == kFormatTextWav ? 0 : 1;

    // 5. The player trails the capture by "[input player delay]"; the other
    // readers start together.
    int32_t play = -(inputPlayerDelayMs * rate / 1000);
    if (play < 0) play += ringSamples;
    ringbuf_playcnt = play;
    const int32_t start = ReaderStart(*this);
    echoPos = start;
    saveReadPos = start;
    outputReadPos = start;
    output2ReadPos = start;
    speechFlagPos = start;
    outputFrameIndex = frameSamples > 0 ? start / frameSamples : 0;

    // 6 to 8.
    ResetUtterances(*this);
    AllocBuffers();
    playerWriteIndex = 0;
    inUtterance = 0;

    // 9, 10.
    if (keepConnections == 0) {
        for (SocketEndpoint* e : {&output, &output2, &input, &asr, &robot, &controller, &faceTrack})
            e->connected = 0;
    }
    recording.periodStartSec = 0;
    prevSpeechFlag = 0;

    // 11.
    ResetRobotMotionState(*this);
}

void RecSound::AllocBuffers() {
    const int rate = static_cast<int>(sampleRate);
    frameBytes = static_cast<int32_t>(rate * 2 * 0.01);
    const int frames = frameSamples > 0 ? ringSamples / frameSamples : 0;
    const int channels = std::max(inputChannels, 1);
    const size_t queue =
        input.format == kFormatSpeex
            ? kSpeexQueueBytes
            : static_cast<size_t>(InputPacketBytes(input.format, channels, frameBytes)) * frames;
    packetBuffer.assign(queue, 0);
    channelRings.assign(static_cast<size_t>(channels),
                        std::vector<int16_t>(static_cast<size_t>(ringSamples), 0));
    echoRing1.assign(static_cast<size_t>(ringSamples), 0);
    echoRing2.assign(static_cast<size_t>(ringSamples), 0);
    frameSeconds.assign(static_cast<size_t>(frames), 0);
    frameMillis.assign(static_cast<size_t>(frames), 0);
    speechFlags.assign(static_cast<size_t>(frames), 0);
    frameNumbers.assign(static_cast<size_t>(frames), 0);
    const size_t packet = OutputPacketCapacity(outputChannels, frameBytes);
    for (std::vector<uint8_t>* b : {&outputPacket, &output2Packet, &selectionPacket})
        b->assign(packet, 0);
}

int RecSound::ClearBuffers() {
    for (std::vector<int16_t>& ring : channelRings) ring.clear();
    echoRing1.clear();
    echoRing2.clear();
    frameSeconds.clear();
    frameMillis.clear();
    speechFlags.clear();
    frameNumbers.clear();
    packetBuffer.clear();
    return 0;
}

int RecSound::Disconnect() {
    if (input.format != kFormatNone && input.format != kFormatMic) ShutDownEndpoint(input);
    SendEndOfStream(output, frameBytes);
    SendEndOfStream(output2, frameBytes);
    SendRobotGoodbye(*this);
    // A thread blocked on one of these sockets returns; CloseThreadHandles
    // closes them once their threads have been joined.
    const std::pair<const SocketEndpoint*, bool> peers[] = {
        {&output, output.format != 0},         {&output2, output2.format != 0},
        {&controller, controller.format != 0}, {&sensorManager, SensorManagerConfigured()},
        {&robot, robot.format != 0},           {&prosody, prosody.format != 0},
        {&faceTrack, faceTrack.format != 0}};
    for (const auto& [endpoint, used] : peers) {
        if (used) ShutDownEndpoint(*endpoint);
    }
    sys::SleepMs(kSocketSettleMs);
    return 0;
}

}  // namespace kelvora
