// Loading one recording of the varmolen module system: its audio and face
// side files into analysis record 0 and its voice-activity segments into the
// first label tier. The side files share the recording's base path:
//
//   "-vad.txt"      leading lines, then lines of two integers: only counted,
//                   for the frame factor k (audio frames of 160·k samples)
//   "-audio.raw"    16-bit little-endian samples without a header
//   "-audio.txt"    "%d %d" per audio frame: a value and a time stamp
//   "-face.txt"     per video frame, tab-separated: time stamp, lip height,
//                   up to 38 pairs of face-point x and y
//   "-delta.txt"    "%f %s": the change of the lip height
//   "-smooth.txt"   "%f %s": its smoothed change
//   "-vadraw.txt"   "%s %s": the raw visual voice-activity decision
//   "-vadvideo.txt" "%s": the video voice-activity decision
//   "-vad.ctr"      the voice-activity segments
//
//   std::string base = "/rec/20200712-141503-250";
//   OpenAvVadData(base);   // base now ends in "-vad.ctr" when loading got that far
#pragma once

#include <string>

namespace kelvora {

// The frame factor of a "-vad.txt": the number of lines before the first line
// after the first that holds two integers (1 when all of them do); 0 when the
// file cannot be opened or is empty.
int AvFrameFactor(const std::string& path);

// Drops the label tiers in use (without saving them) and loads the recording
// at `base` into analysis record 0 and its audio-visual block: the signal
// (nChannels 1; nstotal and nChannels stay when "-audio.raw" cannot be
// opened), the audio frames, the face frames and their lip and voice-activity
// values, then "-vad.ctr" into the first tier, which becomes the only one in
// use and current. The face files are read in order and the loading ends at
// the first that is missing; "-vad.txt", "-audio.raw" and "-audio.txt" may be
// missing. Every array is filled only up to the size it was given; fields of
// "-face.txt" are cut at 63 characters. A frame factor below 1 is taken as 1.
// `base` is extended by "-vad.ctr" when the loading reached that file.
void OpenAvVadData(std::string& base);

}  // namespace kelvora
