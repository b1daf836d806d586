#include "array/core/direction_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace kelvora {

namespace {

constexpr double kPi = 3.14159265358979323846;
// 2 pi times the array sampling rate of 16000 Hz: w_k = k * kTwoPiRate / NFFT rad/s.
constexpr double kTwoPiRate = 100530.96491487337;

// Degrees to radians as the grid computes them: in single precision, divided
// first, so that the ring count and spacing come out the same on every build.
float GridRadians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees / 180.0f) * kPi);
}

// Directions on the ring at elevation el (radians); never negative.
int RingSize(float elevation, float span, float step) {
    double size = static_cast<float>(std::cos(static_cast<double>(elevation)) * span / step);
    return std::max(0, static_cast<int>(std::ceil(size - 0.0001)));
}

// 0 when the elevation min is a whole multiple of 10 degrees, else 1: the first
// ring is then offset by half an azimuth spacing.
int FirstHalfStep(float elevationMinDegrees) {
    float tens = elevationMinDegrees / 10.0f;
    return tens == std::trunc(tens) ? 0 : 1;
}

}  // namespace

ArraySetup::~ArraySetup() {
    FreeSteeringMatrices(*this);
}

void FreeSteeringMatrices(ArraySetup& grid) {
    for (linalg::Matrix& m : grid.A) linalg::FreeComplexMatrix(m, m.rows);
    grid.A.clear();
    grid.A.shrink_to_fit();
}

void FreeArraySetup(ArraySetup& grid) {
    FreeSteeringMatrices(grid);
    for (std::vector<double>& a : grid.angles) std::vector<double>().swap(a);
    grid.Ndir = 0;
}

void AllocateSteeringMatrices(ArraySetup& grid, int rows, int cols) {
    FreeSteeringMatrices(grid);
    grid.A.reserve(static_cast<size_t>(std::max(grid.Ndir, 0)));
    for (int d = 0; d < grid.Ndir; ++d) grid.A.push_back(linalg::NewComplexMatrix(rows, cols));
}

int MakeDirectionGrid(float angleStep, ArraySetup& grid, const float azimuthRange[2],
                      const float elevationRange[2]) {
    const float azimuthMin = GridRadians(azimuthRange[0]);
    const float span = GridRadians(azimuthRange[1]) - azimuthMin;
    const float elevationMax = GridRadians(elevationRange[1]);
    const float step = GridRadians(angleStep);

    std::vector<float> ringElevation;
    std::vector<int> ringSize;
    // The elevation is accumulated in single precision. A step too small to move it
    // (or none at all) would never end the loop, so it ends the grid instead.
    for (float el = GridRadians(elevationRange[0]); step > 0.0f && el <= elevationMax;) {
        ringElevation.push_back(el);
        ringSize.push_back(RingSize(el, span, step));
        float next = el + step;
        if (next == el) break;
        el = next;
    }

    int total = 0;
    for (int n : ringSize) total += n;
    grid.Ndir = total;
    for (std::vector<double>& a : grid.angles) a.assign(static_cast<size_t>(total), 0.0);

    int h = FirstHalfStep(elevationRange[0]);
    int d = 0;
    for (size_t r = 0; r < ringSize.size(); ++r) {
        const int n = ringSize[r];
        if (n > 0) {
            const float spacing = span / static_cast<float>(n);
            for (int j = 0; j < n; ++j, ++d) {
                grid.angles[0][d] = j * spacing + azimuthMin + spacing * h * 0.5;
                grid.angles[1][d] = ringElevation[r];
            }
        }
        h = 1 - h;
    }
    return 0;
}

void SensorPathDifferences(const SensorGeometry& geometry, int sensors, float range, double azimuth,
                           double elevation, double* distance) {
    double u[3] = {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                   std::sin(elevation)};
    const bool nearField = range > 0.0f;
    if (nearField)
        for (double& c : u) c *= range;  // the source point S = R u
    const double uNorm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int m = 0; m < sensors; ++m) {
        const double p[3] = {geometry.x[m], geometry.y[m], geometry.z[m]};
        if (nearField) {
            const double dx = p[0] - u[0], dy = p[1] - u[1], dz = p[2] - u[2];
            distance[m] = -(std::sqrt(dx * dx + dy * dy + dz * dz) - range);
        } else {
            // Signed length of the projection of p onto u.
            distance[m] = (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]) / uNorm;
        }
    }
}

double BinFrequency(int NFFT) {
    return kTwoPiRate / NFFT;
}

void SteeringVectorOfDirection(const SensorGeometry& geometry, int NFFT, float speedOfSound,
                               linalg::Matrix& A, float range, double azimuth, double elevation) {
    // Only the elements the matrix holds: bins 0 .. NFFT/2 and the geometry's sensors.
    const int sensors = std::min({geometry.Nsensor, A.rows, kMaxArraySensors});
    const int lastBin = std::min(NFFT / 2, A.cols - 1);
    double distance[kMaxArraySensors];
    SensorPathDifferences(geometry, sensors, range, azimuth, elevation, distance);
    for (int m = 0; m < sensors; ++m) {
        for (int k = 0; k <= lastBin; ++k) {
            const double omega = k * BinFrequency(NFFT);
            const double theta = -(distance[m] / speedOfSound) * omega;
            A.re[m + 1][k + 1] = std::cos(theta);
            A.im[m + 1][k + 1] = -std::sin(theta);
        }
    }
}

int SteeringVector(ArraySetup& grid, int NFFT, float speedOfSound, const SensorGeometry& geometry,
                   float range) {
    AllocateSteeringMatrices(grid, geometry.Nsensor, NFFT / 2 + 1);
    std::printf("arraysetup.A = new Matrix[%d]\n", grid.Ndir);
    for (int d = 0; d < grid.Ndir; ++d) {
        SteeringVectorOfDirection(geometry, NFFT, speedOfSound, grid.A[d], range, grid.angles[0][d],
                                  grid.angles[1][d]);
    }
    std::printf("[SteeringVector] NFFT = %d\n", NFFT);
    return 0;
}

int SteeringVectorsOfMesh(float speedOfSound, ArraySetup& mesh, int NFFT,
                          const SensorGeometry& geometry, float range, double centreAzimuth,
                          double centreElevation) {
    const int count = std::min(mesh.Ndir, static_cast<int>(mesh.A.size()));
    for (int d = 0; d < count; ++d) {
        SteeringVectorOfDirection(geometry, NFFT, speedOfSound, mesh.A[d], range,
                                  centreAzimuth + mesh.angles[0][d],
                                  centreElevation + mesh.angles[1][d]);
    }
    return 0;
}

int SteeringVectorsOfRanges(float speedOfSound, ArraySetup& mesh, int NFFT,
                            const SensorGeometry& geometry, const float* distances,
                            double centreAzimuth, double centreElevation) {
    const int count = std::min(mesh.Ndir, static_cast<int>(mesh.A.size()));
    for (int r = 0; r < count; ++r) {
        SteeringVectorOfDirection(geometry, NFFT, speedOfSound, mesh.A[r], distances[r],
                                  centreAzimuth + mesh.angles[0][r],
                                  centreElevation + mesh.angles[1][r]);
    }
    return 0;
}

int WriteSteeringVectors(const ArraySetup& grid, int rows, int cols, const std::string& folder) {
    const std::string path = folder + "stvec.txt";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "w"),
                                                         &std::fclose);
    if (!file) {
        std::fprintf(stderr, "[WriteSteeringVectors] cannot write %s\n", path.c_str());
        return -1;
    }
    const int count = std::min(grid.Ndir, static_cast<int>(grid.angles[0].size()));
    for (const std::vector<double>& angle : grid.angles) {
        for (int d = 0; d < count; ++d) std::fprintf(file.get(), "%.4f\t", angle[d]);
        std::fputc('\n', file.get());
    }
    // Per element one line of real parts and one of imaginary parts over all
    // directions; the matrices of one grid share their size, which bounds both.
    const int matrices = std::min(count, static_cast<int>(grid.A.size()));
    if (matrices > 0) {
        rows = std::min(rows, grid.A[0].rows);
        cols = std::min(cols, grid.A[0].cols);
    }
    for (int i = 1; matrices > 0 && i <= rows; ++i) {
        for (int j = 1; j <= cols; ++j) {
            for (int d = 0; d < matrices; ++d)
                std::fprintf(file.get(), "%.4f\t", grid.A[d].re[i][j]);
            std::fputc('\n', file.get());
            for (int d = 0; d < matrices; ++d)
                std::fprintf(file.get(), "%.4f\t", grid.A[d].im[i][j]);
            std::fputc('\n', file.get());
        }
    }
    return std::ferror(file.get()) ? -1 : 0;
}

}  // namespace kelvora
