// The audio tracker's sensor-manager client. A sensor manager starts and
// stops the recording modules of a set-up and asks them for their state;
// with "[sensor manager port]" set, the tracker keeps a connection to it
// ("[sensor manager host]"; an empty host waits for the manager to connect,
// "[allowed peers]" checked) and obeys the first characters of each block:
//   "start", "START", "Start"   opens a result period unless one is open
//   "stop", "STOP", "Stop"      ends the whole tracker and both separation sockets
//   "Request Status"            "id audiotracker\nTYPE audiotracker\nSTATUS <status>\n"
// The status is "Stopped", or "Recording" while a result period is open.
//
//   RunSensorManagerClient();   // a worker of the tracker engine, until quit
#pragma once

namespace kelvora {

// The thread body: reconnects 2 s after every loss until quit; at its end
// the status is "Stopped" and quit is 1.
void RunSensorManagerClient();

// Obeys one received block (zero-terminated) from the manager connected on
// `socket`, which receives the status reply.
void HandleSensorManagerBlock(const char* block, int socket);

// Sends the status reply on the sensor manager's connection: the bytes
// sent, -1 without a connection or when the send failed. Kept for callers
// that report on their own; the client answers "Request Status" itself.
long SendTrackerStatus();

}  // namespace kelvora
