// The audio tracker record `myAudioTracker` and the records it holds: the
// online module that fuses the localisation of several arrays with tracked
// people, and the program's store of time-aligned companion data of the
// current recording (its time base, human track, sound-localisation records,
// room sensors and motion buffers), which the array and motion readers fill
// and the painters read. This header holds the data and the two settings
// readers (tracker_config.cpp); the room tables and the speaker-activity
// decision are in array/ (room_tables.h, speaker_activity.h), the engine with
// the online modules.
//
// The record is built by the program's global-records object
// (base/global_record.h): `humanDataMutex` is its only member with a
// constructor, everything else starts zero or empty. The tables are sized by
// AllocBuffers and emptied by FreeBuffers:
//
//   myAudioTracker->AllocBuffers();            // tables at their capacities, counts 0, ready 1
//   { std::lock_guard lock(myAudioTracker->humanDataMutex); ... humans[i] ... }
//   myAudioTracker->FreeBuffers();
//
// Times are global: whole seconds since 1970 with milliseconds. Positions in
// the room are millimetres; angles are tenths of a degree unless said.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/c_file.h"
#include "base/global_record.h"
#include "dsp/hrtf_set.h"
#include "dsp/noise_suppressor.h"
#include "platform/net/allowed_peers.h"
#include "platform/sys/local_time.h"

namespace kelvora {

// Capacities of the tracker's tables.
constexpr int kTrackerHumans = 2048;
constexpr int kTrackerHumanTrackSamples = 4096;
constexpr int kTrackerSoundLocRecords = 2048;
constexpr int kTrackerRoomSensors = 32;
constexpr int kTrackerMotionDevices = 10;
constexpr int kTrackerRayPoints = 128;  // triangulated points per record, at most 127 used
constexpr int kTrackerNameLength = 64;  // name texts, terminator included
constexpr int kTrackerAudioOutClients = 20;
constexpr int kTrackerSparePorts = 10;
constexpr int kTrackerRendererSources = 32;
constexpr int kTrackerProsodyBlocks = 4;
constexpr int kTrackerProsodyRecords = 2048;  // per prosody block
// Longest texts of the tracker's settings, characters without the terminator.
constexpr size_t kTrackerHostMax = 63;
constexpr size_t kTrackerSaveDirMax = 1023;
constexpr size_t kTrackerSubfolderMax = 127;

// One person or fixed source. Unset values are 0, -10000 and -1 as the readers say.
// The room view and the room map know some fields by other names: its
// activeSeconds/activeMilliseconds are activitySeconds/activityMs, local_id
// (1..10 once picked on the room map, 0 not picked) is prioritySlot,
// selectMark (1 ring, 0 cross) is slotHeld, faceDirection (0.1 degree,
// -10000 none) is hitAngle, tag is requestedSlot, relativeDistance (mm) is
// distance and relativeAzimuth (0.1 degree) is azimuth.
struct TrackedHuman {
    int id;                   // the human tracker's id (positive); -(n + 1) for fixed source n
    int activity;             // -1 silent; 1 or more while speaking
    int lastSeconds, lastMs;  // time of the person's last track sample
    int activitySeconds, activityMs;        // time of the last localisation record that matched
    int x, y, z;                            // mm; z is the height of the head
    int type;                               // the tracker's type value
    int delay;                              // ms between the sample's time and its arrival
    int speechStartSeconds, speechStartMs;  // start of the current speech
    int maxResponse;                        // largest MUSIC response of the matching records
    int localHumanId;         // the tracker's number for the person; n for a fixed source
    int prioritySlot;         // the slot the person holds
    int slotHeld;             // 1 while the person holds the slot
    int hitAngle;             // direction from the person to the last matched point
    int hitX, hitY, hitZ;     // the last matched point, mm
    int requestedSlot;        // the slot the tracker asks for
    int rank;                 // rank among the candidates for a slot
    double distance;          // mm
    int azimuth, elevation;   // 0.1 degree
    int classId, instanceId;  // values of the tracker
    char name[kTrackerNameLength];
};

// One array pose in the room. The room view and the jog buttons call
// `updated` "selected": 1 while the sensor is picked on the room map.
struct RoomSensor {
    int sensorId;            // rows with an id of 0 or less are not written back
    int x, y, z;             // mm
    float rotZ, rotX, rotY;  // degrees
    int updated;             // set to 0 whenever a pose is loaded
};

// The area whose people take priority; bounds included, mm.
struct PriorityArea {
    int xMin, xMax, yMin, yMax;
};

// One sound-localisation result: one source of one array at one time.
struct SoundLocRecord {
    int sensorId;
    int seconds, ms;
    int packetIndex;
    int sourceIndex;             // negative: no source
    int16_t azimuth, elevation;  // 0.1 degree, in the array's own frame
    int16_t response;            // MUSIC response, dB x 100
    int16_t range;               // mm, 0 = far field
    int16_t delay;               // ms
    int16_t spare;
};

// The triangulated points of one sound-localisation record (same index); the
// room view calls them the record's source points: respSum is a point's value
// (its shade) and rayDistance its spread (mm); x = -10000 marks an empty slot.
struct RayResult {
    int x[kTrackerRayPoints], y[kTrackerRayPoints], z[kTrackerRayPoints];  // centre of each point
    int count;                           // points stored, at most 127
    int16_t respSum[kTrackerRayPoints];  // the two records' MUSIC responses added
    int16_t
        rayDistance[kTrackerRayPoints];  // distance between the two rays at their closest points
    int farX[kTrackerRayPoints], farY[kTrackerRayPoints], farZ[kTrackerRayPoints];
    int nearX[kTrackerRayPoints], nearY[kTrackerRayPoints], nearZ[kTrackerRayPoints];
    int16_t angle[kTrackerRayPoints];  // angle between the two rays, 0.1 degree
};

// One time-stamped human position. The room view's `milliseconds` is ms, its
// `faceDirection` headDirection and its `activity` intersections (the tracker
// writes that count in the human-track file's activity column, and the
// file's reader puts the column back there).
struct HumanTrackSample {
    int seconds, ms;
    int trackValue;
    int type;
    int humanId;
    int x, y, z;             // mm
    float trackerValues[3];  // reals of the tracker
    int intersections;       // records that hit this sample
    int delay;               // ms
    float headDirection;     // radians; -10000.0 = unset
    int requestedSlot, classId, instanceId;
    char name[kTrackerNameLength];
};

// One head or torso angle sample per analysis frame, laid out as the head
// sockets' ring entry. The motion-file readers fill only the time and the angles.
struct HeadSample {
    uint32_t seconds;
    int16_t ms;
    int16_t word1;
    int32_t sampleNumber;
    int16_t yaw, pitch, roll;  // 0.1 degree
    int16_t word2;
    int32_t word3;
};

// One face/body or pose-keypoint frame. Pose-estimator data use 18 of the 25
// joints with x and y in tenths of a pixel and the third value a reliability
// x 100; the face and body tracker uses all 25 with x, y, z in mm. A keypoint
// value of -10000 is unset.
struct SkeletonFrame {
    int seconds;
    int16_t ms;
    int frameNumber;
    int16_t angles[6];  // 0.1 degree
    int16_t jointX[25], jointY[25], jointZ[25];
    int16_t faceX[70], faceY[70], faceReliability[70];
    int16_t leftHandX[21], leftHandY[21], leftHandReliability[21];
    int16_t rightHandX[21], rightHandY[21], rightHandReliability[21];
    int16_t leftHandLateral, leftHandHeight, rightHandLateral, rightHandHeight;
    int humanIndex;
};

// Settings of "config-multiarrayspeechactivity.txt"; lengths in mm, times in ms.
struct SpeechActivitySettings {
    int rayMaxRange;
    int rayHumanMaxDistance;
    int rayMaxDistance;
    int mouthMinHeight;
    int mouthMaxHeight;
    int mouthRangeFromHeight;
    int minPause;
    int preRoll;
    int afterRoll;
};

// One peer of the tracker's engine: the port it listens on or connects to
// (-1 = off) and, for a client, the host (empty = none). The engine adds its
// socket and state.
struct TrackerPeer {
    int32_t port = -1;
    std::string host;
};

// The audio-out client table: per client the engine's state word (0 free,
// 1 connected by its client thread, -1 taken by the audio-out server; shared
// between the connecting thread, the sender and the stop), its on/off flag,
// the output format (4 wave, 7 Julius, 11 16-kHz wave), the channel (-1 to 9;
// the file counts from 1), host and port.
struct AudioOutClients {
    int count = 0;
    std::atomic<int32_t> state[kTrackerAudioOutClients]{};
    int flag[kTrackerAudioOutClients] = {};
    int format[kTrackerAudioOutClients] = {};
    int channel[kTrackerAudioOutClients] = {};
    std::string host[kTrackerAudioOutClients];
    int32_t port[kTrackerAudioOutClients] = {};
};

// The state of one audio-out sender: its send position in each
// sound-separation socket's channel rings (samples, 0 .. 319999), the packet
// index of the last block it sent (-1: none, or forgotten while the slot was
// disconnected), whether a gated segment is open, and the after-roll blocks
// sent since the speech ended. The positions are read while the sender
// moves them.
struct AudioOutSendState {
    std::atomic<int> position[2];
    int lastPacketIndex;
    int speaking;  // 0 idle, 1 started
    int afterRollBlocks;
};

// One line of a prosody client as its block stores it (20 bytes).
struct ProsodyRecord {
    int32_t seconds;
    int16_t ms;
    int32_t value;
    int16_t values[3];
    int16_t delay;  // ms between the line's time and its arrival
};
static_assert(sizeof(ProsodyRecord) == 20);

// One source of the tracker's renderer, as its last block left it.
struct RendererSource {
    int focus;               // the block's focus flag, -1 when that is 0
    int fresh;               // 1: the block is at most 4 s old
    int kind;                // the engine's ICS type; 1, 2 separation socket; -1 background
    int x, y, z;             // mm
    int azimuth, elevation;  // 0.1 degree
    int range;               // mm; 1000 after a reset
    int direction;           // relative to the listener, 0.1 degree in (-1800, 1800]
    double gain;
};

// The ring a renderer source reads and where it comes from: the main engine
// (engine 0), a numbered engine (1 .. 31) or a sound-separation socket (0, 1).
struct RendererRing {
    std::vector<int16_t>* ring = nullptr;  // the source's 16-bit ring
    int socket = -1;                       // the socket of a separated voice; -1 an engine's
    int engine = -1;                       // the engine of an input channel; -1 a socket's
    int channel = 0;
};

// The gaze output's state for a run of the tracker (online/tracker/gaze_output.h):
// the live gaze type, which the consumer's "/gazemode" commands change, the
// number of connections made, and what the sender keeps between its rounds.
struct GazeState {
    std::atomic<int> type{1};         // 0 none, 1 speaker, 2 first-ranked, 3 wandering
    std::atomic<int> connections{0};  // connections the gaze client has made
    int holdCount = 0;                // rounds before a new choice
    int lastRank = -1;                // rank of the last chosen person
    int lastSpeakerId = 0;            // last speaker chosen by type 1; 0 none
    int lookedAtId = 0;               // the person looked at; 0 none
    int previousPick = -1;            // type 3: candidate position of the previous pick
    int previousPickHuman = -1;       // and that candidate's position in the list
    int greetedConnections = 0;       // the connection the sender last sent its first line on
};

// An open result file, closed when replaced or released.
using ResultFile = CFile;

struct AudioTracker {
    // The local date at which the online tracker started; it names the day folder.
    sys::LocalTime startDate{};
    // The recording's global start from its dated name (0 s: none), or online
    // the engine's controller start time.
    int64_t recordingStartTime = 0;  // s since 1970
    int16_t recordingStartMs = 0;
    // Starts of the engine's three result-file periods, s since 1970; the
    // third is the period of the speaker-activity file.
    int64_t periodStart[3] = {};
    // Guards the human table between the human-tracker client thread and the
    // window (its timer and the room-map mouse handling).
    std::mutex humanDataMutex;
    std::atomic<int> quit{0};          // set to stop the engine
    std::atomic<int> running{0};       // a result period is open
    std::atomic<int> ready{0};         // the work buffers are allocated
    std::atomic<int> writerStop[3]{};  // the engine's three writer stop requests
    int autoHumanId = 0;               // 0 or 1
    int trackerFormat = 0;
    int priorityFront = 0;

    std::vector<HumanTrackSample> humanTrack;  // the time-stamped human positions
    int numHumanTrack = 0;
    std::vector<TrackedHuman> humans;  // the people and fixed sources known
    int numHumans = 0;
    std::vector<SoundLocRecord> soundLocRecords;
    std::vector<RayResult> rayResults;  // one per sound-localisation record
    int numSoundLocRecords = 0;
    PriorityArea priorityArea{};
    std::vector<RoomSensor> roomSensors;  // the arrays whose results are fused
    int numRoomSensors = 0;
    std::vector<RoomSensor> roomSensorRows;  // the rows of "roomsensors.txt" as last read
    int numRoomSensorRows = 0;

    // Motion buffers, one slot per device.
    std::vector<HeadSample> headMotion[kTrackerMotionDevices];
    int headMotionCount[kTrackerMotionDevices] = {};
    std::vector<HeadSample> torsoMotion[kTrackerMotionDevices];
    int torsoMotionCount[kTrackerMotionDevices] = {};
    std::vector<SkeletonFrame> skeletonFrames[kTrackerMotionDevices];
    int skeletonFrameCount[kTrackerMotionDevices] = {};
    // Per skeleton frame, -10000 = unknown.
    std::vector<int16_t> eyeOpenness[kTrackerMotionDevices];
    SkeletonFrame meanPose[kTrackerMotionDevices] = {};  // mean joints of person 0 per device
    int16_t neutralYaw[kTrackerMotionDevices] = {};      // neutral head angles per device
    int16_t neutralPitch[kTrackerMotionDevices] = {};
    int16_t neutralRoll[kTrackerMotionDevices] = {};

    // Save switches of "config-controllersocket.txt": 1 saves, 0 not, -1 off.
    int soundLocSave = 0;
    int humanTrackSave = 0;
    int audioTrackSave = 0;

    // The activity fusion's two result files (speaker activity; sound activity offline).
    ResultFile speakerActivityFile;
    ResultFile soundActivityFile;
    // Guards the two handles while a period change replaces them, and the
    // names and times of the current period that every writer of the period
    // reads and the one that opens a new period sets: startDate, fileBase,
    // dayFolder, periodStart and, online, the controller start time
    // (recordingStartTime, recordingStartMs).
    std::mutex resultFileMutex;
    // "%04d%02d%02d-%02d%02d%02d-000" of the current result period.
    std::string fileBase;
    // The engine's other result files of the period: ".ctr", "-soundloc.txt"
    // and "-humandata.txt"; null while closed. Each has its own mutex, held
    // around every write, close and reopen, since one thread writes a file
    // while another replaces it at a period boundary. A file's mutex is taken
    // before resultFileMutex (".ctr" before "-soundloc.txt" when both are
    // held), never after it, and never while humanDataMutex is held.
    ResultFile ctrFile;
    std::mutex ctrFileMutex;
    ResultFile soundLocFile;
    std::mutex soundLocFileMutex;
    ResultFile humanDataFile;
    std::mutex humanDataFileMutex;
    // Multimedia time (clock::NowMs) at which the period's files were opened.
    uint32_t periodTick = 0;
    std::string humanTrackBase;  // base name of the opened human-track file
    int humanTimeShift = 0;      // its time shift, samples
    // saveDir, dayFolder and saveSubfolder joined with "config/": where the
    // online start copies the configuration files.
    std::string configCopyDir;
    std::string saveDir;        // where the result files go, with its separator
    std::string dayFolder;      // "YYYYMMDD" and a separator, or the folder of opened tracker data
    std::string saveSubfolder;  // the result-name prefix folder; empty or with its separator
    int saveInterval = 0;       // ms between result-file periods; 0 never

    SpeechActivitySettings speechActivity{};
    double dataStartTime = 0.0;  // s: the time window of the loaded recording
    double dataEndTime = 0.0;
    int detectionType = 0;  // 1 single rays, 2 triangulated points, 3 and above one array only
    int debugLevel = 0;

    // The engine's peers.
    TrackerPeer sensorManager;  // client
    TrackerPeer controller;     // server
    TrackerPeer soundLoc;       // server: the arrays' localisation results come in here
    TrackerPeer audioTrack;     // server
    TrackerPeer humanTracker;   // client
    int humanTrackType = 0;
    TrackerPeer personFace;    // client
    TrackerPeer gazeOutput;    // client
    int gazeOutputFormat = 0;  // robot code of the gaze consumer (15, 9, 13; 0 none)
    int gazeType = 0;
    int smileLevel = 0;
    int32_t unnamedPort = -1;  // set by the reader, filled by no key
    // The addresses the tracker's listening sockets accept ("[allowed peers]";
    // loopback only without it).
    net::AllowedPeers allowedPeers = net::AllowedPeers::LoopbackOnly();

    AudioOutClients audioOut;
    // Port of the Julius-format client of channel c at entry c + 1; -10000 none.
    int32_t juliusPorts[kTrackerAudioOutClients] = {};
    // Further ports and hosts that the engine uses and no key fills.
    TrackerPeer sparePeers[kTrackerSparePorts];

    // Online state that the room view shows; written by the engine's threads.
    std::atomic<int> recording{0};            // 1 while the tracker writes its result files
    std::atomic<int> personFaceConnected{0};  // 1 while the person-face client is connected
    std::atomic<int> gazeTarget[3]{};         // mm, world x, y, z of the last gaze command
    GazeState gaze;
    // The people labelled by hand on the room map; the human-track client
    // lowers it when it removes a person who held a label.
    std::atomic<int> labelledHumanCount{0};
    // "-selectedhuman.txt" while it is open: the room map logs its labelling
    // there (AppendHumanTrackLog), the tracker opens, rotates and closes it,
    // each under humanTrackLogMutex. The room map may hold humanDataMutex
    // when it takes it.
    ResultFile humanTrackLog;
    std::mutex humanTrackLogMutex;

    // The result writers' positions: the next record of the
    // sound-localisation ring and the next sample of the human-track ring
    // each writer reads, and the speech-activity count that the
    // speech-activity thread advances (the next record it hands to the
    // speaker-activity decision) with the position that follows it. Each
    // read position belongs to its writer's thread.
    int soundLocReadPosition = 0;
    int humanDataReadPosition = 0;
    std::atomic<int> speechActivityCount{0};
    int speechActivityReadPosition = 0;

    int numSoundLocClients = 0;  // connected SoundLoc clients

    // The prosody clients' F0 lines, one block per client, allocated with
    // the other buffers.
    std::vector<ProsodyRecord> prosodyBlocks[kTrackerProsodyBlocks];
    // Where each prosody client writes its next record in its block.
    std::atomic<int> prosodyWrite[kTrackerProsodyBlocks]{};
    // Per audio-out slot and source, the blocks its sender has sent.
    int audioOutSendCount[kTrackerAudioOutClients][kTrackerRendererSources] = {};
    // Per audio-out slot, what its sender keeps between rounds; only that
    // sender's thread touches it.
    AudioOutSendState audioOutSend[kTrackerAudioOutClients] = {};
    // The renderer's sources, and the second kind table that the separation
    // modes -2 and -4 fill (SendSepMode copies the kinds there, the renderer
    // marks its kind-0 sources).
    RendererSource rendererSources[kTrackerRendererSources] = {};
    int rendererMarkedKinds[kTrackerRendererSources] = {};
    int numOutputStreams = 0;  // streams of the transfer-function player (F4 and F5 step them)
    // The renderer's run (online/tracker/tracker_renderer.h): the sources gathered
    // this tick (their count is icsChannelCount), each source after the
    // inter-channel suppression (a ring of the main engine's length; empty
    // outside a run), how far it stays behind the main engine, the blocks it
    // rendered for the noise estimate, its own copy of the transfer-function
    // set, and its ready and busy flags. The pair weights of the suppression
    // are icsNoiseSuppressor.coupling.
    RendererRing rendererRings[kTrackerRendererSources] = {};
    std::vector<double> processedRings[kTrackerRendererSources];
    double rendererDelay = 0.0;  // s
    int rendererBlockCount = 0;  // 0 .. 301
    HrtfSet hrtfSet;
    std::atomic<int> rendererReady{0};  // the set is loaded and the position set
    std::atomic<int> rendererBusy{0};   // a timer tick is working

    // The inter-channel suppression of the audio the tracker outputs; settings
    // from "config-ics-noisesuppression.txt", FFT tables built by the start-up loader.
    NoiseSuppressor icsNoiseSuppressor;

    // Audio output of the tracker's renderer.
    int backgroundGain = 0;  // dB
    double outputGain = 0.0;
    double outputLeftGain = 0.0;
    double outputRightGain = 0.0;
    double outputCompression = 0.0;
    int numPrioritySources = 0;
    int frontGain = 0;  // dB

    // The human-track client's state: the humans it ever added (they number
    // the local human ids) and the ring position of the next sample, published
    // with release order once the sample is written.
    int humansEverAdded = 0;
    std::atomic<int> humanTrackWrite{0};

    // Appends a line to "-selectedhuman.txt" when it is open and flushes it,
    // under humanTrackLogMutex.
    void AppendHumanTrackLog(const std::string& line);

    // Sets the slot-held flag of the human at `index`; a human holding a
    // priority slot ends its speech (activity -1). Nothing calls it.
    void SetSlotFlag(int index, int value);

    // Sizes the tables to their capacities with cleared entries (the sensors'
    // updated word included), sets their counts, quit, the send counters and
    // the start seconds to 0, resets the renderer's sources and sets ready.
    // Returns 0.
    int AllocBuffers();
    // Empties the tables, sets their counts and the send counters to 0 and
    // clears audioTrackerMode. Returns 0.
    int FreeBuffers();

    // Reads "config-controllersocket.txt": every setting back to its default,
    // then the file. 0, or -1 when it cannot be opened (the defaults stay).
    int ReadConfig(const std::string& path);
    // Reads "config-multiarrayspeechactivity.txt" into speechActivity and
    // detectionType after setting their defaults. 0, or -1 when it cannot be opened.
    int ReadSpeechActivityConfig(const std::string& path);
};

extern GlobalRecord<AudioTracker> myAudioTracker;

// 1 while the online audio tracker runs: the panels then show analysis record 0.
extern std::atomic<int> audioTrackerMode;
// The two output gains of the audio tracker's transfer-function player, as the
// spins 1108 set them: dB, and the linear factors 10^(dB / 20) it applies.
extern int sepGainADb;
extern int sepGainBDb;
extern double sepGainA;
extern double sepGainB;
// Channels gathered for the online inter-channel suppression.
extern std::atomic<int> icsChannelCount;
// Position in recsound's ring, samples, up to which the online inter-channel
// suppression has worked.
extern std::atomic<int> icsallcnt;

}  // namespace kelvora
