// Reading back what the online audio tracker stored per recording period: its
// sound-localisation file of all arrays ("<base>-soundloc.txt", SENSOR form)
// and its human-track file ("<base>-humandata.txt"), restricted to the time
// span of the opened recording (the tracker's dataStartTime .. dataEndTime),
// into the tracker's tables. Without an opened recording every line is taken
// and the span follows the data.
//
//   ReadAudioTrackerData(folder + "20240102/20240102-101500-000-soundloc.txt");
//   TriangulateSoundSources();
//   RunOfflineAudioTracker();
//
// Time stamps are "s.ms": whole seconds since 1970, a ".", milliseconds
// ("100.5" is 100 s and 5 ms).
#pragma once

#include <string>

namespace kelvora {

// Human-track samples with a time at or before this (s since 1970) are not
// taken while no recording is open.
constexpr double kEarliestTrackerTime = 1360000000.0;
// Most people the tracker lists.
constexpr int kMaxTrackedHumans = 2048;

// Reads the localisation and human-track files of the period that `path` (one
// of its data files) belongs to: the base is the path up to its last "-", the
// day folder the path's last folder, the data folder the path before it.
// Without an opened recording the data span and the first record's nstotal
// follow the data read. 0, or -1 when neither table grew.
int ReadAudioTrackerData(const std::string& path);

// Reads "<base>-soundloc.txt": SENSOR lines update or add room sensors, data
// lines within the data span become sound-localisation records. Nothing
// happens when the file is missing.
void ReadSensorSoundLocFile(const std::string& base);

// Reads a human-track file (`separator` '\t' as the tracker writes it, or ','
// for the comma form) after applying a stored time shift: samples within the
// data span in time order become human-track samples, and their people are
// listed (at most 2048; "error: too many humans in the list!!" on standard
// output for each one beyond).
void ReadHumanTrackFile(const std::string& path, char separator);

}  // namespace kelvora
