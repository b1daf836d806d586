// The steps of the F0-candidate search on a residual autocorrelation, each on
// plain arrays so that it can be checked on hand-made curves:
//
//   int end = CandidateSearchEnd(N);                       // floor(4N/6) + 9
//   SearchF0Candidates(acf, end, cand, crossings, run);    // up to four lags, best first
//   cand[0] = CheckCandidateMultiples(acf, cand[0], end, threshold);
//   int h = FindHalfLag(u, c0);                            // u: unbiased ACF
//   int width = LobeWidth(u, c0, N);
//
// Lags are in samples; 0 is an empty slot or "none".
#pragma once

namespace kelvora {

// End (exclusive) of the candidate search: floor(4N/6) + 9 (350 for N = 512).
int CandidateSearchEnd(int N);

// Peaks of a[2 .. end-1] above 0.2, after the first upward zero crossing, into
// four slots ordered by a[] value. a[0] must be 0 (the value of an empty slot);
// a[end] is read. A peak less than 20 lags, or less than the current positive
// run, after a slot's lag belongs to that slot's lobe and only replaces it when
// higher. zeroCrossings and positiveRun start at 0 and end with the counters'
// last values.
void SearchF0Candidates(const double* a, int end, int cand[4], int& zeroCrossings,
                        int& positiveRun);

// Multiples check of a best lag c of 1..79 with 2c < 240: when the
// autocorrelation at 2c, 3c, ... (below 240) falls under
// (512 - end) x threshold / 512, the lag comes back negated. Other lags come
// back unchanged.
int CheckCandidateMultiples(const double* acf, int c, int end, float threshold);

// The half-lag peak below c0 on the unbiased autocorrelation u (u[0] taken as
// 0): the largest peak above 0.3 between the first downward zero crossing and
// the last upward crossing before c0; 0 when none.
int FindHalfLag(const double* u, int c0);

// Width of the positive lobe of u around lag (indices of the first values
// <= 0 on either side, the right one searched below `limit`); 0 when the lag is
// not positive or no right end is found.
int LobeWidth(const double* u, int lag, int limit);

}  // namespace kelvora
