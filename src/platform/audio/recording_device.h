// Controls of the recording backend ("recording" in audio_backend.h), an
// in-process sound card for tests. Its streams are paced by the settable clock
// (platform/clock): a block of 10 ms completes when the clock has moved 10 ms
// past the block's start.
//
//   setenv("KELVORA_AUDIO", "recording", 1);
//   clock::ManualClock manual;
//   audio::recording::Clear();
//   audio::OutputStream out;  out.Open(-1, 16000, 1, onDone);  out.Write(...);
//   manual.Advance(10);
//   audio::recording::WaitIdle();            // the streams have caught up
//   auto kept = audio::recording::KeptOutputs();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::audio::recording {

// What one output stream played: every block in play order, and of a block
// ended by a reset the part that played before it.
struct KeptOutput {
    int device = 0;
    int rate = 0;  // Hz
    int channels = 0;
    std::string bytes;  // 16-bit little-endian interleaved samples
};

// The output streams opened since the last Clear, in order of opening.
std::vector<KeptOutput> KeptOutputs();

// Input for the input streams opened after the call: `interleaved` holds
// frames of `channels` samples. A stream's channel c reads channel c of the
// buffer, silence where the buffer has no such channel and after its end.
void SetInput(std::vector<int16_t> interleaved, int channels);

// Makes the next open of a recording stream fail with kAudioDeviceError.
void FailNextOpen();

// Forgets the kept output, the input buffer and a pending open failure.
void Clear();

// Waits until every open stream has done what the clock allows: each waits
// for the clock to move, for a block or for a request. False when that takes
// longer than `timeoutMs` of real time.
bool WaitIdle(int timeoutMs = 10000);

}  // namespace kelvora::audio::recording
