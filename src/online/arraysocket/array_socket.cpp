/*
 * Sizes and releases the engine's buffers, guards the controller socket and counts the readers
 * inside the rings. Buffer sizes come from the channel counts, so the settings must be in place
 * before AllocBuffers runs. A RingPass keeps its reader counted for as long as it exists, and
 * WaitForRingReaders polls that count down to zero, so the rings can be cleared with nobody
 * reading them. Sends to the controller and the closing of its socket meet at one mutex.
 */
#include "online/arraysocket/array_socket.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/net/socket.h"
#include "platform/net/socket_send.h"

namespace kelvora {

GlobalRecord<ArraySocket> myArraySocket{"myArraySocket"};
std::atomic<int> bgNoiseState{0};
std::array<std::atomic<int16_t>, kTargetDirections> targetAzimuth{};
std::array<std::atomic<int16_t>, kTargetDirections> targetElevation{};

ArraySocket::ArraySocket() {
    // Without this the entries would start at 0, which is a valid descriptor number and not "no
    // socket".
    for (std::atomic<int>& s : audioOutClients) s = kNoArraySocket;
}

int ArraySocket::AllocBuffers() {
    sampleRate = 16000.0;
    hopSamples = kHopSamples;
    ringLength = kRingLength;
    hopBytes = 2 * kHopSamples;
    ringSeconds = 20.0;
    hopSeconds = 0.01;
    // With 8 array channels and no player channels this is 320 x 8 + 12 = 2572 bytes, and the byte
    // ring 2000 x 2572 = 5144000 bytes.
    packetBytes = hopBytes * Sock_NChannels + kPacketHeaderBytes + hopBytes * playerChannels;
    byteRingSize = kSlots * packetBytes;
    std::printf("%d channels; %d bytes; ringbuf_size = %d bytes.\n", Sock_NChannels, packetBytes,
                byteRingSize);

    const auto ring = static_cast<size_t>(ringLength);
    // assign overwrites old contents as well as resizing, so a second run starts from zeroed
    // rings.
    packetBuffer.assign(static_cast<size_t>(packetBytes), 0);
    byteRing.assign(static_cast<size_t>(byteRingSize), 0);
    rings.assign(static_cast<size_t>(Sock_NChannels), std::vector<int16_t>(ring, 0));
    playerRings.assign(static_cast<size_t>(playerChannels), std::vector<int16_t>(ring, 0));
    if (playerChannels > 0) std::printf("%d player channels.\n", playerChannels);
    slotSeconds.assign(kSlots, 0);
    slotMillis.assign(kSlots, 0);
    slotCounter.assign(kSlots, 0);
    separatedSlotFlags.assign(static_cast<size_t>(soundSepChannels),
                              std::vector<uint8_t>(kSlots, 0));
    slocItems.assign(kSlocItems, SlocItem{});

    for (std::atomic<int>* value :
         {&byteRingWriteIndex, &ringWriteCounter, &processedCounter, &separationCounter,
          &saverPosition, &musicPosition, &soundLocCurrentBlock, &playerPosition,
          &lastPacketCounter, &slocWriteIndex, &bgmsState, &periodRestartRequest, &audioConnected,
          &recordingActive})
        *value = 0;
    for (std::atomic<int>& p : relayPosition) p = 0;
    for (std::atomic<int>& p : separatedCounter) p = 0;
    audioFiles.files.periodStartSec = 0;
    audioFiles.startPending = false;
    for (auto* table : {&separatedFiles, &separatedFiles2}) {
        for (ArrayFileSet& set : *table) {
            set.files.periodStartSec = 0;
            set.startPending = false;
        }
    }
    return 0;
}

int ArraySocket::FreeBuffers() {
    // swap with empty vectors: the memory goes back, not only the size.
    std::vector<uint8_t>().swap(packetBuffer);
    std::vector<uint8_t>().swap(byteRing);
    std::vector<std::vector<int16_t>>().swap(rings);
    std::vector<std::vector<int16_t>>().swap(playerRings);
    std::vector<int32_t>().swap(slotSeconds);
    std::vector<int16_t>().swap(slotMillis);
    std::vector<int32_t>().swap(slotCounter);
    std::vector<std::vector<uint8_t>>().swap(separatedSlotFlags);
    std::vector<SlocItem>().swap(slocItems);
    return 0;
}

long ArraySocket::SendToController(const void* data, size_t size) const {
    std::lock_guard lock(controllerSendMutex);
    // Read under the mutex, so CloseController cannot close this descriptor between the load and
    // the send.
    const int socket = controllerSocket.load();
    if (socket == net::kNoSocket) return -1;
    return net::SendBytes(socket, data, size);
}

void ArraySocket::CloseController() {
    // The shutdown wakes a send blocked under the mutex.
    net::ShutdownField(controllerSocket);
    std::lock_guard lock(controllerSendMutex);
    net::CloseField(controllerSocket);
}

// Polls once per millisecond. The connection flag must already be down, or readers could go on
// entering. After false, readers may still be in the rings, so these must not be cleared.
bool ArraySocket::WaitForRingReaders() const {
    while (ringReaders.load() > 0) {
        if (stopRequest.load() != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

RingPass::RingPass(const ArraySocket& s) : s_(s) {
    // Counted before the connection is looked at: the audio client clears
    // the flag before it waits for the count.
    s_.ringReaders.fetch_add(1);
    // The increment and this load are both sequentially consistent: either this load sees the
    // cleared flag, or the waiting client sees the count.
    connected_ = s_.audioConnected.load() == 1;
}

RingPass::~RingPass() {
    s_.ringReaders.fetch_sub(1);
}

bool RingPass::Active() const {
    // connected_ is fixed at construction, so a pass begun while the audio was down stays inactive
    // even if the connection then comes up.
    return connected_ && s_.audioConnected.load(std::memory_order_acquire) == 1;
}

}  // namespace kelvora
