#include "linalg/lu_decomposition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace kelvora::linalg {

namespace {

constexpr char kAllocationFailure[] = "allocation failure in vector()";

// The stand-in for a zero pivot: 1.0e-20 held in single precision, as a double.
constexpr double kTinyPivot = static_cast<double>(1.0e-20f);

}  // namespace

void nrerror(const char* message) {
    std::fprintf(stderr, "Run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
}

double* vector(int32_t n) {
    double* v = n >= 0 ? new (std::nothrow) double[static_cast<size_t>(n) + 1]() : nullptr;
    if (v == nullptr) nrerror(kAllocationFailure);
    return v;
}

int32_t* intVector(int32_t low, int32_t high) {
    const int64_t count = static_cast<int64_t>(high) - low + 2;
    int32_t* v = count > 0 ? new (std::nothrow) int32_t[count]() : nullptr;
    if (v == nullptr) {
        nrerror(kAllocationFailure);
        return nullptr;
    }
    return v + 1 - low;  // index low is the second element
}

void freeVector(double* v) {
    delete[] v;
}

void freeIntVector(int32_t* v, int32_t low) {
    if (v != nullptr) delete[](v + low - 1);
}

int ludcmp(double** a, int32_t n, int32_t* index, double& d) {
    double* scale = vector(n);
    if (scale == nullptr) return 1;  // reported by vector(); nothing can be factorised
    int singular = 0;
    d = 1.0;

    // Implicit pivoting: each row is weighed by the reciprocal of its largest element.
    for (int32_t i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int32_t j = 1; j <= n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big == 0.0) {
            nrerror("Singular matrix in routine LUDCMP");
            singular = 1;  // the row keeps a scale of 0, so it only wins ties
        } else {
            scale[i] = 1.0 / big;
        }
    }

    for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i < j; ++i) {
            double sum = a[i][j];
            for (int32_t k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0.0;
        int32_t pivotRow = j;
        for (int32_t i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (int32_t k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double dum = scale[i] * std::fabs(sum);
            if (dum >= big) {  // a later row wins a tie
                big = dum;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int32_t k = 1; k <= n; ++k) std::swap(a[pivotRow][k], a[j][k]);
            d = -d;
            scale[pivotRow] = scale[j];
        }
        index[j] = pivotRow;
        if (a[j][j] == 0.0) {
            a[j][j] = kTinyPivot;
            singular = 1;
        }
        if (j != n) {
            const double factor = 1.0 / a[j][j];
            for (int32_t i = j + 1; i <= n; ++i) a[i][j] *= factor;
        }
    }
    freeVector(scale);
    return singular;
}

void lubksb(double* const* a, int32_t n, const int32_t* index, double* b) {
    // The running sum is single precision: each subtraction is done in double and
    // rounded back to float, which fixes the digits of every inverse the program stores.
    int32_t ii = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t ip = index[i];
        float sum = static_cast<float>(b[ip]);
        b[ip] = b[i];
        if (ii != 0) {
            for (int32_t j = ii; j < i; ++j)
                sum = static_cast<float>(static_cast<double>(sum) - a[i][j] * b[j]);
        } else if (sum != 0.0f) {
            ii = i;
        }
        b[i] = sum;
    }
    for (int32_t i = n; i >= 1; --i) {
        float sum = static_cast<float>(b[i]);
        for (int32_t j = i + 1; j <= n; ++j)
            sum = static_cast<float>(static_cast<double>(sum) - a[i][j] * b[j]);
        b[i] = static_cast<double>(sum) / a[i][i];
    }
}

}  // namespace kelvora::linalg
