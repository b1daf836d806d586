// The real executable connected to a test robot: a spoken vowel is opened
// and analysed, "Connect2Robot" connects the main engine to the robot peer
// of the given "[robot format]" (jaw actuator 6), "Set first motion" sends
// the frame at the selection's start, 0.1 s into the vowel, and the engine
// disconnects; what the robot received until then is returned.
//
//   std::string received = RunSetFirstMotion("tomsa");
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "base/ui_codes.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/spoken_vowel.h"

namespace kelvora::testing {

inline std::string Command(int id) {
    return "command " + std::to_string(id) + "\n";
}

// What a robot of `format` received for the first frame of a selection
// inside the vowel.
inline std::string RunSetFirstMotion(const std::string& format) {
    ProgramCopy program{KELVORA_EXECUTABLE};
    std::filesystem::create_directories(program / "tmp");
    const std::string voice = program / "v.wav", wave = program / "vowel.wav";
    EXPECT_TRUE(MakeSpokenVowel(voice, wave));  // with 0.5 s of silence before it

    LoopbackAcceptor server;
    EXPECT_NE(server.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt", "[robot format]\n" + format +
                                                    "\n[robot host]\n127.0.0.1\n[robot port]\n" +
                                                    std::to_string(server.Port()) + "\n");
    program.Write("config/config-lipsync.txt", "[jaw actuator]\n6\n");
    // The selection starts 0.6 s in: 0.1 s into the vowel.
    program.Write("tmp/vowel-workspace.txt", "vowel\n0\t16000\t9600\t12800\n");

    std::string received;
    std::thread robot([&] {
        ScriptedPeer peer(server.TakeClient(30000));
        if (peer.Connected()) received = peer.ReadFor(30000);  // until the engine closes
    });
    const ProgramRun run = program.RunScript(
        "answer file " + wave + "\nanswer cancel\n" + Command(kIdOpenWave) +
        Command(kIdFrameFeatureExtraction) + Command(kIdConnectToRobot) + "wait 1500\n" +
        Command(kIdSetFirstMotion) + "wait 200\n" + Command(kIdDisconnectFromRobot) + "close\n");
    robot.join();
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    return received;
}

}  // namespace kelvora::testing
