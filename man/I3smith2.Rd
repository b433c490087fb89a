\name{I3smith2}
\alias{I3smith2}
\title{Integral Term of the Smith Model's Moment Equation}
\description{
  The closed form \eqn{I_3(x, a)}{I_3(x, a)}: the integral over \eqn{y \in [0, 1]}{y in [0, 1]} of
  the partial derivative in \eqn{x}{x} of the Smith model's stable tail
  dependence function.
}
\usage{
I3smith2(x, a)
}
\arguments{
  \item{x}{non-negative numeric vector.}
  \item{a}{non-negative numeric vector: the dependence parameter, as in
    \code{\link{ellsmith2}}.}
}
\details{
  The arguments are recycled where one has length 1; other unequal
  lengths are an error.  A logical \code{NA} counts as a numeric
  \code{NA}.  The closed form is evaluated in vectorised R in the compiled
  routine's order of floating-point operations, with R's \code{pnorm},
  \code{log} and \code{exp}, which are the routine's own primitives: each
  value is the routine's to the last bit, without a foreign call per
  element.

  \deqn{I_3(x, a) = \Phi\Bigl(\frac{a}{2} + \frac{\ln x}{a}\Bigr) + x\,e^{a^2}
    \,\Phi\Bigl(-\frac{3a}{2} - \frac{\ln x}{a}\Bigr)
    = \int_0^1 \frac{\partial \ell}{\partial x}(x, y)\,dy.}{
    I3(x, a) = Phi(a/2 + ln(x)/a) + x e^(a^2) Phi(-3a/2 - ln(x)/a)
             = int_0^1 dl/dx (x, y) dy.}
  For \eqn{a > 0}{a > 0} it is a distribution function in \eqn{x}{x} on
  \eqn{[0, \infty)}{[0, Inf)}, and the integral of \eqn{\ell}{l} over the unit square is
  \deqn{\int_0^1\!\!\int_0^1 \ell(x, y)\,dx\,dy = \frac12 + \int_0^1 (1 - t)
    \,I_3(t, a)\,dt,}{int int l = 1/2 + int_0^1 (1 - t) I3(t, a) dt,}
  the model's side of the moment equation whose empirical side is
  \code{\link{stdf}}.

  The arguments are recycled to the length of the longest. Each element
  is computed by one call of the compiled routine, except:
  \itemize{
    \item at the edges of the domain, where \R returns the limit:
      \eqn{I_3(x, 0) = \min(x, 1)}{I_3(x, 0) = min(x, 1)}, \eqn{I_3(0, a) = 0}{I_3(0, a) = 0},
      \eqn{I_3(x, \infty) = 1}{I_3(x, Inf) = 1} for \eqn{x > 0}{x > 0} and \eqn{I_3(\infty, a) = 1}{I_3(Inf, a) = 1}
      for \eqn{a > 0}{a > 0};
    \item where the closed form overflows: \eqn{e^{a^2}}{e^(a^2)} is infinite for
      \eqn{a \ge 26.64174755704633}{a >= 26.64174755704633}, and \eqn{x e^{a^2}}{x e^(a^2)} for large
      \eqn{x}{x} (from about \eqn{6.6 \times 10^{307}}{6.6 x 10^307} at \eqn{a = 1}{a = 1}). Where
      the routine's result is then not finite, \R evaluates the second
      term in log space, as \eqn{\exp(a^2 + \ln x + \ln\Phi(z_2))}{exp(a^2 + ln x + ln Phi(z_2))} with
      \code{pnorm(z2, log.p = TRUE)}, which is finite and accurate.
  }
  Elsewhere the value is the routine's, to the last bit.
}
\value{A numeric vector; \code{NA_real_} where any argument is \code{NA}
  or \code{NaN}. Negative or non-numeric arguments are an error.}
\references{
  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.
}
\seealso{\code{\link{ellsmith2}}, \code{\link{stdf}}}
\examples{
I3smith2(c(0.5, 1, 2), a = 1)
I3smith2(1, a = c(0, 0.5, 1, 30, Inf))
# The model integral over the unit square, for a = 1:
0.5 + integrate(function(t) (1 - t) * I3smith2(t, 1), 0, 1)$value
}
\keyword{distribution}
