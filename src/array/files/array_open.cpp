/*
 * Supports the opening of array recordings: it frees the loaded arrays, reads configuration files
 * with a second folder to fall back on, rewrites a channel path into the partner array's path, and
 * flattens the arrays' per-block results into one record table. Releasing and record building
 * share myMicArray and numArrays, so records must be built while the arrays are still loaded;
 * afterwards there is nothing to copy. The path functions work on text alone and never look at the
 * disk.
 */
#include "array/files/array_open.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"

namespace kelvora {

namespace {

struct PartnerRule {
    const char* contains;
    const char* partner;
    int host;  // 1 or 2: the partner name is followed by that recorder's host; 0 none
};

// The three rule groups, each tried in order; the first match of a group wins.
constexpr PartnerRule kRecorderRules[] = {{"array_1", "array_2_", 2}, {"array_2", "array_1_", 1}};
// The rules are not symmetric: 11001 leads to 11004, but 11004 leads to 11003. As one rule is
// applied per group, 11001 stops at 11004.
constexpr PartnerRule kNumberedRules[] = {
    {"11001", "11004", 0}, {"11002", "11003", 0}, {"11003", "11004", 0}, {"11004", "11003", 0}};
// A ring: each array points to the next, and array06 back to array01.
constexpr PartnerRule kArrayRules[] = {{"array01", "array02", 0}, {"array02", "array03", 0},
                                       {"array03", "array04", 0}, {"array04", "array05", 0},
                                       {"array05", "array06", 0}, {"array06", "array01", 0}};

// A rule matches anywhere in the name, but its partner replaces the whole name: "array01-left"
// becomes "array02". Without a match the name passes through, which lets the groups be chained.
template <size_t N>
std::string ApplyRuleGroup(const PartnerRule (&rules)[N], const std::string& name,
                           const std::string& host1, const std::string& host2) {
    for (const PartnerRule& rule : rules) {
        if (name.find(rule.contains) == std::string::npos) continue;
        std::string partner = rule.partner;
        if (rule.host == 1) partner += host1;
        if (rule.host == 2) partner += host2;
        return partner;
    }
    return name;
}

// Runs `read` on the file in the record's folder and, when it cannot be opened
// there, in the program's. True when one of them was read.
template <typename Reader>
bool ReadWithFallback(const std::string& recordFolder, const std::string& programFolder,
                      const std::string& name, Reader read) {
    // Any result but -1 ends the search, so a reader must keep -1 for a file it cannot open.
    if (read(recordFolder + "config/" + name) != -1) return true;
    return read(programFolder + "config/" + name) != -1;
}

bool IsDayFolder(const std::string& name) {
    return name.size() == 8 && name[0] == '2';
}

// The folder of `path` (ending in '/') and its last component.
void SplitLastComponent(const std::string& path, std::string& parent, std::string& last) {
    // Working on a copy lets a caller pass one string as both path and parent, as
    // ProposePartnerFile does with `above`.
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    parent = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Records that array a's stored results give for the blocks below `blocks`.
int CountArrayRecords(const MicArray& a, int blocks) {
    int count = 0;
    const int have = std::min(blocks, static_cast<int>(a.sourceCount.size()));
    for (int b = 0; b < have; ++b) count += std::max(0, a.sourceCount[b]);
    return count;
}

// Rows may be shorter than the source count; the gap reads as -10000. Only upper bounds are
// tested, so b and s must not be negative.
int16_t ResultAt(const std::vector<std::vector<int16_t>>& rows, int b, int s) {
    if (b >= static_cast<int>(rows.size()) || s >= static_cast<int>(rows[b].size())) return -10000;
    return rows[b][s];
}

}  // namespace

void ReleaseMicArrays() {
    if (myMicArray.Exists()) {
        for (int a = std::min(numArrays, kMicArrays) - 1; a >= 0; --a) {
            MicArray& array = myMicArray[a];
            array.DeleteSoundLocParams();
            array.FinalizeSoundLoc();
            // With no samples BuildSoundLocRecords finds no blocks.
            array.nstotal = 0;
        }
    }
    numArrays = 0;
}

// Each file falls back on its own, so the three may come from different folders.
int ReadArrayRoomFiles(const std::string& recordFolder, const std::string& programFolder) {
    int read = 0;
    read += ReadWithFallback(recordFolder, programFolder, "roomgeometry.txt", ReadRoomGeometry);
    read +=
        ReadWithFallback(recordFolder, programFolder, "reflectorplanes.txt", ReadReflectorPlanes);
    read += ReadWithFallback(recordFolder, programFolder, "roomsensors.txt", ApplyRoomSensorPoses);
    return read;
}

int ReadArraySpeechActivity(AudioTracker& tracker, const std::string& recordFolder,
                            const std::string& programFolder) {
    const bool read = ReadWithFallback(
        recordFolder, programFolder, "config-multiarrayspeechactivity.txt",
        [&tracker](const std::string& path) { return tracker.ReadSpeechActivityConfig(path); });
    return read ? 0 : -1;
}

std::string PartnerArrayFolder(const std::string& folder, const std::string& host1,
                               const std::string& host2) {
    std::string name = ApplyRuleGroup(kRecorderRules, folder, host1, host2);
    name = ApplyRuleGroup(kNumberedRules, name, host1, host2);
    return ApplyRuleGroup(kArrayRules, name, host1, host2);
}

// For "/rec/array01/20210315/20210315-101500-c01.wav" the folder becomes "/rec/array02/20210315/"
// and the pattern "20210315-*-c01*".
PartnerProposal ProposePartnerFile(const std::string& channelPath, const std::string& host1,
                                   const std::string& host2) {
    std::string folder, file;
    SplitLastComponent(channelPath, folder, file);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.resize(dot);

    std::string above, arrayFolder, day;
    SplitLastComponent(folder, above, arrayFolder);
    if (IsDayFolder(arrayFolder)) {
        day = arrayFolder;
        SplitLastComponent(above, above, arrayFolder);
    }
    PartnerProposal proposal;
    proposal.folder = above + PartnerArrayFolder(arrayFolder, host1, host2) + "/";
    if (!day.empty()) proposal.folder += day + "/";
    // A name of 10 characters or fewer leaves just "*-c01*".
    proposal.fileName = file.substr(0, file.size() > 10 ? file.size() - 10 : 0) + "*-c01*";
    return proposal;
}

int BuildSoundLocRecords(AudioTracker& tracker, double rate, bool append) {
    const int loaded = myMicArray.Exists() ? std::clamp(numArrays, 0, kMicArrays) : 0;
    if (loaded == 0 || rate <= 0.0) {
        // When appending, the records already held stay counted.
        if (!append) tracker.numSoundLocRecords = 0;
        return 0;
    }
    const MicArray& first = myMicArray[0];
    // Array 0 sets the block count for all arrays; an incomplete last block is dropped.
    const int blocks = first.BLOCK_LENGTH > 0 ? first.nstotal / first.BLOCK_LENGTH : 0;
    int total = 0;
    for (int a = 0; a < loaded; ++a) total += CountArrayRecords(myMicArray[a], blocks);

    // Sized from the records to be built, kept ones first when appending.
    const int start = append ? std::max(0, tracker.numSoundLocRecords) : 0;
    // `total` follows the same limits as the loops below, with negative counts as zero, so n
    // cannot pass start + total.
    const size_t size = static_cast<size_t>(start) + total + 10;
    tracker.soundLocRecords.resize(size);
    tracker.rayResults.resize(size);

    int n = start;
    // Blocks form the outer loop, so the arrays' records for one block lie together.
    for (int b = 0; b < blocks; ++b) {
        for (int a = 0; a < loaded; ++a) {
            const MicArray& array = myMicArray[a];
            if (b >= static_cast<int>(array.sourceCount.size())) continue;
            // With BLOCK_LENGTH 1600, rate 16000 and dataStartTime 10, block 25 starts at 12.5,
            // stored as 12 s and 500 ms.
            const double t =
                b * static_cast<double>(array.BLOCK_LENGTH) / rate + tracker.dataStartTime;
            const int seconds = static_cast<int>(t);
            for (int s = 0; s < array.sourceCount[b]; ++s) {
                SoundLocRecord& r = tracker.soundLocRecords[n++];
                r.sensorId = static_cast<int16_t>(array.sensorId);
                r.seconds = seconds;
                r.ms = static_cast<int>((t - seconds) * 1000.0);
                r.packetIndex = b * 10;
                r.sourceIndex = s;
                r.azimuth = ResultAt(array.azimuth, b, s);
                r.elevation = ResultAt(array.elevation, b, s);
                r.response = ResultAt(array.power, b, s);
                r.range = ResultAt(array.range, b, s);
                r.delay = -1;
                r.spare = 0;
            }
        }
    }
    // The table is longer than this count, which marks where the next append starts.
    tracker.numSoundLocRecords = n;
    return n - start;
}

}  // namespace kelvora
