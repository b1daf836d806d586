// Which signal the view shows: channel nSignal of a stereo recording, of the
// current microphone array (curArray) or of the audio tracker's output
// streams. F4 and F5 step the channel (CKelvoraView::OnNextChannel,
// OnPreviousChannel), F6 and the radio buttons 7100..7109 the array, and
// SelectArray shows curArray (channel_switching.cpp):
//
//   curArray = 2;
//   SelectArray(*view);   // radio button 7102 checked, title, cursor displays
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;

// The window title of channel `channel` of an array's recording:
// folder, name, "-c" and the channel in two digits, "." extension, and the
// array's index in brackets ("/d/rec-c03.wav(1)").
std::string ArrayTitle(const std::string& folder, const std::string& name, int channel,
                       const std::string& ext, int array);

// Registers this file's commands with the view (called once, by the command table).
void RegisterNavigationCommands(CKelvoraView& view);

// Channel and array switching (channel_switching.cpp). F4 and F5 step
// the displayed channel (nSignal) over a stereo file, the channels of the
// arrays or the audio tracker's streams; F6 and the radio buttons
// 7100..7109 pick the array; SelectArray shows curArray.
void OnNextChannel(CKelvoraView& view);
void OnPreviousChannel(CKelvoraView& view);

// After a command wrote its result into the second channel: shows `done` in
// the status bar, redraws the panels and the spectrogram, and steps to the
// next channel as F4 does.
void ShowSecondChannelResult(CKelvoraView& view, const char* done);
void OnNextArray(CKelvoraView& view);
void SelectArray(CKelvoraView& view);
// What F4 (direction +1) and F5 (-1) run, with or without Shift held.
void StepChannel(CKelvoraView& view, int direction, bool shift);
void StepArrayChannel(CKelvoraView& view, int direction, bool shift);
void ShowRecordTitle(CKelvoraView& view);

}  // namespace kelvora
