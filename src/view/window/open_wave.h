// Opening waves: the view's "Open" commands (the file dialog, the second
// wave, the next and previous file of the folder and a list of waves) run
// CKelvoraView::OnOpenWave and its kin (open_wave.cpp).
#pragma once

namespace kelvora {

class CKelvoraView;

// Registers this file's commands with the view (called once, by the command table).
void RegisterOpenWaveCommands(CKelvoraView& view);

}  // namespace kelvora
