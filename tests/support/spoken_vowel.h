// A spoken vowel for the end-to-end runs: espeak-ng says "aaaaa", sox cuts
// the synthesiser's own silences from both ends, resamples to 16 kHz mono
// 16-bit and pads 0.5 s of silence before and after the vowel.
//
//   ASSERT_TRUE(MakeSpokenVowel(tmp / "v.wav", tmp / "vowel.wav"));
#pragma once

#include <string>
#include <vector>

#include "platform/sys/process.h"

namespace kelvora::testing {

// `voice` is the synthesiser's file, `wave` the result; false when a tool failed.
inline bool MakeSpokenVowel(const std::string& voice, const std::string& wave) {
    if (sys::RunAndWait({"espeak-ng", "-w", voice, "aaaaa"}) != 0) return false;
    std::vector<std::string> sox = {"sox", voice, "-r", "16000", "-b", "16", "-c", "1", wave};
    for (const char* a : {"silence", "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%",
                          "reverse", "pad", "0.5", "0.5"}) {
        sox.push_back(a);
    }
    return sys::RunAndWait(sox) == 0;
}

}  // namespace kelvora::testing
