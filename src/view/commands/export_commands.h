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

}  // namespace kelvora
