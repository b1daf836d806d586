/*
 * Applies exp, atan or log10 to an array, four lanes at a time with AVX2 or one value at a time
 * without it. The public functions hand Each a form and the matching AVX2 loop; Each picks the
 * path at run time, while the form is fixed at compile time, so no branch on it runs per element.
 */
#include "linalg/vector_math.h"

#include <immintrin.h>

#include <cmath>

namespace kelvora::linalg {

namespace {

bool HasVectorForms() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

enum class Form { kExp, kAtan, kLog10 };

}  // namespace

}  // namespace kelvora::linalg

// The C library's AVX2 vector forms (x86-64 vector function ABI, libmvec) and
// the loop over them, each function compiled for AVX2 and FMA only.
extern "C" {
// The names follow the vector ABI: d for AVX2, N for unmasked, 4 lanes, v for a vector argument.
[[gnu::target("avx2,fma")]] __m256d _ZGVdN4v_exp(__m256d);
[[gnu::target("avx2,fma")]] __m256d _ZGVdN4v_atan(__m256d);
[[gnu::target("avx2,fma")]] __m256d _ZGVdN4v_log10(__m256d);
}

namespace kelvora::linalg {

namespace {

template <Form F>
[[gnu::target("avx2,fma")]] __m256d Apply(__m256d v) {
    if constexpr (F == Form::kExp) return _ZGVdN4v_exp(v);
    if constexpr (F == Form::kAtan) return _ZGVdN4v_atan(v);
    if constexpr (F == Form::kLog10) return _ZGVdN4v_log10(v);
}

// Four at a time; the rest (fewer than four) through a padded register.
template <Form F>
[[gnu::always_inline, gnu::target("avx2,fma")]] inline void EachAvx2(const double* x, int32_t n,
                                                                     double* out) {
    int32_t i = 0;
    // Unaligned loads and stores accept any double array. A block is loaded before it is stored,
    // so out may be x.
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, Apply<F>(_mm256_loadu_pd(x + i)));
    if (i < n) {
        // With n = 6, elements 4 and 5 pass through lanes 0 and 1; the zero lanes are computed but
        // not copied out, so the -inf of log10 there goes unseen and nothing beyond x[n - 1] is
        // read.
        alignas(32) double rest[4] = {0.0, 0.0, 0.0, 0.0};
        for (int32_t k = i; k < n; ++k) rest[k - i] = x[k];
        _mm256_store_pd(rest, Apply<F>(_mm256_load_pd(rest)));
        for (int32_t k = i; k < n; ++k) out[k] = rest[k - i];
    }
}

[[gnu::target("avx2,fma")]] void ExpAvx2(const double* x, int32_t n, double* out) {
    EachAvx2<Form::kExp>(x, n, out);
}
[[gnu::target("avx2,fma")]] void AtanAvx2(const double* x, int32_t n, double* out) {
    EachAvx2<Form::kAtan>(x, n, out);
}
[[gnu::target("avx2,fma")]] void Log10Avx2(const double* x, int32_t n, double* out) {
    EachAvx2<Form::kLog10>(x, n, out);
}

}  // namespace

}  // namespace kelvora::linalg

namespace kelvora::linalg {

namespace {

template <Form F>
double ApplyScalar(double v) {
    if constexpr (F == Form::kExp) return std::exp(v);
    if constexpr (F == Form::kAtan) return std::atan(v);
    return std::log10(v);
}

template <Form F>
void Each(void (*avx2)(const double*, int32_t, double*), const double* x, int32_t n, double* out) {
    if (n <= 0) return;
    // The AVX2 loop may be entered only after this check, as its instructions fault on a processor
    // without them.
    if (HasVectorForms()) {
        avx2(x, n, out);
        return;
    }
    for (int32_t i = 0; i < n; ++i) out[i] = ApplyScalar<F>(x[i]);
}

}  // namespace

void ExpEach(const double* x, int32_t n, double* out) {
    Each<Form::kExp>(ExpAvx2, x, n, out);
}

void AtanEach(const double* x, int32_t n, double* out) {
    Each<Form::kAtan>(AtanAvx2, x, n, out);
}

void Log10Each(const double* x, int32_t n, double* out) {
    Each<Form::kLog10>(Log10Avx2, x, n, out);
}

}  // namespace kelvora::linalg
