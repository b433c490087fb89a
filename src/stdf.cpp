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
 */
#include "merovane.h"

using merovane::fl;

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
    out[0] = S / K;
}
