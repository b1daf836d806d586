#include "paint/displays/soundloc_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "array/core/mic_array.h"
#include "linalg/vector_utilities.h"
#include "paint/panels/panel_layout.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/array_bands.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"

namespace kelvora {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr int kMaxMapHeight = 180;  // pixels, hemisphere form
constexpr int kDotRadius = 2;
constexpr double kHorizon = 0.001;  // rad: directions this close to 0 show on both maps
constexpr int kCellSources = 6;     // sources with profile cells
constexpr int kElevationRows = 37;  // 5-degree steps from -90 to 90
constexpr int kLabelHeight = 12;
constexpr float kRangeScaleDb = 20.0f;  // fills a range profile's cell

// The array's spectra as the map reads them: the rows of binSpectra that hold
// each band's response and the three summary spectra (whole band first), dB.
struct MapSpectra {
    const MicArray& a;
    int nDir = 0;

    // Row of binSpectra of band c, -1 when no response bin is the band's bin.
    int BandRow(int c) const {
        const int k = std::min<int>(a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE, a.binIndex.size());
        for (int j = 0; j < k; ++j) {
            if (a.binIndex[j] == a.bandBins[c]) return j;
        }
        return -1;
    }
    // Row of summary spectrum s (0 the whole band), -1 when absent.
    int SummaryRow(int s) const {
        const int row = a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE + s;
        return row >= 0 && row < static_cast<int>(a.binSpectra.size()) ? row : -1;
    }
    // Value of row `row` at direction d; 0 outside the table.
    double At(int row, int d) const {
        if (row < 0 || row >= static_cast<int>(a.binSpectra.size())) return 0.0;
        const std::vector<double>& r = a.binSpectra[row];
        return d >= 0 && d < static_cast<int>(r.size()) ? r[d] : 0.0;
    }
    double Azimuth(int d) const { return a.arraysetup.angles[0][d]; }
    double Elevation(int d) const { return a.arraysetup.angles[1][d]; }
};

int DirectionCount(const MicArray& a) {
    const ArraySetup& g = a.arraysetup;
    return std::min<int>(
        {g.Ndir, static_cast<int>(g.angles[0].size()), static_cast<int>(g.angles[1].size())});
}

// Sources of block b, held to the peak slots.
int SourceCount(const MicArray& a, int b) {
    if (b < 0 || b >= static_cast<int>(a.sourceCount.size())) return 0;
    return std::clamp(a.sourceCount[b], 0, kMaxPeaks);
}

// The block of `sample`: sample / B, one more when the remainder exceeds half a block.
int BlockOf(int sample, int B) {
    const int block = sample / B;
    return static_cast<float>(sample) / static_cast<float>(B) - static_cast<float>(block) > 0.5f
               ? block + 1
               : block;
}

// The stored result of block b: the whole-band spectrum from its MUSIC row
// and the peaks from its sources.
void LoadStoredBlock(MicArray& a, const MapSpectra& s, int b) {
    const int row = s.SummaryRow(0);
    if (row >= 0 && b < static_cast<int>(a.musicRows.size())) {
        const std::vector<int16_t>& music = a.musicRows[b];
        std::vector<double>& spectrum = a.binSpectra[row];
        const int n = std::min<int>(
            {s.nDir, static_cast<int>(music.size()), static_cast<int>(spectrum.size())});
        for (int d = 0; d < n; ++d) spectrum[d] = static_cast<float>(music[d]) / 100.0f;
    }
    if (b >= static_cast<int>(a.azimuth.size()) || b >= static_cast<int>(a.elevation.size()))
        return;
    const int n = std::min<int>({SourceCount(a, b), static_cast<int>(a.azimuth[b].size()),
                                 static_cast<int>(a.elevation[b].size())});
    for (int j = 0; j < n; ++j) {
        a.peakDeg10[j][0] = a.azimuth[b][j];
        a.peakDeg10[j][1] = a.elevation[b][j];
    }
}

// Cuts and analyses the frames of block b and localises it, on this thread.
// The loop ends after framesPerBlock frames at most, also when the frames
// are not counted, and stops at a frame that cannot be cut.
void LocalizeCursorBlock(MicArray& a, int b) {
    a.frameInBlock = 0;
    a.framesSkipped = 0;
    for (int k = 0; k < a.framesPerBlock; ++k) {
        if (a.CutFrame(k, b, a.nstotal) != 0) return;
        if (a.locMode == 1 || a.locMode == 3) a.AnalyzeFrame(a.frameBuf);
        if (a.frameInBlock + a.framesSkipped >= a.framesPerBlock) break;
    }
    a.LocalizeBlockAt(b);
}

// The band lines of the array over the frame display's spectrum box.
void DrawBandMarkers(PanelView& v, const MicArray& a, const std::vector<int>& rank) {
    const PanelRect& box = v.panelRects[kSlotFrame];
    const float lower = v.specFreqRange.lower, upper = v.specFreqRange.upper;
    if (a.NFFT <= 0 || upper == lower) return;
    const float fs = DisplayRecord(PaintedRecord()).sampfreq;
    gdi::Dc& dc = v.ClientDc();
    for (int c = 0; c < static_cast<int>(rank.size()); ++c) {
        const gdi::Pen* pen = BandPen(v, rank[c]);
        if (pen == nullptr) continue;
        const float f = static_cast<float>(a.bandBins[c]) / static_cast<float>(a.NFFT) * fs;
        const float xf = (f - lower) / (upper - lower) * static_cast<float>(box.width);
        if (!(xf > -1.0f) || xf > static_cast<float>(box.width) + 1.0f) continue;
        const int x = static_cast<int>(xf);
        if (x < 0 || x > box.width) continue;
        dc.SelectPen(pen);
        dc.MoveTo(box.left + x, box.baseY);
        dc.LineTo(box.left + x, box.baseY - box.height);
    }
}

// 255 - trunc(over / (2 T) x 255) held to 0..255: 255 (white) at T dB or
// less, 0 from 3 T dB. A T of 0 gives 0 for any level above it.
int Shade(float over, double T) {
    if (T == 0.0) return over > 0.0f ? 0 : 255;
    const double q = std::clamp(over / (2.0 * T) * 255.0, -1000.0, 1000.0);
    return std::clamp(255 - static_cast<int>(q), 0, 255);
}

void Circle(gdi::Dc& dc, gdi::Point c, int r) {
    dc.Ellipse(c.x - r, c.y - r, c.x + r, c.y + r);
}

void Line(gdi::Dc& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// Form 0: the hemisphere map.
class HemisphereMap {
  public:
    HemisphereMap(PanelView& v, MicArray& a, const MapSpectra& s, int block, int H)
        : v_(v), a_(a), s_(s), block_(block), lower_(a.elevationRange[0] < 0.0f) {
        R_ = static_cast<int>(H / 2.5);
        cx_ = H / 2;
        cy_ = H - H / 2;
        cx2_ = 3 * H / 2 + 20;
    }

    void Draw(gdi::Dc& dc) {
        Frame(dc);
        Directions(dc);
        if (v_.showDetectedSources == 1) Sources(dc);
        SeparationDirections(dc);
    }

  private:
    gdi::Point Project(double az, double el, bool lowerMap) const {
        const float R = static_cast<float>(R_);
        const double r = lowerMap ? R * (kHalfPi + el) / kHalfPi : R * (kHalfPi - el) / kHalfPi;
        return {(lowerMap ? cx2_ : cx_) + static_cast<int>(std::sin(az) * r),
                cy_ + static_cast<int>(std::cos(az) * r)};
    }

    void Frame(gdi::Dc& dc) {
        dc.SelectPen(&penBlack1);
        dc.SelectBrush(&v_.hollowBrush);
        const int d = 4 * R_ / 3;
        for (int cx : {cx_, cx2_}) {
            if (cx == cx2_ && !lower_) break;
            Circle(dc, {cx, cy_}, R_);
            Line(dc, cx, cy_, cx, cy_ + R_ + 20);
            Line(dc, cx - d, cy_, cx + d, cy_);
        }
    }

    // The largest of 0 and the stored powers of direction d over the blocks
    // of the marked interval that the array holds, dB.
    float AccumulatedPower(int d) const {
        const int B = a_.BLOCK_LENGTH;
        const int first = std::max(v_.selection.markStart.load() / B, 0);
        const int end = std::min<int>(v_.selection.markEnd.load() / B, a_.musicRows.size());
        float peak = 0.0f;
        for (int b = first; b < end; ++b) {
            const std::vector<int16_t>& row = a_.musicRows[b];
            if (d < static_cast<int>(row.size()))
                peak = std::max(peak, static_cast<float>(row[d]) / 100.0f);
        }
        return peak;
    }

    gdi::Colour DotColour(int d, int allBandRow) const {
        const double T = std::abs(a_.th_response);
        const float S = static_cast<float>(s_.At(allBandRow, d));
        if (v_.showAccumulatedMusic == 1 && v_.selection.markStart < v_.selection.markEnd) {
            const float A = AccumulatedPower(d);
            if (A > S && A > T && S < A - 2.0f) {
                const int g = Shade(static_cast<float>(A - T), T);
                return gdi::Rgb(g, g, g);
            }
        }
        const int g = Shade(S - static_cast<float>(T), T);
        return gdi::Rgb(g, g, 255);
    }

    void Dot(gdi::Dc& dc, double az, double el) {
        if (el >= -kHorizon) Circle(dc, Project(az, el, false), kDotRadius);
        if (lower_ && el <= kHorizon) Circle(dc, Project(az, el, true), kDotRadius);
    }

    void Directions(gdi::Dc& dc) {
        const int row = s_.SummaryRow(0);
        if (row < 0) return;
        for (int d = 0; d < s_.nDir; ++d) {
            const gdi::Colour c = DotColour(d, row);
            const gdi::Pen pen{gdi::PenStyle::kSolid, 1, c};
            const gdi::Brush brush = gdi::SolidBrush(c);
            dc.SelectPen(&pen);
            dc.SelectBrush(&brush);
            Dot(dc, s_.Azimuth(d), s_.Elevation(d));
        }
        dc.SelectPen(&penBlack1);
        dc.SelectBrush(&v_.hollowBrush);
    }

    void Sources(gdi::Dc& dc) {
        dc.SelectPen(&penCyan1);
        dc.SelectBrush(&brushCyan);
        for (int j = 0; j < SourceCount(a_, block_); ++j) {
            const int e = a_.peakDeg10[j][1];
            const double az = Radians(a_.peakDeg10[j][0]), el = Radians(e);
            if (e >= 0) Circle(dc, Project(az, el, false), kDotRadius);
            if (lower_ && e <= 0) Circle(dc, Project(az, el, true), kDotRadius);
        }
    }

    // Direction 0 is the current array's pick (its left click), direction 1
    // the right click's.
    void SeparationDirections(gdi::Dc& dc) {
        dc.SelectBrush(&v_.hollowBrush);
        const int m = R_ / 9;
        const int slots[2] = {std::clamp(curArray, 0, kClickDirections - 1), 1};
        const gdi::Pen* pens[2] = {&penRed1, &penBlue1};
        for (int i = 0; i < 2; ++i) {
            const int e = clickElevation[slots[i]];
            dc.SelectPen(pens[i]);
            Circle(dc, Project(Radians(clickAzimuth[slots[i]]), Radians(e), e < 0), m);
        }
    }

    // 0.1 degree to radians; the quotient in single precision.
    static double Radians(int deg10) {
        return static_cast<float>(deg10) / 1800.0f * std::numbers::pi;
    }

    PanelView& v_;
    MicArray& a_;
    const MapSpectra& s_;
    int block_;
    bool lower_;
    int R_ = 0, cx_ = 0, cy_ = 0, cx2_ = 0;
};

// Form 1: the azimuth-per-elevation plots and the source profiles.
class ElevationPlots {
  public:
    ElevationPlots(PanelView& v, MicArray& a, const MapSpectra& s, int block, int W, int H)
        : v_(v), a_(a), s_(s), block_(block), H_(H), D_(std::min(H / 2, W / 5)) {}

    void Draw(gdi::Dc& dc) {
        v_.infoFont = v_.baseLogFont;
        v_.infoFont.height = kLabelHeight;
        v_.infoFont.width = 5;
        dc.SelectFont(&v_.infoFont);
        dc.SetBkMode(gdi::BkMode::kOpaque);
        dc.SetBkColour(v_.backgroundColour);
        Grid(dc);
        CellLabels(dc);
        RowEnds();
        const double M = Scale();
        char text[64];
        std::snprintf(text, sizeof text, "max pow = %.1f dB", M);
        dc.TextOut(0, 0, text);
        const int sources = std::min(SourceCount(a_, block_), kCellSources);
        gdi::Point prev{0, 0};
        int prevCell = -1;
        for (int b = 0; b < BandCount(a_); ++b) {
            const gdi::Pen* pen = BandPen(v_, b);
            const int row = s_.BandRow(b);
            if (pen == nullptr || row < 0) continue;
            dc.SelectPen(pen);
            BandCurve(dc, row, M, prev, prevCell);
            for (int j = 0; j < sources; ++j) {
                ElevationProfile(dc, row, M, j);
                RangeProfile(dc, row, j);
            }
        }
    }

  private:
    struct Centre {
        int x, y;  // from the bottom-left corner
    };

    Centre CellCentre(int cell) const {
        const int c = cell / 2, r = cell % 2;
        return {(2 * c + 1) * D_ / 2, (2 * r + 1) * D_ / 2};
    }

    // The cell of elevation el (degrees) in the table's order (0, 0), (0, 1),
    // (1, 0), ...; above 90 degrees the previous direction's cell.
    static int CellOfElevation(double el, int prevCell) {
        static constexpr double kTops[10] = {-10, 10, 15, 20, 25, 30, 35, 40, 60, 90};
        for (int i = 0; i < 10; ++i) {
            if (el <= kTops[i]) return i;
        }
        return prevCell < 0 ? 9 : prevCell;
    }

    gdi::Point PolarPoint(Centre c, double angle, double value, double M) const {
        const double r = std::max(0.0, 4.0 * value / M) * 0.25 * D_ * 0.5;
        return {c.x + static_cast<int>(std::cos(angle) * r),
                H_ - c.y - static_cast<int>(std::sin(angle) * r)};
    }

    void Grid(gdi::Dc& dc) {
        dc.SelectPen(&penDotBlack);
        dc.SelectBrush(&v_.hollowBrush);
        const int half = D_ / 2, step = D_ / 8;
        for (int cell = 0; cell < 16; ++cell) {
            const Centre c = CellCentre(cell);
            const int x = c.x, y = H_ - c.y;
            for (int k = 0; k < 4; ++k) Circle(dc, {x, y}, half - k * step);
            for (int s = 0; s < 24; ++s) {
                const double angle = s * 15.0 / 180.0 * std::numbers::pi;
                Line(dc, x, y, x + static_cast<int>(std::cos(angle) * half),
                     y - static_cast<int>(std::sin(angle) * half));
            }
        }
    }

    void CellLabels(gdi::Dc& dc) {
        static constexpr const char* kLabels[10] = {
            "ele = [-25;-10]", "ele = [-5;10]", "ele = 15", "ele = 20",      "ele = 25",
            "ele = 30",        "ele = 35",      "ele = 40", "ele = [45;60]", "ele = [65;90]"};
        for (int cell = 0; cell < 10; ++cell) {
            dc.TextOut(cell / 2 * D_, H_ - cell % 2 * D_ - kLabelHeight, kLabels[cell]);
        }
    }

    // E[n]: the last direction of the 5-degree elevation step n (up to
    // 5 n - 90 degrees), 0 when the step holds no new direction.
    void RowEnds() {
        int d = 0;
        for (int n = 0; n < kElevationRows; ++n) {
            rowEnd_[n] = 0;
            while (d < s_.nDir && Degrees(s_.Elevation(d)) <= 5.0 * n - 90.0) rowEnd_[n] = d++;
        }
    }

    double Scale() const {
        double M = 10.0;
        for (int k = 0; k < 3; ++k) {
            const int row = s_.SummaryRow(k);
            if (row < 0) continue;
            for (int d = 0; d < s_.nDir; ++d) M = std::max(M, s_.At(row, d));
        }
        return M;
    }

    // One band's power over azimuth in the cell of each direction's
    // elevation. At the direction before the last of each elevation row a
    // line also runs to the row's first point, which closes the ring.
    void BandCurve(gdi::Dc& dc, int row, double M, gdi::Point& prev, int& prevCell) {
        for (int d = 0; d < s_.nDir; ++d) {
            const int cell = CellOfElevation(Degrees(s_.Elevation(d)), prevCell);
            const Centre c = CellCentre(cell);
            const gdi::Point p = PolarPoint(c, s_.Azimuth(d), s_.At(row, d), M);
            if (cell == prevCell) {
                dc.LineTo(p.x, p.y);
            } else {
                dc.MoveTo(p.x, p.y);
            }
            prev = p;
            prevCell = cell;
            for (int n = 0; n + 1 < kElevationRows; ++n) {
                if (rowEnd_[n + 1] - 1 != d) continue;
                const int e = rowEnd_[n];
                const gdi::Point q = PolarPoint(c, s_.Azimuth(e), s_.At(row, e), M);
                dc.LineTo(q.x, q.y);
            }
        }
    }

    void SourceLabel(gdi::Dc& dc, int j, int column) {
        const int az = a_.peakDeg10[j][0];
        char text[64];
        std::snprintf(text, sizeof text, "azi = %.1f, ele = %.1f",
                      az / 10.0 - (az > 1800 ? 360.0 : 0.0), a_.peakDeg10[j][1] / 10.0);
        dc.TextOut((column + j / 2) * D_, H_ - j % 2 * D_ - kLabelHeight, text);
    }

    // Band power over elevation along the source's azimuth: per elevation
    // row, the row's direction nearest in azimuth.
    void ElevationProfile(gdi::Dc& dc, int row, double M, int j) {
        SourceLabel(dc, j, 5);
        const int az = a_.peakDeg10[j][0];
        const double source = az > 1800 ? az - 3600.0 : az;  // 0.1 degree
        const Centre c{(11 + 2 * (j / 2)) * D_ / 2, (1 + 2 * (j % 2)) * D_ / 2};
        int next = 0, choice = 0;
        for (int n = 1; n < kElevationRows && next < s_.nDir; ++n) {
            double best = -1.0;
            for (int d = next; d <= rowEnd_[n] && d < s_.nDir; ++d) {
                const double dir = Degrees(linalg::WrapAngleDifference(s_.Azimuth(d), 0.0)) * 10.0;
                const double distance = std::abs(source - dir);
                if (best < 0.0 || distance < best) {
                    best = distance;
                    choice = d;
                }
            }
            if (best >= 0.0) next = rowEnd_[n] + 1;
            const gdi::Point p = PolarPoint(c, s_.Elevation(choice), s_.At(row, choice), M);
            if (n == 1) {
                dc.MoveTo(p.x, p.y);
            } else {
                dc.LineTo(p.x, p.y);
            }
        }
    }

    // Band power over the candidate ranges of source j; 20 dB fills the cell.
    void RangeProfile(gdi::Dc& dc, int row, int j) {
        SourceLabel(dc, j, 8);
        const int R = a_.arrayfinerange.Ndir;
        const std::vector<std::vector<double>>& rows = a_.rangeSpectra[j].bins;
        if (R <= 0 || row >= static_cast<int>(rows.size())) return;
        const std::vector<double>& power = rows[row];
        const int x0 = (8 + j / 2) * D_, y0 = j % 2 * D_;
        const int n = std::min<int>(R, power.size());
        for (int f = 0; f < n; ++f) {
            const double v = std::max(0.0, 4.0 * power[f] / kRangeScaleDb);
            const int x = x0 + static_cast<int>(static_cast<float>(f) / R * D_);
            const int y = H_ - y0 - static_cast<int>(v * 0.25 * D_);
            if (f == 0) {
                dc.MoveTo(x, y);
            } else {
                dc.LineTo(x, y);
            }
        }
    }

    static double Degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

    PanelView& v_;
    MicArray& a_;
    const MapSpectra& s_;
    int block_;
    int H_, D_;
    std::array<int, kElevationRows> rowEnd_{};
};

// Clears (0, 0)-(W + 1, H + 1) of back buffer 0 in the view's background.
gdi::Dc& ClearMap(PanelView& v, int W, int H) {
    gdi::Dc& dc = v.memDC[0];
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBoxBackground);
    dc.Rectangle(0, 0, W + 1, H + 1);
    return dc;
}

// Copies the map to its place on the window.
void CopyMap(PanelView& v) {
    const gdi::Rect r = SoundLocMapWindowRect(v);
    v.ClientDc().BitBlt(r.left, r.top, r.Width(), r.Height(), v.memDC[0], 0, 0);
}

// The map's height with `space` rows below its top and the width of the
// hemisphere form at that height.
int HemisphereHeight(int space) {
    return std::min(space, kMaxMapHeight);
}
int HemisphereWidth(const MicArray& a, int H) {
    return a.elevationRange[0] < 0.0f ? 2 * H + 10 : H;
}

}  // namespace

bool PlaceSoundLocMap(ViewState& v) {
    PanelRect& slot = v.panelRects[kSlotSoundLocFrame];
    if (numArrays <= 0 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays)
        return false;
    const int top = PicturesTop(v);
    const int space = v.clientRect.bottom - top - 40;
    if (v.showAzimuthPerElevation == 0) {
        const int H = HemisphereHeight(space);
        slot = PanelRect{10, top + 20 + H, HemisphereWidth(myMicArray[curArray], H), H};
        return H > 0;
    }
    const int W = v.clientRect.right - 20;
    slot = PanelRect{10, top + 20 + space, W, space};
    return space > 0 && W > 0;
}

gdi::Rect SoundLocMapWindowRect(const ViewState& v) {
    const PanelRect& slot = v.panelRects[kSlotSoundLocFrame];
    int width = slot.width + 1;
    const int roomLeft = v.panelRects[kSlotRoom].left;
    if (roomLeft - 11 > 0) width = std::min(width, roomLeft - 11);
    return gdi::RectAt(slot.left, slot.baseY - slot.height, width, slot.height + 1);
}

void DrawSoundLocMap(PanelView& v, int sample) {
    v.clientRect = v.GetClientRect();
    if (numArrays <= 0 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays) return;
    MicArray& a = myMicArray[curArray];
    const int B = a.BLOCK_LENGTH;
    const MapSpectra spectra{a, DirectionCount(a)};
    if (B <= 0 || spectra.nDir <= 0 || sample < 0 || sample / B >= a.nstotal / B) return;
    const std::vector<int> rank = BandRanks(a, BandCount(a));
    if (a.frameShift <= 0) return;

    v.layoutY = PicturesTop(v);
    const int block = BlockOf(sample, B);
    a.curBlock = block;
    if (a.soundLocLoaded != 0 && v.showAzimuthPerElevation == 0) {
        LoadStoredBlock(a, spectra, block);
    } else if (arrayEngineRunning == 0 && a.locRunState == 0) {
        LocalizeCursorBlock(a, block);
    }
    if (v.showFrame == 1) DrawBandMarkers(v, a, rank);

    if (!PlaceSoundLocMap(v)) return;
    const PanelRect& slot = v.panelRects[kSlotSoundLocFrame];
    if (v.showAzimuthPerElevation == 0) {
        HemisphereMap map(v, a, spectra, block, slot.height);
        map.Draw(ClearMap(v, slot.width, slot.height));
    } else {
        ElevationPlots plots(v, a, spectra, block, slot.width, slot.height);
        plots.Draw(ClearMap(v, slot.width, slot.height));
    }
    CopyMap(v);
}

}  // namespace kelvora
