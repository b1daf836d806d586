// The recogniser result receiver (RecSound::ReceiveAsr): connects to the
// recogniser's result port and turns each result into the text of the
// current result slot, a segment analysis or a label of the engine's tier.
#include "online/streams/asr_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr size_t kBlockBytes = 324;  // read at once; also one zelk packet
constexpr size_t kZelkTextMax = 320;
constexpr int kResultTextMax = UtteranceSlot::kTextWidth - 1;
constexpr int kZelkResult = 12;
constexpr int kZelkAheadMax = 63;
constexpr auto kZelkWaitStep =
    std::chrono::microseconds(500);  // a result waits for utterances at most this far ahead
constexpr int kDisconnectWaitMs = 200;
constexpr int kRetryWaitMs = 2000;
constexpr int kRunPollMs = 10;
constexpr int kReadPollMs = 100;
constexpr int kAsrDebugLevel = 7;
constexpr int kZelkDebugLevel = 1;
constexpr int kVisitorTier = 1;
constexpr size_t kWordMax = 511;  // a word longer than a result slot is cut

constexpr const char* kJuliusSentence = "sentence1:";
// The tag itself is 10 characters; two more bytes after it are skipped.
constexpr size_t kJuliusTextOffset = 12;
constexpr const char* kJuliusMarker = "=== begin forced alignment ===";

int NextSlot(int slot) {
    return slot + 1 >= kUtteranceSlots ? 0 : slot + 1;
}

double NowSeconds() {
    const clock::WallTime now = clock::NowWall();
    return static_cast<double>(now.seconds) + now.ms / 1000.0;
}

void StoreText(RecSound& r, int slot, std::string_view text) {
    char* dest = r.utterances[static_cast<size_t>(slot)].text;
    const size_t n = std::min<size_t>(text.size(), kResultTextMax);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// Up to `count` blank-separated words (each cut to kWordMax bytes).
std::vector<std::string> Words(const std::string& text, size_t count) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (words.size() < count && in >> w) words.push_back(w.substr(0, kWordMax));
    return words;
}

// The role's tier: the visitor's is 1, every other role's 0.
int TierOfRole(const std::string& role) {
    return role == "visitor" ? kVisitorTier : 0;
}

}  // namespace

AsrResultReader::AsrResultReader(RecSound& r) : r_(r) {
    if (r.debugLevel == kAsrDebugLevel) debug_ = std::fopen("test_receiveasr.txt", "a");
}

AsrResultReader::~AsrResultReader() {
    if (debug_ != nullptr) std::fclose(debug_);
}

void AsrResultReader::Arrived(const char* bytes, size_t n) {
    buffer_.append(bytes, n);
    // A unique_lock, because TakeZelk releases and retakes it. The buffer is not covered by it:
    // the bytes were appended before the lock was taken, so one thread must do all the feeding.
    std::unique_lock lock(r_.analysisMutex);
    switch (r_.asr.format) {
        case kAsrFormatJulius:
            TakeJulius();
            break;
        case kAsrFormatLurva:
            TakeLurva();
            break;
        case kAsrFormatZelk:
            TakeZelk(lock);
            break;
        default:
            buffer_.clear();
            break;
    }
}

void AsrResultReader::TakeJulius() {
    const size_t sentence = buffer_.find(kJuliusSentence);
    const size_t marker = buffer_.find(kJuliusMarker);
    // Without the marker the sentence may still be completed by a later block, so everything is
    // kept. At most one marker is consumed per call.
    if (marker == std::string::npos) return;
    if (sentence != std::string::npos && sentence < marker) {
        // A marker within the offset leaves an empty text.
        const size_t from = std::min(sentence + kJuliusTextOffset, marker);
        const int slot = r_.resultSlot;
        StoreText(r_, slot, std::string_view(buffer_).substr(from, marker - from));
        r_.ProcessSegment(slot);
        r_.resultSlot = NextSlot(slot);
    }
    // A marker without a sentence before it can never complete a result: it
    // goes too, so the buffer does not grow without end.
    buffer_.erase(0, marker + std::strlen(kJuliusMarker));
}

void AsrResultReader::TakeLurva() {
    const size_t asrTag = buffer_.find("<ASR>");
    const size_t turnTag = buffer_.find("<TURN>");
    if (asrTag == std::string::npos && turnTag == std::string::npos) return;
    // The tag that comes first decides. Its words must have arrived with it, since the buffer is
    // cleared even when the line is skipped as malformed.
    if (asrTag != std::string::npos && (turnTag == std::string::npos || asrTag < turnTag))
        TakeAsrLine(buffer_.substr(asrTag + 5));
    else
        TakeTurnLine(buffer_.substr(turnTag + 6));
    // Further lines of the same block are dropped with it.
    buffer_.clear();
}

// Reads four words: a number, a role, UTF-8 text and a state. Each partial result rewrites the
// same slot and the same label; the state "end" keeps both and moves on to the next slot. Unlike
// the other two formats, this one starts no segment analysis.
void AsrResultReader::TakeAsrLine(const std::string& words) {
    RecSound& r = r_;
    const std::vector<std::string> w = Words(words, 4);
    if (w.size() < 4) {
        std::fprintf(stderr, "[Asr] Malformed <ASR> line skipped.\n");
        return;
    }
    const std::string text = text::Utf8ToCp932(w[2]);
    const std::string& state = w[3];
    if (debug_ != nullptr) {
        std::fprintf(debug_, "asr: <%s> (%s) (%.03f) (%.03f)\n", text.c_str(), state.c_str(),
                     std::atof(w[0].c_str()), NowSeconds());
        std::fflush(debug_);
    }
    // The tier stays set for the whole engine, so labels the frame analysis inserts later go to it
    // as well.
    r.labelTierIndex = TierOfRole(w[1]);
    const int slotIndex = r.resultSlot;
    const UtteranceSlot& slot = r.utterances[static_cast<size_t>(slotIndex)];
    const FeatExtr& rec = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
    const int frames = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    int end = slot.endFrame - r.analysisLag;
    // An end before the start means the utterance crossed the ring's end: with 2000 frames, start
    // 1990, end frame 11 and lag 1, the 10 becomes 2010, so the label's end stays after its start.
    if (end < 0 || end < slot.startFrame) end += frames;
    const float perFrame = r.sampleRate > 0 ? r.frameSamples / r.sampleRate : 0.0f;
    StoreText(r, slotIndex, text);
    const bool final = state == "end";
    if (r.labelTierIndex < nLabelTiers) {
        LabelTier& tier = labelTiers[r.labelTierIndex];
        const int at = tier.nLabels;
        const int before = tier.nLabels;
        // The label at the tier's count is written each time; only the final
        // one is counted in.
        tier.InsertLabel(slot.startFrame * perFrame, end * perFrame, at, tier.baseName);
        // An unchanged count means no label was inserted, so no text is written. With 7 labels, a
        // partial result fills index 7 and puts the count back to 7; the final one leaves it at 8.
        if (tier.nLabels > before) {
            tier.text1[static_cast<size_t>(at)] = text;
            if (!final) tier.nLabels = before;
        }
    }
    if (final) r.resultSlot = NextSlot(slotIndex);
}

void AsrResultReader::TakeTurnLine(const std::string& words) {
    RecSound& r = r_;
    const std::vector<std::string> w = Words(words, 3);
    if (w.size() < 3) {
        std::fprintf(stderr, "[Asr] Malformed <TURN> line skipped.\n");
        return;
    }
    if (debug_ != nullptr) {
        std::fprintf(debug_, "turn: (%s) (%s) (%.03f) (%.03f)\n", w[1].c_str(), w[2].c_str(),
                     std::atof(w[0].c_str()), NowSeconds());
        std::fflush(debug_);
    }
    r.labelTierIndex = TierOfRole(w[1]);
    std::atomic<int32_t>& counter =
        r.labelTierIndex == kVisitorTier ? r.inUtterance2 : r.inUtterance;
    // Positive values count successive "true" lines, negative ones successive "false" lines, and a
    // change of direction first lands on 0: from -2, three "true" give 0, 1, 2, then "false" gives
    // 0 and the next one -1. Another word changes nothing.
    if (w[2] == "true")
        counter = counter < 0 ? 0 : counter + 1;
    else if (w[2] == "false")
        counter = counter < 1 ? counter - 1 : 0;
}

void AsrResultReader::TakeZelk(std::unique_lock<std::mutex>& lock) {
    RecSound& r = r_;
    // Whole packets only: 700 bytes give two and leave 52 for the next block.
    while (buffer_.size() >= kBlockBytes && r.runFlag == 1) {
        if (static_cast<uint8_t>(buffer_[3]) == kZelkResult) {
            const int slot = r.resultSlot;
            const size_t n = strnlen(buffer_.data() + 4, kZelkTextMax);
            StoreText(r, slot, std::string_view(buffer_.data() + 4, n));
            if (r.debugLevel == kZelkDebugLevel)
                std::fprintf(stderr, "[Asr] [%d][%d] Received Asr result: <%s>\n", r.uttSlot.load(),
                             slot, r.utterances[static_cast<size_t>(slot)].text);
            // The result waits, without the lock, until its utterance is closed.
            auto waiting = [&] {
                // Zero still waits: the result for slot 5 is held while uttSlot is 5, and at 6 the
                // difference is -1 and it goes on. A difference above 63 is taken as uttSlot
                // having wrapped to the start.
                const int ahead = r.resultSlot - r.uttSlot;
                return ahead >= 0 && ahead <= kZelkAheadMax;
            };
            while (r.runFlag == 1 && waiting()) {
                // Holding the lock here could keep the engine from closing the very utterance
                // being waited for. runFlag is tested again each round, so a stop ends the wait.
                lock.unlock();
                std::this_thread::sleep_for(kZelkWaitStep);
                lock.lock();
            }
            r.ProcessSegment(slot);
            r.resultSlot = NextSlot(slot);
        } else {
            std::fprintf(stderr, "[Asr] Error in Asr packet. (Unknown header type)\n");
        }
        // Packets of unknown type are removed at full length too, which keeps the next header at
        // offset 0.
        buffer_.erase(0, kBlockBytes);
    }
}

int RecSound::ReceiveAsr() {
    AsrResultReader reader(*this);
    SocketEndpoint& e = asr;
    std::vector<char> block(kBlockBytes);
    while (runFlag == 1) {
        if (OpenSocket(e, allowedPeers) != kOpenSocketOk) {
            e.connected = 0;
        } else {
            e.connected = 1;
            while (runFlag == 1) {
                const int s = e.sock.load();
                const int ready = net::WaitReadable(s, kReadPollMs);
                // A timeout is no error: it only lets runFlag be checked again every 100 ms.
                if (ready == 0) continue;
                const long n = ready < 0 ? -1 : net::Receive(s, block.data(), block.size());
                if (n <= 0) {
                    std::printf("[Asr] Disconnected by Asr [%d].\n", e.port);
                    break;
                }
                reader.Arrived(block.data(), static_cast<size_t>(n));
            }
        }
        // connected falls 200 ms before the sockets close, giving code that checks it time to
        // notice. A failed open comes through here as well.
        e.connected = 0;
        sys::SleepMs(kDisconnectWaitMs);
        CloseEndpointSockets(e);
        // Sleeping in 10 ms steps lets a stop cut the 2 s retry pause short.
        for (int waited = 0; waited < kRetryWaitMs && runFlag == 1; waited += kRunPollMs)
            sys::SleepMs(kRunPollMs);
    }
    // Covers a runFlag that was not 1 on entry; after a run of the loop it repeats a close already
    // done.
    CloseEndpointSockets(e);
    return 0;
}

}  // namespace kelvora
