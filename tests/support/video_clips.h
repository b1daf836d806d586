// Short video clips made with the ffmpeg tool at test time, once per test
// process, in a temporary folder of their own. The grey clips run 5 s at
// 25 frames per second, 320 x 240, and frame n is the grey (2n, 2n, 2n), so a
// picture tells which frame it is.
//
//   const VideoClips& clips = SharedVideoClips();
//   player.Open(clips.lossless);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

struct VideoClips {
    std::string lossless;   // .avi: FFV1 RGB with a 440 Hz sine track
    std::string h264;       // .mp4: H.264, no audio
    std::string mpeg2;      // .mpg: MPEG-2 with MPEG audio
    std::string audioOnly;  // .avi holding only the sine track
    std::string text;       // a text file named .avi
    std::string missing;    // a path where no file is
    bool made = false;      // every ffmpeg run succeeded
};

// The grey of frame n.
inline int GreyOfFrame(int n) {
    return 2 * n;
}

// Runs ffmpeg on `inputs` with `output` arguments. True when it succeeded.
inline bool RunFfmpeg(const std::vector<std::string>& inputs,
                      const std::vector<std::string>& output, const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    argv.insert(argv.end(), output.begin(), output.end());
    argv.push_back(path);
    return sys::RunAndWait(argv) == 0;
}

inline const VideoClips& SharedVideoClips() {
    static TempFolder folder;
    static const VideoClips clips = [] {
        VideoClips c;
        c.lossless = folder / "grey.avi";
        c.h264 = folder / "grey.mp4";
        c.mpeg2 = folder / "grey.mpg";
        c.audioOnly = folder / "tone.avi";
        c.text = folder.Write("notes.avi", "This is a text file, not a video.\n");
        c.missing = folder / "no such clip.avi";
        // The others are made from the lossless clip, which holds the same frames.
        const std::vector<std::string> fromLossless = {"-i", c.lossless};
        c.made =
            RunFfmpeg({"-f", "lavfi", "-i",
                       "nullsrc=s=320x240:r=25:d=5,format=rgb24,geq=r='2*N':g='2*N':b='2*N'", "-f",
                       "lavfi", "-i", "sine=f=440:d=5"},
                      {"-c:v", "ffv1", "-pix_fmt", "bgr0", "-c:a", "pcm_s16le"}, c.lossless) &&
            RunFfmpeg(fromLossless, {"-an", "-c:v", "libx264", "-pix_fmt", "yuv420p"}, c.h264) &&
            RunFfmpeg(fromLossless, {"-c:v", "mpeg2video", "-q:v", "2"}, c.mpeg2) &&
            RunFfmpeg(fromLossless, {"-vn", "-c:a", "pcm_s16le"}, c.audioOnly);
        return c;
    }();
    return clips;
}

}  // namespace kelvora::testing
