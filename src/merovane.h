/*
 *  merovane: the statistics of joint extremes of two variables.
 *
 *  The three routines called from R through .C.  Every argument is a
 *  pointer to the data of an R vector; each routine stores its single
 *  result in out[0], as its last step, and writes nothing else.
 *
 *    stdf      integral over [0,1]^2 of the empirical stable tail
 *              dependence function of n pairs of ranks
 *    ellsmith2 the Smith (Huesler-Reiss) stable tail dependence function
 *              l(x,y) = x Phi(a/2 + ln(x/y)/a) + y Phi(a/2 - ln(x/y)/a)
 *    I3smith2  I3(x,a) = Phi(a/2 + ln(x)/a) + x e^{a^2} Phi(-3a/2 - ln(x)/a)
 *
 *  Results are fixed to the last bit by the order of operations written
 *  in each routine: every operation is one binary64 operation rounded to
 *  nearest, with no wider intermediate, no fused multiply-add and no
 *  reassociation.  The guards below refuse the compiler modes that would
 *  silently break that.
 */
#ifndef MEROVANE_H
#define MEROVANE_H

#include <cfloat>
#include <R_ext/Visibility.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__FAST_MATH__)
#error "merovane cannot be built with -ffast-math (or -Ofast): it assumes finite values only, ignores the sign of zero and reorders sums, so NaN, infinities and -0 come out wrong and results change in the last bit. Remove it from CXXFLAGS/CXX17FLAGS (e.g. in ~/.R/Makevars)."
#endif
#if (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) || defined(__NO_SIGNED_ZEROS__) || \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__)
#error "merovane needs IEEE 754 arithmetic: -ffinite-math-only, -fno-signed-zeros, -fassociative-math, -freciprocal-math and -funsafe-math-optimizations change NaN, infinities, signed zeros or the last bit. Remove them from CXXFLAGS/CXX17FLAGS."
#endif
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "merovane needs each double operation rounded to binary64 on its own (FLT_EVAL_METHOD == 0); build with SSE2 arithmetic, not x87 extended precision."
#endif

extern "C" {
attribute_visible void stdf(const int *ranks1, const int *ranks2, const int *n,
                            const int *k, double *out);
attribute_visible void ellsmith2(const double *xy, const double *a, double *out);
attribute_visible void I3smith2(const double *x, const double *a, double *out);
}

namespace merovane {

/* Numeric primitives: Phi is R's pnorm (mean 0, sd 1, lower tail, not
 * log); ln and exp are the platform's log and exp. */
double Phi(double z);
double ln(double t);
double exp(double t);

/* fl(v): v as a rounded binary64 value the optimiser cannot look into.
 * Wrapping a product in fl() forces it to be rounded before it is added,
 * so no compiler or flag (-ffp-contract=fast, -march with FMA, clang's
 * default contraction within expressions) can fuse it into a fused
 * multiply-add.  It costs no instruction. */
inline double fl(double v)
{
#if defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2_MATH__)))
    __asm__("" : "+x"(v));
#elif defined(__GNUC__) && defined(__aarch64__)
    __asm__("" : "+w"(v));
#elif defined(__GNUC__)
    __asm__("" : "+m"(v));
#else
    volatile double s = v;
    v = s;
#endif
    return v;
}

#if defined(__SSE2__) && defined(__GNUC__)
/* fl() for two lanes at once. */
inline __m128d fl(__m128d v)
{
    __asm__("" : "+x"(v));
    return v;
}
#endif

} // namespace merovane

#endif
