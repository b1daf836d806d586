/*
 * Works on plain arrays of doubles: line fits, bell curves, windows, circular peaks, random draws
 * and the turning of direction sets. Directions go from angles to unit vectors, through a turn
 * about z and then one about y, and back to angles by the rounded pi constants. RotatePointSet and
 * RotateUnitVectors share one cache per thread for this, remade when the number of directions
 * changes, and RotatedPointsRows exposes its last result. SubtractTurnedBump repeats the same turn
 * and angle rule in blocks without the cache. The stopwatch is a single global start mark.
 */
#include "linalg/vector_utilities.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

#include "linalg/vector_math.h"
#include "platform/sys/random15.h"

namespace kelvora::linalg {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// The direction angles of the array processing use these rounded values of pi and pi/2;
// stored grids and thresholds were made with them.
constexpr double kRoundedPi = 3.1415;
constexpr double kRoundedHalfPi = 1.57075;

// Work matrices of RotatePointSet for one thread, made for `count` directions.
struct RotationCache {
    int32_t count = -1;  // -1 until the first call
    Matrix aboutZ;
    Matrix aboutY;
    Matrix product;  // aboutY * aboutZ
    Matrix points;   // 3 x n unit vectors, one per column
    Matrix rotated;  // product * points
    std::vector<double> x, y, z;

    // Frees the old matrices first, so a change of n does not leak them, and sets count last, the
    // mark by which callers tell that the cache fits.
    void Make(int32_t n) {
        Release();
        aboutZ = NewRealMatrix(3, 3);
        aboutY = NewRealMatrix(3, 3);
        product = NewRealMatrix(3, 3);
        points = NewRealMatrix(3, n);
        rotated = NewRealMatrix(3, n);
        x.assign(n, 0.0);
        y.assign(n, 0.0);
        z.assign(n, 0.0);
        count = n;
    }
    void Release() {
        if (count < 0) return;
        for (Matrix* m : {&aboutZ, &aboutY, &product, &points, &rotated}) FreeMatrix(*m);
        count = -1;
    }
    RotationCache() = default;
    RotationCache(const RotationCache&) = delete;
    RotationCache& operator=(const RotationCache&) = delete;
    ~RotationCache() { Release(); }
};

// Per thread: the arrays of several microphone arrays are weighted at the same time, each
// with the size of its own look-direction grid.
thread_local RotationCache rotationCache;

// The angle of a point seen from an axis: numerator over the distance along the axis,
// by the rounded constants, signed like the numerator.
double SignedAngle(double numerator, double along) {
    // Numerator 1 and along -1 give 3.1415 - 0.7854 = 2.3561, and numerator -1 the negative of it.
    // along = 0 keeps 1.57075, even for a zero numerator.
    double angle = kRoundedHalfPi;
    if (along > 0.0)
        angle = std::atan(std::fabs(numerator / along));
    else if (along < 0.0)
        angle = kRoundedPi - std::atan(std::fabs(numerator / along));
    return numerator < 0.0 ? -angle : angle;
}

double Bell(double x, double centre, double sigma) {
    const double d = x - centre;
    return std::exp(-(d * d) / (2.0 * sigma * sigma));
}

// One draw of UniformRandom's rule.
double NextUniform() {
    // A draw in 0..32767 becomes 1/32769 to 32768/32769, so neither 0 nor 1 comes out;
    // GaussianRandom needs this for its logarithm.
    return (sys::Rand15() + 1) / 32769.0;
}

// Raised-cosine window a - b cos(2 pi i / (n - 1)).
void RaisedCosine(int32_t n, double a, double b, double* out) {
    // Needs n >= 2, as the step divides by n - 1. Both ends get a - b; for n = 5 and a = b = 0.5
    // the values are 0, 0.5, 1, 0.5, 0.
    for (int32_t i = 0; i < n; ++i) out[i] = a - b * std::cos(kTwoPi * i / (n - 1));
}

}  // namespace

// Least squares line from the deviations about the means; out receives the slope, then the
// intercept. For x = 0, 1, 2 and y = 1, 3, 5 the means are 1 and 3, sxx = 2 and sxy = 4, which
// gives slope 2 and intercept 1. x needs at least two different values, or sxx is 0.
void FitLine(const double* x, const double* y, int32_t n, double out[2]) {
    double sumX = 0.0;
    double sumY = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sxx = 0.0;
    double sxy = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sxx += (x[i] - meanX) * (x[i] - meanX);
        sxy += (y[i] - meanY) * (x[i] - meanX);
    }
    out[0] = sxy / sxx;
    out[1] = meanY - out[0] * meanX;
}

void Gaussian2D(const double* a, const double* b, int32_t n, double* out, double centreA,
                double centreB, double sigmaA, double sigmaB, double base, double peak) {
    for (int32_t i = 0; i < n; ++i)
        out[i] = base + (peak - base) * Bell(a[i], centreA, sigmaA) * Bell(b[i], centreB, sigmaB);
}

void Gaussian1D(const double* x, int32_t n, double centre, double sigma, double base, double peak,
                double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = base + (peak - base) * Bell(x[i], centre, sigma);
}

void RotatePointSet(const double* azimuth, const double* elevation, int32_t n, double alpha,
                    double beta, double* outAzimuth, double* outElevation) {
    if (n <= 0) return;
    RotationCache& cache = rotationCache;
    // Makes the cache before its x, y and z are filled: RotateUnitVectors then finds count equal
    // to n and keeps it, where a remake would wipe the very arrays it was handed.
    if (cache.count != n) cache.Make(n);

    DirectionsToUnitVectors(azimuth, elevation, n, cache.x.data(), cache.y.data(), cache.z.data());
    RotateUnitVectors(cache.x.data(), cache.y.data(), cache.z.data(), n, alpha, beta, outAzimuth,
                      outElevation);
}

void RotateUnitVectors(const double* x, const double* y, const double* z, int32_t n, double alpha,
                       double beta, double* outAzimuth, double* outElevation) {
    if (n <= 0) return;
    RotationCache& cache = rotationCache;
    if (cache.count != n) cache.Make(n);
    for (int32_t i = 0; i < n; ++i) {
        cache.points.re[1][i + 1] = x[i];
        cache.points.re[2][i + 1] = y[i];
        cache.points.re[3][i + 1] = z[i];
    }

    // Turn by -alpha about z (the reference azimuth to 0), then about y by beta.
    double** rz = cache.aboutZ.re;
    // Only the entries that can be non-zero are written; the others must be zero from
    // NewRealMatrix. A vector at azimuth alpha and elevation 0 goes to (1, 0, 0) and then to (cos
    // beta, 0, sin beta), which is elevation beta.
    rz[1][1] = std::cos(alpha);
    rz[2][2] = std::cos(alpha);
    rz[1][2] = std::sin(alpha);
    rz[2][1] = -std::sin(alpha);
    rz[3][3] = 1.0;
    double** ry = cache.aboutY.re;
    ry[1][1] = std::cos(beta);
    ry[3][3] = std::cos(beta);
    ry[1][3] = -std::sin(beta);
    ry[3][1] = std::sin(beta);
    ry[2][2] = 1.0;
    // The right-hand factor acts first, so the turn about z precedes the one about y; swapping
    // them gives another rotation.
    MultiplyRealMatrices(cache.aboutY, cache.aboutZ, cache.product);
    MultiplyRealMatrices(cache.product, cache.points, cache.rotated);

    double** r = cache.rotated.re;
    CartesianToAngles(&r[1][1], &r[2][1], &r[3][1], n, outAzimuth, outElevation);
}

namespace {

// SignedAngle with the atan of |numerator / along| given.
double SignedAngleOf(double numerator, double along, double atanOfRatio) {
    double angle = kRoundedHalfPi;
    if (along > 0.0)
        angle = atanOfRatio;
    else if (along < 0.0)
        angle = kRoundedPi - atanOfRatio;
    return numerator < 0.0 ? -angle : angle;
}

// |numerator / along|, 0 where SignedAngle takes no atan.
double RatioOf(double numerator, double along) {
    // At along = 0 the ratio could be infinite or NaN; the 0 returned is not used, as
    // SignedAngleOf then takes the constant.
    return along > 0.0 || along < 0.0 ? std::fabs(numerator / along) : 0.0;
}

}  // namespace

// Subtracts height times a Gaussian bell in the turned azimuth and elevation, centred on angle 0.
// It leaves the thread's cache alone, so RotatedPointsRows still shows the last cached turn.
void SubtractTurnedBump(const double* x, const double* y, const double* z, int32_t n, double alpha,
                        double beta, double sigmaA, double sigmaB, double height, double* out) {
    // The turn of RotateUnitVectors, aboutY * aboutZ, summed in the same order.
    const double aboutZ[3][3] = {{std::cos(alpha), std::sin(alpha), 0.0},
                                 {-std::sin(alpha), std::cos(alpha), 0.0},
                                 {0.0, 0.0, 1.0}};
    const double aboutY[3][3] = {{std::cos(beta), 0.0, -std::sin(beta)},
                                 {0.0, 1.0, 0.0},
                                 {std::sin(beta), 0.0, std::cos(beta)}};
    double turn[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += aboutY[i][k] * aboutZ[k][j];
            turn[i][j] = sum;
        }
    }
    const double widthA = 2.0 * sigmaA * sigmaA, widthB = 2.0 * sigmaB * sigmaB;
    // Blocks keep the work arrays at a fixed size on the stack and let atan and exp run as array
    // calls. n = 600 goes as 256, 256 and 88.
    constexpr int32_t kBlock = 256;
    for (int32_t first = 0; first < n; first += kBlock) {
        const int32_t count = std::min(kBlock, n - first);
        double along[kBlock], side[kBlock], up[kBlock], flat[kBlock];
        double values[2 * kBlock];
        for (int32_t i = 0; i < count; ++i) {
            const double p[3] = {x[first + i], y[first + i], z[first + i]};
            double r[3];
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (int j = 0; j < 3; ++j) sum += turn[k][j] * p[j];
                r[k] = sum;
            }
            along[i] = r[0];
            side[i] = r[1];
            up[i] = r[2];
            flat[i] = std::sqrt(r[0] * r[0] + r[1] * r[1]);
            values[i] = RatioOf(side[i], along[i]);
            values[kBlock + i] = RatioOf(up[i], flat[i]);
        }
        AtanEach(values, count, values);
        AtanEach(values + kBlock, count, values + kBlock);
        for (int32_t i = 0; i < count; ++i) {
            // A slot of values holds in turn the ratio, its atan, the exponent and the bell
            // factor, so both angles are taken before the slots are overwritten.
            const double a = SignedAngleOf(side[i], along[i], values[i]);
            const double b = SignedAngleOf(up[i], flat[i], values[kBlock + i]);
            values[i] = -(a * a) / widthA;
            values[kBlock + i] = -(b * b) / widthB;
        }
        ExpEach(values, count, values);
        ExpEach(values + kBlock, count, values + kBlock);
        for (int32_t i = 0; i < count; ++i)
            out[first + i] -= height * values[i] * values[kBlock + i];
    }
}

// Rows and columns count from 1. The pointer belongs to the calling thread's cache and goes stale
// when a turn with another n remakes it.
double** RotatedPointsRows() {
    return rotationCache.count < 0 ? nullptr : rotationCache.rotated.re;
}

double WrapAngleDifference(double a, double b) {
    // a = 3 and b = -3 give 6, which the loop turns into 6 - 2 pi = -0.2832. Differences of
    // exactly kPi or -kPi stay as they are; infinite or NaN input gives NaN.
    double d = a - b;
    if (!std::isfinite(d)) return std::numeric_limits<double>::quiet_NaN();
    // Differences of many turns are first brought near the range, so that the loops
    // below end after a step or two whatever the input.
    if (std::fabs(d) > 64.0 * kTwoPi) d = std::remainder(d, kTwoPi);
    while (d > kPi) d = d - kTwoPi;
    while (d < -kPi) d = d + kTwoPi;
    return d;
}

double UniformRandom() {
    return NextUniform();
}

double GaussianRandom(double mean, double sigma) {
    // Box-Muller transform: two draws, in this order, give one normal value. With u1 no smaller
    // than 1/32769 the result stays within about 4.56 sigma of the mean.
    const double u1 = NextUniform();
    const double u2 = NextUniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::sin(kTwoPi * u2) * sigma + mean;
}

void MultiplyArrays(const double* a, const double* b, int32_t n, double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = a[i] * b[i];
}

void AddArrays(const double* a, const double* b, int32_t n, double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void SubtractArrays(const double* a, const double* b, int32_t n, double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

// values[0] is read unconditionally, so n must be at least 1. The strict comparison keeps the
// first of equal maxima: 2, 5, 5 gives value 5 at index 1.
void ArrayArgMax(const double* values, int32_t n, ArrayExtremum& out) {
    out = {values[0], 0};
    for (int32_t i = 1; i < n; ++i)
        if (values[i] > out.value) out = {values[i], i};
}

void ArrayArgMin(const double* values, int32_t n, ArrayExtremum& out) {
    out = {values[0], 0};
    for (int32_t i = 1; i < n; ++i)
        if (values[i] < out.value) out = {values[i], i};
}

double ArrayMax(const double* values, int32_t n) {
    ArrayExtremum e;
    ArrayArgMax(values, n, e);
    return e.value;
}

double ArrayMin(const double* values, int32_t n) {
    ArrayExtremum e;
    ArrayArgMin(values, n, e);
    return e.value;
}

// start is 0 for a plain sum and 1 for a plain product; it comes back unchanged when n is 0 or op
// is neither '*' nor '+'.
double ReduceArray(const double* values, int32_t n, double start, char op) {
    double result = start;
    if (op == '*') {
        for (int32_t i = 0; i < n; ++i) result *= values[i];
    } else if (op == '+') {
        for (int32_t i = 0; i < n; ++i) result += values[i];
    }
    return result;
}

void ShortsToDoubles(const int16_t* shorts, int32_t n, double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = shorts[i];
}

void CopyArray(const double* src, int32_t n, double* dst) {
    for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

void CopyArray2D(MatrixSize size, const double* const* src, double* const* dst) {
    for (int32_t r = 0; r < size.rows; ++r) CopyArray(src[r], size.cols, dst[r]);
}

void FillArray(double* out, int32_t n, double value) {
    for (int32_t i = 0; i < n; ++i) out[i] = value;
}

void FillArray2D(double* const* out, int32_t rows, int32_t cols, double value) {
    for (int32_t r = 0; r < rows; ++r) FillArray(out[r], cols, value);
}

// Rows are separate allocations, zeroed by the trailing (). Negative sizes count as 0, and the
// table needs FreeArray2D with the same row count.
double** AllocArray2D(int32_t rows, int32_t cols) {
    double** table = new double*[rows > 0 ? rows : 0];
    for (int32_t r = 0; r < rows; ++r) table[r] = new double[cols > 0 ? cols : 0]();
    return table;
}

void FreeArray2D(double** table, int32_t rows) {
    if (table == nullptr) return;
    for (int32_t r = 0; r < rows; ++r) delete[] table[r];
    delete[] table;
}

void HammingWindow(int32_t n, double* out) {
    RaisedCosine(n, 0.54, 0.46, out);
}

void HanningWindow(int32_t n, double* out) {
    RaisedCosine(n, 0.5, 0.5, out);
}

void ComplexExp(double a, double b, double& re, double& im) {
    re = std::exp(a) * std::cos(b);
    im = std::exp(a) * std::sin(b);
}

// Zero counts as positive, and so does NaN.
int32_t SignOf(double x) {
    return x < 0.0 ? -1 : 1;
}

// out[0] receives the number of peaks and their indices follow, so out needs up to n / 2 + 1
// elements. With values 0, 3, 1, 0 and threshold 0.5 the fall at index 2 follows a rise, 1 exceeds
// 0.5, and out becomes 1, 1. A flat top gives no peak.
void FindCircularPeaks(const double* values, int32_t n, double threshold, int32_t* out) {
    out[0] = 0;
    if (n <= 0) return;
    auto rise = [&](int32_t j) { return values[j] - values[j == 0 ? n - 1 : j - 1]; };
    // Starting from the rise into the last sample lets j = 0 detect a peak at n - 1, which then
    // comes first in out.
    double previous = rise(n - 1);
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double d = rise(j);
        // A fall after a rise marks a peak at j - 1; the threshold is tested on the
        // sample after the peak.
        if (d < 0.0 && previous > 0.0 && values[j] > threshold)
            out[++count] = j == 0 ? n - 1 : j - 1;
        previous = d;
    }
    out[0] = count;
}

double VectorNorm(const double* values, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += values[i] * values[i];
    return std::sqrt(sum);
}

double EvaluateLine(const double coefficients[2], double x) {
    return coefficients[0] * x + coefficients[1];
}

void ApplyLine(const double* values, const double coefficients[2], int32_t n, double* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = values[i] * coefficients[0] + coefficients[1];
}

// The tolerance is absolute: 0 and 0.00005 are equal, 1000 and 1000.001 are not.
bool NearlyEqual(double a, double b) {
    return std::fabs(a - b) < 1e-4;
}

// c and s are the cosine and sine: c = 0, s = 1 takes (1, 0) to (0, 1). x and y are copies, so the
// outputs may be the caller's own inputs.
void Rotate2D(double x, double y, double c, double s, double& outX, double& outY) {
    outX = x * c - y * s;
    outY = y * c + x * s;
}

double DegreesToRadians(double degrees) {
    return degrees * kPi / 180.0;
}

double RadiansToDegrees(double radians) {
    return radians * 180.0 / kPi;
}

double AzimuthOf(double x, double y) {
    return SignedAngle(y, x);
}

void AnglesToPoint(const double direction[2], double point[3], double r) {
    const double azimuth = direction[0];
    const double elevation = direction[1];
    point[0] = std::cos(azimuth) * r * std::cos(elevation);
    point[1] = std::sin(azimuth) * r * std::cos(elevation);
    point[2] = std::sin(elevation) * r;
}

void DirectionsToUnitVectors(const double* azimuth, const double* elevation, int32_t n, double* x,
                             double* y, double* z) {
    for (int32_t i = 0; i < n; ++i) {
        x[i] = std::cos(azimuth[i]) * std::cos(elevation[i]);
        y[i] = std::sin(azimuth[i]) * std::cos(elevation[i]);
        z[i] = std::sin(elevation[i]);
    }
}

void CartesianToAngles(const double* x, const double* y, const double* z, int32_t n,
                       double* azimuth, double* elevation) {
    for (int32_t i = 0; i < n; ++i) {
        azimuth[i] = SignedAngle(y[i], x[i]);
        elevation[i] = SignedAngle(z[i], std::sqrt(x[i] * x[i] + y[i] * y[i]));
    }
}

// The polar angles count from the z axis, unlike elevations: two directions at polar pi / 2 whose
// azimuths differ by pi / 2 give acos(0) = pi / 2.
double AngularDistance(double azimuth1, double polar1, double azimuth2, double polar2) {
    return std::fabs(std::acos(std::cos(azimuth1 - azimuth2) * std::sin(polar1) * std::sin(polar2) +
                               std::cos(polar1) * std::cos(polar2)));
}

// A negative value means stopped; one mark serves all threads.
double stopwatchStart = -1.0;

// Processor time in clock ticks, not seconds: divide by CLOCKS_PER_SEC.
double StopwatchTime() {
    return static_cast<double>(std::clock());
}

void StopwatchStart() {
    stopwatchStart = StopwatchTime();
}

void StopwatchStop() {
    if (stopwatchStart >= 0.0) stopwatchStart = -1.0;
}

void StopwatchRestart() {
    StopwatchStop();
    StopwatchStart();
}

}  // namespace kelvora::linalg
