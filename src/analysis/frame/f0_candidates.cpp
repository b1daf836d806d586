/*
 * Finds pitch lags by peak picking on an autocorrelation curve. SearchF0Candidates ranks peaks in
 * four slots, passing those of a new lobe to PutIntoSlot; the multiples check may then negate the
 * best lag, and FindHalfLag and LobeWidth both answer 0 for a negative lag.
 */
#include "analysis/frame/f0_candidates.h"

#include <utility>

namespace kelvora {

namespace {

constexpr double kPeakMinimum = 0.2;  // weakest autocorrelation peak that becomes a candidate
constexpr int kSameLobeLags = 20;     // peaks closer than this share a slot
constexpr int kMultiplesLimit = 240;  // lags of the multiples check stay below this
constexpr int kLongestCheckedLag = 79;
constexpr double kHalfLagMinimum = 0.3;

// Inserts lag i before the first weaker slot and drops the last one; on a tie the earlier peak
// stays ahead.
void PutIntoSlot(const double* a, int cand[4], int i) {
    for (int m = 0; m < 4; ++m) {
        if (a[i] > a[cand[m]]) {
            for (int k = 3; k > m; --k) cand[k] = cand[k - 1];
            cand[m] = i;
            return;
        }
    }
}

}  // namespace

int CandidateSearchEnd(int N) {
    return 4 * N / 6 + 9;
}

void SearchF0Candidates(const double* a, int end, int cand[4], int& zeroCrossings,
                        int& positiveRun) {
    for (int i = 2; i < end; ++i) {
        if (a[i] > 0.0 && a[i - 1] <= 0.0) ++zeroCrossings;
        if (a[i] > 0.0 && a[i - 1] > 0.0) ++positiveRun;
        if (a[i] <= 0.0 && a[i - 1] > 0.0) positiveRun = 0;
        bool peak = a[i] > a[i - 1] && a[i] > a[i + 1] && zeroCrossings > 0 && a[i] > kPeakMinimum;
        if (!peak) continue;
        bool close = false;
        for (int n = 0; n < 4 && !close; ++n) {
            int d = i - cand[n];
            // The run length catches broad lobes: with a slot at lag 100 and the upward crossing
            // at 90, a peak at 125 has d = 25 but a run of 35, so it belongs to that slot.
            if (d >= positiveRun && d >= kSameLobeLags) continue;
            close = true;
            if (a[i] > a[cand[n]]) {
                cand[n] = i;
                for (int m = n - 1; m >= 0; --m) {
                    if (a[cand[m]] < a[cand[m + 1]]) std::swap(cand[m], cand[m + 1]);
                }
            }
        }
        if (!close) PutIntoSlot(a, cand, i);
    }
}

int CheckCandidateMultiples(const double* acf, int c, int end, float threshold) {
    if (c < 1 || c > kLongestCheckedLag || 2 * c >= kMultiplesLimit) return c;
    // For end = 350 and threshold 0.4 the bar is 162 x 0.4 / 512, about 0.127.
    double t = (512 - end) * static_cast<double>(threshold) / 512.0;
    for (int k = 2; k * c < kMultiplesLimit; ++k) {
        if (acf[k * c] < t) return -c;
    }
    return c;
}

int FindHalfLag(const double* u, int c0) {
    int downward = 0;
    for (int j = 2; j < c0; ++j) {
        if (u[j] < 0.0 && u[j - 1] >= 0.0) {
            downward = j;
            break;
        }
    }
    int upward = 0;
    // Walks down from c0 to the foot of its own lobe, which keeps the main peak out of the
    // half-lag search.
    for (int j = c0; j > downward && j >= 1; --j) {
        if (u[j] >= 0.0 && u[j - 1] < 0.0) {
            upward = j;
            break;
        }
    }
    int best = 0;
    for (int j = downward > 1 ? downward : 1; j < upward; ++j) {
        bool peak = u[j] >= u[j - 1] && u[j] > u[j + 1] && u[j] > kHalfLagMinimum;
        if (peak && (best == 0 || u[j] > u[best])) best = j;
    }
    return best;
}

int LobeWidth(const double* u, int lag, int limit) {
    if (lag <= 0 || lag >= limit) return 0;
    int right = lag + 1;
    while (right < limit && u[right] > 0.0) ++right;
    if (right >= limit) return 0;
    int left = lag - 1;
    while (left > 0 && u[left] > 0.0) --left;
    // Both ends lie just outside the lobe: positive values at 98 to 103 give 104 - 97 = 7.
    return right - left;
}

}  // namespace kelvora
