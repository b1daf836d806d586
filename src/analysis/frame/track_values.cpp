/*
 * Converts real values to 16-bit track values, clipping at the range ends and giving NaN the
 * undefined marker. StoreRoundedRun picks a vector or scalar loop by processor; StoreRounded also
 * finishes the vector loop's last 0 to 3 values, so both must round alike.
 */
#include "analysis/frame/track_values.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace kelvora {

int16_t StoreRounded(double v) {
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(v)) return kUndefinedTrackValue;
    // 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) = -3.
    double r = v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

namespace {

// Four values at a time: v + 0.5 floored where v >= 0, v - 0.5 ceiled
// elsewhere, clipped to the int16 range, NaN lanes replaced at the end.
[[gnu::target("avx2")]] void StoreRoundedRunAvx2(const double* v, int n, int16_t* out) {
    const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5);
    const __m256d low = _mm256_set1_pd(-32768.0), high = _mm256_set1_pd(32767.0);
    const __m256d undefined = _mm256_set1_pd(kUndefinedTrackValue);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m256d x = _mm256_loadu_pd(v + i);
        __m256d up = _mm256_floor_pd(_mm256_add_pd(x, half));
        __m256d down = _mm256_ceil_pd(_mm256_sub_pd(x, half));
        __m256d r = _mm256_blendv_pd(down, up, _mm256_cmp_pd(x, zero, _CMP_GE_OQ));
        r = _mm256_min_pd(_mm256_max_pd(r, low), high);
        // Tests x, not r: the max above has already turned a NaN lane into -32768.
        r = _mm256_blendv_pd(r, undefined, _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
        __m128i words = _mm256_cvtpd_epi32(r);  // exact: whole numbers in range
        // The pack repeats the four values in both halves, so the low 8 bytes hold them all.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(words, words));
    }
    for (; i < n; ++i) out[i] = StoreRounded(v[i]);
}

}  // namespace

void StoreRoundedRun(const double* v, int n, int16_t* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        StoreRoundedRunAvx2(v, n, out);
        return;
    }
    for (int i = 0; i < n; ++i) out[i] = StoreRounded(v[i]);
}

int16_t StoreTruncated(double v) {
    if (std::isnan(v)) return kUndefinedTrackValue;
    // -2.7 gives -2, and 40000.5 gives 32767.
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace kelvora
