// Four commands of the view that read or write files outside the ordinary way
// of opening a recording:
//   "Shift label times from list"       cuts listed label files to time ranges
//   "Open Audio-Video (varmolen) Data"  opens a varmolen recording: its
//                                      "-audio.raw", side files and "-segm.ctr"
//   "Read room geometry"                reads the room and its sensor table
//   "Save sensor position"              writes the arrays' poses to a sensor table
// ("Read config file", the fourth, belongs to the application.) Each hands its
// paths to the readers through dlgFilePath, which holds the last path used.
//
// The readers belong to other subsystems and are installed as workers; a
// command whose workers are not all installed stays disabled, and so does
// "Open Audio-Video (varmolen) Data" while a thread works on record 0:
//
//   FileCommandWorkers w;
//   w.openAvVadData = [](const std::string& base) { ... };
//   w.closeLabel = [](CKelvoraView& v) { v.OnCloseLabel(); };
//   SetFileCommandWorkers(std::move(w));
//   RegisterFileCommands(view);           // once, when the view is built
#pragma once

#include <functional>
#include <string>

#include "batch/batch_job.h"

namespace kelvora {

class CKelvoraView;

struct FileCommandWorkers {
    // Cuts the label files of the list in job.list (the name chosen, relative
    // to the current folder); -1 when the list cannot be opened.
    BatchWorker shiftLabelTimesFromList;
    // Reads a varmolen recording (base path without "-audio.raw") into record 0.
    std::function<void(const std::string& basePath)> openAvVadData;
    // Closes label tier curLabelTier, asking whether a modified tier is saved.
    std::function<void(CKelvoraView& view)> closeLabel;
    // The room geometry file and the room-sensor table; -1 when a file
    // cannot be opened.
    std::function<int(const std::string& path)> readRoomGeometry;
    std::function<int(const std::string& path)> readRoomSensors;
    // Gives the loaded arrays their poses from the sensor table in dlgFilePath.
    std::function<int()> applyRoomSensorPoses;
    // The audio tracker's save folder (with its separator); empty until the
    // tracker has run.
    std::function<std::string()> trackerSaveFolder;
};

void SetFileCommandWorkers(FileCommandWorkers workers);
const FileCommandWorkers& GetFileCommandWorkers();

// The parts of a chosen varmolen file: its base path (the path cut back to its
// last hyphen, slash or backslash, without a final hyphen), and the base name
// and folder of the recording in it.
struct VarmolenPaths {
    std::string basePath;  // "/rec/a" for "/rec/a-audio.raw"
    std::string wavBase;   // "a"
    std::string wavDir;    // "/rec/"; "./" when the base path has no folder
};
VarmolenPaths SplitVarmolenPath(const std::string& chosen);

// The clamps of a saved workspace when a varmolen recording opens, for a
// signal of n samples: a selection start beyond n or negative becomes 0, a
// selection end beyond n becomes n - 1 and a negative one 0, a view start
// beyond n or negative becomes 0, a view end beyond n becomes 64000 and one of
// 0 or below becomes n. The view length is left as it is.
void ClampVarmolenWorkspace(int& viewStart, int& viewEnd, int& selStart, int& selEnd, int n);

void OnShiftLabelTimesFromList(CKelvoraView& view);
void OnOpenAvData(CKelvoraView& view);
void OnReadRoomGeometry(CKelvoraView& view);
// Nothing while no array is placed in the tracker's sensor table. Otherwise
// offers "roomsensors.txt" in the program's config folder, then in the
// tracker's configuration copy (configCopyDir), whatever the first answer, and
// writes the table (WriteRoomSensors) to each path chosen.
void OnSaveSensorPosition(CKelvoraView& view);

// Registers the four commands, each with an update handler that enables it
// only while its workers are installed ("Save sensor position" has none).
void RegisterFileCommands(CKelvoraView& view);

}  // namespace kelvora
