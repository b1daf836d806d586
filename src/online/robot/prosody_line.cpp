// The engine's prosody line: one line per analysis frame on the prosody link.
#include <algorithm>
#include <mutex>
#include <string>

#include "analysis/record/feat_extr.h"
#include "motion/prosody_fields.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

// The prosody format that sends lines ("layer2"); "f0" (7) keeps the link
// and its timer but sends nothing.
constexpr int kProsodyLayer2 = 10;

// The input formats whose packets carry the capture time of each frame.
bool StampedInput(int format) {
    return format == kFormatWav16 || format == kFormatWav48 || format == kFormatWav80;
}

}  // namespace

ProsodyLineTime RecSound::ProsodyTime(int frame) const {
    if (StampedInput(input.format) && frame >= 0 &&
        frame < static_cast<int>(std::min(frameSeconds.size(), frameMillis.size())))
        return {frameSeconds[static_cast<size_t>(frame)], frameMillis[static_cast<size_t>(frame)]};
    const clock::WallTime now = clock::NowWall();
    return DelayedProsodyTime(now.seconds, now.ms, motionDelay);
}

std::string RecSound::ProsodyLine(int frame) {
    // The live analysis writes the frames and stamps under this lock.
    std::lock_guard lock(analysisMutex);
    const FeatExtr& rec = myFeatExtr[std::clamp(channel, 0, kAnalysisRecords - 1)];
    return BuildProsodyLine(rec, frame, ProsodyTime(frame), inputPacketId, Speaking(),
                            selectionEndFrame);
}

int RecSound::SendProsody(int frame) {
    if (prosody.connected <= 0) return -1;
    if (prosody.format != kProsodyLayer2) return 0;
    const std::string line = ProsodyLine(frame);
    if (prosody.connected > 0) SendToEndpoint(prosody, line.data(), line.size());
    return 0;
}

}  // namespace kelvora
