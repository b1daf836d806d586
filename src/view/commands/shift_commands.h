// The commands that shift data by hand between the two selection bars
// (shift_commands.cpp), as free functions taking the view:
//
//   OnShiftSignal(view);   // the data at selEnd move to selStart
#pragma once

namespace kelvora {

class CKelvoraView;

// Shifts by hand from the right selection bar to the left one
// (shift_commands.cpp), kept in the shift files; nothing happens while
// a bar lies outside the signal.
void OnShiftArrayData(CKelvoraView& view);
void OnShiftSignal(CKelvoraView& view);  // also refreshes the stereo partner's second channel
void OnShiftHumanTrackData(CKelvoraView& view);
void RepaintShiftedData(CKelvoraView& view);

}  // namespace kelvora
