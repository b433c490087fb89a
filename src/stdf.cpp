/*
 *  stdf: integral over the unit square of the empirical stable tail
 *  dependence function of n pairs of ranks (r1_i, r2_i),
 *
 *    lhat(x,y) = (1/k) #{ i : r1_i > n + 1/2 - k x  or  r2_i > n + 1/2 - k y }.
 *
 *  With u_i = (n + 1/2 - r1_i)/k and v_i = (n + 1/2 - r2_i)/k, pair i counts
 *  on the part of [0,1]^2 where x > u_i or y > v_i, of area
 *  1 - min(u_i,1) min(v_i,1), so that
 *
 *    int int lhat = (1/k) sum_i [1 - min(u_i,1) min(v_i,1)]     (k > 0).
 *
 *  The sum is evaluated by cases on u < 1 and v < 1, the inner case as
 *  ((1-u) + (1-v)) - (1-v)(1-u), accumulated in index order from +0.  This
 *  exact form and order fix the last bit; 1 - uv or a min-product form
 *  round differently.  Nothing is tested: ranks outside 1..n, k <= 0 and
 *  n <= 0 go through the same arithmetic.
 *
 *  For k > 0 the pairs that add nothing are found on the integers (see
 *  tail_sum), so a sample is scanned at memory speed and only its tail
 *  pairs reach floating point.
 */
#include <cstdint>

#include "merovane.h"

// The packed scan needs SSE2 (every x86-64) and GCC's builtins; elsewhere
// the same sums are formed pair by pair.
#if defined(__SSE2__) && defined(__GNUC__)
#define STDF_SSE2 1
#endif

using merovane::fl;

namespace {

/* The sum over pairs by the case table, as written: the definition, and
 * the path for k <= 0, where u and v may be infinite. */
double case_sum(const int *ranks1, const int *ranks2, int N, double h, double K)
{
    double S = +0.0;
    for (int i = 0; i < N; i++) {
        // h - r is a half-integer below 2^33 in magnitude, hence exact;
        // only the division by K rounds.
        const double u = (h - static_cast<double>(ranks1[i])) / K;
        const double v = (h - static_cast<double>(ranks2[i])) / K;
        if (u < 1.0) {
            if (v < 1.0) {
                const double du = 1.0 - u, dv = 1.0 - v;
                S += (du + dv) - fl(dv * du);
            } else {
                S += 1.0 - u;
            }
        } else if (v < 1.0) {
            S += 1.0 - v;
        }
    }
    return S;
}

/* One tail pair's term for k > 0, without branches.  With d1 = 1 - u
 * where u < 1 and +0 where not (d2 likewise from v),
 *
 *   t = (d1 + d2) - d2 d1
 *
 * is ((1-u) + (1-v)) - (1-v)(1-u) when both are below 1, and exactly 1-u
 * or 1-v when one is (d + 0 = d and d - 0 = d, with d > 0): the rows of
 * the case table, bit for bit.  For k > 0, u and v are finite. */
#if defined(STDF_SSE2)
inline double term(int r1, int r2, __m128d h2, __m128d K2)
{
    const __m128i r = _mm_unpacklo_epi32(_mm_cvtsi32_si128(r1), _mm_cvtsi32_si128(r2));
    // (u, v) by one packed division, each lane rounded as a scalar one.
    const __m128d uv = _mm_div_pd(_mm_sub_pd(h2, _mm_cvtepi32_pd(r)), K2);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d d = _mm_and_pd(_mm_cmplt_pd(uv, one), _mm_sub_pd(one, uv));
    const double d1 = _mm_cvtsd_f64(d);
    const double d2 = _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
    return (d1 + d2) - fl(d2 * d1);
}
#else
inline double term(int r1, int r2, double h, double K)
{
    const double u = (h - static_cast<double>(r1)) / K;
    const double v = (h - static_cast<double>(r2)) / K;
    const double d1 = u < 1.0 ? 1.0 - u : 0.0;
    const double d2 = v < 1.0 ? 1.0 - v : 0.0;
    return (d1 + d2) - fl(d2 * d1);
}
#endif

#if defined(STDF_SSE2)
/* S plus the terms of 16 consecutive pairs, in order, two pairs per
 * packed operation: the lanes are pairs j and j + 1.  Pairs outside the
 * tail have d1 = d2 = +0 and add +0, and S + 0 = S since S is never -0
 * (it starts at +0, and a rounded sum is -0 only if both addends are). */
inline double block_sum(const int *r1, const int *r2, double S, __m128d h2, __m128d K2)
{
    const __m128d one = _mm_set1_pd(1.0);
    for (int j = 0; j < 16; j += 2) {
        const __m128d x1 = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r1 + j)));
        const __m128d x2 = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r2 + j)));
        const __m128d u = _mm_div_pd(_mm_sub_pd(h2, x1), K2);
        const __m128d v = _mm_div_pd(_mm_sub_pd(h2, x2), K2);
        const __m128d d1 = _mm_and_pd(_mm_cmplt_pd(u, one), _mm_sub_pd(one, u));
        const __m128d d2 = _mm_and_pd(_mm_cmplt_pd(v, one), _mm_sub_pd(one, v));
        const __m128d t = _mm_sub_pd(_mm_add_pd(d1, d2), fl(_mm_mul_pd(d2, d1)));
        S += _mm_cvtsd_f64(t);
        S += _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
    }
    return S;
}

// The scan works on blocks of 64 pairs, one bit per pair in a 64-bit
// mask.  A block with more than 24 tail pairs (k near n) is summed whole,
// without branches; a sparser one pair by pair.  Both sizes were chosen by
// bench/stdf-native.cpp: fewer, larger blocks mean fewer mispredicted
// branches when k is small.
constexpr int BLOCK = 64;
constexpr int DENSE = 24;

// The number of set bits, by halving sums, instead of a call into the
// compiler's runtime library (a popcount instruction needs -mpopcnt).
inline int bits_set(uint64_t m)
{
    m = m - ((m >> 1) & 0x5555555555555555u);
    m = (m & 0x3333333333333333u) + ((m >> 2) & 0x3333333333333333u);
    m = (m + (m >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((m * 0x0101010101010101u) >> 56);
}
#endif

/* The sum for k > 0, equal to case_sum bit for bit.
 *
 * Exactness of the integer test.  For an integer rank r and an integer
 * K = k in 1..2^31-1, h - r = n + 1/2 - r is a half-integer, never K.  If
 * h - r < K, then h - r <= K - 1/2 and the exact quotient is at most
 * 1 - 1/(2K) <= 1 - 2^-32, whose rounding stays below 1.  If h - r > K,
 * the quotient exceeds 1 and rounds to at least 1.  So u < 1 exactly when
 * r > n - k (no overflow: n >= 1, k >= 1).  A pair with both ranks at most
 * n - k adds nothing and is skipped; skipping it leaves S unchanged. */
double tail_sum(const int *ranks1, const int *ranks2, int N, double h, double K, int k)
{
    const int T = N - k;
    double S = +0.0;
    int i = 0;
#if defined(STDF_SSE2)
    const __m128d h2 = _mm_set1_pd(h), K2 = _mm_set1_pd(K);
    const __m128i T4 = _mm_set1_epi32(T);
    // A bit per pair with a rank above n - k, then the tail pairs in
    // increasing index order.
    for (; i + BLOCK <= N; i += BLOCK) {
        uint64_t mask = 0;
        for (int j = 0; j < BLOCK; j += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ranks1 + i + j));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ranks2 + i + j));
            const __m128i tail = _mm_or_si128(_mm_cmpgt_epi32(a, T4), _mm_cmpgt_epi32(b, T4));
            mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(tail))) << j;
        }
        if (bits_set(mask) > DENSE) {
            for (int j = 0; j < BLOCK; j += 16)
                S = block_sum(ranks1 + i + j, ranks2 + i + j, S, h2, K2);
            continue;
        }
        while (mask) {
            const int j = i + __builtin_ctzll(mask);
            S += term(ranks1[j], ranks2[j], h2, K2);
            mask &= mask - 1;
        }
    }
    for (; i < N; i++)
        if (ranks1[i] > T || ranks2[i] > T)
            S += term(ranks1[i], ranks2[i], h2, K2);
#else
    for (; i < N; i++)
        if (ranks1[i] > T || ranks2[i] > T)
            S += term(ranks1[i], ranks2[i], h, K);
#endif
    return S;
}

} // namespace

extern "C" void stdf(const int *ranks1, const int *ranks2, const int *n,
                     const int *k, double *out)
{
    const int N = n[0];
    if (N <= 0) {
        // An empty sample: +0/k, which is -0 for k < 0 and NaN for k = 0.
        const double K = k[0];
        out[0] = +0.0 / K;
        return;
    }
    const double K = k[0];
    const double h = static_cast<double>(N) + 0.5;
    const double S = k[0] > 0 ? tail_sum(ranks1, ranks2, N, h, K, k[0])
                              : case_sum(ranks1, ranks2, N, h, K);
    out[0] = S / K;
}
