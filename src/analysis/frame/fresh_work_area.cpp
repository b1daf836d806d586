#include "analysis/frame/fresh_work_area.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "base/member_copy.h"

namespace kelvora {

namespace {

// What the caller of the stages sets and the stages read without writing it
// first: the geometry, the mode and the windows' lengths, the switches, the
// filterbank and the FFT tables (their sine tables are shared).
using Area = FrameAnalysis;
constexpr std::tuple kSettingFields{&Area::geometry,
                                    &Area::mode,
                                    &Area::f0Window,
                                    &Area::specWindow,
                                    &Area::fftSize,
                                    &Area::halfWindow,
                                    &Area::subbandWord,
                                    &Area::doublePreEmphasis,
                                    &Area::peakVoicingThreshold,
                                    &Area::displayPreEmphasis,
                                    &Area::nBands,
                                    &Area::bandResponse,
                                    &Area::fft,
                                    &Area::fftDisplay};

// A built Hann window: its length and that many points (the rest stays 0).
void CopyWindow(const double* from, int length, double* to, int& toLength) {
    const int n = std::clamp(length, 0, FrameAnalysis::kBuffer);
    std::copy(from, from + n, to);
    toLength = length;
}

}  // namespace

// The constructor for a geometry writes only the members with initialisers
// (value-initialisation would write every byte): the arrays keep the zero
// pages, untouched.
FreshWorkArea::FreshWorkArea()
    : pages_(sizeof(FrameAnalysis)),
      area_(new (pages_.data()) FrameAnalysis(&kDefaultAnalysisGeometry)) {}

FreshWorkArea::FreshWorkArea(const FrameAnalysis& from) : FreshWorkArea() {
    FrameAnalysis& a = *area_;
    CopyMembers(a, from, kSettingFields);
    CopyWindow(from.f0Hann, from.f0HannLength, a.f0Hann, a.f0HannLength);
    CopyWindow(from.specHann, from.specHannLength, a.specHann, a.specHannLength);
    CopyWindow(from.displayHann, from.displayHannLength, a.displayHann, a.displayHannLength);
}

FreshWorkArea::~FreshWorkArea() {
    area_->~FrameAnalysis();
}

}  // namespace kelvora
