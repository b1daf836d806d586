// Look-direction grids and their steering vectors.
//
// A grid (`ArraySetup`) holds Ndir directions (azimuth, elevation in radians) and,
// once steering vectors are built, one complex matrix per direction with a row per
// sensor and a column per FFT bin 0 .. NFFT/2 (1-based, linalg::Matrix).
//
// Direction convention: azimuth from the x axis towards y, elevation from the x-y
// plane towards z; the unit vector is u = (cos el cos az, cos el sin az, sin el).
// The element for sensor m at bin k is exp(-j theta): in the far field
// theta = -(u.p_m / c) w_k, in the near field (source at distance R along u)
// theta = ((|p_m - R u| - R) / c) w_k, with w_k = 2 pi 16000 k / NFFT rad/s.
//
//   ArraySetup grid;
//   MakeDirectionGrid(2.0f, grid, azimuthRange, elevationRange);   // degrees
//   SteeringVector(grid, nfft, 340.0f, geometry, 0.0f);            // far field
//   ... grid.A[d].re[m + 1][k + 1], grid.A[d].im[m + 1][k + 1] ...
//
// Fine meshes hold angle offsets around a centre direction; their matrices are
// allocated once (AllocateSteeringMatrices) and refilled in place for every centre
// by SteeringVectorsOfMesh and SteeringVectorsOfRanges.
#pragma once

#include <string>
#include <vector>

#include "array/core/sensor_geometry.h"
#include "linalg/matrix.h"

namespace kelvora {

struct ArraySetup {
    std::vector<linalg::Matrix> A;  // one steering matrix per direction (owned); empty until built
    std::vector<double> angles[2];  // [0] azimuth, [1] elevation of each direction, radians
    int Ndir = 0;                   // number of directions

    ArraySetup() = default;
    ~ArraySetup();
    ArraySetup(const ArraySetup&) = delete;
    ArraySetup& operator=(const ArraySetup&) = delete;
};

// Frees the grid's steering matrices.
void FreeSteeringMatrices(ArraySetup& grid);
// Frees the matrices and the angle tables; Ndir becomes 0.
void FreeArraySetup(ArraySetup& grid);
// Replaces the grid's matrices by Ndir zeroed complex matrices of rows x cols.
void AllocateSteeringMatrices(ArraySetup& grid, int rows, int cols);

// Replaces the grid's angle tables and Ndir by rings of constant elevation from the
// elevation min upwards in steps of `angleStep` (all in degrees, ranges {min, max});
// each ring holds ceil(cos(el) span / step - 0.0001) directions, adjacent rings
// offset by half a spacing. The matrices are not touched. Returns 0.
int MakeDirectionGrid(float angleStep, ArraySetup& grid, const float azimuthRange[2],
                      const float elevationRange[2]);

// The path difference (m) of sensors 0 .. sensors-1 for the direction (azimuth,
// elevation in radians) at `range` metres (0 the far field): the element of
// sensor m at bin k is exp(-j theta), theta = -(distance[m] / c) k BinFrequency(NFFT).
void SensorPathDifferences(const SensorGeometry& geometry, int sensors, float range, double azimuth,
                           double elevation, double* distance);
// The angular frequency step of one FFT bin at 16000 Hz, rad/s.
double BinFrequency(int NFFT);

// Fills one existing matrix (at least geometry.Nsensor rows, NFFT/2 + 1 columns) for
// the direction (azimuth, elevation in radians) at `range` metres; range 0 is the
// far field. speedOfSound in m/s.
void SteeringVectorOfDirection(const SensorGeometry& geometry, int NFFT, float speedOfSound,
                               linalg::Matrix& A, float range, double azimuth, double elevation);

// Allocates the grid's matrices (Nsensor x NFFT/2 + 1) and fills them for every
// direction. Returns 0.
int SteeringVector(ArraySetup& grid, int NFFT, float speedOfSound, const SensorGeometry& geometry,
                   float range);

// Fills every matrix of a fine mesh for direction (centre + offset d), radians. Returns 0.
int SteeringVectorsOfMesh(float speedOfSound, ArraySetup& mesh, int NFFT,
                          const SensorGeometry& geometry, float range, double centreAzimuth,
                          double centreElevation);

// Fills matrix r of the range mesh for the centre direction at distances[r] metres
// (one distance per mesh entry). Returns 0.
int SteeringVectorsOfRanges(float speedOfSound, ArraySetup& mesh, int NFFT,
                            const SensorGeometry& geometry, const float* distances,
                            double centreAzimuth, double centreElevation);

// Writes the grid's angles and the elements of rows 1..rows, columns 1..cols of
// every direction's matrix to "stvec.txt" in `folder` ("" = the working folder).
// Returns 0, or -1 when the file cannot be written.
int WriteSteeringVectors(const ArraySetup& grid, int rows, int cols,
                         const std::string& folder = "");

}  // namespace kelvora
