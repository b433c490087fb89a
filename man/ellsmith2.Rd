\name{ellsmith2}
\alias{ellsmith2}
\title{Stable Tail Dependence Function of the Smith Model}
\description{
  The bivariate stable tail dependence function of the Smith
  (Huesler-Reiss) max-stable model with dependence parameter \eqn{a}{a}.
}
\usage{
ellsmith2(x, y, a)
}
\arguments{
  \item{x, y}{non-negative numeric vectors: the points.}
  \item{a}{non-negative numeric vector: the dependence parameter. Small
    \eqn{a}{a} means strong dependence.}
}
\details{
  The arguments are recycled where one has length 1; other unequal
  lengths are an error.  A logical \code{NA} counts as a numeric
  \code{NA}.  The closed form is evaluated in vectorised R in the compiled
  routine's order of floating-point operations, with R's \code{pnorm},
  \code{log} and \code{exp}, which are the routine's own primitives: each
  value is the routine's to the last bit, without a foreign call per
  element.

  \deqn{\ell(x, y) = x\,\Phi\Bigl(\frac{a}{2} + \frac{\ln(x/y)}{a}\Bigr) +
    y\,\Phi\Bigl(\frac{a}{2} - \frac{\ln(x/y)}{a}\Bigr),}{
    l(x, y) = x Phi(a/2 + ln(x/y)/a) + y Phi(a/2 - ln(x/y)/a),}
  with \eqn{\Phi}{Phi} the standard normal distribution function. It satisfies
  \eqn{\max(x, y) \le \ell(x, y) \le x + y}{max(x, y) <= l(x, y) <= x + y}, is homogeneous of order one,
  and \eqn{\ell(1, 1) = 2\Phi(a/2)}{l(1, 1) = 2 Phi(a/2)} is the extremal coefficient of the
  pair. For a Gaussian max-stable field in the plane with covariance
  \eqn{\Sigma}{Sigma}, two sites at offset \eqn{h}{h} have \eqn{a = \sqrt{h^\top
  \Sigma^{-1} h}}{a = sqrt(h' Sigma^-1 h)}.

  The arguments are recycled to the length of the longest. Each element
  is computed by one call of the compiled routine, except at these edges
  of the domain, where the closed form is \eqn{0/0}{0/0} or
  \eqn{\infty/\infty}{Inf/Inf} and \R returns the mathematical limit instead:
  \itemize{
    \item \eqn{a = 0}{a = 0} (complete dependence): \eqn{\max(x, y)}{max(x, y)}, also for
      \eqn{x = y}{x = y};
    \item \eqn{a = \infty}{a = Inf} (independence): \eqn{x + y}{x + y};
    \item \eqn{\ell(0, 0) = 0}{l(0, 0) = 0} and \eqn{\ell(\infty, \infty) = \infty}{l(Inf, Inf) = Inf};
    \item a zero of either sign is taken as \eqn{+0}{+0}, so
      \eqn{\ell(x, 0) = x}{l(x, 0) = x} and \eqn{\ell(0, y) = y}{l(0, y) = y}.
  }
}
\value{A numeric vector; \code{NA_real_} where any argument is \code{NA}
  or \code{NaN}. Negative or non-numeric arguments are an error.}
\references{
  Huesler, J. and Reiss, R.-D. (1989). Maxima of normal random vectors:
  between independence and complete dependence. \emph{Statistics &
  Probability Letters}, \bold{7}, 283--286.

  Smith, R. L. (1990). Max-stable processes and spatial extremes.
  Unpublished manuscript, University of Surrey.
}
\seealso{\code{\link{I3smith2}}, \code{\link{stdf}}, \code{\link{ellemp}}}
\examples{
ellsmith2(1, 1, a = 1)            # extremal coefficient 2 * pnorm(0.5)
ellsmith2(1, 2, a = c(0, 1, Inf)) # from max(x, y) to x + y
t <- seq(0, 1, by = 0.25)
ellsmith2(t, 1 - t, a = 1)        # Pickands dependence function
}
\keyword{distribution}
