// Rotation angles of the head or body ("-ang.txt", "-bodyang.txt",
// "-body-ang.txt"), read into device row 0 or 1 of an analysis record's angle
// tracks, and their summaries in the label columns of a tier.
//
//   ReadRotationAngleFile(rec, row, path);           // a whole file, one row
//   if (IsBodyAngleFile(path)) AngleChangeToLabels(rec, labelTiers[row]);
//   else AngleRangeToLabels(rec, labelTiers[row]);
//   ReadSegmentAngleFile(rec, a, b, s, path);         // lines a..b at frame s
//   InvertSecondAngle(rec, row);
//
// The file: "rate k", k lines skipped, then one line per 10 ms frame of six
// values separated by blanks or tabs: an ignored value, three angles in
// degrees (stored in tenths, truncated), angleAux1 = 100 - trunc(v x -70) and
// angleAux2 = trunc(v x 100). "NaN" and -1000.0 are missing (-10000); a
// missing sixth value is missing too, a missing second to fifth value reads
// as 0. angleDeltaTracks hold the 4-frame differences at the middle frame.
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// Reads a whole file into device row `row` (0 or 1), up to the signal's frame
// count; the row's tracks start empty. With invalid features, row 0 first
// sizes the motion tracks for the record's frames when they are not sized for
// them yet (sizing clears the other row, which may hold a file already read). angleAux2 is centred
// on its mean over frames 2..n-3 and the differences are formed (n = frames read, both only when n
// > 4). Sets motionFrameRate and motionKind = 2. 0, or -1 when the file cannot be opened.
int ReadRotationAngleFile(FeatExtr& rec, int row, const std::string& path);

// Frame lines firstRow..lastRow of a file (counted from 0 after the skipped
// lines) into device row 0 from startFrame on, then centring over the pasted
// frames and their differences. Reading stops after lastRow, when the line
// number reaches the signal's frame count, or at the end of the file.
// 0, or -1 when the file cannot be opened.
int ReadSegmentAngleFile(FeatExtr& rec, int firstRow, int lastRow, int startFrame,
                         const std::string& path);

// True for the body-angle names "-bodyang.txt" and "-body-ang.txt".
bool IsBodyAngleFile(const std::string& path);

// Label columns of a tier from device row `row` (the tier's own index): the
// change of the second angle (label3) and of the first angle (label4) between
// a label's start and end frame, in degrees "%.1f". Stops at the first label
// whose start or end frame lies beyond the signal. Returns 0.
int AngleChangeToLabels(const FeatExtr& rec, LabelTier& tier, int row);

// label3 = the range (largest minus smallest) of the second angle over a
// label's frames (end frame excluded, missing values skipped) in degrees
// "%.1f", or "-10000" when none exists. Stops like AngleChangeToLabels.
int AngleRangeToLabels(const FeatExtr& rec, LabelTier& tier, int row);

// Negates the second angle of a device row in every frame; missing values stay.
void InvertSecondAngle(FeatExtr& rec, int row);

}  // namespace kelvora
