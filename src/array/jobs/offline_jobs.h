// The offline jobs on loaded arrays: MUSIC localisation of whole recordings
// into their result and spectrogram files, beamforming of the current array's
// whole recording towards one direction, suppression of the cross-talk between
// its channels, and the MUSIC response averaged over a stretch.
//
// The jobs run in worker threads and talk to the window only through run-state
// words: MicArray::locRunState (2 while localising), Beamformer::busy (2 while
// separating) and icsRunState (2 while suppressing). Clearing a word ends its
// job after the current step; StopOfflineArrayJobs does that and joins them.
//
//   if (!OfflineArrayJobRunning()) StartOfflineLocalization(paramDir, SpectrogramFormat::kText);
//   ... the painter reads locRunState and the results ...
//   StopOfflineArrayJobs();                       // the view's Stop
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// soundloc_files.h; declared here alone, so that callers of the stop need not
// include the result-file header.
enum class SpectrogramFormat;

// Localises array i block by block while its locRunState is 2 and writes the
// blocks done: its "-soundloc.txt" below `paramDir`, and its MUSIC spectrogram
// in `format` unless one was loaded (musicLoaded). `blockDone`, when set, is
// called after each block with the number of blocks done. Returns 0, -1 when
// the result file cannot be opened, -2 when the spectrogram file cannot,
// kArrayNotConfigured (no file written) when the array holds no channel or
// its localisation settings give no frames or blocks.
constexpr int kArrayNotConfigured = -3;

// How far the offline localisation has come: the array it works on and the
// blocks of it done.
struct OfflineProgress {
    int array = 0;
    int blocks = 0;
};
OfflineProgress OfflineLocalizationProgress();

// The last position (sample) the whole-signal separation has beamformed.
int OfflineSeparationPosition();
int LocalizeArrayOffline(int i, const std::string& paramDir, SpectrogramFormat format,
                         const std::function<void(int blocks)>& blockDone = {});

// The localisation thread's body: every loaded array in index order, each
// with locRunState 2 while it runs, then marked as holding results. A stop
// request leaves the arrays not yet begun alone.
void OfflineLocalizationThread(const std::string& paramDir, SpectrogramFormat format);

// What the whole-signal separation needs from the view: the marked stretch of
// the initial correlation estimate and the target direction (0.1 degree).
struct SeparationRequest {
    int array = 0;
    int markStart = 0;
    int markEnd = 0;
    int azimuth = 0;
    int elevation = 0;
};

// Beamforms array `array`'s whole recording with its beamformer while its busy
// word is 2 (set by the caller), into the first analysis record's samples (channel 1 of the array
// into its second signal). The weights are computed again at every block.
// Returns 0, or -2 when the initial correlation estimate fails (the beamformer
// is released either way).
int SeparateWholeSignal(const SeparationRequest& request);

// The separation thread's body: busy 2, the separation, the message
// "soundsep offline error" when it failed, busy 0.
void OfflineSeparationThread(const SeparationRequest& request);

// Suppresses the cross-talk between the first min(n, 8) channels of `signals`
// (len samples each) in place with batchNoiseSuppressor, hop by hop; the
// samples after the last hop's output are set to 0 (all of them below 640
// samples). While `running` is given and not 0 the hops go on; a job ended
// early leaves the samples after its last output unchanged. Returns 0.
int SuppressInterChannelOffline(int n, std::vector<std::vector<int16_t>>& signals, int len,
                                const std::atomic<int>* running = nullptr);

// The suppression thread's body on array k: icsRunState 2, the suppression,
// each channel j copied into analysis record j, icsRunState 0.
void OfflineInterChannelSuppressionThread(int k);

// Array 0's per-bin MUSIC grid response summed over the whole blocks from
// first / BLOCK_LENGTH up to, not including, last / BLOCK_LENGTH and divided by
// their number (responseSumState 2). With no whole block the sums stay 0.
// Returns 0.
int AverageMusicSpectrum(int first, int last);

// True while a localisation, separation or suppression runs on array k or its
// beamformer (any run-state word set).
bool OfflineArrayJobRunning(int k = 0);

// Start the jobs in worker threads. False when a job already runs on the
// array (or its beamformer) or no thread could be started.
bool StartOfflineLocalization(const std::string& paramDir, SpectrogramFormat format);
bool StartOfflineSeparation(const SeparationRequest& request);
bool StartOfflineInterChannelSuppression(int k);

// Waits until the job threads have ended by themselves, and joins them.
void WaitForOfflineArrayJobs();

// Ends every offline job: clears the run-state words (localisation 2 of each
// array, the beamformers' busy 2, icsRunState) and joins the job threads.
void StopOfflineArrayJobs();

}  // namespace kelvora
