// Numeric helpers on plain 0-based arrays of doubles for the microphone-array work and
// the room display: a least-squares line, Gaussians over direction pairs, the rotation of
// a look-direction grid so that one direction becomes azimuth 0 and elevation 0, angle
// wrapping and the program's uniform and normal random numbers; then small array
// routines, text readers and writers, diagnostic printers and a processor-time stopwatch.
// Angles are radians; a direction set is two arrays of n doubles, azimuth and elevation.
//
//   // Weight a localisation grid around its strongest direction k:
//   RotatePointSet(az, el, n, az[k], -el[k], rotatedAz, rotatedEl);
//   Gaussian2D(rotatedAz, rotatedEl, n, weight, 0, 0, sigmaAz, sigmaEl, 0, 1);
//
// Random numbers come from the calling thread's 15-bit generator (platform/sys/random15.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "linalg/matrix.h"

namespace kelvora::linalg {

// --- Lines, Gaussians, direction sets, angles, random numbers ---

// Least-squares line through (x[i], y[i]): out[0] the slope, out[1] the intercept.
// n = 0 or all x equal give NaN or infinite coefficients.
void FitLine(const double* x, const double* y, int32_t n, double out[2]);

// out[i] = base + (peak - base) * exp(-(a[i] - centreA)^2 / (2 sigmaA^2))
//                               * exp(-(b[i] - centreB)^2 / (2 sigmaB^2)), i = 0..n-1.
void Gaussian2D(const double* a, const double* b, int32_t n, double* out, double centreA,
                double centreB, double sigmaA, double sigmaB, double base, double peak);

// Turns the n directions (azimuth, elevation) by alpha about z and then by beta about y,
// and gives the azimuths and elevations of the turned directions. With alpha the azimuth
// and beta minus the elevation of one direction, that direction comes out as (0, 0).
// The angles use the rounded constants 3.1415 and 1.57075 (see AzimuthOf). The work
// matrices are kept per thread and made again whenever n changes.
void RotatePointSet(const double* azimuth, const double* elevation, int32_t n, double alpha,
                    double beta, double* outAzimuth, double* outElevation);

// RotatePointSet for directions given as unit vectors (x, y, z of each, as
// DirectionsToUnitVectors makes them): a grid that is turned again and again
// computes its unit vectors once.
void RotateUnitVectors(const double* x, const double* y, const double* z, int32_t n, double alpha,
                       double beta, double* outAzimuth, double* outElevation);

// Subtracts from out[i] the bump height * exp(-a^2 / (2 sigmaA^2)) * exp(-b^2 / (2 sigmaB^2)),
// where (a, b) are the azimuth and elevation of unit vector i turned as RotateUnitVectors
// turns it: RotateUnitVectors and Gaussian2D (centred on (0, 0), base 0) in one pass over
// the vectors, without the work matrices. The atan and exp are the vector forms of
// linalg/vector_math.h, so the result may differ from the two-step one in the last places.
void SubtractTurnedBump(const double* x, const double* y, const double* z, int32_t n, double alpha,
                        double beta, double sigmaA, double sigmaB, double height, double* out);

// The calling thread's rotated unit vectors of the last RotatePointSet: a 1-based table,
// row 1 x, row 2 y, row 3 z, columns 1..n; null before the first call. Owned by the cache.
double** RotatedPointsRows();

// a - b wrapped into [-pi, pi] by whole turns. Non-finite differences give NaN.
double WrapAngleDifference(double a, double b);

// (r + 1) / 32769 for the next 15-bit value r: in (0, 1), never 0.
double UniformRandom();
// mean + sigma * sqrt(-2 ln u1) * sin(2 pi u2) with u1, u2 as UniformRandom (u1 first).
double GaussianRandom(double mean, double sigma);

// --- Array routines (n elements, 0-based) ---

void MultiplyArrays(const double* a, const double* b, int32_t n, double* out);
void AddArrays(const double* a, const double* b, int32_t n, double* out);
void SubtractArrays(const double* a, const double* b, int32_t n, double* out);  // a - b
// The largest or smallest value; values[0] when n <= 1 (values must hold one element).
double ArrayMax(const double* values, int32_t n);
double ArrayMin(const double* values, int32_t n);

struct ArrayExtremum {
    double value = 0.0;
    int32_t index = 0;  // 0-based
};
// The first largest or smallest value and its index.
void ArrayArgMax(const double* values, int32_t n, ArrayExtremum& out);
void ArrayArgMin(const double* values, int32_t n, ArrayExtremum& out);
// op '*': start * values[0] * ... ; op '+': start + values[0] + ... ; any other op: start.
double ReduceArray(const double* values, int32_t n, double start, char op);

void ShortsToDoubles(const int16_t* shorts, int32_t n, double* out);
void CopyArray(const double* src, int32_t n, double* dst);
// Row by row over size.rows x size.cols.
void CopyArray2D(MatrixSize size, const double* const* src, double* const* dst);
void FillArray(double* out, int32_t n, double value);
void FillArray2D(double* const* out, int32_t rows, int32_t cols, double value);
// rows arrays of cols doubles (zero), released by FreeArray2D.
double** AllocArray2D(int32_t rows, int32_t cols);
void FreeArray2D(double** table, int32_t rows);

// out[i] = 0.54 - 0.46 cos(2 pi i / (n - 1)) and 0.5 - 0.5 cos(2 pi i / (n - 1)).
void HammingWindow(int32_t n, double* out);
void HanningWindow(int32_t n, double* out);
// exp(a + ib) as re = exp(a) cos(b), im = exp(a) sin(b).
void ComplexExp(double a, double b, double& re, double& im);
int32_t SignOf(double x);  // -1 when x < 0, else 1

// Local maxima of a circular sequence (values[-1] is values[n - 1]) whose following
// sample exceeds threshold: out[0] the count, out[1..count] the 0-based indices. out must
// hold n / 2 + 1 elements.
void FindCircularPeaks(const double* values, int32_t n, double threshold, int32_t* out);

double VectorNorm(const double* values, int32_t n);  // sqrt of the sum of squares
// coefficients[0] * x + coefficients[1].
double EvaluateLine(const double coefficients[2], double x);
void ApplyLine(const double* values, const double coefficients[2], int32_t n, double* out);
bool NearlyEqual(double a, double b);  // |a - b| < 1e-4
// (x, y) turned by the angle with cosine c and sine s.
void Rotate2D(double x, double y, double c, double s, double& outX, double& outY);

// --- Angles and points ---

double DegreesToRadians(double degrees);
double RadiansToDegrees(double radians);
// Azimuth of (x, y): atan(|y / x|) for x > 0, 1.57075 for x = 0, 3.1415 - atan(|y / x|)
// for x < 0, negated when y < 0.
double AzimuthOf(double x, double y);
// direction = {azimuth, elevation}; point = r times its unit vector.
void AnglesToPoint(const double direction[2], double point[3], double r);
// Unit vectors (cos az cos el, sin az cos el, sin el) of n directions.
void DirectionsToUnitVectors(const double* azimuth, const double* elevation, int32_t n, double* x,
                             double* y, double* z);
// Azimuth by AzimuthOf and elevation by the same rule on (sqrt(x^2 + y^2), z).
void CartesianToAngles(const double* x, const double* y, const double* z, int32_t n,
                       double* azimuth, double* elevation);
// Angle between two directions given by azimuth and polar angle (from the z axis).
double AngularDistance(double azimuth1, double polar1, double azimuth2, double polar2);
// out[i] = base + (peak - base) * exp(-(x[i] - centre)^2 / (2 sigma^2)).
void Gaussian1D(const double* x, int32_t n, double centre, double sigma, double base, double peak,
                double* out);

// --- Text files (vector_text.cpp) ---

// The next whitespace-separated token of the file as a number (an integer by truncation);
// 0 at the end of the file.
int32_t ReadInt(std::FILE* file);
double ReadDouble(std::FILE* file);
void ReadDoublePair(std::FILE* file, double out[2]);
// Reads the header "2 size1 size2" (a mismatch is reported on standard error and reading
// goes on), then values with the first index innermost into out[j][i], j < size1,
// i < size2. Only the caller's sizes are used; reading stops at the end of the file.
void ReadArray2D(std::FILE* file, int32_t size1, int32_t size2, double* const* out);
void ReadIntArray2D(std::FILE* file, int32_t size1, int32_t size2, int32_t* const* out);

// "2 d1 d2 d3 " and every values[a][b][c] times 1000000, c innermost; announces the file
// on standard output. Returns 0, or -1 when the file cannot be written.
int Save3DArray(const double* const* const* values, const std::string& path, int32_t d1, int32_t d2,
                int32_t d3);
// As a real rowCount x colCount or n x 1 matrix through SaveMatrix (its result).
int Save2DArray(const double* const* rows, const std::string& path, int32_t rowCount,
                int32_t colCount);
int SaveVector(const double* values, const std::string& path, int32_t n);
int SaveIntVector(const int32_t* values, const std::string& path, int32_t n);
// "2 1 n " then each value as "%f " (or "%d.000000 "), given the array or its address.
void WriteVector(const double* values, std::FILE* file, int32_t n);
void WriteVector(const double* const* address, std::FILE* file, int32_t n);
void WriteIntVector(const int32_t* values, std::FILE* file, int32_t n);
void WriteIntVector(const int32_t* const* address, std::FILE* file, int32_t n);

// --- Diagnostics on standard output (PrintError on standard error) ---

void PrintError(const char* text);
void PrintLabeledDouble(const char* label, double x);  // label " %+.3e\n"
void PrintSampleFrequency(int32_t x);
void PrintLabeledBool(const char* label, bool b);            // label " true\n" / " false\n"
void PrintLabeledPointer(const char* label, const void* p);  // label " 0x%p\n"
// "\n<label> [n] {" then each value "%+.3e" followed by "," or, after the last, "}\n".
void PrintArray(const char* label, const double* values, int32_t n);
void PrintBoolArray(const char* label, const bool* flags, int32_t n);  // "T" / "f"
// The values at positions 0, n/5, 2n/5, 3n/5 and 4n/5.
void PrintArraySamples(const char* label, const double* values, int32_t n);
void PrintIntArray(const char* label, const int32_t* values, int32_t n);
void PrintShortArray(const char* label, const int16_t* values, int32_t n);
void PrintNewline();

// --- Stopwatch on the processor time of the process (clock ticks) ---

// -1 when stopped, else the processor-clock reading when it was started.
extern double stopwatchStart;
double StopwatchTime();
void StopwatchStart();
void StopwatchStop();     // -1 unless already negative
void StopwatchRestart();  // stop, then start

}  // namespace kelvora::linalg
