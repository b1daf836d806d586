// Robot type codes: the value of an online engine's "[robot format]" setting,
// which the callers copy into FeatExtr::robotType of the analysis record whose
// motion goes to that robot. 0 means no robot; there is no code 2.
#pragma once

namespace kelvora {

constexpr int kRobotNone = 0;
constexpr int kRobotQuintar = 1;
constexpr int kRobotAndroid = 3;
constexpr int kRobotPendrock = 4;
constexpr int kRobotHalvinexF = 5;
constexpr int kRobotHalvinexJ2 = 6;
constexpr int kRobotF0 = 7;
constexpr int kRobotHalvinexJ4 = 8;
constexpr int kRobotTomsa = 9;
constexpr int kRobotLayer2 = 10;
constexpr int kRobotLipHeight = 11;
constexpr int kRobotHalvinexJ5 = 12;
constexpr int kRobotBimmo = 13;
constexpr int kRobotBimmo1 = 14;
constexpr int kRobotLurva = 15;
constexpr int kRobotLurva2 = 16;
constexpr int kRobotDremin = 17;
constexpr int kRobotTomsa2 = 18;
constexpr int kRobotLurva3 = 19;
constexpr int kRobotAndroidN = 20;
constexpr int kRobotCommand = 21;  // also named "ostrel"
constexpr int kRobotBeaglebone = 22;

// The robots that take one axis line per actuator (the axis-command family
// without robot type 17, which reaches its face axes through a table).
constexpr bool TakesAxisLines(int robotType) {
    return robotType == kRobotTomsa || robotType == kRobotHalvinexJ5 || robotType == kRobotBimmo ||
           robotType == kRobotBimmo1 || robotType == kRobotTomsa2 || robotType == kRobotAndroidN;
}

// The android family: head pitch and jaw lines of their own.
constexpr bool IsAndroidFamily(int robotType) {
    return robotType == kRobotAndroid || robotType == kRobotPendrock ||
           robotType == kRobotHalvinexF || robotType == kRobotHalvinexJ2 ||
           robotType == kRobotHalvinexJ4;
}

}  // namespace kelvora
