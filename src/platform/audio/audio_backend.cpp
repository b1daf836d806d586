/*
 * Settles the backend by reading the environment variable afresh at each call and falling back to
 * the stored setting. Both are trimmed first, so a value of blanks counts as absent. The setting
 * and the last unknown name sit in one object behind one mutex, so one thread may ask while
 * another stores a new setting.
 */
#include "platform/audio/audio_backend.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace kelvora::audio {
namespace {

struct Choice {
    std::mutex mu;
    std::string setting;      // "[audio device]"
    std::string lastUnknown;  // the unknown name last reported
};

Choice& TheChoice() {
    static Choice choice;
    return choice;
}

std::string Trimmed(std::string_view s) {
    const char* blanks = " \t\r\n";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(blanks);
    return std::string(s.substr(first, last - first + 1));
}

constexpr std::string_view kRecordingPrefix = "recording:";

}  // namespace

std::string RecordingFolder() {
    const char* env = std::getenv("KELVORA_AUDIO");
    const std::string name = env != nullptr ? Trimmed(env) : std::string();
    // Searching back from position 0 can match only at the start, so this is a prefix test:
    // "recording:/tmp/a" goes on to give "/tmp/a/", while plain "recording" gives "".
    if (name.rfind(kRecordingPrefix, 0) != 0) return {};
    std::string folder = name.substr(kRecordingPrefix.size());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

void SetDeviceSetting(const std::string& value) {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mu);
    c.setting = Trimmed(value);
}

std::string DeviceSetting() {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mu);
    return c.setting;
}

Backend ChosenBackend() {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mu);
    const char* env = std::getenv("KELVORA_AUDIO");
    std::string name = env != nullptr ? Trimmed(env) : std::string();
    const char* source = "KELVORA_AUDIO";
    if (name.empty()) {
        name = c.setting;
        source = "[audio device]";
    }
    if (name.empty() || name == "portaudio") return Backend::kPortAudio;
    if (name == "null") return Backend::kNull;
    if (name == "recording" || name.rfind(kRecordingPrefix, 0) == 0) return Backend::kRecording;
    // Said once per unknown name, not at every open.
    if (name != c.lastUnknown) {
        std::fprintf(stderr,
                     "[audio] unknown %s \"%s\" (portaudio, null or recording): using null\n",
                     source, name.c_str());
        // Only the latest unknown name is kept, so going from one to another and back reports it
        // again.
        c.lastUnknown = name;
    }
    return Backend::kNull;
}

}  // namespace kelvora::audio
