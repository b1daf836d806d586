#include "dsp/lsp.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kelvora {

namespace {

// The search always runs with these, whatever the caller passes.
constexpr int kGridPoints = 128;
constexpr int kFalsePositionSteps = 4;
constexpr int kBisectionSteps = 15;

// Per-thread work arrays for the order: s and d (p/2 each), the result (p + 1)
// and room for the rest of 3p + 1.
struct LspWork {
    std::vector<double> storage;
    double* Ensure(int p) {
        size_t need = static_cast<size_t>(3 * p + 1);
        if (storage.size() < need) storage.assign(need, 0.0);
        return storage.data();
    }
};

thread_local LspWork lspWork;

// F(f) = cos((p+1) pi f) + sum s[i] cos((p-1-2i) pi f): the sum polynomial on
// the unit circle; G(f) the same with sines for the difference polynomial.
double SumFunction(const double* s, int half, int p, double f) {
    double v = std::cos((p + 1) * M_PI * f);
    for (int i = 0; i < half; ++i) v += s[i] * std::cos((p - 1 - 2 * i) * M_PI * f);
    return v;
}

double DifferenceFunction(const double* d, int half, int p, double f) {
    double v = std::sin((p + 1) * M_PI * f);
    for (int i = 0; i < half; ++i) v += d[i] * std::sin((p - 1 - 2 * i) * M_PI * f);
    return v;
}

struct Bracket {
    double lo, flo, hi, fhi;
    double FalsePosition() const {
        // Equal values (both 0) leave no slope: take the middle.
        if (flo == fhi) return 0.5 * (lo + hi);
        return lo + (hi - lo) * flo / (flo - fhi);
    }
    // The new point replaces the end whose value has the same sign.
    void Replace(double x, double fx) {
        if (fx * flo > 0.0) {
            lo = x;
            flo = fx;
        } else {
            hi = x;
            fhi = fx;
        }
    }
};

}  // namespace

void LpcToLsp(const double* a, double* lsf, int p, int /*gridPoints*/, int /*firstLimit*/,
              int /*secondLimit*/, double tol) {
    if (p < 2) {
        if (p >= 0) lsf[p] = 0.5;
        return;
    }
    if (tol < -1.0) tol = 0.00001;
    int half = p / 2;
    double* work = lspWork.Ensure(p);
    double* s = work;
    double* d = work + half;
    double* result = work + 2 * half;
    for (int i = 0; i < half; ++i) {
        s[i] = a[i + 1] + a[p - i];
        d[i] = a[i + 1] - a[p - i];
    }
    for (int i = 0; i <= p; ++i) result[i] = 0.0;

    // Roots of F from a grid over 0 .. 0.5 go to the even positions.
    double fPrev = 1.0;
    for (int i = 0; i < half; ++i) fPrev += s[i];
    double xPrev = 0.0;
    int found = 0;
    bool rootAtPrev = false;
    for (int j = 1; j <= kGridPoints && found < half; ++j) {
        double x = static_cast<double>(j) / (2 * kGridPoints);
        double fx = SumFunction(s, half, p, x);
        // A value of exactly 0 at a grid point counts in one interval only.
        bool change = fPrev * fx <= 0.0 && !(rootAtPrev && fPrev == 0.0);
        rootAtPrev = false;
        if (change) {
            Bracket b{xPrev, fPrev, x, fx};
            for (int step = 0; step < kFalsePositionSteps; ++step) {
                double xm = b.FalsePosition();
                double fm = SumFunction(s, half, p, xm);
                b.Replace(xm, fm);
                if (std::fabs(fm) <= tol) break;
            }
            result[2 * found] = b.FalsePosition();
            ++found;
            rootAtPrev = true;
        }
        xPrev = x;
        fPrev = fx;
    }
    result[p] = 0.5;

    // Roots of G lie between consecutive roots of F.
    for (int m = 2; m <= p; m += 2) {
        Bracket b{result[m - 2], DifferenceFunction(d, half, p, result[m - 2]), result[m],
                  DifferenceFunction(d, half, p, result[m])};
        for (int step = 0; step < kBisectionSteps; ++step) {
            double xm = 0.5 * (b.lo + b.hi);
            double gm = DifferenceFunction(d, half, p, xm);
            b.Replace(xm, gm);
            if (std::fabs(gm) <= tol) break;
        }
        result[m - 1] = b.FalsePosition();
    }
    std::memcpy(lsf, result, sizeof(double) * (p + 1));
}

namespace {

// Multiplies poly[0 .. degree] by (1 + c1 z^-1 + c2 z^-2) in place.
void MultiplyByQuadratic(std::vector<double>& poly, int& degree, double c1, double c2) {
    poly[degree + 1] = 0.0;
    poly[degree + 2] = 0.0;
    for (int i = degree + 2; i >= 0; --i) {
        double v = poly[i];
        if (i >= 1) v += c1 * poly[i - 1];
        if (i >= 2) v += c2 * poly[i - 2];
        poly[i] = v;
    }
    degree += 2;
}

}  // namespace

void LspToLpc(const double* lsf, int p, double* a) {
    if (p < 1) {
        a[0] = 1.0;
        return;
    }
    // Sum polynomial: (1 + z^-1) times the sections of the even-numbered
    // frequencies; difference polynomial: (1 - z^-1) times the odd-numbered ones.
    std::vector<double> sum(p + 6, 0.0);
    std::vector<double> diff(p + 6, 0.0);
    sum[0] = 1.0;
    sum[1] = 1.0;
    diff[0] = 1.0;
    diff[1] = -1.0;
    int sumDegree = 1;
    int diffDegree = 1;
    for (int i = 0; i < p; ++i) {
        double c1 = -2.0 * std::cos(2.0 * M_PI * lsf[i]);
        if (i % 2 == 0) {
            MultiplyByQuadratic(sum, sumDegree, c1, 1.0);
        } else {
            MultiplyByQuadratic(diff, diffDegree, c1, 1.0);
        }
    }
    a[0] = 1.0;
    for (int k = 1; k <= p; ++k) a[k] = 0.5 * (sum[k] + diff[k]);
}

std::unique_ptr<double[]> LspAlloc(int n) {
    double* block = new (std::nothrow) double[n > 0 ? n : 1];
    if (block == nullptr) {
        std::fputs("Memory allocation error (lsp routine)!\n", stderr);
        std::exit(3);
    }
    return std::unique_ptr<double[]>(block);
}

void LspMoveBlock(const double* from, double* to, int n) {
    if (n > 0) std::memmove(to, from, sizeof(double) * n);
}

void LspClearBlock(double* p, int n) {
    for (int i = 0; i < n; ++i) p[i] = 0.0;
}

}  // namespace kelvora
