// Recordings for the frame-extraction tests, made at test time with sox, and a
// comparison of every per-frame track of two records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "platform/sys/process.h"

namespace kelvora::testing {

inline int Sox(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"sox", "-R"};
    argv.insert(argv.end(), args.begin(), args.end());
    return sys::RunAndWait(argv);
}

// 1.5 s of very quiet white noise followed by 2 s of a 125 Hz sawtooth at half
// scale, 16 kHz, 16 bits, as folder + "qs.wav". Returns the path ("" on failure).
inline std::string MakeNoiseThenSawtooth(const std::string& folder) {
    std::string q = folder + "q.wav", s = folder + "s.wav", qs = folder + "qs.wav";
    if (Sox({"-n", "-r", "16000", "-b", "16", q, "synth", "1.5", "whitenoise", "vol", "0.001"}) !=
        0)
        return "";
    if (Sox({"-n", "-r", "16000", "-b", "16", s, "synth", "2", "sawtooth", "125", "vol", "0.5"}) !=
        0)
        return "";
    if (Sox({q, s, qs}) != 0) return "";
    return qs;
}

// Reads a wave into rec, sizes its tracks for nstotal / frameshift frames and
// sets the analysis mode and the parameter output folder.
inline void LoadForExtraction(FeatExtr& rec, const std::string& path, short mode) {
    InitFeatExtr(rec);
    ASSERT_EQ(rec.ReadWaveFile(path, false, 0), 0) << path;
    rec.nframes = rec.nstotal / rec.frameshift;
    ResizeFrameArrays(rec, rec.nframes);
    rec.analysis.mode = mode;
    rec.paramOutDir =
        rec.wavDir;  // the extraction thread saves the parameter files beside the wave
}

// Every per-frame track that the frame store fills, of frame a of one record,
// equals frame b of another (deltaPower, which the offline loop derives
// afterwards, and the per-sample band signals are not compared).
inline void ExpectSameFrame(FeatExtr& x, int a, FeatExtr& y, int b) {
    auto singlesX = UndefinedFilledFrameTracks(x), singlesY = UndefinedFilledFrameTracks(y);
    for (size_t t = 0; t < singlesX.size(); ++t) {
        if (singlesX[t] == &x.deltaPower) continue;
        EXPECT_EQ((*singlesX[t])[a], (*singlesY[t])[b]) << "track " << t;
    }
    auto zerosX = ZeroFilledFrameTracks(x), zerosY = ZeroFilledFrameTracks(y);
    for (size_t t = 0; t < zerosX.size(); ++t)
        EXPECT_EQ((*zerosX[t])[a], (*zerosY[t])[b]) << "zero track " << t;
    auto groups = {std::make_pair(&x.f0cand, &y.f0cand), std::make_pair(&x.formant, &y.formant),
                   std::make_pair(&x.hnr, &y.hnr), std::make_pair(&x.parcor, &y.parcor)};
    for (auto [gx, gy] : groups) {
        for (size_t t = 0; t < gx->size(); ++t)
            EXPECT_EQ((*gx)[t][a], (*gy)[t][b]) << "group track " << t;
    }
    // A parameter-file run keeps no mel-cepstrum; c0 .. cp are kept.
    for (size_t t = 0; t < ParcorTracks(x) && !MelCepstrumReleased(x) && !MelCepstrumReleased(y);
         ++t)
        EXPECT_EQ(x.lpcmcep[t][a], y.lpcmcep[t][b]) << "lpcmcep " << t;
    // The sub-frame powers have a margin of 2 frames, not 10.
    bool inX = 5 * static_cast<size_t>(a) + 4 < x.subframePowerLow.size();
    bool inY = 5 * static_cast<size_t>(b) + 4 < y.subframePowerLow.size();
    ASSERT_EQ(inX, inY);
    for (int j = 0; j < 5 && inX; ++j) {
        EXPECT_EQ(x.subframePowerLow[5 * a + j], y.subframePowerLow[5 * b + j]);
        EXPECT_EQ(x.subframePowerMid[5 * a + j], y.subframePowerMid[5 * b + j]);
    }
}

}  // namespace kelvora::testing
