// Merging of the labels of the first tier (labelTiers[0]) into longer units:
//
//   BuildIpuLabels();        // inter-pausal units, written as "-ipu.ctr"
//   BuildLaughterLabels();   // runs of laughter, written as "-warai.ctr"
//
// Both rewrite the tier in place (labels are joined and deleted) and leave
// `modified` alone. Merged texts stay within their cells (1535 bytes for text1
// and text2, 255 for label1 to label5): an addition that would not fit is left
// out and its length is recorded on the merged label: the lost text1 bytes in
// `orig_ti`, the lost text2 bytes in `orig_tf`, and "<n>;" per label column with
// losses appended to `orig_filebase`. These counts run over one unit and restart
// where a pause separates two units.
#pragma once

namespace kelvora {

// Joins neighbouring lexical labels less than 1000 ms apart; non-lexical labels
// (breaths, laughter, coughs, clicks) are never joined. Returns the number of
// text1 and text2 bytes left out over the whole tier.
int BuildIpuLabels();

// Joins runs of laughter labels less than 1500 ms apart, with breaths taken in
// within a run. Returns the number of text1 and text2 bytes left out over the
// whole tier.
int BuildLaughterLabels();

}  // namespace kelvora
