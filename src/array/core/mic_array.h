// The microphone-array records: the global array myMicArray of 10 `MicArray`
// records, the number of loaded arrays and the selected one.
//
// A record holds one array's recording, geometry and pose, its localisation
// settings (from "config-soundlocalization.txt"), its look-direction grid and fine
// meshes with their steering vectors, and the per-block localisation results. All
// array computations run at 16000 Hz whatever the recording says.
//
// A record is built by the program's global-records object (base/global_record.h):
// it starts with empty lists and the defaults below, and destroying it frees every
// buffer it holds. Its FFT tables are built once by the start-up loader
// (myMicArray[i].fft.FFTof1Dim()). An opener uses the localisation state so:
//
//   MicArray& a = myMicArray[i];
//   a.nstotal = samples; a.N_arraysignals = channels;
//   a.InitSoundLoc(recordingFolder);      // settings, grid, meshes, MUSIC state; locMode 1
//   if (a.AllocSoundLocResults() != 0) ... // do not localise this array
//   ... fill a.signals, set a.channelEnabled, localise (music_localization.h) ...
//   a.DeleteSoundLocParams();             // before reopening and at exit, in this order
//   a.FinalizeSoundLoc();
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "array/core/direction_grid.h"
#include "array/core/localization_keys.h"
#include "array/core/sensor_geometry.h"
#include "base/global_record.h"
#include "dsp/fft.h"
#include "linalg/matrix.h"

namespace kelvora {

constexpr int kArraySampleRate = 16000;  // Hz, every array computation
constexpr int kMaxNeighbours = 32;       // neighbour slots per grid direction
constexpr int kRangeCount = 50;          // candidate source distances 0.1 .. 5.0 m
constexpr size_t kRangeTagLength = 15;   // longest range tag kept
constexpr size_t kArrayNameLength = 31;  // longest geometry or set-up name kept

constexpr int kMaxPeaks = 16;  // peak slots of one block's search

using NeighbourList = std::array<int, kMaxNeighbours>;  // grid direction indices

// Where MicArray::MusicResponse takes a^H a of a steering vector from.
enum class SteeringNorm {
    kCached = 0,    // steeringNorm, precomputed for the main grid
    kComputed = 1,  // computed from the vector (the fine and range meshes)
};

// MUSIC responses of the directions of one grid or mesh.
struct ResponseRows {
    // K + 4 rows of one value per direction, dB: rows 0..K-1 per response bin,
    // rows K, K+1, K+2 the whole, lower and upper band; row K+3 unused.
    std::vector<std::vector<double>> bins;
    // 4 rows of one value per direction, linear mean response: [0] whole band,
    // [1] bins up to fmidBin, [2] bins above it, [3] unused (0).
    std::vector<std::vector<double>> bands;
};

struct MicArray {
    FftTables fft;              // the array's FFT object, built at start-up
    std::string baseName;       // base name of the channel files, also of the result files
    std::string folder;         // folder of the channel files, ending with a separator
    std::string recordingName;  // last level of the result folders
    std::string extension;      // extension of the channel files
    std::atomic<int> locRunState{
        0};              // 0 idle, 1 online localisation, 2 offline localisation thread
    int nstotal = 0;     // samples per channel of the loaded recording
    int sampleRate = 0;  // Hz, from the first channel's wave header; 0 before any wave
    int timeShift = 0;   // time shift of the recording, samples

    // Localisation settings (their keys, defaults and ranges: kLocalizationSettings).
    int BLOCK_LENGTH = kLocalizationSettings.blockLength.defaultValue;  // samples
    int fix_nos = kLocalizationSettings.fixNos.defaultValue;  // sources for the noise subspace
    int max_nos = kLocalizationSettings.maxNos.defaultValue;  // most peaks searched per block
    double th_response = kLocalizationSettings.thResponse.defaultValue;  // peak threshold, dB

    // Pose in the room.
    int posX = kArrayPlacement.posX.defaultValue;  // mm
    int posY = kArrayPlacement.posY.defaultValue;
    int posZ = kArrayPlacement.posZ.defaultValue;
    float rotX = kArrayPlacement.rotX.defaultValue;  // degrees
    float rotY = kArrayPlacement.rotY.defaultValue;
    float rotZ = kArrayPlacement.rotZ.defaultValue;
    int sensorId = kArrayPlacement.sensorId.defaultValue;  // sensor id in the room, -1 none
    int selectedInRoom = 0;                                // 1 = marked in the room view
    int curBlock = 0;  // block whose rays the room view draws; set by the triangulation

    SensorGeometry sensorgeometry;
    int N_SENSORS = 0;  // sensors used for localisation
    float angleStep = kLocalizationSettings.angleStep.defaultValue;  // grid step, degrees
    float azimuthRange[2] = {kLocalizationSettings.azimuthMin.defaultValue,
                             kLocalizationSettings.azimuthMax.defaultValue};  // degrees
    float elevationRange[2] = {kLocalizationSettings.elevationMin.defaultValue,
                               kLocalizationSettings.elevationMax.defaultValue};  // degrees
    int NFFT = kLocalizationSettings.nfft.defaultValue;  // frame length and FFT size, samples
    // Source distance for near-field steering, m; 0 far field.
    float sourceRange = static_cast<float>(kLocalizationSettings.sourceRange.defaultValue);
    float soundVelocity = kLocalizationSettings.soundVelocity.defaultValue;  // m/s
    int soundLocLoaded = 0;  // 1 = a result file has been read into the results
    int musicLoaded = 0;     // 1 = a MUSIC spectrogram file has been read
    std::string pathBuffer;  // path of the result file being opened
    // 0 free, 1 while a frame is analysed, 2 while a block is localised; the
    // analysis takes it with a compare-and-swap.
    std::atomic<int> busy{0};

    std::vector<std::vector<int16_t>> signals;     // N_arraysignals channels of nstotal samples
    std::vector<std::vector<int16_t>> extraPower;  // per extra channel one value per block
    std::vector<int16_t> extraThreshold;           // per extra channel
    int N_arraysignals = 0;  // channels loaded; those beyond N_SENSORS are extra channels
    int channelEnabled[kMaxArraySensors] = {};  // per sensor 1 = analysed, 0 = skipped

    // Per-block results, nblocks = nstotal / BLOCK_LENGTH + 1 rows.
    std::vector<int> sourceCount;                 // sources found per block
    std::vector<std::vector<int16_t>> azimuth;    // N_SENSORS per block, 0.1 degree, -10000 none
    std::vector<std::vector<int16_t>> elevation;  // N_SENSORS per block, 0.1 degree, -10000 none
    std::vector<std::vector<int16_t>> range;      // N_SENSORS per block, mm, -10000 none
    std::vector<std::vector<int16_t>> power;      // N_SENSORS per block, MUSIC power dB x 100
    std::vector<std::vector<int16_t>> musicRows;  // Ndir per block, dB x 100
    std::vector<NeighbourList> neighbours;        // per grid direction, neighbourCount used
    std::vector<int16_t> neighbourCount;          // per grid direction

    ArraySetup arraysetup;      // the localisation grid, absolute directions
    ArraySetup arrayfine;       // offsets -3..3 degrees, step 1
    ArraySetup arrayfine2;      // offsets -5..5 degrees, step 2
    ArraySetup arrayfine3;      // offsets -7..7 degrees, step 3
    ArraySetup arrayfinerange;  // one entry per candidate distance, zero offsets
    int numRanges = 0;
    std::vector<float> ranges;  // candidate distances, m

    int frameLength = 0;     // = NFFT, samples
    int frameShift = 0;      // samples; 0 until a supported NFFT is read
    int framesPerBlock = 0;  // BLOCK_LENGTH / frameShift
    int nBinsTop = 0;        // fhighBin + 1
    int nBins = 0;           // NFFT / 2 + 1
    int FLOW = kLocalizationSettings.freqLow.defaultValue;  // band frequencies, Hz
    int FMID = kLocalizationSettings.freqMid.defaultValue;
    int FHIH = kLocalizationSettings.freqHigh.defaultValue;
    int flowBin = 0, fmidBin = 0, fhighBin = 0;  // FFT bins of the band frequencies
    int TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = 0;   // fhighBin - flowBin + 1
    int NUMBER_OF_BINS_FOR_RESPONSE1 = 0;        // fmidBin - flowBin + 1
    int NUMBER_OF_BINS_FOR_RESPONSE2 = 0;        // fhighBin - fmidBin
    std::string rangeTag{kFarFieldTag};          // "FAR" or "NEAR%.1f"
    std::string geometryName;  // name of the sensor geometry or of the set-up file
    int locMode = 0;           // 1 after InitSoundLoc; frames are analysed on demand in 1 and 3
    std::string soundlocDir, musicDir;  // result folders
    std::vector<std::vector<int16_t>> refAzimuth,
        refElevation;  // per reference source and block, 0.1 degree
    int numRefSources = 0;
    std::vector<int16_t> blockSourceCount;  // active sources per block from the reference data
    int nos = 0;            // source count of the noise subspace of the current block
    std::string setupFile;  // path of the set-up file named by "[setup file]"

    // MUSIC frequency bands as the frame analysis display shows them: the
    // number of bands and the FFT bin of each (0 .. nBins - 1). Their
    // eigenvalues are the rows of eigValues whose binIndex is that bin.
    int numBands = 0;
    std::vector<int> bandBins;

    // MUSIC work state (music_localization.h), made by InitSoundLoc and freed by
    // FinalizeSoundLoc. N = N_SENSORS, B = framesPerBlock, K = the response bins
    // flowBin .. fhighBin.
    std::vector<std::vector<double>> frameBuf;  // kMaxArraySensors frames of NFFT samples
    std::vector<double> window;                 // Hamming window of NFFT points
    std::atomic<bool> announceRun{false};       // print the run notice at the next frame
    int frameInBlock = 0;                       // frames analysed into the current block
    // B matrices of N x NFFT: row m + 1, column k + 1 = bin k of sensor m in that frame.
    std::vector<linalg::Matrix> blockSpectra;
    std::vector<linalg::Matrix> corrMatrix;      // K spatial correlation matrices, N x N
    std::vector<linalg::Matrix> eigVectors;      // K matrices N x N, columns by falling eigenvalue
    std::vector<std::vector<double>> eigValues;  // K x N, falling
    std::vector<std::vector<double>> normEigValues;  // K x N, divided by the largest
    std::vector<std::vector<double>> steeringNorm;   // (fhighBin + 1) x Ndir: a^H a of the grid
    std::vector<int> binIndex;                       // K: FFT bin of each response bin
    // The main grid's rows: per-bin and band responses in dB (laid out as
    // ResponseRows::bins; a block fills the per-bin rows of the bandBins only,
    // the rows the localisation map reads) and linear band means (as
    // ResponseRows::bands). The meshes' rows are filled alike.
    std::vector<std::vector<double>> binSpectra;
    std::vector<std::vector<double>> bandSpectra;
    ResponseRows fineSpectra, fine2Spectra, fine3Spectra;  // of arrayfine, arrayfine2, arrayfine3
    std::array<ResponseRows, kMaxPeaks> rangeSpectra;      // of arrayfinerange, one per peak slot
    // K x Ndir: linear per-bin grid responses summed over the blocks localised
    // since the caller cleared it; responseSumState is the caller's (1 summing, 2 averaged).
    std::vector<std::vector<double>> responseSum;
    int responseSumState = 0;
    double peakAngles[kMaxPeaks][2] = {};  // rough peak per slot: azimuth, elevation, radians
    int16_t peakDeg10[kMaxPeaks][2] = {};  // peak per slot: azimuth, elevation, 0.1 degree
    double gaussWidth[2] = {0.3, 0.4};     // deflation bump: azimuth, elevation widths, rad
    // Work areas: snapshots of one bin (N x B), the decomposition's second matrix
    // (N x N), the FFT of one frame (NFFT each), the grid's steering vectors of the
    // response bins laid out for the response loop (music_localization.cpp).
    linalg::Matrix snapshots, svdWork;
    std::vector<double> fftRe, fftIm;
    std::vector<double> gridSteering;
    bool gridTurned = false;  // gridSteering holds first bins and turns (phase-ramp grids)
    // The grid's directions as unit vectors (x, y, z rows, Ndir each) for the
    // deflation's turns, and the steering vectors and norms of one fine or range
    // mesh, laid out for the response loop.
    std::vector<double> gridUnitVectors[3];
    std::vector<double> meshSteering;

    // Reads the settings from "config/config-soundlocalization.txt" of the
    // recording folder, its parent or the program folder, builds the grid, the fine
    // meshes and the range mesh, and sets locMode 1 when the frame shift is known.
    void InitSoundLoc(const std::string& recordingFolder);
    // Reads a binary set-up file into `grid` (angles and steering vectors) and the
    // settings it carries. 0, or -1 when the file is missing or refused.
    int ReadSetupFile(const std::string& path, ArraySetup& grid);
    // Sizes the per-block results, the neighbour table and the channel signals.
    // 0, or -1 when a grid direction has kMaxNeighbours neighbours or more.
    int AllocSoundLocResults();
    // Frees the results and empties the channel signals. 0, or -1 (nothing freed)
    // when nstotal <= 0 or BLOCK_LENGTH is 0.
    int DeleteSoundLocParams();
    // Frees the MUSIC work state, the grids, the meshes and the candidate distances.
    void FinalizeSoundLoc();

    // MUSIC localisation (music_localization.h).
    // Cuts frame k of block b from each sensor's channel into frameBuf: NFFT
    // samples from k x frameShift + b x BLOCK_LENGTH - BLOCK_LENGTH/2 - NFFT/2 on,
    // circular over the first L samples (the signal or ring length), pre-emphasised,
    // Hamming-windowed and scaled to -1 .. 1. 0, or -1 without a frame set-up or L.
    int CutFrame(int k, int b, int L);
    // Adds the spectra of one frame per sensor (frames[m], NFFT values) to the
    // current block. A disabled sensor or an all-zero frame keeps its row of that
    // frame's spectra as it was. Takes the busy word (1) for the frame.
    void AnalyzeFrame(const std::vector<std::vector<double>>& frames);
    // Localises block r from the frames analysed since the last call and stores its
    // sources (and, while locRunState is not 0, its spectrogram row) at index r.
    // Takes the busy word (2) while it builds the correlation matrices.
    void LocalizeBlock(int r);
    // LocalizeBlock when r <= nstotal / BLOCK_LENGTH and locMode is 1 or 3.
    void LocalizeBlockAt(int r);
    // Response of direction d of `mesh` over the response bins of the current
    // block: binRows[j][d] in dB (per response bin j), bandRows[0..3][d] the linear
    // band means. The main grid's responses are also added to responseSum.
    void MusicResponse(const ArraySetup& mesh, int d, std::vector<std::vector<double>>& bandRows,
                       std::vector<std::vector<double>>& binRows, SteeringNorm normMode);
    // Takes the peaks of block r's whole-band spectrum into its result row.
    void SearchPeaks(int r);

    // Frames of the current block left out of its analysis; the block's frame
    // loop runs while frameInBlock + framesSkipped < framesPerBlock.
    int framesSkipped = 0;

    MicArray() = default;
    ~MicArray();
    MicArray(const MicArray&) = delete;
    MicArray& operator=(const MicArray&) = delete;
};

constexpr int kMicArrays = 10;
extern GlobalRecordArray<MicArray, kMicArrays> myMicArray;
extern int numArrays;  // loaded arrays, 0 none
extern int curArray;   // 0-based index of the selected array
// The offline inter-channel suppression's state word: non-zero while its job
// runs, 0 once it has finished; the job writes the suppressed channels into the
// current array's signals while the window's timer shows them.
extern std::atomic<int> icsRunState;

// --- Online localisation progress, read by the view's timer and painter.
// The block of myMicArray[0] that the online localisation finished last;
// written by the array engine's localisation thread after the block's results.
extern std::atomic<int> onlineSoundLocBlock;
// 1 while the online array engine runs and owns the arrays' block analysis.
extern std::atomic<int> arrayEngineRunning;

}  // namespace kelvora
