// The display model: what the painter and the view's displays read of an
// analysis record (FeatExtr, feat_extr.h), as read-only references into it.
// The record itself is megabytes of tracks and work areas; the panels need its
// geometry, its samples and some of its tracks, and only display_model.cpp
// sees the whole record.
//
//   void PaintPower(PanelView& v, const DisplayRecord& rec);  // reads rec.power
//   PaintPower(view, myFeatExtr[0]);       // a record is shown as it is
//   const float fs = ShownRecord(0).sampfreq;
//
// A DisplayRecord refers to its record and lives no longer than a call.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "analysis/frame/track_values.h"
#include "analysis/record/audio_visual_block.h"
#include "analysis/record/detector_settings.h"
#include "analysis/record/lipsync_settings.h"
#include "analysis/record/motion_tracks.h"

namespace kelvora {

struct FeatExtr;
struct FrameAnalysis;
struct NoiseSuppressor;
enum class RecordSwitch;

// The 1-based index of the current record (defined with the records).
extern int nSignal;

struct DisplayRecord {
    // Implicit: wherever a record is passed, the panels see it as it is.
    DisplayRecord(const FeatExtr& rec);  // NOLINT(google-explicit-constructor)

    // True when both show the same record.
    bool SameRecord(const DisplayRecord& other) const { return &source == &other.source; }

    const FeatExtr& source;  // the record shown, for display_model.cpp

    // The geometry.
    const float& sampfreq;
    const short& lpcorder;
    const short& frameshift;
    const short& framelength;
    const short& framelength2;
    const short& halfframelength;

    const int& nstotal;
    const int& nframes;
    const int& nChannels;
    const std::atomic<int>& busy;
    const int& robotType;
    // What the panels read of the record's options (FeatExtrOptions).
    struct Options {
        const int& f0candState;
        const int& parcorState;
        const int& angleState;
        const int& rmsState;   // power tracks
        const int& nacfState;  // autocorrelation tracks
        const short& powerThreshold;
        const short& powerAfThreshold;
        const short& f0WindowSetting;
        const int& echoGainBalance;
        const short& displayFftSize;  // the spectrogram's FFT size and column step, samples
        const short& displayStep;
        const short& paramFormat;     // parameter files: 1 text, 0 binary
        const short& perSegmentMode;  // post-processing per segment of the current tier
        const LipsyncSettings& lipsync;
        const AudioVisualBlock& avBlock;
        const short& f0Method;  // an F0Method (f0_method.h)
        // The utterance segmentation's margins and pause lengths, ms.
        const short& preRoll;
        const short& afterRoll;
        const short& minUtteranceDur;
        const short& pauseDur;
    } options;
    const std::string& wavBase;
    const std::string& wavExt;
    const std::string& wavDir;
    const std::string& wavBase2;  // the second channel's file, when it has its own
    const std::string& wavDir2;
    const std::string& wavOutDir;    // where the record's waves are written, with "/"
    const std::string& paramOutDir;  // where its parameter files are written, with "/"

    // The signal and the tracks the panels draw.
    const FrameTrack& samples;
    const FrameTrack& samples2;
    const FrameTrack& power;
    const FrameTrack& sonorantPower;
    const FrameTrack& highPower;
    const FrameTrack& power1000to2500;
    const FrameTrack& f0semitone;
    const FrameTrack& deltaF0;
    const FrameTrack& periodicity;
    const FrameTrack& peakRatio;
    const FrameTrack& lobeWidthRatio;
    const FrameTrack& bestLag;
    const FrameTrack& a1a3;
    const FrameTrack& f1f3syn;
    const FrameTrack& h1a1;
    const FrameTrack& breathpow;
    const FrameTrack& f0reliability;
    const FrameTrack& frameState;
    const FrameTrack& aspirationFlags;
    const FrameTrack& vfflags;
    const FrameTrack& subframePowerLow;
    const FrameTrack& subframePowerMid;
    const std::vector<FrameTrack>& f0cand;
    const std::vector<FrameTrack>& formant;
    const std::vector<FrameTrack>& parcor;
    const std::vector<FloatTrack>& lpcmcep;
    const MotionTracks& motion;
    const BreathyConfig& breathyConfig;
    const NoiseSuppressor& noiseSuppressor;  // its compensation curves mask the spectrogram
    const FrameTrack& specPeaks;             // spectral-change marks, 10 at a boundary
    const FrameAnalysis& analysis;           // the work area of the last frame analysed
    const int& calcSubBands;                 // 1 when edits of the signal recompute its sub-bands
    const double& meanSpeechPower;           // linear, squared sample units; 0 while unknown
};

// The record's whole frames (FrameCount of frame_track.h).
int FrameCount(const DisplayRecord& rec);

// Element `index` (from 0) of the analysis records, and their count.
DisplayRecord ShownRecord(int index);
int ShownRecordCount();

// The index of the current record (nSignal - 1, kept inside the records).
int CurrentRecordIndex();

// The value of one of the record's menu switches (record_edits.h).
int RecordSwitchValue(const DisplayRecord& rec, RecordSwitch which);

}  // namespace kelvora
