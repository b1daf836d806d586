// The view's timer steps (view_timers.cpp), dispatched by
// CKelvoraView::OnTimer: play cursor and end of playback, end of extraction
// and loading, inter-channel suppression and the long press.
#pragma once

namespace kelvora {

class CKelvoraView;
struct FeatExtr;

// Continuous play's following of the segments at play position p
// (samples): selects the segment-list entry that holds p (kNoSegment in a
// gap), scrolls the grid to it and repaints when it changed (timer 1).
void FollowSegmentAt(CKelvoraView& view, int p);
void OnPlayTimer(CKelvoraView& view);
void EndPlayback(CKelvoraView& view);  // HaltPlayback, then again from the start when repeating
void MovePlayCursor(CKelvoraView& view, int p);
void OnExtractionTimer(CKelvoraView& view);
void OnLoadTimer(CKelvoraView& view);
void OnWorkerEndTimer(CKelvoraView& view);
// Whether the last loading brought any feature family of records 0 and 1.
bool ParametersLoaded(const CKelvoraView& view);
void OnInterChannelTimer(CKelvoraView& view);
void OnLongPressTimer(CKelvoraView& view);
// Busy flags of the records the workers use: records 0 and 1, or one per
// channel of the current array.
int BusyRecordCount(const CKelvoraView& view);
// The record whose thresholds the spins show: nSignal's, or the first
// while the audio tracker runs.
FeatExtr& ThresholdRecord(CKelvoraView& view);
// The power spins from the record's threshold (unless automatic).
void ShowPowerThresholdSpins(CKelvoraView& view, const FeatExtr& rec);

}  // namespace kelvora
