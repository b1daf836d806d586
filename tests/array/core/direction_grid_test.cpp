/*
 * Builds direction grids and steering vectors and compares them with counts, angles and phases
 * computed independently from the geometry. MakeDirectionGrid takes degrees and stores radians,
 * ring by ring in rising elevation; the steering builders then fill one matrix per direction, with
 * a row per sensor and a column per frequency bin. An ArraySetup carries both the angles and the
 * matrices, so a grid has to exist before its matrices are allocated or filled. A range of 0
 * selects the plane-wave model, a positive range a source point at that distance.
 */
#include "array/core/direction_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;

// The ring elevations (degrees) of a grid in storage order and the size of each ring.
struct GridRings {
    // Degrees, converted from the radians held in the grid.
    std::vector<double> elevation;
    std::vector<int> size;
    std::vector<int> first;  // index of the first direction of each ring
};

// A new ring starts whenever the elevation differs from that of the ring before by more than a
// millionth of a degree. This relies on the directions of a ring being stored next to each other,
// and a ring without directions leaves no trace here.
GridRings RingsOf(const ArraySetup& g) {
    GridRings r;
    for (int d = 0; d < g.Ndir; ++d) {
        double el = g.angles[1][d] * kDeg;
        if (r.elevation.empty() || std::fabs(el - r.elevation.back()) > 1e-6) {
            r.elevation.push_back(el);
            r.size.push_back(0);
            r.first.push_back(d);
        }
        ++r.size.back();
    }
    return r;
}

// Limits and step are in degrees. The builder returns 0 for an empty grid too, so callers have to
// look at Ndir to tell.
ArraySetup& Grid(ArraySetup& g, float step, float azMin, float azMax, float elMin, float elMax) {
    const float az[2] = {azMin, azMax};
    const float el[2] = {elMin, elMax};
    EXPECT_EQ(MakeDirectionGrid(step, g, az, el), 0);
    return g;
}

SensorGeometry RingGeometry(int n, float radius) {
    SensorGeometry g;
    g.name = "ring";
    g.Nsensor = n;
    for (int m = 0; m < n; ++m) {
        g.x.push_back(static_cast<float>(radius * std::cos(2 * kPi * m / n)));
        g.y.push_back(static_cast<float>(radius * std::sin(2 * kPi * m / n)));
        // With every sensor at height 0, the sine of the elevation would drop out of the phases
        // and an error in it would go unnoticed.
        g.z.push_back(m % 2 == 0 ? 0.0f : 0.03f);  // not flat, so elevation matters
    }
    return g;
}

// Zero-based sensor and bin to the one-based rows and columns of the matrix.
std::complex<double> At(const linalg::Matrix& a, int m, int k) {
    return {a.re[m + 1][k + 1], a.im[m + 1][k + 1]};
}

// Angular frequency of a bin at 16 kHz sampling: bin 32 of 64 is 8000 Hz.
double Omega(int k, int nfft) {
    return 2.0 * kPi * 16000.0 * k / nfft;
}

// Elevations run from 5 in steps of 2 and stop at 79, since 81 would pass the limit of 80: (79 -
// 5) / 2 + 1 = 38 rings.
TEST(DirectionGrid, DefaultGridHas38RingsAnd4739DirectionsOffsetByHalfASpacing) {
    ArraySetup g;
    Grid(g, 2.0f, 0.0f, 360.0f, 5.0f, 80.0f);
    EXPECT_EQ(g.Ndir, 4739);
    ASSERT_EQ(g.angles[0].size(), 4739u);
    const GridRings r = RingsOf(g);
    // Checked with ASSERT because the loop below indexes by ring and compares against the
    // elevation of each.
    ASSERT_EQ(r.elevation.size(), 38u);
    for (size_t i = 0; i < r.size.size(); ++i) {
        const double el = 5.0 + 2.0 * static_cast<double>(i);
        EXPECT_NEAR(r.elevation[i], el, 1e-4);
        // A full circle at 2 degrees holds 180 directions, and a ring shrinks with the cosine of
        // its elevation: 180 x cos 5 = 179.3 gives 180, 180 x cos 79 = 34.3 gives 35. The 0.0001
        // keeps a product that is whole but for rounding from gaining an extra direction.
        EXPECT_EQ(r.size[i], static_cast<int>(std::ceil(std::cos(el / kDeg) * 180.0 - 0.0001)))
            << "ring " << i;
        // GridRings alternate between a half-spacing offset and none, starting with one
        // because 5 degrees is not a multiple of 10.
        const double spacing = 360.0 / r.size[i];
        EXPECT_NEAR(g.angles[0][r.first[i]] * kDeg, i % 2 == 0 ? spacing / 2 : 0.0, 1e-4);
        for (int j = 1; j < r.size[i]; ++j) {
            const int d = r.first[i] + j;
            EXPECT_NEAR((g.angles[0][d] - g.angles[0][d - 1]) * kDeg, spacing, 1e-4);
        }
    }
    EXPECT_EQ(r.size.front(), 180);
    EXPECT_NEAR(g.angles[0][0] * kDeg, 1.0, 1e-5);
    // Index 180 is the first direction of the second ring, which has no offset; the first ring's
    // spacing of 2 degrees put its start at 1.
    EXPECT_NEAR(g.angles[0][180] * kDeg, 0.0, 1e-5);
    EXPECT_EQ(r.size.back(), 35);
    EXPECT_NEAR(r.elevation.back(), 79.0, 1e-4);
}

// The counts follow from the same ring rule: a span of 60 degrees at step 2 gives 30, and 180 x
// cos 20 = 169.1 gives 170. For the smallest step, 80 + 1e-9 is still 80 in float, so a loop that
// just adds the step would not end; its zero azimuth span leaves nothing to place.
TEST(DirectionGrid, EdgeRanges) {
    struct Case {
        float step, azMin, azMax, elMin, elMax;
        int ndir;
        double firstAzimuth;  // degrees, when ndir > 0
    } cases[] = {
        {2.0f, 30.0f, 90.0f, 0.0f, 0.0f, 30, 30.0},      // one ring, at the azimuth min
        {2.0f, 0.0f, 360.0f, -20.0f, -20.0f, 170, 0.0},  // -20 is a multiple of 10: no offset
        {2.0f, 0.0f, 360.0f, 90.0f, 90.0f, 0, 0.0},      // a ring at the pole is empty
        {2.0f, 45.0f, 45.0f, 0.0f, 20.0f, 0, 0.0},       // zero span
        {2.0f, 0.0f, 360.0f, 30.0f, 20.0f, 0, 0.0},      // empty elevation range
        {0.0f, 0.0f, 360.0f, 0.0f, 10.0f, 0, 0.0},       // no step: no grid rather than no end
        {1e-9f, 0.0f, 0.0f, 80.0f, 81.0f, 0, 0.0},       // a step too small to move the elevation
    };
    for (const Case& c : cases) {
        ArraySetup g;
        Grid(g, c.step, c.azMin, c.azMax, c.elMin, c.elMax);
        EXPECT_EQ(g.Ndir, c.ndir) << c.azMin << ".." << c.azMax << " / " << c.elMin << ".."
                                  << c.elMax;
        // An empty grid has no first angle to read.
        if (c.ndir > 0) {
            EXPECT_NEAR(g.angles[0][0] * kDeg, c.firstAzimuth, 1e-5);
            EXPECT_EQ(RingsOf(g).size.size(), 1u);
        }
    }
}

// The counts are rings times directions per ring. Step 1 over 6 degrees gives 7 x 6 = 42, step 2
// over 10 gives 6 x 5 = 30. Step 3 over 14 has rings at -7, -4, -1, 2 and 5, as 8 would pass the
// limit, and 14 / 3 x cos 7 = 4.63 rounds up to 5, giving 25.
TEST(DirectionGrid, FineMeshesHave42And30And25DirectionsStartingHalfASpacingIn) {
    struct Case {
        float step, half;
        int ndir, rings;
    } cases[] = {{1.0f, 3.0f, 42, 7}, {2.0f, 5.0f, 30, 6}, {3.0f, 7.0f, 25, 5}};
    for (const Case& c : cases) {
        ArraySetup g;
        Grid(g, c.step, -c.half, c.half, -c.half, c.half);
        EXPECT_EQ(g.Ndir, c.ndir);
        const GridRings r = RingsOf(g);
        ASSERT_EQ(static_cast<int>(r.size.size()), c.rings);
        // The spacing divides the whole span by the rounded-up count, so it can be finer than the
        // step: 14 / 5 = 2.8 for step 3, which puts the first direction at -7 + 1.4 = -5.6.
        const double spacing = 2.0 * c.half / r.size[0];
        EXPECT_NEAR(g.angles[0][0] * kDeg, -c.half + spacing / 2, 1e-5);
        // The second ring starts exactly at the lower limit because the offset alternates from
        // ring to ring.
        EXPECT_NEAR(g.angles[0][r.first[1]] * kDeg, -c.half, 1e-5);
        EXPECT_NEAR(r.elevation[0], -c.half, 1e-5);
    }
}

// The first grid has 36 + 36 + 34 + 32 = 138 directions and the second 42, so afterwards there are
// more matrices than directions. Code that walks the setup has to stop at Ndir, not at the size of
// A.
TEST(DirectionGrid, ARebuiltGridReplacesItsAnglesAndKeepsItsMatrices) {
    ArraySetup g;
    Grid(g, 10.0f, 0.0f, 360.0f, 0.0f, 30.0f);
    AllocateSteeringMatrices(g, 2, 5);
    const size_t matrices = g.A.size();
    Grid(g, 1.0f, -3.0f, 3.0f, -3.0f, 3.0f);
    EXPECT_EQ(g.Ndir, 42);
    EXPECT_EQ(g.angles[1].size(), 42u);
    EXPECT_EQ(g.A.size(), matrices);
    FreeArraySetup(g);
    EXPECT_EQ(g.Ndir, 0);
    EXPECT_TRUE(g.A.empty() && g.angles[0].empty());
}

TEST(SteeringVector, SensorAtTheOriginHasPhaseZeroFarAndNear) {
    SensorGeometry origin;
    origin.Nsensor = 1;
    origin.x = origin.y = origin.z = {0.0f};
    for (float range : {0.0f, 1.5f}) {
        ArraySetup g;
        Grid(g, 10.0f, 0.0f, 360.0f, -80.0f, 80.0f);
        // No AllocateSteeringMatrices beforehand: SteeringVector sizes the matrices itself, to
        // sensors by nfft / 2 + 1 bins.
        ASSERT_EQ(SteeringVector(g, 128, 340.0f, origin, range), 0);
        ASSERT_EQ(static_cast<int>(g.A.size()), g.Ndir);
        for (const linalg::Matrix& a : g.A) {
            ASSERT_EQ(a.rows, 1);
            ASSERT_EQ(a.cols, 65);
            // Exactly 1 in the far field; in the near field |R u| - R is zero to rounding.
            for (int k = 0; k <= 64; ++k) {
                EXPECT_NEAR(a.re[1][k + 1], 1.0, range > 0.0f ? 1e-12 : 0.0);
                EXPECT_NEAR(a.im[1][k + 1], 0.0, range > 0.0f ? 1e-12 : 0.0);
            }
        }
    }
}

TEST(SteeringVector, FarFieldIsThePlaneWavePhaseOfEverySensor) {
    const SensorGeometry ring = RingGeometry(8, 0.1f);
    ArraySetup g;
    Grid(g, 10.0f, 0.0f, 360.0f, -30.0f, 80.0f);
    ASSERT_EQ(SteeringVector(g, 64, 340.0f, ring, 0.0f), 0);
    for (int d = 0; d < g.Ndir; ++d) {
        const double az = g.angles[0][d], el = g.angles[1][d];
        const double u[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az),
                             std::sin(el)};
        for (int m = 0; m < 8; ++m) {
            // The projection of the sensor onto the direction, in metres, is how much nearer to
            // the source it is than the origin. It hears the wave that much earlier, hence a
            // positive phase: 0.1 m at bin 8, which is 2000 Hz, gives 12566 x 0.1 / 340 = 3.70
            // rad.
            const double up = u[0] * ring.x[m] + u[1] * ring.y[m] + u[2] * ring.z[m];
            for (int k = 0; k <= 32; ++k) {
                const std::complex<double> expected = std::polar(1.0, Omega(k, 64) * up / 340.0);
                EXPECT_NEAR(std::abs(At(g.A[d], m, k) - expected), 0.0, 1e-9)
                    << d << " " << m << " " << k;
            }
            EXPECT_EQ(At(g.A[d], m, 0), std::complex<double>(1.0, 0.0));  // bin 0
        }
    }
}

TEST(SteeringVector, NearFieldFollowsTheDistanceToTheSourcePointAndTendsToFarField) {
    const SensorGeometry ring = RingGeometry(8, 0.1f);
    const double az = 0.7, el = 0.3;
    const double u[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    linalg::Matrix nearA = linalg::NewComplexMatrix(8, 33);
    linalg::Matrix farA = linalg::NewComplexMatrix(8, 33);
    const float range = 1.5f;
    SteeringVectorOfDirection(ring, 64, 343.0f, nearA, range, az, el);
    for (int m = 0; m < 8; ++m) {
        const double dx = ring.x[m] - range * u[0], dy = ring.y[m] - range * u[1],
                     dz = ring.z[m] - range * u[2];
        // The extra path relative to the origin, so the origin keeps phase zero at any range. It
        // is negative for a sensor nearer to the source, and the minus sign below then gives the
        // same positive phase as in the far field.
        const double delay = (std::sqrt(dx * dx + dy * dy + dz * dz) - range) / 343.0;
        for (int k = 0; k <= 32; ++k)
            EXPECT_NEAR(std::abs(At(nearA, m, k) - std::polar(1.0, -delay * Omega(k, 64))), 0.0,
                        1e-9);
    }
    // A source a thousand kilometres away is a plane wave.
    SteeringVectorOfDirection(ring, 64, 343.0f, nearA, 1e6f, az, el);
    // At 1000 km the wavefront's curvature across a 10 cm ring is worth less than 1e-6 rad at 8000
    // Hz, well inside the tolerance. Taking the argument of the quotient compares phases without
    // trouble from whole turns.
    SteeringVectorOfDirection(ring, 64, 343.0f, farA, 0.0f, az, el);
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k <= 32; ++k)
            EXPECT_NEAR(std::arg(At(nearA, m, k) / At(farA, m, k)), 0.0, 1e-5);
    // The matrix is released with the row count it was created with.
    linalg::FreeComplexMatrix(nearA, 8);
    linalg::FreeComplexMatrix(farA, 8);
}

TEST(SteeringVector, BinsAboveHalfTheFftSizeAndRowsBeyondTheGeometryStayUnwritten) {
    const SensorGeometry ring = RingGeometry(4, 0.1f);
    linalg::Matrix a = linalg::NewComplexMatrix(6, 40);
    SteeringVectorOfDirection(ring, 64, 340.0f, a, 0.0f, 0.4, 0.2);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 40; ++j) {
            // A written element has magnitude 1 and so cannot be zero in both parts, while a new
            // matrix holds zeros. That makes non-zero the mark of having been written: 4 sensors
            // by 64 / 2 + 1 = 33 bins.
            const bool written = i <= 4 && j <= 33;
            EXPECT_EQ(a.re[i][j] != 0.0 || a.im[i][j] != 0.0, written) << i << "," << j;
        }
    }
    // A matrix smaller than the geometry is filled as far as it reaches.
    linalg::Matrix small = linalg::NewComplexMatrix(2, 5);
    SteeringVectorOfDirection(ring, 64, 340.0f, small, 0.0f, 0.4, 0.2);
    // Sensor 1 at bin 4 is the last row and column of the 2 x 5 matrix, so the fill reaches its
    // far corner.
    EXPECT_EQ(At(small, 1, 4), At(a, 1, 4));
    linalg::FreeComplexMatrix(a, 6);
    linalg::FreeComplexMatrix(small, 2);
}

TEST(SteeringVector, MeshAndRangeBuildersFillTheirMatricesAroundTheCentre) {
    const SensorGeometry ring = RingGeometry(8, 0.1f);
    const double centreAz = 1.2, centreEl = 0.25;
    ArraySetup mesh;
    Grid(mesh, 2.0f, -5.0f, 5.0f, -5.0f, 5.0f);
    AllocateSteeringMatrices(mesh, 8, 33);
    // The mesh holds offsets in radians around zero; the builder adds the centre to them, as the
    // expected vectors do below.
    ASSERT_EQ(SteeringVectorsOfMesh(340.0f, mesh, 64, ring, 0.0f, centreAz, centreEl), 0);
    linalg::Matrix expected = linalg::NewComplexMatrix(8, 33);
    for (int d = 0; d < mesh.Ndir; ++d) {
        SteeringVectorOfDirection(ring, 64, 340.0f, expected, 0.0f, centreAz + mesh.angles[0][d],
                                  centreEl + mesh.angles[1][d]);
        for (int k = 0; k <= 32; k += 8) EXPECT_EQ(At(mesh.A[d], 3, k), At(expected, 3, k));
    }

    ArraySetup ranges;
    // No grid builder is used here: the direction count and the angle arrays are set by hand, and
    // they have to be in place before the matrices are allocated. The three entries stand for
    // distances along one direction.
    ranges.Ndir = 3;
    for (auto& a : ranges.angles) a.assign(3, 0.0);
    AllocateSteeringMatrices(ranges, 8, 33);
    const float distances[3] = {0.2f, 1.0f, 4.5f};
    ASSERT_EQ(SteeringVectorsOfRanges(340.0f, ranges, 64, ring, distances, centreAz, centreEl), 0);
    for (int r = 0; r < 3; ++r) {
        SteeringVectorOfDirection(ring, 64, 340.0f, expected, distances[r], centreAz, centreEl);
        EXPECT_EQ(At(ranges.A[r], 5, 20), At(expected, 5, 20));
    }
    // The wavefront at 0.2 m is far more curved than at 4.5 m; equal values would mean that the
    // distances were ignored.
    EXPECT_NE(At(ranges.A[0], 5, 20), At(ranges.A[2], 5, 20));
    linalg::FreeComplexMatrix(expected, 8);
}

TEST(SteeringVector, WrittenTableHoldsAnglesThenRealAndImaginaryLinesPerElement) {
    kelvora::testing::TempFolder tmp;
    const SensorGeometry ring = RingGeometry(2, 0.1f);
    ArraySetup g;
    Grid(g, 30.0f, 0.0f, 360.0f, 0.0f, 30.0f);
    SteeringVector(g, 64, 340.0f, ring, 0.0f);
    ASSERT_EQ(WriteSteeringVectors(g, 2, 3, tmp.Path()), 0);
    std::istringstream text(kelvora::testing::TempFolder::Read(tmp / "stvec.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Two lines of angles, then a real and an imaginary line for each of 2 x 3 elements: 14 lines.
    // Just the first 3 of the 33 columns are written, as requested in the call.
    ASSERT_EQ(lines.size(), 2u + 2u * 2u * 3u);
    // A line holds one number per direction, each followed by a tab, so a tab also ends the line.
    auto fields = [](const std::string& line) {
        std::vector<double> v;
        std::istringstream in(line);
        for (double x; in >> x;) v.push_back(x);
        EXPECT_EQ(line.back(), '\t');
        return v;
    };
    const std::vector<double> azimuths = fields(lines[0]);
    ASSERT_EQ(static_cast<int>(azimuths.size()), g.Ndir);
    // The angles are written in radians, as stored. The tolerance is half a unit in the fourth
    // decimal.
    EXPECT_NEAR(azimuths[1], g.angles[0][1], 5e-5);
    EXPECT_NEAR(fields(lines[1])[g.Ndir - 1], g.angles[1][g.Ndir - 1], 5e-5);
    // Row 2, column 3: lines 2 + 2 * ((2 - 1) * 3 + (3 - 1)) and the one after.
    const std::vector<double> re = fields(lines[2 + 2 * 5]);
    const std::vector<double> im = fields(lines[3 + 2 * 5]);
    for (int d = 0; d < g.Ndir; ++d) {
        EXPECT_NEAR(re[d], g.A[d].re[2][3], 5e-5);
        EXPECT_NEAR(im[d], g.A[d].im[2][3], 5e-5);
    }
    // The folder does not exist, and the writer reports that it could not write instead of
    // creating it.
    EXPECT_EQ(WriteSteeringVectors(g, 1, 1, tmp / "missing-folder/"), -1);
}

}  // namespace
}  // namespace kelvora
