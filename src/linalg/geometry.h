// Single-precision 3-D geometry of the room: distances between points and lines, the
// closest points of two look rays (to triangulate a source from two arrays), rotations
// from three angles, a 3 x 3 inverse and the intersection of a ray with a reflector
// plane. Coordinates are floats in millimetres, angles radians; where a routine works in
// double it says so, and its outputs are rounded to float.
//
//   RotationMatrix3x3 r;
//   RotationMatrix3(r, rollX, pitchY, yawZ);        // place an array in the room
//   Point3 look;
//   MultiplyMatrix3Vector(localLook, r, look);
//   Point3 foot1, foot2;
//   float d = ClosestPointsOfLines(array1, look, array2, look2, foot1, foot2);
//   if (d >= 0) ...                                 // both feet lie in front of their arrays
//
// A routine that gives -1 for a degenerate case leaves its outputs as they were.
#pragma once

#include <cstdint>

namespace kelvora::linalg {

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Nine floats, row-major: element (r, c) at m[3 * r + c].
struct RotationMatrix3x3 {
    float m[9] = {};
};

struct Ray {
    Point3 origin;
    Point3 direction;  // need not be a unit vector
};

// A reflector plane: four corner points stored coordinate-wise, then the unit normal.
struct Plane {
    float x[4] = {};  // x of corners 0..3
    float y[4] = {};
    float z[4] = {};
    Point3 normal;  // filled by PlaneNormal
};

// Euclidean distance; the squares are summed in double.
float PointDistance(Point3 a, Point3 b);

// Distance of p from the line through origin along direction; -1 when the direction is
// zero.
float PointLineDistance(Point3 p, Point3 origin, Point3 direction);

// Closest points of two lines (arithmetic in double). Returns their distance, negated
// when a foot lies behind the origin of its line along its direction, or -1 when the
// lines are parallel (the feet are then left as they were).
float ClosestPointsOfLines(Point3 origin1, Point3 direction1, Point3 origin2, Point3 direction2,
                           Point3& foot1, Point3& foot2);

// Approximate closest points of the segments a1-b1 and a2-b2: the feet of the two lines,
// with a foot that falls outside its segment replaced by the segment end nearest to the
// other foot. Returns their (unsigned) distance, or -1 when the segments are parallel
// (the feet are then left as they were).
float ClosestPointsOfSegments(Point3 a1, Point3 b1, Point3 a2, Point3 b2, Point3& foot1,
                              Point3& foot2);

// R = Rz(angleZ) * Ry(angleY) * Rx(angleX), angles in radians.
void RotationMatrix3(RotationMatrix3x3& out, float angleX, float angleY, float angleZ);

// out = m^-1. Returns 0, or -1 when the determinant is zero (out is then not touched).
int Invert3x3(const RotationMatrix3x3& m, RotationMatrix3x3& out);

// out = m * v.
void MultiplyMatrix3Vector(Point3 v, const RotationMatrix3x3& m, Point3& out);

// v = v + w.
void AddVector3(Point3& v, Point3 w);

// Intersection of the ray with the plane through its corner 0 with its stored normal.
// Returns the distance from the ray's origin to the point, also when the plane lies
// behind the origin, or -1 when the ray runs parallel to the plane (point untouched).
float IntersectRayPlane(const Ray& ray, const Plane& plane, Point3& point);

// Stores the unit normal (corner1 - corner0) x (corner3 - corner0) of the plane.
void PlaneNormal(Plane& plane);

}  // namespace kelvora::linalg
