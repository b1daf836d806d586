/*
 * Tests the single-precision geometry helpers: distances and closest points of points, lines and
 * segments, rotation and inversion of 3 x 3 matrices, and the intersection of a ray with a plane.
 * Hand-computed tables cover the special cases, while seeded random inputs are checked against
 * double-precision formulas, LAPACK or a geometric property of the result. Several routines report
 * a degenerate input by returning -1 and leaving their outputs alone, so those tests preload the
 * outputs with known values. Planes must have their corners set before PlaneNormal, and their
 * normal before they are intersected.
 */
#include "linalg/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

constexpr float kPi = 3.14159265358979f;

// A tolerance of 0 demands exact equality, which some callers use where the arithmetic is exact in
// float.
void ExpectPoint(const Point3& got, const Point3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Drawing x and y in separate statements before z fixes the order of the draws, so a seed always
// gives the same points.
template <class Distribution>
Point3 RandomPoint(std::mt19937& generator, Distribution& value) {
    const float x = value(generator);
    const float y = value(generator);
    return {x, y, value(generator)};
}

// A value no routine computes, to see that an output was left alone.
constexpr Point3 kUntouched = {-123.0f, 456.0f, -789.0f};

// The differences 3, 4 and 12 give sqrt(9 + 16 + 144) = 13.
TEST(Geometry, PointDistanceIsEuclidean) {
    EXPECT_FLOAT_EQ(PointDistance({1, 2, 3}, {4, 6, 15}), 13.0f);
    EXPECT_FLOAT_EQ(PointDistance({-5, 0, 0}, {-5, 0, 0}), 0.0f);
}

// The second point lies 3 and 4 away from the x axis, hence 5; neither the line's origin nor the
// length or sign of its direction matters. A zero direction defines no line and returns -1.
TEST(Geometry, PointLineDistanceOfAxisCasesAndZeroDirection) {
    EXPECT_FLOAT_EQ(PointLineDistance({0, 0, 5}, {0, 0, 0}, {1, 0, 0}), 5.0f);
    EXPECT_FLOAT_EQ(PointLineDistance({7, 3, 4}, {-2, 0, 0}, {-3, 0, 0}), 5.0f);
    EXPECT_FLOAT_EQ(PointLineDistance({1, 1, 1}, {0, 0, 0}, {0, 0, 0}), -1.0f);
}

TEST(Geometry, PointLineDistanceMatchesDoubleComputationForRoomCoordinates) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> coordinate(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        const Point3 p = RandomPoint(generator, coordinate);
        const Point3 o = RandomPoint(generator, coordinate);
        // The direction is not normalised, so the expected value has to divide by its length.
        const Point3 d = RandomPoint(generator, unit);
        // The distance is |u x d| / |d| with u = p - o. Widening to double before subtracting
        // keeps rounding out of the reference.
        const double ux = double(p.x) - o.x, uy = double(p.y) - o.y, uz = double(p.z) - o.z;
        const double cx = uy * d.z - uz * d.y, cy = uz * d.x - ux * d.z, cz = ux * d.y - uy * d.x;
        const double want = std::sqrt((cx * cx + cy * cy + cz * cz) /
                                      (double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
        // The single-precision polynomial loses digits to cancellation: a few millimetres
        // at room scale.
        EXPECT_NEAR(PointLineDistance(p, o, d), want, 5.0) << "trial " << trial;
    }
}

// The absolute value of result is the distance between the lines. Its sign is negative when a foot
// lies behind the origin of its line, as seen along the direction.
struct LinesCase {
    const char* name;
    Point3 origin1, direction1, origin2, direction2;
    float result;
    Point3 foot1, foot2;
};

TEST(Geometry, ClosestPointsOfLinesGiveFeetAndSignedDistance) {
    // In the skew case the first line is the x axis. The second, (3, -8 + t, 3 + t), is nearest to
    // it at t = 2.5, at (3, -5.5, 5.5), and 5.5 * sqrt(2) = 7.778. With origin (5, 0, 0) and
    // direction +x, the foot at 0 needs parameter -5, which turns 10 into -10. Parallel lines have
    // no unique feet and give -1.
    const LinesCase cases[] = {
        {"x axis and a line along y at z 10",
         {0, 0, 0},
         {1, 0, 0},
         {0, 0, 10},
         {0, 1, 0},
         10.0f,
         {0, 0, 0},
         {0, 0, 10}},
        {"first direction reversed, foot at its origin",
         {0, 0, 0},
         {-1, 0, 0},
         {0, 0, 10},
         {0, 1, 0},
         10.0f,
         {0, 0, 0},
         {0, 0, 10}},
        {"first foot behind its origin",
         {5, 0, 0},
         {1, 0, 0},
         {0, 0, 10},
         {0, 1, 0},
         -10.0f,
         {0, 0, 0},
         {0, 0, 10}},
        {"second foot behind its origin",
         {0, 0, 0},
         {1, 0, 0},
         {0, 5, 10},
         {0, 2, 0},
         -10.0f,
         {0, 0, 0},
         {0, 0, 10}},
        {"skew lines in front",
         {-10, 0, 0},
         {2, 0, 0},
         {3, -8, 3},
         {0, 1, 1},
         7.7781746f,
         {3, 0, 0},
         {3, -5.5f, 5.5f}},
        {"parallel lines",
         {0, 0, 0},
         {1, 2, 3},
         {5, 5, 5},
         {-2, -4, -6},
         -1.0f,
         kUntouched,
         kUntouched},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that feet left from an earlier case cannot pass for untouched
        // ones.
        Point3 foot1 = kUntouched;
        Point3 foot2 = kUntouched;
        EXPECT_FLOAT_EQ(
            ClosestPointsOfLines(c.origin1, c.direction1, c.origin2, c.direction2, foot1, foot2),
            c.result);
        ExpectPoint(foot1, c.foot1, 1e-5f);
        ExpectPoint(foot2, c.foot2, 1e-5f);
    }
}

TEST(Geometry, ClosestPointsOfSeededLinesJoinByACommonPerpendicular) {
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (int trial = 0; trial < 100; ++trial) {
        const Point3 o1 = RandomPoint(generator, value);
        const Point3 d1 = RandomPoint(generator, value);
        const Point3 o2 = RandomPoint(generator, value);
        const Point3 d2 = RandomPoint(generator, value);
        Point3 f1;
        Point3 f2;
        const float result = ClosestPointsOfLines(o1, d1, o2, d2, f1, f2);
        const Point3 join = {f2.x - f1.x, f2.y - f1.y, f2.z - f1.z};
        const double length = PointDistance(f1, f2);
        // The bound is partly absolute, so it does not shrink to nothing when the lines almost
        // meet.
        EXPECT_NEAR(std::fabs(result), length, 1e-3 * (1.0 + length));
        // The join is perpendicular to both directions (relative to the sizes involved).
        for (const Point3& d : {d1, d2}) {
            // Dividing by both lengths makes this a cosine that does not depend on scale. The
            // added 1e-3 avoids a division by zero when the feet coincide.
            const double cosine = (join.x * d.x + join.y * d.y + join.z * d.z) /
                                  ((length + 1e-3) * PointDistance(d, Point3{}));
            EXPECT_NEAR(cosine, 0.0, 1e-3) << "trial " << trial;
        }
        // The sign tells whether both feet lie ahead of their origins.
        const bool ahead1 = (f1.x - o1.x) * d1.x + (f1.y - o1.y) * d1.y + (f1.z - o1.z) * d1.z >= 0;
        const bool ahead2 = (f2.x - o2.x) * d2.x + (f2.y - o2.y) * d2.y + (f2.z - o2.z) * d2.z >= 0;
        // The sign is carried by the distance itself, so it is compared only where the distance is
        // clear of zero.
        if (length > 1.0) {
            EXPECT_EQ(result > 0, ahead1 && ahead2) << "trial " << trial;
        }
    }
}

// The first segment runs from a1 to b1, the second from a2 to b2. A result of -1 means no feet
// were computed.
struct SegmentsCase {
    const char* name;
    Point3 a1, b1, a2, b2;
    float result;
    Point3 foot1, foot2;
};

TEST(Geometry, ClosestPointsOfSegmentsClampFeetToEndPoints) {
    const float root29 = std::sqrt(29.0f);
    const float root30 = std::sqrt(30.0f);
    // In the tie case the end (2, 2, 5) is sqrt(1 + 4 + 25) = sqrt(30) from both (3, 0, 0) and (1,
    // 0, 0), and the other two pairs are farther apart. The expected foot (3, 0, 0) pins the
    // comparison to a strict one: a later equal pair must not replace an earlier one. Parallel
    // segments return -1 even though these two are a distance 1 apart.
    const SegmentsCase cases[] = {
        {"both feet inside",
         {-1, 0, 0},
         {1, 0, 0},
         {0, -1, 5},
         {0, 1, 5},
         5.0f,
         {0, 0, 0},
         {0, 0, 5}},
        {"second foot outside: nearer end of the second segment",
         {-1, 0, 0},
         {1, 0, 0},
         {0, 4, 5},
         {0, 2, 5},
         root29,
         {0, 0, 0},
         {0, 2, 5}},
        {"first foot outside: nearer end of the first segment",
         {0, 2, 5},
         {0, 4, 5},
         {-1, 0, 0},
         {1, 0, 0},
         root29,
         {0, 2, 5},
         {0, 0, 0}},
        {"both outside: nearest pair of ends",
         {2, 0, 0},
         {1, 0, 0},
         {0, 1, 5},
         {0, 2, 5},
         std::sqrt(27.0f),
         {1, 0, 0},
         {0, 1, 5}},
        {"both outside, equal pairs: the earlier pair stays",
         {3, 0, 0},
         {1, 0, 0},
         {2, 2, 5},
         {3, 3, 5},
         root30,
         {3, 0, 0},
         {2, 2, 5}},
        {"segments meeting at a common end point",
         {3, 0, 0},
         {1, 0, 0},
         {1, 0, 0},
         {1, 5, 0},
         0.0f,
         {1, 0, 0},
         {1, 0, 0}},
        {"end points of one segment coincide",
         {0, 0, 0},
         {1, 0, 0},
         {2, 2, 2},
         {2, 2, 2},
         -1.0f,
         kUntouched,
         kUntouched},
        {"parallel segments",
         {0, 0, 0},
         {1, 0, 0},
         {0, 1, 0},
         {3, 1, 0},
         -1.0f,
         kUntouched,
         kUntouched},
    };
    for (const SegmentsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Point3 foot1 = kUntouched;
        Point3 foot2 = kUntouched;
        EXPECT_FLOAT_EQ(ClosestPointsOfSegments(c.a1, c.b1, c.a2, c.b2, foot1, foot2), c.result);
        ExpectPoint(foot1, c.foot1, 1e-6f);
        ExpectPoint(foot2, c.foot2, 1e-6f);
    }
}

// Rz(z) Ry(y) Rx(x) multiplied out in double from the three elementary rotations.
std::vector<double> ComposedRotation(double x, double y, double z) {
    // All three are row-major: element (r, c) is at index 3 * r + c.
    const double rx[9] = {1, 0, 0, 0, std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x)};
    const double ry[9] = {std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
    const double rz[9] = {std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1};
    auto multiply = [](const double* a, const double* b) {
        std::vector<double> c(9, 0.0);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                for (int k = 0; k < 3; ++k) c[3 * r + col] += a[3 * r + k] * b[3 * k + col];
        return c;
    };
    const std::vector<double> yx = multiply(ry, rx);
    // The rightmost factor acts first on a column vector, so a point is turned about x, then y,
    // then z.
    return multiply(rz, yx.data());
}

TEST(Geometry, RotationMatrixIsZThenYThenXRowMajor) {
    RotationMatrix3x3 r;
    // A quarter turn about z must take the x axis to +y; a transposed matrix would take it to -y.
    RotationMatrix3(r, 0.0f, 0.0f, kPi / 2);
    Point3 turned;
    MultiplyMatrix3Vector({1, 0, 0}, r, turned);
    ExpectPoint(turned, {0, 1, 0}, 1e-6f);

    std::mt19937 generator(3);
    std::uniform_real_distribution<float> angle(-kPi, kPi);
    for (int trial = 0; trial < 20; ++trial) {
        const float x = angle(generator), y = angle(generator), z = angle(generator);
        RotationMatrix3(r, x, y, z);
        const std::vector<double> want = ComposedRotation(x, y, z);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.m[i], want[i], 1e-6) << "element " << i;
    }
}

// The rows give 1 - 2 + 6 = 5, 4 - 5 + 12 = 11 and 7 - 8 + 20 = 19. AddVector3 then changes its
// first argument in place. These values are exact in float, so the tolerance is 0.
TEST(Geometry, MultiplyAndAddVectors) {
    const RotationMatrix3x3 m = {{1, 2, 3, 4, 5, 6, 7, 8, 10}};
    Point3 out;
    MultiplyMatrix3Vector({1, -1, 2}, m, out);
    ExpectPoint(out, {5, 11, 19}, 0.0f);
    AddVector3(out, {-5, 1, 0.5f});
    ExpectPoint(out, {0, 12, 19.5f}, 0.0f);
}

// The inverse of a 3 x 3 row-major matrix by LAPACK's LU.
std::vector<double> ReferenceInverse(const RotationMatrix3x3& m) {
    std::vector<double> a(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r + 3 * c] = m.m[3 * r + c];  // column-major
    const int n = 3;
    int pivots[3];
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, pivots, &info);
    double work[64];
    const int lwork = 64;
    // dgetri needs the factors and pivots that dgetrf left in a and pivots, so the two calls must
    // stay in this order.
    dgetri_(&n, a.data(), &n, pivots, work, &lwork, &info);
    std::vector<double> inverse(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[3 * r + c] = a[r + 3 * c];
    return inverse;
}

TEST(Geometry, Invert3x3MatchesLapackForAnySignOfDeterminant) {
    std::mt19937 generator(17);
    std::uniform_real_distribution<float> angle(-kPi, kPi);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (int trial = 0; trial < 30; ++trial) {
        // Rotations, then rotations with positive and with negative axis scalings.
        RotationMatrix3x3 m;
        RotationMatrix3(m, angle(generator), angle(generator), angle(generator));
        if (trial >= 10) {
            // One negative factor out of three makes the determinant negative in trials 20 to 29,
            // so an inversion that accepted only positive determinants would fail here.
            const float sign = trial >= 20 ? -1.0f : 1.0f;
            const float s[3] = {sign * scale(generator), scale(generator), scale(generator)};
            // The index i % 3 is the column, so s scales columns. The determinant becomes the
            // product of the three factors, at least 0.125 in size, which keeps the matrix well
            // away from singular.
            for (int i = 0; i < 9; ++i) m.m[i] *= s[i % 3];
        }
        RotationMatrix3x3 inverse;
        ASSERT_EQ(Invert3x3(m, inverse), 0);
        const std::vector<double> want = ReferenceInverse(m);
        double norm = 0.0;
        // The largest entry of the inverse sets the scale of the error bound.
        for (double v : want) norm = std::fmax(norm, std::fabs(v));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(inverse.m[i], want[i], 1e-5 * norm)
                << "trial " << trial << " element " << i;
    }
}

// The second row is twice the first, and the determinant -2 - 4 + 6 is exactly 0 in float. The
// marker 42 and the zero of a new matrix must both survive the failed call.
TEST(Geometry, Invert3x3OfSingularMatrixFailsAndLeavesOutput) {
    const RotationMatrix3x3 singular = {{1, 2, 3, 2, 4, 6, 0, 1, 1}};
    RotationMatrix3x3 out;
    out.m[4] = 42.0f;
    EXPECT_EQ(Invert3x3(singular, out), -1);
    EXPECT_EQ(out.m[4], 42.0f);
    EXPECT_EQ(out.m[0], 0.0f);
}

// The floor z = 100 as a reflector plane, corners counter-clockwise seen from above.
Plane Floor() {
    Plane plane;
    const float corners[4][3] = {{0, 0, 100}, {1000, 0, 100}, {1000, 1000, 100}, {0, 1000, 100}};
    for (int k = 0; k < 4; ++k) {
        plane.x[k] = corners[k][0];
        plane.y[k] = corners[k][1];
        plane.z[k] = corners[k][2];
    }
    // The normal is derived from the corners, so it can be computed only after they are filled in.
    // Their order decides its direction: reversed corners would point it to -z.
    PlaneNormal(plane);
    return plane;
}

TEST(Geometry, PlaneNormalIsTheUnitCrossProductOfTwoEdges) {
    ExpectPoint(Floor().normal, {0, 0, 1}, 0.0f);
    Plane slope;
    // The edges (3, 0, 4) and (0, 5, 0) have the cross product (-20, 0, 15) of length 25, which
    // gives (-0.8, 0, 0.6).
    const float corners[4][3] = {{0, 0, 0}, {3, 0, 4}, {3, 5, 4}, {0, 5, 0}};
    for (int k = 0; k < 4; ++k) {
        slope.x[k] = corners[k][0];
        slope.y[k] = corners[k][1];
        slope.z[k] = corners[k][2];
    }
    PlaneNormal(slope);
    ExpectPoint(slope.normal, {-0.8f, 0, 0.6f}, 1e-7f);
}

TEST(Geometry, IntersectRayPlaneInFrontBehindAndAlong) {
    const Plane floor = Floor();
    struct Case {
        const char* name;
        Ray ray;
        float result;
        Point3 point;
    };
    // The result is a distance, not the ray parameter: direction (0, 0, 2) reaches the plane at
    // parameter 50 but returns 100. It carries no sign, so a plane behind the origin also gives
    // 100. The slanted ray needs parameter 25, which leads to (75, 0, 100) at distance 25 * 5 =
    // 125. A ray along the plane returns -1 and leaves the point as it was.
    const Case cases[] = {
        {"ray towards the plane", {{10, 20, 0}, {0, 0, 2}}, 100.0f, {10, 20, 100}},
        {"plane behind the origin", {{10, 20, 0}, {0, 0, -1}}, 100.0f, {10, 20, 100}},
        {"slanted ray", {{0, 0, 0}, {3, 0, 4}}, 125.0f, {75, 0, 100}},
        {"ray along the plane", {{10, 20, 0}, {1, 1, 0}}, -1.0f, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point3 point = kUntouched;
        EXPECT_FLOAT_EQ(IntersectRayPlane(c.ray, floor, point), c.result);
        ExpectPoint(point, c.point, 1e-4f);
    }
}

}  // namespace
}  // namespace kelvora::linalg
