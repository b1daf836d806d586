// The text lines that the array engine's localisation sender makes of one
// finished localisation block of myMicArray[0]: SLOCM lines for the
// localisation clients and the controller's data dialect, the controller's
// head turn ("MOVE HEAD") and its HARK lines. Pure functions of the array's
// per-block results and the block's packet-slot stamp; the sender sends each
// line as its text only.
//
//   const int slot = BlockFirstSlot(n, a.BLOCK_LENGTH);
//   const SlotStamp stamp = SlotStampOf(myArraySocket, slot);
//   const int latency = LatencyMs(stamp, now.seconds, now.ms);
//   for (const std::string& line : SlocmLines(a, n, sensorId, stamp, latency)) send(line);
//   const std::string turn = MoveHeadLine(a, n);  // empty: no turn for this block
#pragma once

#include <string>
#include <vector>

namespace kelvora {

struct ArraySocket;
struct MicArray;

// The time stamp and packet counter of one 160-sample packet slot.
struct SlotStamp {
    int seconds = 0;  // s since 1970
    int millis = 0;   // ms
    int counter = 0;  // packet counter
};

// The first packet slot of block `block`: block x (blockLength / 160).
int BlockFirstSlot(int block, int blockLength);

// The stamp of packet slot `slot` (taken modulo the socket's slot count); a
// zero stamp when the socket has no slot arrays yet.
SlotStamp SlotStampOf(const ArraySocket& s, int slot);

// Milliseconds from the slot's stamp to now (seconds since 1970, ms).
int LatencyMs(const SlotStamp& slot, int nowSeconds, int nowMillis);

// One "SLOCM" line per source of the block (azimuth, elevation in 0.1 degree,
// range in mm, power in 0.01 dB); a block without sources gives the single
// no-source line with source index -1. A block outside the result rows gives
// no line.
std::vector<std::string> SlocmLines(const MicArray& a, int block, int sensorId,
                                    const SlotStamp& slot, int latencyMs);

// The head turn toward the block's first source: "MOVE HEAD pan tilt 0 \r\n"
// (degrees) when its power is above 4 (0.01 dB), its azimuth is below 700 or
// above 2900 and its elevation lies in -150..699 (0.1 degree); else empty.
// Azimuths of 700 and more are turned the short way round: pan -(a/10 - 360).
std::string MoveHeadLine(const MicArray& a, int block);

// The HARK lines of the block, from its last source to its first.
std::vector<std::string> HarkLines(const MicArray& a, int block, int sensorId,
                                   const SlotStamp& slot);

}  // namespace kelvora
