// Named ids of the view's controls beside the panels: the up-down controls
// (spins) that set display bounds, gains and windows, and the value boxes that
// show them. Each number is written here once; the view creates the controls
// from the first id of each run, the painters and the handlers use the names.
//
//   v.PanelSpin(kSpinF0Upper).GetPos();
//   v.InfoField(kBoxF0Upper).SetWindowText(text);
#pragma once

namespace kelvora {

// --- Spins, 1401..1415.
constexpr int kSpinFirst = 1401;
constexpr int kSpinWaveZoom = 1401;  // vertical waveform zoom 1..13
constexpr int kSpinF0Upper = 1402;   // F0 axis, note numbers
constexpr int kSpinF0Lower = 1403;
constexpr int kSpinAcfUpper = 1404;  // autocorrelation axis
constexpr int kSpinAcfLower = 1405;
constexpr int kSpinPowerUpper = 1406;  // power axis, dB
constexpr int kSpinPowerLower = 1407;
constexpr int kSpinSpecUpper = 1408;  // spectrogram band, 100 Hz
constexpr int kSpinSpecLower = 1409;
constexpr int kSpinAnalysisWindow = 1410;  // analysis window, ms
constexpr int kSpinPowerThreshold = 1411;  // steps the power thresholds
constexpr int kSpinSmoothing = 1412;       // spectrum smoothing width 1..3
constexpr int kSpinBandCentre = 1413;      // FFT filter band centre, 100 Hz
constexpr int kSpinBandWidth = 1414;       // FFT filter band width, 20 Hz
constexpr int kSpinCenterF1 = 1415;        // vowel map centre F1, 10 Hz

// --- Value boxes, 1603..1621.
constexpr int kBoxFirst = 1603;
constexpr int kBoxWaveUpper = 1603;  // waveform's upper and lower sample value
constexpr int kBoxWaveLower = 1604;
constexpr int kBoxF0Upper = 1605;  // F0 axis bounds, Hz
constexpr int kBoxF0Lower = 1606;
constexpr int kBoxAcfUpper = 1607;  // autocorrelation axis bounds
constexpr int kBoxAcfLower = 1608;
constexpr int kBoxPowerUpper = 1609;  // power axis bounds, dB
constexpr int kBoxPowerLower = 1610;
constexpr int kBoxSpecUpper = 1611;  // spectrogram band edges, Hz
constexpr int kBoxSpecLower = 1612;
constexpr int kBoxAnalysisWindow = 1613;   // analysis window, ms
constexpr int kBoxSmoothing = 1614;        // smoothing width, Hz
constexpr int kBoxBandCentre = 1615;       // FFT filter band centre, Hz
constexpr int kBoxBandWidth = 1616;        // FFT filter band width, Hz
constexpr int kBoxCenterF1 = 1617;         // vowel map centre F1, Hz
constexpr int kBoxPowerThreshold = 1618;   // power threshold, dB
constexpr int kBoxMaskLevel = 1619;        // masking level of the spectrogram, dB
constexpr int kBoxSeparationGain1 = 1620;  // separated-sound gains, dB
constexpr int kBoxSeparationGain2 = 1621;

}  // namespace kelvora
