// The head-motion labels and the label alignment (head_motion_labels.cpp), as
// free functions taking the view:
//
//   OnAutoHeadMotionSegmentation(view);   // a new tier of nods and head-up movements
#pragma once

namespace kelvora {

class CKelvoraView;

// "Auto head motion segmentation": a new tier of nods and head-up movements
// from the rotation angles; "Align labels": the label columns of tier 1
// copied into the time-aligned segments of tier 0.
void OnAutoHeadMotionSegmentation(CKelvoraView& view);
void OnAlignLabels(CKelvoraView& view);

}  // namespace kelvora
