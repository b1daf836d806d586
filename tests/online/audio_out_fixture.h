// A scene for the audio-out sender's tests: the tracker, two
// sound-separation sockets whose block records the test fills, the
// renderer's hand-over rings (engine instances 16 and up) and its position
// icsallcnt, and the packets an audio server receives, split by format.
//
// Block b of every channel is stamped kBlockTime0 + 10 b ms with the packet
// index 1000 b + 100 socket + channel; its hand-over samples are
// BlockValue(b, socket, channel) + n (n = 0 .. 159), or zero for the blocks
// the test silences.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/audio_out_clients.h"
#include "online/tracker/audio_tracker_engine.h"
#include "platform/clock/clock.h"
#include "support/wave_bytes.h"

namespace kelvora::testing {

constexpr int kOutBlock = 160;
constexpr int64_t kBlockTime0 = 1700000000000;  // ms since 1970 of block 0

inline int64_t BlockTimeMs(int block) {
    return kBlockTime0 + 10 * static_cast<int64_t>(block);
}
inline clock::WallTime WallAt(int64_t ms) {
    return {ms / 1000, static_cast<int>(ms % 1000)};
}
inline int32_t PacketIndexOf(int block, int socket, int channel) {
    return 1000 * block + 100 * socket + channel;
}
inline int16_t BlockValue(int block, int socket, int channel) {
    return static_cast<int16_t>(((block * 10 + socket * 4 + channel) % 3000) * 10 + 1);
}

class AudioOutScene {
  public:
    AudioOutScene() {
        myAudioTracker.Construct();
        myAudioTracker->ReadConfig("");
        myAudioTracker->AllocBuffers();
        myAudioTracker->ReadSpeechActivityConfig("");  // pre roll and after roll 200 ms
        mySoundSepSocket.Construct();
        recsounds.Construct();
        icsallcnt = 0;
    }
    ~AudioOutScene() {
        icsallcnt = 0;
        recsounds.Destroy();
        mySoundSepSocket.Destroy();
        ResetTrackerPeers();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    AudioOutScene(const AudioOutScene&) = delete;
    AudioOutScene& operator=(const AudioOutScene&) = delete;

    static AudioTracker& T() { return *myAudioTracker; }

    // Socket s runs with `channels` channels: records and hand-over rings.
    static void RunSocket(int s, int channels, int sensorId = 3) {
        SoundSepSocket& k = mySoundSepSocket[s];
        AllocateSoundSepBuffers(k);
        k.channels = channels;
        k.running = 1;
        for (int c = 0; c < channels; ++c) {
            for (int b = 0; b < SoundSepSocket::kRingBlocks; ++b) {
                PacketInfo& info = k.packetInfo[c][b];
                info.localSourceId = static_cast<int16_t>(c + 1);
                info.firstField = static_cast<int16_t>(sensorId);
                const int64_t ms = BlockTimeMs(b);
                info.seconds = static_cast<int32_t>(ms / 1000);
                info.ms = static_cast<int16_t>(ms % 1000);
                info.packetIndex = PacketIndexOf(b, s, c);
                info.flagFocus = 1;
                info.field22 = 70 + c;
            }
            std::vector<std::vector<int16_t>>& rings =
                recsounds[16 + s * mySoundSepSocket[0].channels + c].channelRings;
            rings.assign(1, std::vector<int16_t>(SoundSepSocket::kRingSamples));
            for (int p = 0; p < SoundSepSocket::kRingSamples; ++p)
                rings[0][p] = static_cast<int16_t>(BlockValue(p / kOutBlock, s, c) + p % kOutBlock);
        }
    }
    static std::vector<int16_t>& HandOver(int s, int c) {
        return recsounds[16 + s * mySoundSepSocket[0].channels + c].channelRings[0];
    }
    static void Silence(int s, int c, int block) {
        std::memset(HandOver(s, c).data() + block * kOutBlock, 0, kOutBlock * sizeof(int16_t));
    }

    // Entry 0: channel, format and gating flag; its slot connected on `socket`.
    static void Entry(int channel, int format, int flag, int socket) {
        AudioTracker& t = T();
        t.audioOut.count = 1;
        t.audioOut.port[0] = 7010;
        t.audioOut.channel[0] = channel;
        t.audioOut.format[0] = format;
        t.audioOut.flag[0] = flag;
        audioTrackerEngine.audioOut[0].socket = socket;
        t.audioOut.state[0] = 1;
    }

    // Rounds at `now` while they move the send position (at most 1000); how
    // many sent a packet.
    static int Rounds(clock::WallTime now) {
        int sent = 0;
        for (int k = 0; k < 1000; ++k) {
            const int before = T().audioOutSend[0].position[0];
            if (SendAudioOutRound(0, now)) ++sent;
            if (T().audioOutSend[0].position[0] == before) break;
        }
        return sent;
    }
};

// One received packet: its block (from the first sample), packet index and
// speech state where the format has them; an end packet has block -1.
struct OutPacket {
    int block = -1;
    int32_t packetIndex = 0;
    int state = 0;
    bool operator==(const OutPacket&) const = default;
};

// Splits a Julius (7) or wav16 (11) stream of channel c of socket s.
inline std::vector<OutPacket> SplitPackets(const std::string& stream, int format, int s = 0,
                                           int c = 0) {
    std::vector<OutPacket> packets;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        OutPacket p;
        size_t samples = 0, length = 0;
        if (format == kFormatJulius) {
            const int32_t count = Int32At(stream, at);
            samples = at + 4;
            length = 4 + static_cast<size_t>(count);
        } else {
            samples = at + 16;
            length = 16 + 2 * kOutBlock;
            if (at + length <= stream.size()) {
                p.packetIndex = Int32At(stream, at + 6);
                p.state = Int16At(stream, at + 14);
            }
        }
        if (at + length > stream.size()) break;
        if (length > 4) {
            const int v = (Int16At(stream, samples) - 1) / 10;
            p.block = (v - s * 4 - c) / 10;
        }
        packets.push_back(p);
        at += length;
    }
    return packets;
}

}  // namespace kelvora::testing
