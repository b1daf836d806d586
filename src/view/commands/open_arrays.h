// The commands that open microphone-array recordings: "Open Mic Array file"
// (one array; open next and open previous run it too, with noFileDialog and the
// path in dlgFilePath) and "Open Multiple Mic Arrays" (a first array, then the
// arrays placed beside it, one dialog each). Both load the channels, the room
// files, the stored results and the time shift, build the audio tracker's
// sound-localisation records and set the panels:
//
//   RegisterOpenArrayCommands(view);   // once, from the command table
//   dlgFilePath = path;  view.noFileDialog = 1;  OnOpenMicArrayFile(view);
#pragma once

namespace kelvora {

class CKelvoraView;

void OnOpenMicArrayFile(CKelvoraView& view);
void OnOpenMultipleMicArrays(CKelvoraView& view);

void RegisterOpenArrayCommands(CKelvoraView& view);

}  // namespace kelvora
