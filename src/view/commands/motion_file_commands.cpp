/*
 * Menu commands that bring recorded motion into the analysis records and repaint the view. The
 * dialog commands share one path: the record supplies the preset folder and name pattern,
 * AskForFile puts the choice in the global dlgFilePath, a reader fills the record, and view flags
 * are set before the drawing call. Cancelling the first dialog ends a command before anything is
 * read. Angle files go through ReadAnglesIntoRow, which also derives labels, while the segment
 * command opens no dialog and builds its paths from a corpus folder and the current label tier.
 */
#include "view/commands/motion_file_commands.h"

#include <cmath>
#include <string>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "base/ui_codes.h"
#include "motion/android_motion.h"
#include "motion/corpus_list.h"
#include "motion/lip_motion.h"
#include "motion/mocap_files.h"
#include "motion/rotation_angles.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Asks for a file; on OK its path becomes dlgFilePath.
bool AskForFile(const char* filter, const std::string& folder, const std::string& name) {
    const ui::FileDialogResult chosen = ui::OpenFileDialog(filter, folder, name);
    if (!chosen.ok) return false;
    dlgFilePath = chosen.path;
    return true;
}

// The recording's base name without a trailing channel suffix "-c01" or "-c02".
std::string BaseWithoutChannel(const std::string& base) {
    // At most one suffix is removed: "talk-c02" gives "talk", while "talk-c03" comes back
    // unchanged.
    for (const char* suffix : {"-c01", "-c02"}) {
        const std::string s = suffix;
        if (base.size() >= s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0)
            return base.substr(0, base.size() - s.size());
    }
    return base;
}

// A time in seconds as a frame of the record, truncated.
int FrameOf(const DisplayRecord& rec, double seconds) {
    // A frameshift of zero or less gives frame 0 instead of a division by zero. At 16000 Hz with a
    // shift of 160, 0.128 s is 12.8 and becomes frame 12. NaN, infinity and magnitudes from 1e9 up
    // give -1, because converting them to int could be undefined.
    if (rec.frameshift <= 0) return 0;
    const double f = std::trunc(seconds * rec.sampfreq / rec.frameshift);
    return std::isfinite(f) && std::fabs(f) < 1.0e9 ? static_cast<int>(f) : -1;
}

// Reads one angle file into a device row with the summary its name asks for.
void ReadAnglesIntoRow(const std::string& path, int row) {
    // The row serves twice, as the angle row in record 0 and as the index of the label tier that
    // receives the labels.
    FeatExtr& rec = AnalysisRecord(0);
    ReadRotationAngleFile(rec, row, path);
    if (IsBodyAngleFile(path))
        AngleChangeToLabels(rec, labelTiers[row], row);
    else
        AngleRangeToLabels(rec, labelTiers[row], row);
    SetAngleState(rec, 1);
}

// The corpus folder of the selected segment-list entry's tier; "" without one.
std::string SelectedCorpusFolder(const CKelvoraView& view) {
    const int entry = view.selectedSegment;
    // The count and the vector are both tested, so a count larger than the vector cannot lead to
    // an index past its end.
    if (entry < 0 || entry >= segListCount || static_cast<size_t>(entry) >= segListTier.size())
        return {};
    const int tier = segListTier[static_cast<size_t>(entry)];
    if (tier < 0 || tier >= kLabelTierCount) return {};
    return ReadCorpusFolder(CorpusListPath(labelTiers[tier]));
}

}  // namespace

void OnReadAndroidMotion(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (!AskForFile(kAndroidMotionFilter, shown.wavDir, shown.wavBase + "*")) return;
    ReadAndroidMotion(rec, dlgFilePath);
    SetF0candState(rec, 1);
    // The marks span the whole recording with the end inclusive: 16000 samples give 0 to 15999.
    view.selection.markStart = 0;
    view.selection.markEnd = shown.nstotal - 1;
    view.showLabelTiers = 1;
    view.showSpectrogram = 1;
    view.showLipActuatorCommand = 1;
    view.ClearView();
    view.UpdateLayout();
}

void OnReadLipMotion(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (!AskForFile(kLipMotionFilter, shown.wavDir, BaseWithoutChannel(shown.wavBase) + "*.txt"))
        return;
    ReadLipMotionFile(rec, dlgFilePath);
    view.showLipActuatorCommand = 1;
    view.redrawAll = 1;
    view.DrawPanels();
}

void OnReadMotionCapture(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (!AskForFile(kMotionCaptureFilter, shown.wavDir + "mocap/", shown.wavBase + "*.trc")) return;
    // The path is copied because dlgFilePath is overwritten once the capture has been read.
    const std::string path = dlgFilePath;
    ReadTrcFile(rec, path);
    // The name a later save of the capture as android motion proposes.
    dlgFilePath = sys::FileNameOf(path) + ".dat";
    view.redrawAll = 1;
    view.paintReason = kPaintMotionCaptureRead;
    view.DrawPanels();
}

void OnReadRotationAngles(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(0);
    if (!AskForFile(kRotationAngleFilter, rec.wavDir + "ang/", rec.wavBase + "-ang.txt")) return;
    // With signal 2 current the first file fills row 1 and the second fills row 0; otherwise the
    // order is reversed. Cancelling the second dialog keeps the first file's angles, and the view
    // is still redrawn.
    const int row = nSignal == 2 ? 1 : 0;
    ReadAnglesIntoRow(dlgFilePath, row);
    if (rec.nChannels > 1 &&
        AskForFile(kSecondRotationAngleFilter, rec.wavDir2 + "ang/", rec.wavBase2 + "-ang.txt"))
        ReadAnglesIntoRow(dlgFilePath, 1 - row);
    view.ClearView();
    view.UpdateLayout();
}

void OnReadSegmentAngles(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const std::string corpus = SelectedCorpusFolder(view);
    // The arrays are sized to the record's frame count once, before the loop, so that the segments
    // are read into arrays already of full length.
    ResizeMotionArrays(rec, FrameCount(rec));
    if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
    const LabelTier& tier = labelTiers[curLabelTier];
    for (int j = 0; j < tier.nLabels && static_cast<size_t>(j) < tier.orig_filebase.size(); ++j) {
        const size_t k = static_cast<size_t>(j);
        const std::string path =
            CorpusSegmentFile(corpus, tier.orig_filebase[k], "bodyang/", "-body-ang.txt");
        // The reader gets the segment's start and end in its original recording, then its start in
        // the current tier. A nonzero result skips only this segment, and one success is enough to
        // switch the angle state on.
        if (ReadSegmentAngleFile(rec, FrameOf(rec, tier.orig_ti[k]), FrameOf(rec, tier.orig_tf[k]),
                                 FrameOf(rec, tier.ti[k]), path) == 0)
            SetAngleState(rec, 1);
    }
}

void OnInvertRotationAngle(CKelvoraView& view) {
    // nSignal counts from 1, so 0 or a number above the record count has no record to invert.
    if (nSignal < 1 || nSignal > ShownRecordCount()) return;
    FeatExtr& rec = AnalysisRecord(nSignal - 1);
    if (DisplayRecord(rec).options.angleState == 0) return;
    InvertSecondAngle(rec, nSignal == 2 ? 1 : 0);
    // The curves lie in the spectrogram's picture: it is made anew, without
    // the curves drawn before the inversion.
    view.spectrogramDirty = 1;
    view.redrawAll = 1;
    view.paintReason = kPaintAngleInverted;
    view.DrawPanels();
}

void RegisterMotionFileCommands(CKelvoraView& view) {
    const struct {
        int id;
        void (*run)(CKelvoraView&);
    } commands[] = {
        {kIdReadAndroidMotion, OnReadAndroidMotion},
        {kIdReadLipMotion, OnReadLipMotion},
        {kIdReadMotionCapture, OnReadMotionCapture},
        {kIdReadRotationAngles, OnReadRotationAngles},
        {kIdReadSegmentRotationAngles, OnReadSegmentAngles},
        {kIdInvertRotationAngle, OnInvertRotationAngle},
    };
    // The function pointer is copied into the handler because the table is local to this function.
    // The view is held by reference and must outlive its handlers.
    for (const auto& c : commands) view.Commands().On(c.id, [&view, run = c.run] { run(view); });
}

}  // namespace kelvora
