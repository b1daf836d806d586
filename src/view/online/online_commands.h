// The online engine's commands of the view: "Record audio data" (menu and
// toolbar command 32921, and the START/STOP button 1102), which starts the
// main engine recsound and every numbered engine 1..15 whose
// "config-recsound<n>.txt" exists, and on a second press stops them all.
//
//   RegisterOnlineCommands(view);   // once, when the view is built
//   OnRecordAudioData(view);       // "START": the engines run, timer 4 follows them
//   OnRecordAudioData(view);       // "STOP": the button reads "Stopping..." until
//                                   // timer 4 sees the main engine end
#pragma once

namespace kelvora {

class CKelvoraView;

// The twelve display spins as an online run starts them: the zoom spin 1004,
// then 1401 .. 1410 and 1412, in that order.
struct SpinPosition {
    int id;
    int position;
};
constexpr SpinPosition kOnlineSpinPositions[12] = {{1004, 0},  {1401, 2},   {1402, 81}, {1403, 33},
                                                   {1404, 50}, {1405, -50}, {1406, 70}, {1407, -20},
                                                   {1408, 60}, {1409, 0},   {1410, 32}, {1412, 1}};

void RegisterOnlineCommands(CKelvoraView& view);

// "Record audio data" (online_commands.cpp): starts the main engine and
// the numbered engines whose files exist, or stops them all.
void OnRecordAudioData(CKelvoraView& view);

// Steps of an online run's start that the paralinguistic recording shares.
// The view as a run starts: no tiers, the signal's start shown, no
// selection, no microphone arrays.
void ClearViewForOnlineRun(CKelvoraView& view);
// The view of a running engine: record 0's whole ring shown, the display
// spins at their online positions.
void ShowOnlineRun(CKelvoraView& view);
// Record 0's frame analysis and the four panels it feeds, on when the main
// engine saves parameters ("[save param]"), else off.
void FollowSaveParam(CKelvoraView& view, bool analyse);

}  // namespace kelvora
