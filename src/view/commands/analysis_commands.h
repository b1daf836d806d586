// The view's analysis commands: frame feature extraction of the open
// recording (one worker thread per record, watched by timer 2), its two list
// variants, utterance and syllable segmentation into label tiers, the
// per-segment analyses of the current tier, and the workers of the batch
// tools whose front ends batch_commands.cpp holds.
//
// The members of CKelvoraView are in analysis_commands.cpp and
// analysis_list_commands.cpp; this header holds the pieces they share, which
// the tests also call:
//
//   const int ms = view.PanelSpin(kSpinAnalysisWindow).GetPos();
//   SetF0WindowSetting(rec, AnalysisFrameLength(ms, fs));             // record_edits.h
//   WaveList list;
//   if (ReadWaveList(path, WaveListFolder::kFirstLine, list)) ...
//   WriteSyllableSegmentation(path, rec, rec.nframes);                 // "-syllseg.ctr"
//
// The batch tools, the android motion writer and the face data of the eye
// blinks belong to other subsystems and are installed as workers; the front
// ends of the batch tools are rows of batch_commands.cpp, each disabled while
// its worker is not installed:
//
//   AnalysisCommandWorkers w;
//   w.mergeSegmentsToIpus = MergeSegmentsToIpus;   // int(BatchJob&)
//   SetAnalysisCommandWorkers(std::move(w));
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_job.h"

namespace kelvora {

class CKelvoraView;
struct FeatExtr;

struct AnalysisCommandWorkers {
    // The batch tools: each reads the list named in its job and processes
    // every listed file; -1 when the list cannot be opened.
    BatchWorker mergeSegmentsToIpus;
    BatchWorker mergeLaughSegments;
    BatchWorker saveCleanTextList;
    BatchWorker batchLastSyllableDetection;
    BatchWorker batchUtteranceSegmentation;
    // Writes the android motion file of the record's first `frames` frames;
    // -1 without motion data, -2 when the file cannot be created.
    std::function<int(FeatExtr& rec, const std::string& path, int frames)> saveAndroidMotion;
    // Skeleton (face) frames the audio tracker holds for a device.
    std::function<int(int device)> skeletonFrameCount;
    // Fills the next free tier with the eye blinks of signal k (0-based);
    // 0 on success.
    std::function<int(int signal)> segmentEyeBlinks;
};

void SetAnalysisCommandWorkers(AnalysisCommandWorkers workers);
const AnalysisCommandWorkers& GetAnalysisCommandWorkers();

// The analysis frame length in samples of a frame-length spin position in ms:
// spinMs x fs / 1000, rounded half away from zero (32 ms at 16 kHz: 512).
short AnalysisFrameLength(int spinMs, float fs);

// Where the folder of a wave list comes from.
enum class WaveListFolder {
    kFirstLine,       // line 1 is always the folder
    kFirstLineOrList  // line 1 is the folder unless it ends in ".wav" or ".raw";
                      // then it is an entry in the list's own folder
};

// A wave list: the folder (with a trailing "/" added when it ends in neither
// separator) and the full path of each entry: the folder followed by the
// line, with ".wav" appended unless the line ends in ".wav" exactly (case
// matters: "x.WAV" names "x.WAV.wav"). Empty lines are skipped.
struct WaveList {
    std::string folder;
    std::vector<std::string> waves;
};
// False when the list cannot be opened.
bool ReadWaveList(const std::string& path, WaveListFolder rule, WaveList& list);

// Writes the syllable segmentation file of the record's syllable codes
// (frameState) over frames 1 .. frames - 2: a boundary where a code above 5
// follows one below 5 or precedes one below 5; one row per stretch between
// boundaries, the last up to the end of the signal. 0, or 1 when the file
// cannot be created.
int WriteSyllableSegmentation(const std::string& path, const FeatExtr& rec, int frames);

// The same from the spectral-change marks (specPeaks, 10 at a boundary), with
// four decimals.
int WriteSpectralChangeSegmentation(const std::string& path, const FeatExtr& rec, int frames);

// Analysis commands (analysis_commands.cpp, analysis_list_commands.cpp).
// Frame feature extraction of record 0, or of every channel of the
// current array, in worker threads watched by timer 2; with noFileDialog
// it returns once record 0's parameter files are written.
void OnFrameFeatureExtraction(CKelvoraView& view);
// The list variants: extract, or post-process again from the stored
// files, the features of every wave of a list on the window's thread.
void OnListFrameFeatureExtraction(CKelvoraView& view);
void OnListBestF0Path(CKelvoraView& view);
void OnSaveCurrentFrame(CKelvoraView& view);
void OnUtteranceSegmentation(CKelvoraView& view);
void OnFixUtteranceSegmentation(CKelvoraView& view);
void OnSyllableSegmentation(CKelvoraView& view);
// The syllable segmentation from the spectral-change marks (no command).
void OnSpectralChangeSegmentation(CKelvoraView& view);
void OnProcessLastSyllableTone(CKelvoraView& view);
void OnBestF0PathPerSegment(CKelvoraView& view);
void OnSegmentFeatureExtraction(CKelvoraView& view);
void OnSegmentEyeBlink(CKelvoraView& view);
// Reads a segmentation file into the next free tier and makes it current;
// false when no tier is free or the file cannot be read.
bool ReadSegmentationTier(CKelvoraView& view, const std::string& path);

}  // namespace kelvora
