// The motion recorded beside the recording (motion_data_commands.cpp), as free
// functions taking the view:
//
//   OnReadHeadMotionData(view);   // head angles of one device or three
#pragma once

namespace kelvora {

class CKelvoraView;

// Motion recorded beside the recording (motion_data_commands.cpp).
// Head angles from text or CSV files, torso angles from text files: one
// device (a plain recording; its number from "-cNN" after the stamp) or
// three (an array of more than two channels, a question for a missing
// file); the minutes after the first file follow; the actuator tracks of
// the device's record are driven and the head-motion panels shown.
void OnReadHeadMotionData(CKelvoraView& view);
void OnReadHeadMotionCudaData(CKelvoraView& view);
void OnReadTorsoMotionData(CKelvoraView& view);
// Face direction and body joints of three devices.
void OnReadFaceBodyMotionData(CKelvoraView& view);
// Re-reads the head and torso data that device 0 holds for a new
// recording; with csvHeadData the head data of the CSV command are read
// again by that command (the array opener), else by the text command.
void ReloadMotionData(CKelvoraView& view, bool csvHeadData);

}  // namespace kelvora
