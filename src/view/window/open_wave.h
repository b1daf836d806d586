// Opening recordings (open_wave.cpp): the openers beside "Open wave"
// (CKelvoraView::OnOpenWave) and the steps they share.
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;

// Reads a mono wave into record 1, at least as long as record 0, and makes
// each record's second channel the other's samples.
void OnOpenSecondWave(CKelvoraView& view);
// The recording whose dated name starts 300 s after or before the open one,
// in the same folder with the same suffix and extension.
void OnOpenNext(CKelvoraView& view);
void OnOpenPrevious(CKelvoraView& view);
// The same as a continued opening: the tiers, arrays and companion buffers
// of the recording being left stay (no command reaches these).
void OnOpenNextContinued(CKelvoraView& view);
void OnOpenPreviousContinued(CKelvoraView& view);
// Joins the utterances of a list into record 0 and writes them as a wave
// beside the list.
void OnOpenWavesFromList(CKelvoraView& view);
void ResetSegmentList(CKelvoraView& view);
void ForgetOldRecording(CKelvoraView& view);
void OpenReadRecording(CKelvoraView& view, const std::string& path);
void OpenNeighbour(CKelvoraView& view, int stepSeconds);

}  // namespace kelvora
