#include "array/files/source_side_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "array/core/mic_array.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr int kNone = -10000;

// One line of "-sourcelocinfo.txt", as remembered for the next line.
struct SourceSpan {
    int source = -1;
    int azimuth = kNone, elevation = kNone;  // 0.1 degree
    int firstBlock = kNone, lastBlock = kNone;
};

// The reference tracks of one source and the last block they hold (B).
class ReferenceTracks {
  public:
    ReferenceTracks(std::vector<int16_t>& azimuth, std::vector<int16_t>& elevation, int lastBlock)
        : azimuth_(azimuth), elevation_(elevation), lastBlock_(lastBlock) {}

    // Blocks from .. to take the values of the line through (at, az, el) with the
    // given slopes per block.
    void Line(int from, int to, int at, int az, int el, double azSlope, double elSlope) {
        for (int b = from; b <= to; ++b) Put(b, az + azSlope * (b - at), el + elSlope * (b - at));
    }
    // Blocks from .. to take (az, el).
    void Constant(int from, int to, int az, int el) { Line(from, to, from, az, el, 0.0, 0.0); }

  private:
    void Put(int b, double az, double el) {
        if (b < 0 || b > lastBlock_ || b >= static_cast<int>(azimuth_.size())) return;
        azimuth_[b] = static_cast<int16_t>(static_cast<int>(az));
        elevation_[b] = static_cast<int16_t>(static_cast<int>(el));
    }
    std::vector<int16_t>& azimuth_;
    std::vector<int16_t>& elevation_;
    int lastBlock_;
};

// Fills the blocks of one line against the previous line of the same source.
void ApplySpan(ReferenceTracks& tracks, const SourceSpan& prev, const SourceSpan& cur) {
    const int b1 = cur.firstBlock, b2 = cur.lastBlock;
    if (b1 < 0) {
        // Only an end block: a ramp from where the previous line started.
        if (b2 >= 0 && prev.firstBlock >= 0 && prev.firstBlock < b2) {
            const double span = b2 - prev.firstBlock;
            tracks.Line(prev.firstBlock, b2, b2, cur.azimuth, cur.elevation,
                        (cur.azimuth - prev.azimuth) / span,
                        (cur.elevation - prev.elevation) / span);
        }
    } else if (b1 > b2) {
        // Only a start block: the values hold from where the previous line ended.
        if (b2 < 0 && prev.lastBlock >= 0 && prev.lastBlock < b1)
            tracks.Constant(prev.lastBlock, b1, cur.azimuth, cur.elevation);
    } else {
        if (prev.lastBlock >= 0 && prev.lastBlock <= b1 - 2) {
            const double span = b1 - prev.lastBlock;
            tracks.Line(prev.lastBlock, b1, b1, cur.azimuth, cur.elevation,
                        (cur.azimuth - prev.azimuth) / span,
                        (cur.elevation - prev.elevation) / span);
        }
        tracks.Constant(b1, b2, cur.azimuth, cur.elevation);
    }
}

int LastBlockOf(const MicArray& a) {
    return a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : 0;
}

}  // namespace

void ReadSourceSideFiles(MicArray& a, const std::string& paramDir) {
    a.soundlocDir = sys::WithTrailingSeparator(paramDir) + kSourceSideFolder;
    ReadBlockSourceCounts(a, a.soundlocDir + a.baseName + "-source.txt");
    ReadSourceLocInfo(a, a.soundlocDir + a.baseName + "-sourcelocinfo.txt");
}

int ReadBlockSourceCounts(MicArray& a, const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    const int blocks = std::min(LastBlockOf(a), static_cast<int>(a.blockSourceCount.size()));
    int b = 0;
    std::string line;
    while (b < blocks && in.ReadLine(line)) {
        const char* p = line.c_str();
        while (b < blocks) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 10);
            if (end == p) {
                // A word that is not a number ends the list; blanks only end the line.
                while (*end == ' ' || *end == '\t') ++end;
                if (*end != '\0') return 0;
                break;
            }
            a.blockSourceCount[b++] = static_cast<int16_t>(v);
            p = end;
        }
    }
    return 0;
}

int ReadSourceLocInfo(MicArray& a, const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    std::string line;
    int n = 0, unused = 0;
    if (in.ReadLine(line)) std::sscanf(line.c_str(), "%d %d", &n, &unused);
    if (n > kMaxReferenceSources) {
        std::fprintf(stderr, "[ReadSourceLocInfo] %s: %d reference sources refused (at most %d)\n",
                     path.c_str(), n, kMaxReferenceSources);
        return -1;
    }
    const int B = LastBlockOf(a);
    a.numRefSources = std::max(n, 0);
    if (n > 0) {
        a.refAzimuth.assign(n, std::vector<int16_t>(static_cast<size_t>(B) + 1, kNone));
        a.refElevation.assign(n, std::vector<int16_t>(static_cast<size_t>(B) + 1, kNone));
    }
    SourceSpan prev;
    while (in.ReadLine(line)) {
        SourceSpan cur;
        if (std::sscanf(line.c_str(), "%d %d %d %d %d", &cur.source, &cur.azimuth, &cur.elevation,
                        &cur.firstBlock, &cur.lastBlock) != 5)
            continue;
        if (cur.source < 1 || cur.source > n) continue;
        if (cur.lastBlock >= B) cur.lastBlock = B - 1;
        if (cur.source != prev.source) prev = SourceSpan{};
        const size_t s = static_cast<size_t>(cur.source - 1);
        ReferenceTracks tracks(a.refAzimuth[s], a.refElevation[s], B);
        ApplySpan(tracks, prev, cur);
        prev = cur;
    }
    return 0;
}

}  // namespace kelvora
