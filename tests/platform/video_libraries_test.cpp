#include "platform/video/video_libraries.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora::video {
namespace {

// The number of pointers of the table that are set.
int ResolvedCount(const FfmpegFunctions& f) {
    int count = 0;
#define KELVORA_COUNT_RESOLVED(library, name) count += f.name != nullptr ? 1 : 0;
    KELVORA_FFMPEG_FUNCTIONS(KELVORA_COUNT_RESOLVED)
#undef KELVORA_COUNT_RESOLVED
    return count;
}

// The number of functions the table holds.
#define KELVORA_ONE_FUNCTION(library, name) +1
constexpr int kFunctionCount = 0 KELVORA_FFMPEG_FUNCTIONS(KELVORA_ONE_FUNCTION);
#undef KELVORA_ONE_FUNCTION

TEST(VideoLibraries, TheInstalledLibrariesGiveEveryFunction) {
    const FfmpegFunctions* av = Ffmpeg();
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(ResolvedCount(*av), kFunctionCount);
    EXPECT_EQ(Ffmpeg(), av);
    // The pointers reach the library's code: 1/25 s is 400,000 units of 100 ns.
    EXPECT_EQ(av->av_rescale_q(1, AVRational{1, 25}, AVRational{1, 10'000'000}), 400'000);
}

TEST(VideoLibraries, AMissingLibraryOrFunctionLeavesTheTableEmpty) {
    const FfmpegLibraryNames& ok = kFfmpegLibraryNames;
    const std::string absent = std::string(ok.avformat) + ".absent";
    struct Case {
        const char* what;
        FfmpegLibraryNames names;
    } cases[] = {
        {"no such library", {ok.avutil, ok.swscale, ok.avcodec, absent.c_str()}},
        {"no such first library", {absent.c_str(), ok.swscale, ok.avcodec, ok.avformat}},
        // swscale exports none of avformat's functions.
        {"functions missing", {ok.avutil, ok.swscale, ok.avcodec, ok.swscale}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FfmpegFunctions table;
        EXPECT_FALSE(LoadFfmpeg(c.names, table));
        EXPECT_EQ(ResolvedCount(table), 0);
    }
}

}  // namespace
}  // namespace kelvora::video
