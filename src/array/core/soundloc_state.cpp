/*
 * Builds, sizes and releases the working state with which a MicArray localises sound. InitSoundLoc
 * reads the settings and prepares the fine meshes, the range table and the MUSIC state;
 * AllocSoundLocResults sizes the per-block tables for one recording and has FindNeighbours build
 * the neighbour table from arraysetup, which must be filled by then. DeleteSoundLocParams releases
 * what belongs to the recording, FinalizeSoundLoc the grids, meshes and ranges.
 */
#include "array/core/soundloc_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "array/core/localization_settings.h"
#include "array/core/music_localization.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Empties a vector and gives its memory back.
template <class V>
void Release(V& v) {
    // clear() would keep the capacity; swapping with a temporary lets the old storage go when the
    // temporary dies at the end of the statement.
    V().swap(v);
}

// A fine mesh of offsets -halfWidth .. halfWidth degrees in both angles, with one
// zeroed steering matrix per direction to be filled around each peak.
void BuildMesh(ArraySetup& mesh, float step, float halfWidth, int sensors, int bins) {
    const float range[2] = {-halfWidth, halfWidth};
    // The directions come first because AllocateSteeringMatrices can learn their number only from
    // the mesh.
    MakeDirectionGrid(step, mesh, range, range);
    AllocateSteeringMatrices(mesh, sensors, bins);
}

void PrintGridCounts(const char* what, const MicArray& a) {
    std::printf(
        "%s: sensorgeometry.Nsensor=%d;arraysetup.Ndir=%d;N_SENSORS=%d,arrayfine.Ndir=%d,"
        "arrayfinerange.Ndir=%d,arrayfine2.Ndir=%d,arrayfine3.Ndir=%d.\n",
        what, a.sensorgeometry.Nsensor, a.arraysetup.Ndir, a.N_SENSORS, a.arrayfine.Ndir,
        a.arrayfinerange.Ndir, a.arrayfine2.Ndir, a.arrayfine3.Ndir);
}

}  // namespace

// Compares each direction with all others, so the time grows with the square of Ndir. Only the
// first neighbourCount[i] entries of neighbours[i] are meaningful. A regular grid of 2 degrees in
// both angles gives an inner direction 8 neighbours.
int FindNeighbours(const ArraySetup& grid, std::vector<NeighbourList>& neighbours,
                   std::vector<int16_t>& neighbourCount) {
    const int n = grid.Ndir;
    std::vector<double> azimuth(n), elevation(n);  // degrees
    for (int d = 0; d < n; ++d) {
        azimuth[d] = grid.angles[0][d] * 180.0 / kPi;
        elevation[d] = grid.angles[1][d] * 180.0 / kPi;
    }
    neighbours.assign(n, NeighbourList{});
    neighbourCount.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        int count = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i || std::fabs(elevation[i] - elevation[j]) >= kNeighbourDistance) continue;
            const double apart = std::fabs(azimuth[i] - azimuth[j]);
            // The second test handles the wrap at 0/360: azimuths 359 and 1 are 358 apart, and 360
            // - 358 = 2 makes them neighbours.
            if (apart >= kNeighbourDistance && 360.0 - apart >= kNeighbourDistance) continue;
            neighbours[i][count] = j;
            neighbourCount[i] = static_cast<int16_t>(++count);
            if (count >= kMaxNeighbours) return -1;
        }
    }
    return 0;
}

void MicArray::InitSoundLoc(const std::string& recordingFolder) {
    // The folders are tried in the order given and the first whose settings can be read wins; if
    // none can, initialisation continues with the values the record already has.
    for (const std::string& folder : LocalizationSettingsFolders(recordingFolder)) {
        if (ReadLocalizationSetup(*this, folder,
                                  sys::JoinPath(folder, kLocalizationSettingsFile)) == 0)
            break;
    }
    const int sensors = sensorgeometry.Nsensor;
    const int bins = NFFT / 2 + 1;
    BuildMesh(arrayfine, 1.0f, 3.0f, sensors, bins);
    BuildMesh(arrayfine3, 3.0f, 7.0f, sensors, bins);
    BuildMesh(arrayfine2, 2.0f, 5.0f, sensors, bins);

    numRanges = kRangeCount;
    ranges.resize(kRangeCount);
    // Ranges rise in steps of 0.1 from 0.1, so index 4 holds 0.5.
    for (int r = 0; r < kRangeCount; ++r) ranges[r] = 0.1f * static_cast<float>(r + 1);
    FreeArraySetup(arrayfinerange);
    // Here a direction slot stands for a range: one steering matrix per entry of `ranges`, with
    // both angles left at 0.
    arrayfinerange.Ndir = kRangeCount;
    for (std::vector<double>& a : arrayfinerange.angles) a.assign(kRangeCount, 0.0);
    AllocateSteeringMatrices(arrayfinerange, sensors, bins);
    AllocateMusicState(*this);

    // Without a frame shift (an unsupported NFFT on a fresh record) no frame can be
    // cut, so the array is left without localisation.
    if (frameShift > 0) locMode = 1;
    PrintGridCounts("initialized localization processing", *this);
}

int MicArray::AllocSoundLocResults() {
    if (BLOCK_LENGTH <= 0 || nstotal < 0) {
        std::fprintf(stderr,
                     "[AllocSoundLocResults] no results for nstotal = %d, BLOCK_LENGTH = %d\n",
                     nstotal, BLOCK_LENGTH);
        return -1;
    }
    // The extra block takes the samples after the last whole block: 16100 samples in blocks of
    // 1600 give 10 + 1 = 11 rows. An nstotal of 0 still gives one row.
    const size_t nblocks = static_cast<size_t>(nstotal / BLOCK_LENGTH + 1);
    const size_t sources = static_cast<size_t>(std::max(N_SENSORS, 0));
    // Rows are indexed by block, then source. -10000 marks a slot without a result, since 0 is a
    // valid angle.
    azimuth.assign(nblocks, std::vector<int16_t>(sources, -10000));
    elevation.assign(nblocks, std::vector<int16_t>(sources, -10000));
    range.assign(nblocks, std::vector<int16_t>(sources, -10000));
    power.assign(nblocks, std::vector<int16_t>(sources, 0));
    // A failure here returns after the four tables above were replaced but before the ones below
    // are touched.
    if (FindNeighbours(arraysetup, neighbours, neighbourCount) != 0) return -1;

    musicRows.assign(nblocks, std::vector<int16_t>(static_cast<size_t>(arraysetup.Ndir), 0));
    sourceCount.assign(nblocks, 0);
    blockSourceCount.assign(nblocks, 0);
    // Giving the old samples back first avoids holding two recordings in memory at once.
    Release(signals);
    signals.assign(static_cast<size_t>(std::max(N_arraysignals, 0)),
                   std::vector<int16_t>(static_cast<size_t>(nstotal), 0));
    Release(extraPower);
    Release(extraThreshold);
    if (N_arraysignals > N_SENSORS) {
        // Channels beyond the sensors get their own tables, indexed by channel and then block, the
        // reverse of `power`. With 18 signals and 16 sensors `extra` is 2.
        const size_t extra = static_cast<size_t>(N_arraysignals - std::max(N_SENSORS, 0));
        extraPower.assign(extra, std::vector<int16_t>(nblocks, 0));
        extraThreshold.assign(extra, 0);
    }
    return 0;
}

int MicArray::DeleteSoundLocParams() {
    std::printf(
        "start deleting soundloc parameters: nstotal = %d; BLOCK_LENGTH = %d; N_SENSORS = %d; "
        "N_arraysignals = %d;\n",
        nstotal, BLOCK_LENGTH, N_SENSORS, N_arraysignals);
    // On -1 nothing has been released.
    if (nstotal <= 0 || BLOCK_LENGTH == 0) return -1;
    Release(signals);
    Release(extraPower);
    Release(extraThreshold);
    Release(azimuth);
    Release(elevation);
    Release(range);
    Release(power);
    Release(musicRows);
    Release(sourceCount);
    Release(neighbours);
    Release(neighbourCount);
    Release(blockSourceCount);
    std::printf("finished deleting soundloc parameters\n");
    return 0;
}

void MicArray::FinalizeSoundLoc() {
    PrintGridCounts("finalizing localization processing", *this);
    FreeMusicState(*this);
    FreeArraySetup(arraysetup);
    FreeArraySetup(arrayfine);
    FreeArraySetup(arrayfine2);
    FreeArraySetup(arrayfine3);
    FreeArraySetup(arrayfinerange);
    Release(ranges);
    // Cleared together with `ranges`, so that the count never exceeds the entries held.
    numRanges = 0;
    std::printf("finished finalizing localization processing.\n");
}

}  // namespace kelvora
