#include "view/commands/audio_player.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <utility>

#include "base/sample_clip.h"
#include "paint/state/view_globals.h"
#include "platform/audio/wave_file_play.h"
#include "view/window/main_config.h"

namespace kelvora {

GlobalRecord<AudioPlayer> audioPlayer{"audioPlayer"};

// One stream opened for one request, with the block queued on it. The stream's
// completion call only marks the block as handed back: a stream cannot be
// closed from its own completion call, so the player closes it at its next call.
struct AudioPlayer::Output {
    audio::OutputStream stream;
    std::vector<int16_t> block;           // interleaved samples; owned until the stream is closed
    bool queued = false;                  // a block was written
    std::atomic<bool> handedBack{false};  // the stream returned the block as done
};

namespace {

// A longer lead-in than this is taken as a setting typed wrong; it would
// otherwise overflow the block size.
constexpr double kMaxLeadInSeconds = 60.0;

// The samples of `signal` from `start`, reading 0 beyond its end.
int SampleAt(const std::vector<int16_t>& signal, int i) {
    return i >= 0 && static_cast<size_t>(i) < signal.size() ? signal[static_cast<size_t>(i)] : 0;
}

// The largest absolute sample of signal[start .. start + count), 0 beyond its
// end. It is an int: the absolute value of -32768 does not fit 16 bits.
int Peak(const std::vector<int16_t>& signal, int start, int count) {
    int peak = 0;
    const int end = std::min<long long>(static_cast<long long>(start) + count,
                                        static_cast<long long>(signal.size()));
    for (int i = std::max(start, 0); i < end; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(signal[static_cast<size_t>(i)])));
    return peak;
}

// The silent lead-in of "[audio player delay]" at `rate`, samples.
int LeadIn(int rate) {
    double samples = static_cast<double>(rate) * audioPlayerDelay / 1000.0;
    return static_cast<int>(std::clamp(samples, 0.0, rate * kMaxLeadInSeconds));
}

// Automatic gain, chosen once per request by the peak P: loud signals are
// scaled to `loudTarget`, quiet ones multiplied by 8, 4 or 2. The float and
// double forms differ in their last bit; each path uses the one it always has.
struct Gain {
    bool on = false;
    int peak = 0;
    int loudTarget = 16384;

    int Factor() const {
        if (peak < 2048) return 8;
        if (peak < 4096) return 4;
        if (peak < 8192) return 2;
        return 1;
    }
    bool Loud() const { return on && peak > 16384; }
    // Single precision, truncated.
    int ApplyFloat(int x) const {
        if (!on) return x;
        if (Loud())
            return static_cast<int>(static_cast<float>(x) / static_cast<float>(peak) *
                                    static_cast<float>(loudTarget));
        return x * Factor();
    }
    // Double precision, kept as a real for the balance that follows.
    double ApplyDouble(int x) const {
        if (!on) return x;
        if (Loud()) return static_cast<double>(x) / peak * loudTarget;
        return static_cast<double>(x) * Factor();
    }
    // The third channel's half in the three-channel mix: half the gain, with
    // the quiet factors 4, 2, 1 and a half.
    int ApplyHalf(int c) const {
        if (!on) return c / 2;
        if (Loud())
            return static_cast<int>(static_cast<float>(c) / static_cast<float>(peak) * 16384.0f *
                                    0.5f);
        if (peak < 2048) return c * 4;
        if (peak < 4096) return c * 2;
        if (peak < 8192) return c;
        return c / 2;
    }
};

// What one request makes of each 16-bit sample value. A long request looks
// the value up in a table of all 65536 results, built once, instead of
// computing it per sample; the results are the same.
template <class T>
class ValueMap {
  public:
    template <class F>
    ValueMap(long long count, F f) : f_(f) {
        if (count <= kValues) return;
        table_.resize(kValues);
        for (int x = -32768; x <= 32767; ++x) table_[static_cast<size_t>(x + 32768)] = f(x);
    }
    T operator()(int16_t x) const {
        return table_.empty() ? f_(x) : table_[static_cast<size_t>(static_cast<int>(x) + 32768)];
    }

  private:
    static constexpr long long kValues = 65536;
    std::function<T(int)> f_;
    std::vector<T> table_;
};

Gain MakeGain(int peak, int loudTarget) {
    return Gain{.on = playerAutoGain == 1, .peak = peak, .loudTarget = loudTarget};
}

}  // namespace

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() {
    StopPlayback();
}

void AudioPlayer::Open() {
    std::lock_guard lock(mu_);
    OpenLocked();
}

void AudioPlayer::OpenLocked() {
    RetireLocked(mono_);
    RetireLocked(stereo_);
    ReapLocked();
    const int device = audioPlayerDevice < 0 ? audio::kDefaultDevice : audioPlayerDevice;
    auto open = [&](int channels, int& result) {
        auto out = std::make_unique<Output>();
        Output* raw = out.get();
        result = out->stream.Open(device, rate, channels,
                                  [raw](const audio::DoneBlock&) { raw->handedBack = true; });
        if (result != audio::kAudioOk) out.reset();
        return out;
    };
    mono_ = open(1, monoResult_);
    stereoResult_ = monoResult_;  // not opened after a failed mono open: the same reason
    if (mono_) stereo_ = open(2, stereoResult_);
}

// Keeps an earlier request's stream until its block has played; one that
// queued nothing is closed at once.
void AudioPlayer::RetireLocked(OutputPtr& out) {
    if (!out) return;
    if (out->queued && !out->handedBack) {
        retired_.push_back(std::move(out));
    } else {
        out->stream.Close();
    }
    out.reset();
}

void AudioPlayer::ReapLocked() {
    std::erase_if(retired_, [](OutputPtr& out) {
        if (!out->handedBack) return false;
        out->stream.Close();
        return true;
    });
}

void AudioPlayer::QueueLocked(Output* out, int bytes) {
    if (out == nullptr || bytes <= 0) return;
    out->queued = out->stream.Write(out->block.data(), bytes) == audio::kAudioOk;
}

int AudioPlayer::PlayRange(const std::vector<int16_t>& signal, int start, int count, float speed,
                           int balance) {
    std::lock_guard lock(mu_);
    OpenLocked();

    // The range, cut to the signal; a negative start keeps the range's end.
    const long long n = static_cast<long long>(signal.size());
    long long s = std::max(start, 0);
    long long c = count;
    if (start < 0) c += start;
    if (s + c > n) c = n - s;
    const int result = balance == 0 ? monoResult_ : stereoResult_;
    if (c <= 0) return result;

    const int lead = LeadIn(rate);
    const long long total = lead + c;
    const int peak = Peak(signal, static_cast<int>(s), static_cast<int>(c));

    if (balance == 0) {
        if (!mono_) return result;
        const Gain gain = MakeGain(peak, 16300);
        const ValueMap<int16_t> map(
            c, [&gain](int x) { return static_cast<int16_t>(gain.ApplyFloat(x)); });
        const bool doubleSpeed = speed == 2.0f;
        std::vector<int16_t>& out = mono_->block;
        out.assign(static_cast<size_t>(total), 0);
        // At double speed, runs of 1601 samples are kept and 1600 skipped
        // (about 100 ms each at 16 kHz).
        long long dst = lead;
        int run = 0;
        for (long long src = s; src < s + c;) {
            out[static_cast<size_t>(dst++)] = map(signal[static_cast<size_t>(src++)]);
            if (doubleSpeed && ++run == 1601) {
                run = 0;
                src += 1600;
            }
        }
        const long long frames =
            doubleSpeed ? static_cast<long long>(static_cast<double>(total) / 2.0) : total;
        QueueLocked(mono_.get(), static_cast<int>(frames * 2));
        return result;
    }

    if (!stereo_) return result;
    const Gain gain = MakeGain(peak, 16384);
    const int b = std::clamp(balance, -100, 100);
    // The same signal on both sides, one of them attenuated by the balance.
    const ValueMap<std::array<int16_t, 2>> map(c, [&gain, b](int v) {
        const double x = gain.ApplyDouble(v);
        const double left = b > 0 ? x * (100 - b) / 100.0 : x;
        const double right = b < 0 ? x * (100 + b) / 100.0 : x;
        return std::array<int16_t, 2>{ClipSample(left), ClipSample(right)};
    });
    std::vector<int16_t>& out = stereo_->block;
    out.assign(static_cast<size_t>(total) * 2, 0);
    for (long long k = 0; k < c; ++k) {
        const std::array<int16_t, 2> lr = map(signal[static_cast<size_t>(s + k)]);
        const size_t at = static_cast<size_t>(lead + k) * 2;
        out[at] = lr[0];
        out[at + 1] = lr[1];
    }
    QueueLocked(stereo_.get(), static_cast<int>(total * 4));
    return result;
}

int AudioPlayer::PlayStereo(const std::vector<int16_t>& left, const std::vector<int16_t>& right,
                            int count) {
    std::lock_guard lock(mu_);
    OpenLocked();
    const int s = playStart;
    long long c = count;
    if (s + c > static_cast<long long>(left.size())) c = static_cast<long long>(left.size()) - s;
    if (c <= 0 || !stereo_) return stereoResult_;

    const int lead = LeadIn(rate);
    const Gain gain = MakeGain(
        std::max(Peak(left, s, static_cast<int>(c)), Peak(right, s, static_cast<int>(c))), 16384);
    std::vector<int16_t>& out = stereo_->block;
    out.assign(static_cast<size_t>(lead + c) * 2, 0);
    for (long long k = 0; k < c; ++k) {
        const size_t at = static_cast<size_t>(lead + k) * 2;
        out[at] = ClipSample(gain.ApplyFloat(SampleAt(left, static_cast<int>(s + k))));
        out[at + 1] = ClipSample(gain.ApplyFloat(SampleAt(right, static_cast<int>(s + k))));
    }
    QueueLocked(stereo_.get(), static_cast<int>((lead + c) * 4));
    return stereoResult_;
}

int AudioPlayer::PlayThreeChannels(const std::vector<int16_t>& a, const std::vector<int16_t>& c,
                                   const std::vector<int16_t>& b, int count) {
    std::lock_guard lock(mu_);
    OpenLocked();
    const int s = playStart;
    if (count <= 0 || !stereo_) return stereoResult_;

    const int lead = LeadIn(rate);
    const Gain gainA = MakeGain(Peak(a, s, count), 16384);
    const Gain gainB = MakeGain(Peak(b, s, count), 16384);
    const Gain gainC = MakeGain(Peak(c, s, count), 16384);
    std::vector<int16_t>& out = stereo_->block;
    out.assign(static_cast<size_t>(lead + static_cast<long long>(count)) * 2, 0);
    for (int k = 0; k < count; ++k) {
        const int i = s + k;
        const int half = gainC.ApplyHalf(SampleAt(c, i));
        const size_t at = static_cast<size_t>(lead + static_cast<long long>(k)) * 2;
        out[at] = ClipSample(gainA.ApplyFloat(SampleAt(a, i)) + half);
        out[at + 1] = ClipSample(gainB.ApplyFloat(SampleAt(b, i)) + half);
    }
    QueueLocked(stereo_.get(), static_cast<int>((lead + static_cast<long long>(count)) * 4));
    return stereoResult_;
}

void AudioPlayer::StopPlayback() {
    std::lock_guard lock(mu_);
    // Silence every stream first, then end the file play, then close.
    auto forEach = [&](auto action) {
        if (mono_) action(*mono_);
        if (stereo_) action(*stereo_);
        for (OutputPtr& out : retired_) action(*out);
    };
    forEach([](Output& out) { out.stream.Reset(); });
    CloseMciLocked();
    forEach([](Output& out) { out.stream.Close(); });
    mono_.reset();
    stereo_.reset();
    retired_.clear();
}

int AudioPlayer::PlayWaveFileMci(const std::string& path, int fromMs, int toMs) {
    std::lock_guard lock(mu_);
    // An earlier file play ends before the next file opens.
    audio::StopWaveFile();
    const int r = audio::PlayWaveFile(path, fromMs, toMs);
    mciOpen_ = r == audio::kAudioOk;
    return r;
}

void AudioPlayer::Close() {
    std::lock_guard lock(mu_);
    CloseMciLocked();
    if (mono_) mono_->stream.Close();
    if (stereo_) stereo_->stream.Close();
    for (OutputPtr& out : retired_) out->stream.Close();
}

void AudioPlayer::CloseMci() {
    std::lock_guard lock(mu_);
    CloseMciLocked();
}

void AudioPlayer::CloseMciLocked() {
    if (!mciOpen_) return;
    audio::StopWaveFile();
    mciOpen_ = false;
}

}  // namespace kelvora
