// What a head socket sends to its head output and writes to its head data
// files for one ring sample: the "HEAD" line of the "data" output, the axis
// commands of the robot heads, and the text line of a head data file. No
// socket or file is touched here.
//
//   std::string block = HeadDataBlock(sample);               // 1460 bytes for "data"
//   for (const HeadAxisCommand& c : HeadAxisCommands(format, sample))
//       send(AxisCommandLine(c));                            // "moveaxis 15 190 5 50\r\n"
//   std::string line = HeadSampleTextLine(sample);           // "1584022503.250\t3\t-45\t-12\n"
//
// The sample's angles 1, 2, 3 are its `yaw`, `pitch` and `roll`, in whole
// degrees.
#pragma once

#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

// Bytes of a "HEAD" block: the line, then zero bytes.
constexpr size_t kHeadBlockBytes = 1460;

// "[head output format]" codes with their own output.
enum HeadOutputFormat : int {
    kHeadOutputData = 2,
};

// "HEAD\t<seconds>\t<ms>\t<angle 1>\t<angle 2>\t<angle 3>\n".
std::string HeadDataLine(const HeadSample& sample);

// The "HEAD" line at the start of a zeroed block of kHeadBlockBytes bytes.
std::string HeadDataBlock(const HeadSample& sample);

// One axis command: the axis number and its value, 0..255.
struct HeadAxisCommand {
    int axis = 0;
    int value = 0;
};

// The axis commands a robot head of output format `format` gets for the
// sample, in sending order; none for the other formats ("data" included).
// Values are worked out in single precision, truncated toward zero and then
// cut to 0..255.
std::vector<HeadAxisCommand> HeadAxisCommands(int format, const HeadSample& sample);

// "moveaxis <axis> <value> 5 50\r\n".
std::string AxisCommandLine(const HeadAxisCommand& command);

// A head data file's line: "<seconds>.<ms, 3 digits>\t<angle 1>\t<angle 2>\t<angle 3>\n".
std::string HeadSampleTextLine(const HeadSample& sample);

}  // namespace kelvora
