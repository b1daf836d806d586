// One motion frame to the robot (RecSound::SendMotion) for an axis-command
// robot (type 9), the face-table robot (type 17) and the multi-axis robot
// (type 19) with their formats installed: every actuator configured, tracks that move every frame,
// the lines written into a socket pair whose other end a thread drains. The motion timer ticks
// every 10 or 20 ms; a frame has to take far less.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/motion_track_sizing.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "online/robot/motion_sender.h"

namespace kelvora {
namespace {

constexpr int kFrames = 1000;

void ConfigureRecord(FeatExtr& rec) {
    rec.nstotal = kFrames * 160;
    rec.nframes = kFrames;
    ResizeMotionArrays(rec, kFrames);
    LipsyncSettings& s = rec.options.lipsync;
    s = LipsyncSettings{};
    s.jawActuator = 1;
    s.lipCornerActuators[0] = 2;
    s.lipProtrusionActuators[0] = 3;
    s.tongueActuator = 4;
    s.headPitchActuators[0] = 5;
    s.headYawActuator = 6;
    s.headRollActuator = 7;
    s.torsoPitchActuator = 8;
    s.smileActuators[0] = 9;
    s.eyebrowActuators[0] = 10;
    s.eyelidUpperActuators[0] = 11;
    s.eyelidLowerActuators[0] = 12;
    s.eyeballYawActuators[0] = 13;
    s.eyeballYawActuators[1] = 14;
    s.eyeballPitchActuator = 15;
    s.armActuatorMin = 20;
    s.armActuatorMax = 25;
    MotionTracks& m = rec.motion;
    SizeMotionTracksNow(m);  // the live engine's records hold every track
    for (int f = 0; f < kFrames; ++f) {
        const auto v = static_cast<int16_t>((f * 7) % 256);
        for (int a = 1; a < MotionTracks::kActuators; ++a) m.motiontracks[a][f] = v;
        m.lipTracks[0][f] = v;
        m.lipTracks[1][f] = static_cast<int16_t>(255 - v);
        m.headPitchTracks[0][f] = v;
        m.torsoTracks[0][f] = v;
        m.lookTargetTracks[0][f] = 1500;
        m.lookTargetTracks[1][f] = static_cast<int16_t>(v * 4 - 500);
        m.lookTargetTracks[2][f] = 0;
    }
}

void BM_SendMotion(benchmark::State& state) {
    recsound.Construct();
    InstallMotionFormats();  // the face table of type 17, "/movemulti" of type 19
    RecSound& r = *recsound;
    r.robot.format = static_cast<int>(state.range(0));
    r.frameSamples = 160;
    r.sendHeadMotion = r.sendTorsoMotion = r.sendHandMotion = 1;
    r.sendIdleMotion = 1;
    ConfigureRecord(myFeatExtr[0]);
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        recsound.Destroy();
        return;
    }
    r.robot.sock = pair[0];
    r.robot.connected = 1;
    std::thread drain([fd = pair[1]] {
        char buffer[65536];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    });
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.SendMotion(frame));
        frame = (frame + 1) % kFrames;
    }
    r.robot.connected = 0;
    ::shutdown(pair[0], SHUT_RDWR);
    ::close(pair[0]);
    drain.join();
    ::close(pair[1]);
    r.robot.sock = -1;
    recsound.Destroy();
}
BENCHMARK(BM_SendMotion)
    ->Arg(kRobotTomsa)
    ->Arg(kRobotDremin)
    ->Arg(kRobotLurva3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvora
