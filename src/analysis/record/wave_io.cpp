// Reading recordings into analysis records and writing them back.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

// Assumed for a file without a RIFF header. ReadChannelSegment and ReadWaveRange write the same
// 16000 out themselves, so a change here has to be made there too.
constexpr float kHeaderlessRate = 16000.0f;

void ReportUnreadable() {
    std::fputs("Can't open wavefile!", stdout);
    std::fflush(stdout);
}

// The frame shift must be at least one sample (a rate of 100 Hz) and must not
// exceed the frame length, or the frame loop has no frames or a negative half
// window.
bool RateAnalysable(double fs) {
    if (fs < 100.0) return false;
    // At 44100 Hz the shift is 441 and the length 1024, which passes. Above 48000 Hz the length
    // stays 2048, so 210000 Hz with its shift of 2100 is refused.
    int shift = static_cast<int>(fs * 0.01);
    int length = fs <= 16000.0 ? 512 : (fs <= 48000.0 ? 1024 : 2048);
    return shift >= 1 && shift <= length;
}

// Cuts a read to the elements the track has, since a second signal goes into samples2 without
// resizing it.
size_t Room(const FrameTrack& t, size_t want) {
    return std::min(want, t.size());
}

void StoreNames(FeatExtr& rec, const WavePathParts& parts, bool asSecond) {
    if (asSecond) {
        rec.wavDir2 = parts.folder;
        rec.wavBase2 = parts.base;
        rec.wavExt2 = parts.ext;
    } else {
        rec.wavDir = parts.folder;
        rec.wavBase = parts.base;
        rec.wavExt = parts.ext;
    }
}

}  // namespace

// Returns 1 for a path without an extension, -1 for a file that can't be opened or a rate that
// can't be analysed, and otherwise the code of InspectWave. As second signal it keeps nstotal and
// the first signal's samples, and minimumSamples has no effect.
int FeatExtr::ReadWaveFile(const std::string& path, bool asSecond, int minimumSamples,
                           TrackUse use) {
    WavePathParts parts = SplitWavePath(path);
    if (!parts.hasExtension) return 1;

    InputFile in;
    WaveLayout w;
    if (!in.Open(path)) {
        ReportUnreadable();
        return -1;
    }
    // Everything is checked before the record changes, so a refused file leaves
    // the samples, the count and the names as they were.
    int check = InspectWave(in.get(), in.Length(), w);
    double fs = w.riff ? w.rate : kHeaderlessRate;
    if (check == 0 && !RateAnalysable(fs)) check = -1;
    if (check == -1) ReportUnreadable();
    if (check != 0) return check;

    // Frame results belong to the old signals, so they go before new samples arrive, even when
    // only the second signal is replaced.
    nframes = 0;
    options.f0candState = 0;
    ResizeFrameArrays(*this, 0);

    long long count = nstotal;
    if (!asSecond) {
        // A header whose sizes were never filled in counts the whole file; a
        // data size beyond the file is cut to what the file holds.
        count = w.declaredFrames > 0 ? std::min(w.declaredFrames, w.fileFrames) : w.fileBytes / 2;
        count = std::max<long long>(count, minimumSamples);
        // Leaves room below the int limit for the 100 extra samples that ResizeSignalBuffers adds.
        count = std::min<long long>(count, 0x7fffffff - 200);
    }
    // A negative count would turn into a huge size_t, so it becomes 0 first.
    size_t n = static_cast<size_t>(std::max<long long>(count, 0));

    if (!asSecond) {
        ResizeSignalBuffers(*this, static_cast<int>(n), use);
        // The stereo read below writes n samples into samples2 without asking Room, so the track
        // must be at least as long as samples by then.
        if (w.channels == 2 && samples2.size() < samples.size())
            ResizeTrack(samples2, samples.size(), 0);
        nstotal = static_cast<int>(n);
    }
    nChannels = asSecond ? 2 : w.channels;
    if (w.channels == 1) {
        FrameTrack& dst = asSecond ? samples2 : samples;
        ReadSamples(in.get(), w.dataOffset, dst.data(), Room(dst, n), w.bigEndian);
    } else if (asSecond) {
        // A stereo file read as the second signal: the open signal stays in the
        // first channel and the file's left channel goes into the second.
        ReadStereoFrames(in.get(), w.dataOffset, samples2.data(), nullptr, Room(samples2, n),
                         samples3);
    } else {
        ReadStereoFrames(in.get(), w.dataOffset, samples.data(), samples2.data(), n, samples3);
    }
    in.Close();

    StoreNames(*this, parts, asSecond);
    if (w.channels == 2 && !asSecond) {
        wavBase2 = wavBase;
        wavExt2 = wavExt;
    }
    SetAnalysisGeometry(*this, static_cast<float>(fs));
    // The kept frames describe samples that have just been replaced; the residual reads 0 until
    // the next mode 2 extraction.
    ForgetResidual(residual);
    return nChannels > 0 ? 0 : -1;
}

// Both ends are included and cut to the vector: -5 to 2000 on 1000 samples writes 0 to 999. For an
// empty range the count is 0 and the pointer stays at the start of the data, so it never points
// past the end.
int FeatExtr::WriteWaveFile(const std::string& path, const FrameTrack& v, int first,
                            int last) const {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(v.size()) - 1);
    size_t count = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    return WriteMonoWave(path, v.data() + (count > 0 ? first : 0), count,
                         static_cast<int>(sampfreq));
}

// The shorter of the two vectors limits the range. The first record's samples3 serves as the
// interleave buffer, so what it held is lost.
int WriteStereoWaveFile(const std::string& path, const FrameTrack& left, const FrameTrack& right,
                        int first, int last) {
    FeatExtr& rec = myFeatExtr[0];
    first = std::max(first, 0);
    last = std::min({last, static_cast<int>(left.size()) - 1, static_cast<int>(right.size()) - 1});
    size_t frames = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    size_t at = frames > 0 ? static_cast<size_t>(first) : 0;
    return WriteStereoWave(path, left.data() + at, right.data() + at, frames,
                           static_cast<int>(rec.sampfreq), rec.samples3);
}

int WriteRawBigEndian(const FrameTrack& v, int first, int last, std::FILE* f) {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(v.size()) - 1);
    size_t count = last >= first ? static_cast<size_t>(last - first + 1) : 0;
    // With three arguments this goes to the overload taking a pointer and a count, not back into
    // this function.
    return WriteRawBigEndian(v.data() + (count > 0 ? first : 0), count, f);
}

namespace {

// Byte position in a file where `offsetSeconds` begins: from the data offset,
// or back from the end of the file for a negative offset.
long long SegmentStart(const WaveLayout& w, long long dataOffset, int rate, int bytesPerFrame,
                       double offsetSeconds) {
    // The 1e-9 keeps a product that lands just under a whole frame from losing that frame.
    // Truncating before the multiplication keeps the position on a frame boundary: 0.5 s at 16000
    // Hz and 2 bytes per frame is 8000 frames, or 16000 bytes.
    if (offsetSeconds >= 0) {
        return dataOffset + bytesPerFrame * static_cast<long long>((offsetSeconds + 1e-9) * rate);
    }
    return w.fileBytes - bytesPerFrame * static_cast<long long>((-offsetSeconds + 1e-9) * rate);
}

std::string ChannelFileName(const std::string& folder, const std::string& base, int channel,
                            const std::string& ext) {
    // A channel below 1 names the plain file; channel 2 gives the base name followed by "-c02".
    if (channel < 1) return folder + base + ext;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-c%02d", channel);
    return folder + base + suffix + ext;
}

}  // namespace

// Fills positions start to end - 1 of the first record's vectors; offsetSeconds is the place in
// the file that belongs to start. Returns -1 only when the channel's file can't be opened, and 0
// even if nothing was read.
int ReadChannelSegment(const std::string& folder, const std::string& base, int channel,
                       const std::string& ext, int start, int end, bool mixOthers,
                       double offsetSeconds) {
    FeatExtr& rec = myFeatExtr[0];
    InputFile in;
    if (!in.Open(ChannelFileName(folder, base, channel, ext))) return -1;
    WaveLayout w;
    int check = InspectWave(in.get(), in.Length(), w);
    int rate = w.riff ? w.rate : 16000;
    int bytesPerFrame = w.riff ? w.blockAlign : 2;
    long long from = SegmentStart(w, w.riff ? w.dataOffset : 0, rate, bytesPerFrame, offsetSeconds);

    // Positions outside the record's vectors are skipped.
    int limit = static_cast<int>(std::min(rec.samples.size(), rec.samples2.size()));
    int first = std::max(start, 0);
    int last = std::min(end, limit);
    if (first >= last) return 0;
    // Positions dropped at the front are skipped in the file as well, so the rest stay aligned:
    // start -100 in a 16-bit mono file moves the read on by 200 bytes.
    from += static_cast<long long>(first - start) * bytesPerFrame;
    size_t n = static_cast<size_t>(last - first);
    // A negative offset reaching back further than the file is long gives a position before its
    // first byte.
    if (from < 0) return 0;

    if (check != 0) return 0;  // another channel count reads nothing
    if (!w.riff) {
        ReadSamples(in.get(), from, rec.samples.data() + first, n, true);
        return 0;
    }
    if (w.channels == 1) {
        if (mixOthers) {
            // Each companion is read into samples as scratch space and then added to samples2. The
            // channel's own read must therefore come after this loop, where it overwrites the
            // scratch data. The sum builds on whatever samples2 already holds, and companions that
            // can't be opened are passed over.
            for (int c = 1; c <= 3; ++c) {
                if (c == channel) continue;
                InputFile companion;
                if (!companion.Open(ChannelFileName(folder, base, c, ext))) continue;
                WaveLayout cw;
                InspectWave(companion.get(), companion.Length(), cw);
                int cBytes = cw.riff ? cw.blockAlign : 2;
                long long cFrom =
                    SegmentStart(cw, cw.riff ? cw.dataOffset : 0, rate, cBytes, offsetSeconds) +
                    static_cast<long long>(first - start) * cBytes;
                if (cFrom < 0) continue;
                size_t got =
                    ReadSamples(companion.get(), cFrom, rec.samples.data() + first, n, false);
                for (size_t i = 0; i < got; ++i) {
                    // Companions count at half level, and the int sum is clamped before it is
                    // stored: 20000 + 30000 / 2 = 35000 becomes 32767.
                    int sum = rec.samples2[first + i] + rec.samples[first + i] / 2;
                    rec.samples2[first + i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
                }
            }
        }
        ReadSamples(in.get(), from, rec.samples.data() + first, n, false);
        return 0;
    }
    // Stereo: channel 2 takes the right channel as its own.
    if (channel == 2) {
        ReadStereoFrames(in.get(), from, rec.samples2.data() + first, rec.samples.data() + first, n,
                         rec.samples3);
    } else {
        ReadStereoFrames(in.get(), from, rec.samples.data() + first, rec.samples2.data() + first, n,
                         rec.samples3);
    }
    return 0;
}

// Brings a mono file at 48000 or 32000 Hz down to 16000 Hz by averaging groups of 3 or 2 samples.
// Returns -2 for another rate and -3 for another channel count.
int FeatExtr::ReadSecondSignal16k(const std::string& path) {
    WavePathParts parts = SplitWavePath(path);
    if (!parts.hasExtension) return 1;
    InputFile in;
    if (!in.Open(path)) return -1;
    WaveLayout w;
    int check = InspectWave(in.get(), in.Length(), w);
    if (check == -3 || (check == 0 && w.channels != 1)) return -3;
    if (check != 0) return -1;
    int group = 1;
    if (w.riff) {
        if (w.rate == 48000) {
            group = 3;
        } else if (w.rate == 32000) {
            group = 2;
        } else if (w.rate != 16000) {
            return -2;
        }
    }
    // The count is taken to be at the file's rate on entry: 48000 samples at 48000 Hz become
    // 16000. It changes only after all the checks have passed.
    nstotal /= group;
    size_t n = Room(samples2, static_cast<size_t>(std::max(nstotal, 0)));
    std::vector<int16_t> raw(n * group);
    size_t got =
        ReadSamples(in.get(), w.riff ? w.dataOffset : 0, raw.data(), raw.size(), w.bigEndian);
    // Only groups read in full are averaged: 100 samples in groups of 3 give 33 results, and later
    // positions of samples2 keep their values.
    for (size_t i = 0; i < n && (i + 1) * group <= got; ++i) {
        int sum = 0;
        for (int k = 0; k < group; ++k) sum += raw[i * group + k];
        samples2[i] = static_cast<int16_t>(sum / group);
    }
    StoreNames(*this, parts, true);
    nChannels = 2;
    return 0;
}

// Reads samples first to last, both included, of a 16000 Hz mono file into the first record. The
// caller's file stays open. Returns 3 for a wrong channel count and 2 for other refusals, in both
// cases before the record changes.
int ReadWaveRange(int first, int last, std::FILE* f) {
    FeatExtr& rec = myFeatExtr[0];
    fseeko(f, 0, SEEK_END);
    long long bytes = ftello(f);
    WaveLayout w;
    int check = InspectWave(f, bytes, w);
    if (check == -3) return 3;
    if (check != 0) return 2;
    int rate = w.riff ? w.rate : 16000;
    if (rate != 16000) return 2;
    if (w.channels != 1) return 3;
    int count = std::max(last - first + 1, 0);
    rec.nstotal = count;
    ResizeSignalBuffers(rec, count);
    // A negative first reads nothing, though the record has already been resized to the requested
    // count.
    if (first >= 0) {
        ReadSamples(f, w.dataOffset + 2LL * first, rec.samples.data(), static_cast<size_t>(count),
                    w.bigEndian);
    }
    return 0;
}

}  // namespace kelvora
