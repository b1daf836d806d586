// The view's commands that read motion files into the first analysis record:
// "Read Android Motion (.dat)", "Read Lip Motion file (-XXX.txt)", "Read
// Motion Capture (.trc)", "Read Rotation Angles (-ang.txt)", "Read Segment
// Rotation Angles" and "Invert Rotation Angle". Each asks for its file in a
// dialog preset beside the recording (the segment angles come from the
// corpus list of the selected segment's tier), runs the reader of motion/ and
// shows the motion panels.
//
//   RegisterMotionFileCommands(view);   // once, by the command table
#pragma once

namespace kelvora {

class CKelvoraView;

// The dialogs' filters, as the user sees them.
inline constexpr char kAndroidMotionFilter[] =
    "android motion file (*.dat;*.txt)|*.DAT|*.TXT;|All files(*,*)|*.*||";
inline constexpr char kLipMotionFilter[] = "lip motion file (*.txt)|*.TXT;|All files(*,*)|*.*||";
inline constexpr char kMotionCaptureFilter[] =
    "motion capture file (*.trc)|*.TRC;|All files(*,*)|*.*||";
inline constexpr char kRotationAngleFilter[] =
    "rotation angle file (*-ang.txt)|*-ang.TXT|*-bodyang.TXT;|All files(*,*)|*.*||";
inline constexpr char kSecondRotationAngleFilter[] =
    "rotation angle file (*-ang.txt)|*-ang.txt|*-bodyang.TXT;|All files(*,*)|*.*||";

void OnReadAndroidMotion(CKelvoraView& view);
void OnReadLipMotion(CKelvoraView& view);
void OnReadMotionCapture(CKelvoraView& view);
void OnReadRotationAngles(CKelvoraView& view);
void OnReadSegmentAngles(CKelvoraView& view);
void OnInvertRotationAngle(CKelvoraView& view);

void RegisterMotionFileCommands(CKelvoraView& view);

}  // namespace kelvora
