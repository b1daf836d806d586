// The recogniser result receiver's parsing, apart from its socket: each block
// received is appended to a buffer that the "[asr format]" consumes from its
// front (julius 7, zelk 9, lurva 15). RecSound::ReceiveAsr feeds it.
//
//   AsrResultReader reader(engine);
//   reader.Arrived(block, n);   // takes analysisMutex itself
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace kelvora {

struct RecSound;

constexpr int kAsrFormatJulius = 7;
constexpr int kAsrFormatZelk = 9;
constexpr int kAsrFormatLurva = 15;

class AsrResultReader {
  public:
    explicit AsrResultReader(RecSound& r);
    ~AsrResultReader();
    AsrResultReader(const AsrResultReader&) = delete;
    AsrResultReader& operator=(const AsrResultReader&) = delete;

    // Appends a received block and applies every result it completes, under
    // the engine's analysisMutex (a zelk result waiting for its utterance
    // lets go of the lock while it waits).
    void Arrived(const char* bytes, size_t n);
    // Bytes not consumed yet.
    const std::string& Pending() const { return buffer_; }

  private:
    void TakeJulius();
    void TakeLurva();
    void TakeZelk(std::unique_lock<std::mutex>& lock);
    void TakeAsrLine(const std::string& words);
    void TakeTurnLine(const std::string& words);

    RecSound& r_;
    std::string buffer_;
    std::FILE* debug_ = nullptr;  // "test_receiveasr.txt" with "[debug]" 7
};

}  // namespace kelvora
