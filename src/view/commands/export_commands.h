// The view's export commands write the open signals, parts of them or
// per-frame data derived from them: whole waves and the selection as mono or
// stereo wave files, the channels of a microphone array, big-endian raw files,
// samples and very-short-term power as text, one small wave per label segment,
// the parameter files, the android motion file and a stretch of rotation
// angles. The handlers are CKelvoraView members (export_commands.cpp,
// mini_wave_export.cpp); this file holds the two writers that other
// subsystems own, installed as workers, and the pieces the tests check.
//
//   ExportWorkers w;
//   w.saveAndroidMotion = [](FeatExtr& rec, const std::string& path, size_t suffix, int n) { ... };
//   SetExportWorkers(std::move(w));
//   RegisterExportCommands(view);   // once, by the command table
//
// "Save all segments wav" and "Save Android Motion" stay disabled until their
// worker is installed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelvora {

class CKelvoraView;

struct FeatExtr;

struct ExportWorkers {
    // Writes every segment of the current tier as a wave file into a folder
    // named after the recording, beside it.
    std::function<void(FeatExtr& rec)> saveSegmentWavs;
    // Writes the android motion file of the record's first `frames` frames to
    // `path`, whose suffix ("-motion.txt") begins at `suffixPos`; -1 when the
    // motion data are missing, -2 when the file cannot be created.
    std::function<int(FeatExtr& rec, const std::string& path, size_t suffixPos, int frames)>
        saveAndroidMotion;
};

void SetExportWorkers(ExportWorkers workers);
const ExportWorkers& GetExportWorkers();

// The save dialogs' filters.
inline constexpr char kWaveFilter[] = "wav file (*.wav)|*.WAV|All files(*,*)|*.*||";
inline constexpr char kStereoWaveFilter[] = "stereo wav file (*.wav)|*.WAV|All files(*,*)|*.*||";
inline constexpr char kRawFilter[] = "raw file (*.raw)|*.RAW;*.WAV|All files(*,*)|*.*||";
inline constexpr char kTextFilter[] = "output file (*.txt)|*.txt|All files(*,*)|*.*||";

// "<base>-<from>-<to><tail>" with the two times in seconds written "%.03f".
std::string TimeRangeName(const std::string& base, double fromSeconds, double toSeconds,
                          const char* tail);

// Registers this file's commands with the view (called once, by the command table).
void RegisterExportCommands(CKelvoraView& view);

// Resynthesis, exports, head motion and label alignment
// (resynthesis_commands.cpp, export_commands.cpp, mini_wave_export.cpp,
// head_motion_labels.cpp; registered by RegisterExportCommands).
// The resynthesis commands rebuild the marked stretch of record 0 through
// its PARCOR filters with another excitation, write it as a temporary wave
// in the parameter folder and play that file.
void OnResynthDtwResidual(CKelvoraView& view);  // the residual of dtwRefStart..dtwRefEnd
void OnResynthNoise(CKelvoraView& view);        // noise shaped by the frame power
void OnResynthPulse(CKelvoraView& view);  // noise with pulses every 80 samples in voiced frames
void ResynthSecondChannel(CKelvoraView& view);  // noise plus the second channel (no command)
// Exports of the signals, the selection, array channels, samples and
// tracks; each asks for its file in a save dialog unless stated.
void OnSaveWav(CKelvoraView& view);
void OnSaveWaveStereo(CKelvoraView& view);
void OnSaveSelectionWav(CKelvoraView& view);
void OnSaveSelectionWavStereo(CKelvoraView& view);
void OnSaveArraySelectionWav(CKelvoraView& view);
void OnSaveAllSegmentsWav(CKelvoraView& view);
void OnSaveRawBigEndian(CKelvoraView& view);
void OnSaveSelectionRawBigEndian(CKelvoraView& view);
void OnSaveSamplesText(CKelvoraView& view);         // into the parameter folder, no dialog
void OnSaveVeryShortTermPower(CKelvoraView& view);  // into the parameter folder, no dialog
void OnSaveMiniWaveFiles(CKelvoraView& view);  // one wave per segment into record 0's wavOutDir
void OnSaveParameters(CKelvoraView& view);     // the parameter files of the current record
void OnSaveAndroidMotion(CKelvoraView& view);  // beside the recording, no dialog
void OnSaveRotationAngleSelection(CKelvoraView& view);
// Resynthesis step (resynthesis_commands.cpp).
int MarkedResynthesisLength(CKelvoraView& view);
void PlayResynthesis(CKelvoraView& view, const std::vector<int16_t>& out, int d,
                     bool pathInDialogPath);

}  // namespace kelvora
