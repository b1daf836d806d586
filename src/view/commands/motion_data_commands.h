// The motion recorded beside the recording (motion_data_commands.cpp), as free
// functions taking the view:
//
//   OnReadHeadMotionData(view);   // head angles of one device or three
#pragma once

namespace kelvora {

class CKelvoraView;

}  // namespace kelvora
