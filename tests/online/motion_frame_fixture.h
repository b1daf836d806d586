// The main engine and analysis record 0 set up for motion-frame tests: robot
// type 9, 10-ms frames, the generators off (only what a test switches on is
// sent), default lip-sync settings, motion tracks for kMotionFixtureFrames
// frames (+ 20), and no format hooks; all given back at the end.
#pragma once

#include <gtest/gtest.h>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "motion/robot_type.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/robot/gaze.h"
#include "online/robot/motion_sender.h"

namespace kelvora::testing {

constexpr int kMotionFixtureFrames = 50;

class MotionFrameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = engine();
        r.robot.format = kRobotTomsa;
        r.frameSamples = 160;
        r.gazeMotionOn = 0;
        r.faceMotionOn = 0;
        r.lipMotionOn = 0;
        FeatExtr& rec = myFeatExtr[0];
        rec.options.lipsync = LipsyncSettings{};
        rec.nstotal = kMotionFixtureFrames * 160;
        rec.nframes = kMotionFixtureFrames;
        ResizeMotionArrays(rec, kMotionFixtureFrames);
        SizeMotionTracksNow(rec.motion);  // as the live engine's records hold them
        samplingCounter = 0;
        lookAtHoldCount = 0;
        motionFormatHooks = {};
    }
    void TearDown() override {
        motionFormatHooks = {};
        EmptyRecord(myFeatExtr[0]);
        myFeatExtr[0].options.lipsync = LipsyncSettings{};
        samplingCounter = 0;
        recsound.Destroy();
    }
    static RecSound& engine() { return *recsound; }
    static LipsyncSettings& S() { return myFeatExtr[0].options.lipsync; }
    static MotionTracks& Tracks() { return myFeatExtr[0].motion; }
    // Fills `track` with `value` over every frame.
    static void Fill(FrameTrack& track, int value) {
        for (int16_t& v : track) v = static_cast<int16_t>(value);
    }
    // Sends frames first .. last; each must give `expected`.
    static void Frames(int first, int last, int expected = 0) {
        for (int f = first; f <= last; ++f) ASSERT_EQ(engine().SendMotion(f), expected) << f;
    }
};

}  // namespace kelvora::testing
