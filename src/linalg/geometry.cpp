#include "linalg/geometry.h"

#include <cmath>

namespace kelvora::linalg {

namespace {

// A point or direction carried in double while the line routines work.
struct Vec {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

Vec ToVec(Point3 p) {
    return {p.x, p.y, p.z};
}
Point3 ToPoint(Vec v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
Vec Minus(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec AlongLine(Vec origin, double s, Vec direction) {
    return {origin.x + s * direction.x, origin.y + s * direction.y, origin.z + s * direction.z};
}
float Distance(Vec a, Vec b) {
    const Vec d = Minus(a, b);
    return static_cast<float>(std::sqrt(Dot(d, d)));
}

// (t0 + t1 + t2 + t3)^2 multiplied out term by term in single precision.
float ExpandedSquare(float t0, float t1, float t2, float t3) {
    return t0 * t0 + t1 * t1 + t2 * t2 + t3 * t3 +
           2.0f * (t0 * t1 + t0 * t2 + t0 * t3 + t1 * t2 + t1 * t3 + t2 * t3);
}

// Feet of the common perpendicular of two lines. Two expressions of the squared sine
// between the directions serve as denominators; either one being zero means the lines
// are parallel (false).
bool LineFeet(Vec o1, Vec d1, Vec o2, Vec d2, Vec& foot1, Vec& foot2) {
    const double crossX = d1.y * d2.z - d1.z * d2.y;
    const double q1 = crossX * crossX + (d1.y * d1.y + d1.z * d1.z) * d2.x * d2.x -
                      2.0 * d1.x * d2.x * (d1.z * d2.z + d1.y * d2.y) +
                      (d2.y * d2.y + d2.z * d2.z) * d1.x * d1.x;
    if (q1 == 0.0) return false;
    const double a = Dot(d1, d1);
    const double b = Dot(d1, d2);
    const double c = Dot(d2, d2);
    const double q2 = a * c - b * b;
    if (q2 == 0.0) return false;
    const Vec w = Minus(o1, o2);
    const double p = Dot(d1, w);
    const double q = Dot(d2, w);
    const double s = (b * q - c * p) / q1;
    const double t = (a * q - b * p) / q2;
    foot1 = AlongLine(o1, s, d1);
    foot2 = AlongLine(o2, t, d2);
    return true;
}

double Component(Vec v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Whether the foot lies strictly beyond either end of the segment a-b, judged along the
// first coordinate in which the ends differ. A segment of one point has no outside.
bool OutsideSegment(Vec foot, Vec a, Vec b) {
    for (int axis = 0; axis < 3; ++axis) {
        const double from = Component(a, axis);
        const double to = Component(b, axis);
        if (from == to) continue;
        const double f = Component(foot, axis);
        return f > std::fmax(from, to) || f < std::fmin(from, to);
    }
    return false;
}

// The end of segment a-b nearer to p (a when both are as near), and its distance.
Vec NearerEnd(Vec p, Vec a, Vec b, float& distance) {
    const float toA = Distance(p, a);
    const float toB = Distance(p, b);
    distance = toB < toA ? toB : toA;
    return toB < toA ? b : a;
}

}  // namespace

float PointDistance(Point3 a, Point3 b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float PointLineDistance(Point3 p, Point3 origin, Point3 direction) {
    const float dx = direction.x;
    const float dy = direction.y;
    const float dz = direction.z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    if (lengthSquared == 0.0f) return -1.0f;
    // |(p - o) x d|^2 as the multiplied-out polynomial in the nine coordinates, one
    // square per component of the cross product.
    const float px = p.x, py = p.y, pz = p.z;
    const float ox = origin.x, oy = origin.y, oz = origin.z;
    const float crossSquared = ExpandedSquare(py * dz, -(oy * dz), -(pz * dy), oz * dy) +
                               ExpandedSquare(pz * dx, -(oz * dx), -(px * dz), ox * dz) +
                               ExpandedSquare(px * dy, -(ox * dy), -(py * dx), oy * dx);
    const float ratio = crossSquared / lengthSquared;
    return static_cast<float>(std::sqrt(static_cast<double>(ratio)));
}

float ClosestPointsOfLines(Point3 origin1, Point3 direction1, Point3 origin2, Point3 direction2,
                           Point3& foot1, Point3& foot2) {
    const Vec o1 = ToVec(origin1), d1 = ToVec(direction1);
    const Vec o2 = ToVec(origin2), d2 = ToVec(direction2);
    Vec f1, f2;
    if (!LineFeet(o1, d1, o2, d2, f1, f2)) return -1.0f;
    foot1 = ToPoint(f1);
    foot2 = ToPoint(f2);
    const float distance = Distance(f1, f2);
    // A foot behind the origin of its line means the rays themselves do not meet there.
    const bool behind = Dot(Minus(f1, o1), d1) < 0.0 || Dot(Minus(f2, o2), d2) < 0.0;
    return behind ? -distance : distance;
}

float ClosestPointsOfSegments(Point3 a1, Point3 b1, Point3 a2, Point3 b2, Point3& foot1,
                              Point3& foot2) {
    const Vec start1 = ToVec(a1), end1 = ToVec(b1);
    const Vec start2 = ToVec(a2), end2 = ToVec(b2);
    Vec f1, f2;
    if (!LineFeet(start1, Minus(end1, start1), start2, Minus(end2, start2), f1, f2)) return -1.0f;
    const bool outside1 = OutsideSegment(f1, start1, end1);
    const bool outside2 = OutsideSegment(f2, start2, end2);
    float distance = 0.0f;
    if (!outside1 && !outside2) {
        distance = Distance(f1, f2);
    } else if (!outside1) {
        f2 = NearerEnd(f1, start2, end2, distance);
    } else if (!outside2) {
        f1 = NearerEnd(f2, start1, end1, distance);
    } else {
        // Nearest pair of end points; a later pair wins only when strictly nearer.
        const Vec pairs[4][2] = {{start1, start2}, {start1, end2}, {end1, end2}, {end1, start2}};
        int best = 0;
        distance = Distance(pairs[0][0], pairs[0][1]);
        for (int k = 1; k < 4; ++k) {
            const float d = Distance(pairs[k][0], pairs[k][1]);
            if (d < distance) {
                distance = d;
                best = k;
            }
        }
        f1 = pairs[best][0];
        f2 = pairs[best][1];
    }
    foot1 = ToPoint(f1);
    foot2 = ToPoint(f2);
    return distance;
}

void RotationMatrix3(RotationMatrix3x3& out, float angleX, float angleY, float angleZ) {
    const double sa = std::sin(static_cast<double>(angleX));
    const double ca = std::cos(static_cast<double>(angleX));
    const double sb = std::sin(static_cast<double>(angleY));
    const double cb = std::cos(static_cast<double>(angleY));
    const double sg = std::sin(static_cast<double>(angleZ));
    const double cg = std::cos(static_cast<double>(angleZ));
    const double r[9] = {
        cg * cb,
        sb * sa * cg - sg * ca,
        sg * sa + ca * sb * cg,
        sg * cb,
        sb * sa * sg + ca * cg,
        ca * sb * sg - sa * cg,
        -sb,
        sa * cb,
        ca * cb,
    };
    for (int i = 0; i < 9; ++i) out.m[i] = static_cast<float>(r[i]);
}

int Invert3x3(const RotationMatrix3x3& matrix, RotationMatrix3x3& out) {
    const float* m = matrix.m;
    const float det = m[0] * m[4] * m[8] + m[1] * m[5] * m[6] + m[2] * m[3] * m[7] -
                      (m[3] * m[1] * m[8] + m[7] * m[0] * m[5] + m[2] * m[4] * m[6]);
    if (det == 0.0f) return -1;
    // The adjugate (transposed cofactors) over the signed determinant.
    const float adjugate[9] = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    for (int i = 0; i < 9; ++i) out.m[i] = adjugate[i] / det;
    return 0;
}

void MultiplyMatrix3Vector(Point3 v, const RotationMatrix3x3& matrix, Point3& out) {
    const float* m = matrix.m;
    out.x = m[1] * v.y + v.x * m[0] + m[2] * v.z;
    out.y = m[3] * v.x + m[4] * v.y + m[5] * v.z;
    out.z = m[6] * v.x + m[7] * v.y + m[8] * v.z;
}

void AddVector3(Point3& v, Point3 w) {
    v.x += w.x;
    v.y += w.y;
    v.z += w.z;
}

float IntersectRayPlane(const Ray& ray, const Plane& plane, Point3& point) {
    const Point3& n = plane.normal;
    const Point3& o = ray.origin;
    const Point3& d = ray.direction;
    const float e = n.x * d.x + n.y * d.y + n.z * d.z;
    if (e == 0.0f) return -1.0f;
    const float onPlane = n.x * plane.x[0] + n.y * plane.y[0] + n.z * plane.z[0];
    const float atOrigin = n.x * o.x + n.y * o.y + n.z * o.z;
    const float t = (onPlane - atOrigin) / e;
    point = {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
    return Distance(ToVec(o), ToVec(point));
}

void PlaneNormal(Plane& plane) {
    const Point3 u = {plane.x[1] - plane.x[0], plane.y[1] - plane.y[0], plane.z[1] - plane.z[0]};
    const Point3 v = {plane.x[3] - plane.x[0], plane.y[3] - plane.y[0], plane.z[3] - plane.z[0]};
    const Point3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = PointDistance(n, Point3{});
    plane.normal = {n.x / length, n.y / length, n.z / length};
}

}  // namespace kelvora::linalg
