// The FFmpeg functions the video layer calls, taken from the shared libraries
// when a video is first opened or scaled instead of at program start: their
// dependency tree is most of the libraries the program would otherwise load,
// and a run that never shows a video should not pay for loading them.
//
//   const video::FfmpegFunctions* av = video::Ffmpeg();   // loads on the first call
//   if (av == nullptr) ...;                  // a library or a function is missing
//   av->avformat_open_input(&format, url, nullptr, &options);
//
// Only the .cpp files of this folder include this header: it brings FFmpeg's
// declarations with it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace kelvora::video {

// Every function called through the table, with the library that holds it.
#define KELVORA_FFMPEG_FUNCTIONS(X)           \
    X(avutil, av_dict_free)                   \
    X(avutil, av_dict_set)                    \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_log_set_level)               \
    X(avutil, av_rescale_q)                   \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_flush_buffers)         \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_guess_frame_rate)          \
    X(avformat, av_guess_sample_aspect_ratio) \
    X(avformat, av_read_frame)                \
    X(avformat, av_seek_frame)                \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_open_input)          \
    X(avformat, avformat_seek_file)           \
    X(swscale, sws_freeContext)               \
    X(swscale, sws_getCachedContext)          \
    X(swscale, sws_getContext)                \
    X(swscale, sws_scale)

// One pointer per function, typed from FFmpeg's declaration and named as it.
struct FfmpegFunctions {
#define KELVORA_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    KELVORA_FFMPEG_FUNCTIONS(KELVORA_FFMPEG_POINTER)
#undef KELVORA_FFMPEG_POINTER
};

// The file names (sonames) of the four libraries.
struct FfmpegLibraryNames {
    const char* avutil;
    const char* swscale;
    const char* avcodec;
    const char* avformat;
};

// The libraries of the major versions whose headers the program is built with:
// a library of another major version may lay out its records differently.
extern const FfmpegLibraryNames kFfmpegLibraryNames;

// Opens the libraries `names` gives and resolves every function into `out`.
// True when all are found; the libraries then stay loaded for the program's
// life. False when a library or a function is missing: the libraries opened
// are closed again and `out` is left empty.
bool LoadFfmpeg(const FfmpegLibraryNames& names, FfmpegFunctions& out);

// The program's table, loaded from kFfmpegLibraryNames on the first call (one
// caller loads, concurrent callers wait for it); nullptr when the load failed.
// Later calls only return the result of the first.
const FfmpegFunctions* Ffmpeg();

}  // namespace kelvora::video
