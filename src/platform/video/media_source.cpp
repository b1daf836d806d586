#include "platform/video/media_source.h"

#include <cerrno>
#include <utility>

#include "platform/video/video_libraries.h"

namespace kelvora::video {

namespace {

constexpr AVRational kTickBase{1, static_cast<int>(kTicksPerSecond)};
// Used when the stream states no frame rate.
constexpr std::int64_t kDefaultFrameInterval = kTicksPerSecond / 25;
// How far before a requested time a seek that landed too late tries again,
// doubling each time, before it starts from the file's beginning.
constexpr std::int64_t kFirstBackStep = kTicksPerSecond;
constexpr int kSeekRetries = 6;
// A time at most this far after the held frame is reached by decoding on from
// it, as a cursor moved forward asks: cheaper than going back to a key frame
// unless key frames come more often than twice a second.
constexpr std::int64_t kForwardReach = kTicksPerSecond / 2;

struct FrameDeleter {
    // A frame exists only when the libraries were loaded.
    void operator()(AVFrame* f) const { Ffmpeg()->av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

}  // namespace

struct MediaSource::Impl {
    const FfmpegFunctions* av = nullptr;  // set by the first Open that finds the libraries
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int videoStream = -1;
    bool hasAudio = false;
    bool seekable = false;
    std::int64_t duration = 0;
    std::int64_t frameInterval = kDefaultFrameInterval;
    AVRational timeBase{1, 1};
    std::int64_t startPts = 0;  // the video stream's first time, in its time base
    double aspect = 0.0;

    // The held frame, the frame decoded after it while looking for a time,
    // and a frame to decode into (made by the first Open).
    FramePtr held;
    FramePtr ahead;
    FramePtr scratch;
    bool heldValid = false;
    bool aheadValid = false;
    std::int64_t heldTime = -1;
    std::int64_t aheadTime = -1;
    std::int64_t lastTime = -1;  // of the frame decoded last
    bool inputEnded = false;     // the decoder was told that no packet follows

    ~Impl() { Release(); }

    void Release() {
        if (av != nullptr) {
            av->sws_freeContext(sws);
            av->av_packet_free(&packet);
            av->avcodec_free_context(&codec);
            av->avformat_close_input(&format);
        }
        sws = nullptr;
        videoStream = -1;
        hasAudio = seekable = false;
        duration = 0;
        frameInterval = kDefaultFrameInterval;
        startPts = 0;
        aspect = 0.0;
        ForgetFrames();
    }

    void AllocateFrames() {
        for (FramePtr* frame : {&held, &ahead, &scratch}) {
            if (!*frame) frame->reset(av->av_frame_alloc());
        }
    }

    void ForgetFrames() {
        heldValid = aheadValid = false;
        heldTime = aheadTime = lastTime = -1;
        inputEnded = false;
    }

    static OpenStatus StatusOfOpenError(int error) {
        if (error == AVERROR(ENOENT) || error == AVERROR(EACCES) || error == AVERROR(ENOTDIR) ||
            error == AVERROR(EISDIR)) {
            return OpenStatus::kNotFound;
        }
        return OpenStatus::kNotMedia;
    }

    OpenStatus OpenFormat(const std::string& path) {
        // The "file:" prefix and the protocol list keep a name that looks like a
        // URL ("http:...", "concat:...") a local file, also inside playlists.
        AVDictionary* options = nullptr;
        av->av_dict_set(&options, "protocol_whitelist", "file", 0);
        const std::string url = "file:" + path;
        int r = av->avformat_open_input(&format, url.c_str(), nullptr, &options);
        av->av_dict_free(&options);
        if (r < 0) return StatusOfOpenError(r);
        if (av->avformat_find_stream_info(format, nullptr) < 0) return OpenStatus::kNotMedia;
        return OpenStatus::kOk;
    }

    // The first decodable video stream that is a moving picture (not a cover image).
    bool OpenVideoDecoder() {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* s = format->streams[i];
            if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (s->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
            const AVCodec* decoder = av->avcodec_find_decoder(s->codecpar->codec_id);
            if (decoder == nullptr) continue;
            AVCodecContext* c = av->avcodec_alloc_context3(decoder);
            if (c == nullptr) continue;
            // One thread per decoder: up to 160 players exist, and frame
            // threads would delay the first frame after each seek.
            c->thread_count = 1;
            if (av->avcodec_parameters_to_context(c, s->codecpar) < 0 ||
                av->avcodec_open2(c, decoder, nullptr) < 0) {
                av->avcodec_free_context(&c);
                continue;
            }
            codec = c;
            videoStream = static_cast<int>(i);
            return true;
        }
        return false;
    }

    void ReadVideoProperties() {
        AVStream* s = format->streams[videoStream];
        timeBase = s->time_base;
        startPts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        const AVRational rate = av->av_guess_frame_rate(format, s, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            frameInterval = av->av_rescale_q(1, av_inv_q(rate), kTickBase);
        }
        AVRational sar = av->av_guess_sample_aspect_ratio(format, s, nullptr);
        if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
        const int w = s->codecpar->width;
        const int h = s->codecpar->height;
        if (w > 0 && h > 0) aspect = static_cast<double>(w) * av_q2d(sar) / h;
        // Only the picture's packets are read.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (static_cast<int>(i) != videoStream) format->streams[i]->discard = AVDISCARD_ALL;
        }
    }

    void ReadDuration() {
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            duration = av->av_rescale_q(format->duration, AV_TIME_BASE_Q, kTickBase);
        } else if (videoStream >= 0 && format->streams[videoStream]->duration != AV_NOPTS_VALUE) {
            AVStream* s = format->streams[videoStream];
            duration = av->av_rescale_q(s->duration, s->time_base, kTickBase);
        }
        seekable = format->pb != nullptr && (format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0 &&
                   duration > 0;
    }

    // The frame's start; -1 when neither it nor a frame before it (since the
    // last seek) states a time.
    std::int64_t TimeOf(const AVFrame& f) const {
        std::int64_t pts = f.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = f.pts;
        if (pts == AV_NOPTS_VALUE) return lastTime >= 0 ? lastTime + frameInterval : -1;
        return av->av_rescale_q(pts - startPts, timeBase, kTickBase);
    }

    // Decodes the next frame into `out`: 1, or 0 at the end, -1 on an error.
    // Damaged packets are skipped.
    int DecodeInto(AVFrame* out) {
        for (;;) {
            const int r = av->avcodec_receive_frame(codec, out);
            if (r == 0) return 1;
            if (r == AVERROR_EOF) return 0;
            if (r != AVERROR(EAGAIN)) return -1;
            if (inputEnded) return 0;
            FeedPacket();
        }
    }

    void FeedPacket() {
        for (;;) {
            if (av->av_read_frame(format, packet) < 0) {
                av->avcodec_send_packet(codec, nullptr);
                inputEnded = true;
                return;
            }
            const bool ours = packet->stream_index == videoStream;
            const int r = ours ? av->avcodec_send_packet(codec, packet) : -1;
            av->av_packet_unref(packet);
            if (ours && r >= 0) return;
        }
    }

    // Decodes the next frame into `scratch` and sets `time` to its start;
    // false at the end. Frames of unknown time (right after a seek into a
    // stream that states times only now and then) are skipped.
    bool DecodeScratch(std::int64_t& time) {
        for (;;) {
            if (DecodeInto(scratch.get()) != 1) return false;
            time = TimeOf(*scratch);
            if (time < 0) continue;
            lastTime = time;
            return true;
        }
    }

    void HoldScratch(std::int64_t time) {
        std::swap(held, scratch);
        heldValid = true;
        heldTime = time;
    }

    // Decodes on from the held frame until the frame at `time` is held.
    bool DecodeOnTo(std::int64_t time) {
        for (;;) {
            if (aheadValid) {
                if (aheadTime > time) return true;
                std::swap(held, ahead);
                heldTime = aheadTime;
                aheadValid = false;
            }
            std::int64_t t = -1;
            if (!DecodeScratch(t)) return true;  // the last frame stays held
            if (t > time) {
                std::swap(ahead, scratch);
                aheadValid = true;
                aheadTime = t;
                return true;
            }
            HoldScratch(t);
        }
    }

    bool SeekTo(std::int64_t time) {
        if (heldValid && time >= heldTime && time - heldTime <= kForwardReach) {
            return DecodeOnTo(time);
        }
        const std::int64_t target = startPts + av->av_rescale_q(time, kTickBase, timeBase);
        std::int64_t back = 0;
        for (int attempt = 0; attempt <= kSeekRetries; ++attempt) {
            const bool fromStart = attempt == kSeekRetries || target - back <= startPts;
            const std::int64_t ts =
                fromStart ? startPts : target - av->av_rescale_q(back, kTickBase, timeBase);
            if (!SeekKeyFrame(ts, fromStart)) return false;
            std::int64_t t = -1;
            const bool decoded = DecodeScratch(t);
            if (!decoded && fromStart) return false;
            // The demuxer's index may place a key frame later than asked, or
            // so near the end that no frame follows: go back.
            if (!fromStart && (!decoded || t > time)) {
                back = back == 0 ? kFirstBackStep : back * 2;
                continue;
            }
            HoldScratch(t);
            while (DecodeScratch(t)) {
                if (t > time) {
                    std::swap(ahead, scratch);
                    aheadValid = true;
                    aheadTime = t;
                    break;
                }
                HoldScratch(t);
            }
            return true;
        }
        return false;
    }

    bool SeekKeyFrame(std::int64_t ts, bool fromStart) {
        int r = av->avformat_seek_file(format, videoStream, INT64_MIN, ts, ts, 0);
        if (r < 0) r = av->av_seek_frame(format, videoStream, ts, AVSEEK_FLAG_BACKWARD);
        if (r < 0 && fromStart) r = av->av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
        if (r < 0) return false;
        av->avcodec_flush_buffers(codec);
        ForgetFrames();
        return true;
    }
};

MediaSource::MediaSource() : impl_(std::make_unique<Impl>()) {}
MediaSource::~MediaSource() = default;

const char* OpenStatusText(OpenStatus status) {
    switch (status) {
        case OpenStatus::kOk:
            break;
        case OpenStatus::kNotFound:
            return "the file does not exist or cannot be read";
        case OpenStatus::kNotMedia:
            return "no video or audio format was recognised in the file";
        case OpenStatus::kNoStream:
            return "the file holds no video or audio stream that can be decoded";
        case OpenStatus::kNoLibraries:
            return "the FFmpeg libraries (libavformat, libavcodec, libswscale) cannot be loaded";
    }
    return "";
}

OpenStatus MediaSource::Open(const std::string& path) {
    Impl& m = *impl_;
    m.Release();
    // Without the libraries no file can be read.
    m.av = Ffmpeg();
    if (m.av == nullptr) return OpenStatus::kNoLibraries;
    const OpenStatus status = m.OpenFormat(path);
    if (status != OpenStatus::kOk) {
        m.Release();
        return status;
    }
    for (unsigned i = 0; i < m.format->nb_streams; ++i) {
        if (m.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) m.hasAudio = true;
    }
    if (m.OpenVideoDecoder()) m.ReadVideoProperties();
    if (m.videoStream < 0 && !m.hasAudio) {
        m.Release();
        return OpenStatus::kNoStream;
    }
    m.packet = m.av->av_packet_alloc();
    m.AllocateFrames();
    if (m.packet == nullptr || !m.held || !m.ahead || !m.scratch) {
        m.Release();
        return OpenStatus::kNotMedia;
    }
    m.ReadDuration();
    return OpenStatus::kOk;
}

void MediaSource::Close() {
    impl_->Release();
}

bool MediaSource::HasVideo() const {
    return impl_->videoStream >= 0;
}
bool MediaSource::HasAudio() const {
    return impl_->hasAudio;
}
std::int64_t MediaSource::Duration() const {
    return impl_->duration;
}
bool MediaSource::CanSeek() const {
    return impl_->seekable;
}
int MediaSource::Width() const {
    return HasVideo() ? impl_->codec->width : 0;
}
int MediaSource::Height() const {
    return HasVideo() ? impl_->codec->height : 0;
}
double MediaSource::DisplayAspect() const {
    return impl_->aspect;
}
std::int64_t MediaSource::FrameInterval() const {
    return impl_->frameInterval;
}

bool MediaSource::SeekToFrame(std::int64_t time) {
    if (!HasVideo()) return false;
    return impl_->SeekTo(time);
}

bool MediaSource::NextFrame() {
    Impl& m = *impl_;
    if (!HasVideo()) return false;
    if (m.aheadValid) {
        std::swap(m.held, m.ahead);
        m.heldValid = true;
        m.heldTime = m.aheadTime;
        m.aheadValid = false;
        return true;
    }
    std::int64_t t = -1;
    if (!m.DecodeScratch(t)) return false;
    m.HoldScratch(t);
    return true;
}

bool MediaSource::HoldsFrameAt(std::int64_t time) const {
    const Impl& m = *impl_;
    if (!m.heldValid || m.heldTime > time) return false;
    const std::int64_t next = m.aheadValid ? m.aheadTime : m.heldTime + m.frameInterval;
    return time < next;
}

std::int64_t MediaSource::FrameTime() const {
    return impl_->heldValid ? impl_->heldTime : -1;
}

bool MediaSource::ConvertFrame(RgbImage& out) {
    Impl& m = *impl_;
    if (!m.heldValid) return false;
    const AVFrame& f = *m.held;
    m.sws = m.av->sws_getCachedContext(
        m.sws, f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
        AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
        nullptr);
    if (m.sws == nullptr) return false;
    out.Resize(f.width, f.height);
    std::uint8_t* planes[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {3 * f.width, 0, 0, 0};
    return m.av->sws_scale(m.sws, f.data, f.linesize, 0, f.height, planes, strides) == f.height;
}

}  // namespace kelvora::video
