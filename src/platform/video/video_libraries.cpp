#include "platform/video/video_libraries.h"

#include <dlfcn.h>

#include <array>

extern "C" {
#include <libavutil/macros.h>
#include <libswscale/version.h>
}

namespace kelvora::video {

const FfmpegLibraryNames kFfmpegLibraryNames{
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

namespace {

// The handles of the four libraries, opened in the order they build on each
// other (avutil first).
struct FfmpegHandles {
    void* avutil = nullptr;
    void* swscale = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;

    std::array<void**, 4> All() { return {&avutil, &swscale, &avcodec, &avformat}; }

    bool Open(const FfmpegLibraryNames& names) {
        const std::array<const char*, 4> files{names.avutil, names.swscale, names.avcodec,
                                               names.avformat};
        const std::array<void**, 4> handles = All();
        for (std::size_t i = 0; i < handles.size(); ++i) {
            // Local: the symbols are reached through the table only, and stay
            // out of the way of any other copy of FFmpeg in the process.
            *handles[i] = dlopen(files[i], RTLD_NOW | RTLD_LOCAL);
            if (*handles[i] == nullptr) return false;
        }
        return true;
    }

    void Close() {
        for (void** handle : All()) {
            if (*handle != nullptr) dlclose(*handle);
            *handle = nullptr;
        }
    }
};

// Resolves one function; false when the library does not export it.
template <typename Function>
bool Resolve(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

}  // namespace

bool LoadFfmpeg(const FfmpegLibraryNames& names, FfmpegFunctions& out) {
    out = FfmpegFunctions{};
    FfmpegHandles handles;
    bool found = handles.Open(names);
#define KELVORA_FFMPEG_RESOLVE(library, name) \
    found = found && Resolve(handles.library, #name, out.name);
    KELVORA_FFMPEG_FUNCTIONS(KELVORA_FFMPEG_RESOLVE)
#undef KELVORA_FFMPEG_RESOLVE
    if (!found) {
        out = FfmpegFunctions{};
        handles.Close();
    }
    return found;
}

const FfmpegFunctions* Ffmpeg() {
    static const FfmpegFunctions* const table = []() -> const FfmpegFunctions* {
        static FfmpegFunctions loaded;
        if (!LoadFfmpeg(kFfmpegLibraryNames, loaded)) return nullptr;
        // Failures reach the callers as results; FFmpeg's own notes on
        // damaged or odd files would flood standard error.
        loaded.av_log_set_level(AV_LOG_FATAL);
        return &loaded;
    }();
    return table;
}

}  // namespace kelvora::video
