/*
 *  The Smith (Huesler-Reiss) model of bivariate tail dependence with
 *  parameter a > 0 (small a: strong dependence; a -> Inf: independence).
 *
 *  ellsmith2: its stable tail dependence function at one point,
 *
 *    l(x,y) = x Phi(a/2 + ln(x/y)/a) + y Phi(a/2 - ln(x/y)/a),
 *
 *  with l(x,x) = 2 x Phi(a/2), max(x,y) <= l(x,y) <= x + y.
 *
 *  I3smith2: the closed form
 *
 *    I3(x,a) = Phi(a/2 + ln(x)/a) + x e^{a^2} Phi(-3a/2 - ln(x)/a)
 *            = int_0^1 dl/dx (x,y) dy                         (a > 0),
 *
 *  so that int int_{[0,1]^2} l = 1/2 + int_0^1 (1-t) I3(t,a) dt.
 *
 *  Both are straight-line code: no input is tested, and arguments outside
 *  the model's domain yield what IEEE arithmetic makes of them (NaN, an
 *  infinity).  In particular e^{a^2} and x e^{a^2} overflow unguarded.
 *  fl() marks the products that must be rounded before they are added.
 */
#include "merovane.h"

using merovane::Phi;
using merovane::exp;
using merovane::fl;
using merovane::ln;

extern "C" void ellsmith2(const double *xy, const double *a, double *out)
{
    const double x = xy[0], y = xy[1], A = a[0];
    const double h = fl(0.5 * A);
    // The logarithm of the rounded quotient, not ln x - ln y.
    const double q = x / y;
    const double L = ln(q);
    const double u = L / A;
    const double P1 = Phi(h + u);
    const double t1 = fl(x * P1);
    const double P2 = Phi(h - u);
    const double t2 = fl(P2 * y);
    out[0] = t2 + t1;
}

extern "C" void I3smith2(const double *x, const double *a, double *out)
{
    const double X = x[0], A = a[0];
    const double L = ln(X);
    const double u = L / A;  // shared by both arguments of Phi
    const double P1 = Phi(fl(A * 0.5) + u);
    const double E = exp(A * A);
    // Rounded x e^{a^2} first: where it overflows with P2 = 0 the result
    // is NaN, as the closed form written this way gives.
    const double w = X * E;
    const double P2 = Phi(fl(-1.5 * A) - u);
    out[0] = fl(P2 * w) + P1;
}
