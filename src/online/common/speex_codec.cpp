/*
 * Wraps libspeex so that blocks of 16-bit samples become single packets and packets become samples
 * again. ReadConfig settles the settings, the Init methods turn them into a codec state and a
 * frame size, and Encode and Decode then walk their input one frame at a time. Each direction has
 * its own state and bit buffer, but both share one float scratch frame, so the two cannot run at
 * once on one object. Until its Init method has run, and again after its Free method, a direction
 * returns 0.
 */
#include "online/common/speex_codec.h"

#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_stereo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/sample_clip.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

// A SpeexBits has no null value to test, so the ready flags record whether its buffer has been
// allocated and must be destroyed.
struct CSpeex::Codec {
    void* decoder = nullptr;
    SpeexBits decoderBits{};
    bool decoderBitsReady = false;
    SpeexStereoState* decoderStereo = nullptr;
    SpeexCallback stereoCallback{};
    void* encoder = nullptr;
    SpeexBits encoderBits{};
    bool encoderBitsReady = false;
    std::vector<float> frame;  // one codec frame as floating point
};

namespace {

// Any rate other than 8000 or 16000 falls to ultra-wideband, including the default 32000.
int BandModeOf(int samplingRate) {
    switch (samplingRate) {
        case 8000:
            return CSpeex::kNarrowband;
        case 16000:
            return CSpeex::kWideband;
        default:
            return CSpeex::kUltraWideband;
    }
}

// One control request of the codec and the setting it passes; the
// enhancement request goes to the decoder only.
struct Request {
    int id;
    // A member pointer lets one table serve both the encoder's and the decoder's settings.
    int CSpeex::Settings::*value;
    bool decoderOnly = false;
};
using S = CSpeex::Settings;
// The order matters: bit rate and quality both select the encoder's mode, so the later quality
// request decides.
constexpr Request kRequests[] = {{SPEEX_SET_BITRATE, &S::bitRate},
                                 {SPEEX_SET_COMPLEXITY, &S::complexity},
                                 {SPEEX_SET_QUALITY, &S::quality},
                                 {SPEEX_SET_VAD, &S::vad},
                                 {SPEEX_SET_VBR, &S::vbr},
                                 {SPEEX_SET_DTX, &S::dtx},
                                 {SPEEX_SET_SAMPLING_RATE, &S::samplingRate},
                                 {SPEEX_SET_ENH, &S::enhancement, true},
                                 {SPEEX_SET_LOW_MODE, &S::lowMode}};

// Applies the requests of one direction in order (the codec reports requests
// a direction does not know on standard error) and returns the frame size it
// asks for.
template <class Ctl>
int Configure(Ctl ctl, void* state, const S& settings, bool decoder) {
    for (const Request& r : kRequests) {
        if (r.decoderOnly && !decoder) continue;
        spx_int32_t v = settings.*r.value;
        ctl(state, r.id, &v);
    }
    spx_int32_t frameSize = 0;
    ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    return frameSize;
}

}  // namespace

CSpeex::CSpeex() : codec_(std::make_unique<Codec>()) {}

// The Codec holds raw libspeex pointers, which destroying the unique_ptr alone would leak.
CSpeex::~CSpeex() {
    FreeEncoder();
    FreeDecoder();
}

int CSpeex::ReadConfig(const std::string& path) {
    encoder_ = Settings{};
    decoder_ = Settings{};
    int result = 0;
    sys::LineReader in;
    if (in.Open(path)) {
        // The file is read through; the codec keeps its fixed settings.
        std::string line;
        while (in.ReadLine(line)) {
        }
    } else {
        result = -1;
    }
    encoder_.bandMode = BandModeOf(encoder_.samplingRate);
    decoder_.bandMode = BandModeOf(decoder_.samplingRate);
    return result;
}

void CSpeex::InitEncoder() {
    Codec& c = *codec_;
    if (c.encoder != nullptr) speex_encoder_destroy(c.encoder);
    c.encoder = speex_encoder_init(speex_lib_get_mode(encoder_.bandMode));
    encoderFrameSize_ = Configure(speex_encoder_ctl, c.encoder, encoder_, false);
    if (c.encoderBitsReady) speex_bits_destroy(&c.encoderBits);
    speex_bits_init(&c.encoderBits);  // owns a buffer of kBitsBufferBytes
    c.encoderBitsReady = true;
}

void CSpeex::InitDecoder() {
    Codec& c = *codec_;
    if (c.decoder != nullptr) speex_decoder_destroy(c.decoder);
    c.decoder = speex_decoder_init(speex_lib_get_mode(decoder_.bandMode));
    decoderFrameSize_ = Configure(speex_decoder_ctl, c.decoder, decoder_, true);
    // Freed only after the old decoder is gone, because that decoder's in-band handler held a
    // pointer to this state.
    if (c.decoderStereo != nullptr) speex_stereo_state_destroy(c.decoderStereo);
    c.decoderStereo = nullptr;
    if (decoder_.channels == 2) {
        // Intensity stereo travels as in-band request 9 of the stream.
        c.decoderStereo = speex_stereo_state_init();
        c.stereoCallback.callback_id = SPEEX_INBAND_STEREO;
        c.stereoCallback.func = speex_std_stereo_request_handler;
        c.stereoCallback.data = c.decoderStereo;
        speex_decoder_ctl(c.decoder, SPEEX_SET_HANDLER, &c.stereoCallback);
    }
    if (c.decoderBitsReady) speex_bits_destroy(&c.decoderBits);
    speex_bits_init(&c.decoderBits);
    c.decoderBitsReady = true;
}

// Clearing the pointer, flag and frame size lets this run twice or before InitEncoder, and makes
// Encode return 0 afterwards.
void CSpeex::FreeEncoder() {
    Codec& c = *codec_;
    if (c.encoder != nullptr) speex_encoder_destroy(c.encoder);
    c.encoder = nullptr;
    if (c.encoderBitsReady) speex_bits_destroy(&c.encoderBits);
    c.encoderBitsReady = false;
    encoderFrameSize_ = 0;
}

void CSpeex::FreeDecoder() {
    Codec& c = *codec_;
    if (c.decoder != nullptr) speex_decoder_destroy(c.decoder);
    c.decoder = nullptr;
    if (c.decoderBitsReady) speex_bits_destroy(&c.decoderBits);
    c.decoderBitsReady = false;
    if (c.decoderStereo != nullptr) speex_stereo_state_destroy(c.decoderStereo);
    c.decoderStereo = nullptr;
    decoderFrameSize_ = 0;
}

int CSpeex::Encode(const int16_t* samples, int count, char* out, int outMax) {
    Codec& c = *codec_;
    const int frame = encoderFrameSize_;
    if (c.encoder == nullptr || frame <= 0 || outMax <= 0) return 0;
    c.frame.assign(static_cast<size_t>(frame), 0.0f);
    speex_bits_reset(&c.encoderBits);
    // With frames of 640, 700 samples take two passes: the second copies 60 and leaves 580 zeros.
    // A count of 0 encodes no frame and yields only the terminator.
    for (int at = 0; at < count; at += frame) {
        const int n = std::min(frame, count - at);
        std::fill(c.frame.begin(), c.frame.end(), 0.0f);
        // The codec's float interface keeps the 16-bit scale, so nothing is divided by 32768.
        for (int i = 0; i < n; ++i) c.frame[i] = samples[at + i];
        speex_encode(c.encoder, c.frame.data(), &c.encoderBits);
    }
    // Marks where the frames end, so that a decoder doesn't take the padding bits of the last byte
    // for another frame.
    speex_bits_insert_terminator(&c.encoderBits);
    const int bytes = std::min(speex_bits_nbytes(&c.encoderBits), outMax);
    return speex_bits_write(&c.encoderBits, out, bytes);
}

int CSpeex::Decode(const char* packet, int length, int16_t* out, int maxSamples) {
    Codec& c = *codec_;
    const int frame = decoderFrameSize_;
    if (c.decoder == nullptr || frame <= 0 || length <= 0 || maxSamples <= 0) return 0;
    c.frame.assign(static_cast<size_t>(frame), 0.0f);
    // Grows the bit buffer for a larger packet, with the codec's notification.
    speex_bits_read_from(&c.decoderBits, packet, length);
    int count = 0;
    while (count < maxSamples) {
        // Nonzero means end of stream or a corrupt frame; samples of earlier frames are kept.
        if (speex_decode(c.decoder, &c.decoderBits, c.frame.data()) != 0) break;
        // With frames of 640 and room for 1000, the second frame gives 360 samples and its other
        // 280 are dropped.
        const int n = std::min(frame, maxSamples - count);
        for (int i = 0; i < n; ++i)
            out[count + i] = ClipSample(std::floor(static_cast<double>(c.frame[i]) + 0.5));
        count += n;
    }
    return count;
}

}  // namespace kelvora
