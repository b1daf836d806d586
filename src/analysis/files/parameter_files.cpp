// Pieces shared by the parameter writer and reader: the folder search, the
// track capacity, the PARCOR to mel-cepstrum conversion; and the two file
// helpers of this family that no command calls.
#include "analysis/files/parameter_files.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "dsp/lpc.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

// Both the wave folder and the fallback folder are cut to this many characters before use.
constexpr size_t kFolderTextMax = 1023;
constexpr char kParamFolder[] = "param/";
// Cutting this many characters off a WithParamFolder result gives back the folder without its
// closing separator: "a/b" and "a/b/" both become "a/b/param/", and 7 characters less leave "a/b".
constexpr size_t kParamSuffixLength = 7;  // "/param/"
constexpr double kWarpAlpha = 0.45;       // all-pass factor of the mel-cepstrum

// An empty folder stands for the root, so it becomes "/param/" and not a relative "param/".
std::string WithParamFolder(const std::string& folder) {
    if (!folder.empty() && sys::IsSeparator(folder.back())) return folder + kParamFolder;
    return folder + "/" + kParamFolder;
}

}  // namespace

void ReportCannotOpen(const std::string& path) {
    std::fprintf(stderr, "Can't open file: %s!\n", path.c_str());
}

std::string ParentFolderText(std::string_view folder) {
    // The first index tested is size - 2, so a closing separator is passed over: "/data/wav/" is
    // cut at index 5 and gives "/data". A text of one character skips the loop and comes back
    // whole.
    for (size_t i = folder.size() >= 2 ? folder.size() - 1 : 0; i-- > 0;) {
        if (sys::IsSeparator(folder[i])) return std::string(folder.substr(0, i));
    }
    return std::string(folder);
}

std::string FindParameterFolder(const std::string& wavDir, const std::string& paramOutDir) {
    std::string first =
        WithParamFolder(ParentFolderText(std::string_view(wavDir).substr(0, kFolderTextMax)));
    if (sys::IsDirectory(first)) return first;
    // For "/data/rec/wav/" the first candidate is "/data/rec/param/"; without its suffix that is
    // "/data/rec", whose parent gives "/data/param/". The subtraction cannot wrap, because the
    // first candidate ends in "/param/".
    std::string second =
        WithParamFolder(ParentFolderText(first.substr(0, first.size() - kParamSuffixLength)));
    if (sys::IsDirectory(second)) return second;
    return paramOutDir.substr(0, kFolderTextMax);
}

int ParameterFramesHeld(const FeatExtr& r) {
    struct Group {
        const std::vector<FrameTrack>* tracks;
        size_t count;
    };
    // The readers index these groups with fixed numbers, so a group that is too short must give 0
    // frames before a track in it is touched.
    for (Group g : {Group{&r.f0cand, 16}, Group{&r.hnr, 6}, Group{&r.formant, 4},
                    Group{&r.parcor, ParcorTracks(r)}})
        if (g.tracks->size() < g.count) return 0;
    if (r.lpcmcep.size() < MelCepstrumTracks(r)) return 0;
    // A frame owns five sub-frame entries, and the division drops a frame held only in part: 52
    // entries count as 10 frames.
    size_t held =
        std::min({r.vfflags.size(), r.subframePowerLow.size(), r.subframePowerMid.size()}) / 5;
    for (const FrameTrack* t : {&r.power,
                                &r.sonorantPower,
                                &r.highPower,
                                &r.midPower,
                                &r.lowPower,
                                &r.deltaPower,
                                &r.f0semitone,
                                &r.f0reliability,
                                &r.a1a3,
                                &r.f1f3syn,
                                &r.h1a1,
                                &r.h1a3,
                                &r.breathpow,
                                &r.ips,
                                &r.deltaF0,
                                &r.motionAux1,
                                &r.motionAux2,
                                &r.motionAux3,
                                &r.bestPeakValue,
                                &r.bestLag,
                                &r.bestLobeWidth,
                                &r.peakRatio,
                                &r.halfLagDeviation,
                                &r.lobeWidthRatio,
                                &r.tilt,
                                &r.f0Lag,
                                &r.periodicity})
        held = std::min(held, t->size());
    for (const auto* group : {&r.f0cand, &r.hnr, &r.formant, &r.parcor})
        for (const FrameTrack& t : *group) held = std::min(held, t.size());
    // Released mel-cepstrum tracks do not limit the count, since StoreMelCepstrum writes nothing
    // into them.
    if (!MelCepstrumReleased(r))
        for (size_t k = 0; k < ParcorTracks(r); ++k) held = std::min(held, r.lpcmcep[k].size());
    // The cap keeps the conversion to int in range.
    return static_cast<int>(std::min<size_t>(held, 1u << 30));
}

void StoreMelCepstrum(FeatExtr& rec, int i, const double* a, double* mc) {
    StoreMelCepstrum(rec, i, a, mc, rec.warpWork);
}

void StoreMelCepstrum(FeatExtr& rec, int i, const double* a, double* mc, LpcWorkMatrix& work) {
    int p = rec.lpcorder;
    LpcToWarpedCepstrum(work, a, p, p, mc, kWarpAlpha);
    // Entry 0 is cleared after the conversion, so neither mc nor track 0 carries the value it left
    // there.
    mc[0] = 0.0;
    // mc is already complete at this point, so the caller gets the cepstrum even when no track
    // takes it.
    if (MelCepstrumReleased(rec)) return;
    for (int j = 0; j <= p; ++j) rec.lpcmcep[j][i] = static_cast<float>(mc[j]);
}

void WriteSelectionSamples(const FeatExtr& rec, const std::string& pathBase, int markStart,
                           int markEnd) {
    // The rate divides both the marks and the sample times below, so a rate of 0 must stop here.
    if (rec.nstotal <= 0 || rec.samples.empty() || rec.sampfreq <= 0.0f) return;
    char name[64];
    // At 16000 Hz the marks 8000 and 12000 give "-0.500-0.750.txt". The name keeps the marks as
    // passed, while the samples written are limited to those that exist.
    std::snprintf(name, sizeof name, "-%.3f-%.3f.txt", markStart / rec.sampfreq,
                  markEnd / rec.sampfreq);
    std::string path = pathBase + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        ReportCannotOpen(path);
        return;
    }
    int last = std::min(markEnd, static_cast<int>(std::min<size_t>(
                                     rec.samples.size(), static_cast<size_t>(rec.nstotal))));
    for (int i = std::max(markStart, 0); i < last; ++i)
        std::fprintf(f, "%.4f\t%d\n", i / rec.sampfreq, rec.samples[i]);
    std::fclose(f);
}

int RewriteWaveRate(std::FILE* f, int rate) {
    if (f == nullptr) return -1;
    uint8_t riff[12];
    std::rewind(f);
    // A file shorter than 12 bytes also counts as having no RIFF header.
    if (std::fread(riff, 1, sizeof riff, f) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0)
        return -1;
    // Walk the chunks from byte 12 to "fmt ", so that no other chunk is touched.
    long at = 12;
    uint8_t chunk[8];
    while (std::fseek(f, at, SEEK_SET) == 0 &&
           std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk) {
        // The size is put together byte by byte, so the host's byte order does not matter. The top
        // byte is widened first because a shift by 24 in int could reach the sign bit.
        const uint32_t size =
            chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) | (static_cast<uint32_t>(chunk[7]) << 24);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < sizeof fmt || std::fread(fmt, 1, sizeof fmt, f) != sizeof fmt) return 1;
            const uint32_t blockAlign = fmt[12] | (fmt[13] << 8);
            // Bytes per second follow from the block align already in the file: 16000 Hz with
            // 2-byte blocks gives 32000.
            const uint32_t byteRate = static_cast<uint32_t>(rate) * blockAlign;
            uint8_t fields[8];
            for (int b = 0; b < 4; ++b) {
                fields[b] = static_cast<uint8_t>((static_cast<uint32_t>(rate) >> (8 * b)) & 0xff);
                fields[4 + b] = static_cast<uint8_t>((byteRate >> (8 * b)) & 0xff);
            }
            // The rate stands 4 bytes into the chunk's data, after its 8-byte header, and the byte
            // rate directly follows it. The seek is also required by the C library between reading
            // and writing on one stream.
            if (std::fseek(f, at + 12, SEEK_SET) != 0 ||
                std::fwrite(fields, 1, sizeof fields, f) != sizeof fields)
                return 1;
            // Flushing here lets a failed write show in the result instead of at a later close.
            return std::fflush(f) == 0 ? 0 : 1;
        }
        // Chunks are padded to an even size.
        const long long next = at + 8LL + size + (size & 1);
        // long may have 32 bits, and a chunk size near 4 GB would not fit the next offset; the
        // walk then ends as if no "fmt " chunk was found.
        if (next > LONG_MAX) break;
        at = static_cast<long>(next);
    }
    return 1;
}

int SetWaveRateOrReadSecondChannel(std::FILE* f, int rate) {
    if (f == nullptr) return 1;
    const int riff = RewriteWaveRate(f, rate);
    // Results 0 and 1 belong to a RIFF file and end the call; only -1 goes on to the raw samples.
    if (riff >= 0) return riff;
    std::rewind(f);
    FeatExtr& rec = myFeatExtr[0];
    // The second channel is not resized: the count is the smaller of nstotal and its present
    // length, and a negative nstotal reads nothing.
    size_t n = std::min(static_cast<size_t>(std::max(rec.nstotal, 0)), rec.samples2.size());
    ReadSamples(f, 0, rec.samples2.data(), n, true);
    return 0;
}

}  // namespace kelvora
