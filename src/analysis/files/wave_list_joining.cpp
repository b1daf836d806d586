/*
 * Builds one continuous signal from pieces of many waves and writes a label row for each piece.
 * ParseList turns the list into frame ranges, OpenWavesFromList adds them up to size the record,
 * and then each range is copied behind the previous one while its row is written. Frame counts
 * settled during parsing drive both the buffer size and the copying, so the two must use the same
 * rate and shift. The name of the last joined list is kept in a file-level variable for
 * ListWaveName.
 */
#include "analysis/files/wave_list_joining.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <sstream>
#include <vector>

#include "analysis/record/frame_track.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"

namespace kelvora {

namespace {

// The list last joined, and the record it went into.
struct JoinedList {
    // Only compared with other addresses, never followed. One join is remembered at a time, so
    // joining into a second record makes the first one's name empty.
    const FeatExtr* record = nullptr;
    std::string name;
} listWave;

struct Utterance {
    std::string name, label, extra;
    // The -100 defaults fail the sub-range test in ParseList, so an utterance without a sub-range
    // uses its full range.
    double start = 0.0, end = 0.0, subStart = -100.0, subEnd = -100.0;
    int first = 0, last = 0;        // frames in the source recording
    int subFirst = 0, subLast = 0;  // frames of the sub-range
};

// The cast drops the fraction towards zero, so the half must carry the sign: -2.5 becomes -3.
long long RoundHalfAway(double v) {
    return static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5);
}

// The valid utterances of the list after its folder line.
std::vector<Utterance> ParseList(sys::LineReader& in, double fs, int shift) {
    std::vector<Utterance> list;
    std::string line;
    while (in.ReadLine(line)) {
        std::istringstream fields(line);
        Utterance u;
        std::string start, end, subStart, subEnd;
        if (!(fields >> u.name >> start >> end)) continue;
        fields >> u.label >> subStart >> subEnd >> u.extra;
        u.start = std::strtod(start.c_str(), nullptr);
        u.end = std::strtod(end.c_str(), nullptr);
        if (!subStart.empty()) u.subStart = std::strtod(subStart.c_str(), nullptr);
        if (!subEnd.empty()) u.subEnd = std::strtod(subEnd.c_str(), nullptr);
        // The negated form also drops NaN times. The upper limit keeps sample numbers within int,
        // about 67108 s at 16 kHz.
        if (!(u.start + 0.0001 >= 0.0 && u.end > u.start) || u.end * fs > INT_MAX / 2) continue;
        UtteranceFrames(u.start, u.end, fs, shift, u.first, u.last);
        u.subFirst = u.first;
        u.subLast = u.last;
        if (u.subStart != -10000.0 && u.subEnd != -10000.0 && u.subStart < u.subEnd &&
            u.subStart >= -1.0 && u.subEnd * fs < INT_MAX / 2)
            UtteranceFrames(u.subStart, u.subEnd, fs, shift, u.subFirst, u.subLast);
        list.push_back(u);
    }
    return list;
}

// Copies `count` samples from sample `from` of the wave into dst; a wave
// that cannot be opened or read leaves dst as it is (zeros).
void CopyWave(const std::string& path, long long from, int16_t* dst, size_t count) {
    InputFile in;
    if (!in.Open(path)) return;
    WaveLayout w;
    if (InspectWave(in.get(), in.Length(), w) != 0) return;
    if (w.channels == 2) {
        std::vector<int16_t> interleave;
        // A stereo frame takes four bytes, and the null pointer stands in place of a
        // second-channel buffer, so only the first channel is kept.
        ReadStereoFrames(in.get(), w.dataOffset + 4 * from, dst, nullptr, count, interleave);
    } else {
        ReadSamples(in.get(), w.dataOffset + 2 * from, dst, count, w.bigEndian);
    }
}

}  // namespace

void UtteranceFrames(double start, double end, double fs, int shift, int& first, int& last) {
    start += 0.0001;
    end += 0.0001;
    first = static_cast<int>(RoundHalfAway(fs * start) / shift);
    last = static_cast<int>(RoundHalfAway(fs * end) / shift);
    // Compares in tenths of a frame. At 16 kHz and shift 160, 1.0 to 2.0 s first gives 100 .. 200;
    // 2000 equals 2000, so last becomes 199 and an utterance starting at 2.0 s shares no frame
    // with it. An end of 2.005 s gives 2005 and keeps frame 200.
    if (static_cast<long long>(last) * 10 == RoundHalfAway(10.0 * end * fs / shift)) --last;
}

const std::string& ListWaveName(const FeatExtr& rec) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return listWave.record == &rec ? listWave.name : none;
}

int OpenWavesFromList(FeatExtr& rec, const std::string& listPath) {
    sys::LineReader in;
    if (!in.Open(listPath)) return -1;
    std::string line, folder;
    if (in.ReadLine(line)) std::istringstream(line) >> folder;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    const double fs = rec.sampfreq;
    const int shift = rec.frameshift;
    std::vector<Utterance> list = ParseList(in, fs, shift);

    long long total = 0;
    for (const Utterance& u : list) total += u.last - u.first + 1;
    // Tested in 64 bits, before the totals are narrowed to int for the resizing calls.
    if (total * shift > INT_MAX - 100) return -1;

    std::string base = LabelTier::GetBaseName(listPath);
    std::string ctrPath =
        listPath.substr(0, listPath.size() - GetFileExtension(listPath).size()) + ".ctr";
    std::FILE* ctr = std::fopen(ctrPath.c_str(), "w");
    if (ctr == nullptr) return -1;
    try {
        ResizeSignalBuffers(rec, static_cast<int>(total * shift));
        ResizeFrameArrays(rec, static_cast<int>(total));
    } catch (const std::bad_alloc&) {
        // A plain FILE pointer has no destructor, so this exit must close it.
        std::fclose(ctr);
        return -1;
    }

    // Frames joined so far, and so the position of the next piece in the joined signal.
    long long h = 0;
    int number = 0;
    for (const Utterance& u : list) {
        int frames = u.last - u.first + 1;
        CopyWave(folder + u.name + ".wav", static_cast<long long>(u.first) * shift,
                 rec.samples.data() + h * shift, static_cast<size_t>(frames) * shift);
        // Times are moved to the joined signal: after 100 frames of 10 ms, a piece cut from source
        // frame 300 starts at 1.000 s, and its sub-range from frame 320 at 1.200 s. The source
        // times follow unchanged.
        std::fprintf(ctr, "%s\t%.3f\t%.3f\t%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%s\t%d\n", base.c_str(),
                     h * shift / fs, (h + frames) * shift / fs, u.label.c_str(), u.name.c_str(),
                     u.start, u.end, (h + u.subFirst - u.first) * shift / fs,
                     (h + u.subLast - u.first) * shift / fs, u.extra.c_str(), ++number);
        rec.wavBase = u.name;
        h += frames;
    }
    rec.nframes = static_cast<int>(h);
    rec.nstotal = static_cast<int>(h * shift);
    listWave = {&rec, base};
    rec.nChannels = 0;
    rec.analysis.mode = 0;
    std::fclose(ctr);
    return 0;
}

}  // namespace kelvora
