/*
 *  The numeric primitives shared by the Smith-model routines.
 *
 *    Phi(z) = P(Z <= z), Z standard normal: R's pnorm (Rf_pnorm5) with
 *             mean 0, sd 1, lower tail, not logarithmic.  Phi(-Inf) = 0,
 *             Phi(+Inf) = 1, Phi(NaN) = NaN.
 *    ln(t)  = log(t) of the C math library: ln(+-0) = -Inf, ln(t < 0) = NaN.
 *    exp(t) = exp(t) of the C math library: +Inf above 709.782712893384.
 *
 *  Domain and range errors of log and exp at most set errno, which no
 *  routine reads or resets.
 */
#include <cmath>
#include <Rmath.h>

#include "merovane.h"

namespace merovane {

double Phi(double z) { return Rf_pnorm5(z, 0.0, 1.0, 1, 0); }

double ln(double t) { return std::log(t); }

double exp(double t) { return std::exp(t); }

} // namespace merovane
