\name{taildep}
\alias{taildep}
\alias{plot.taildep}
\title{Tail Dependence Coefficients over Thresholds}
\description{
  The coefficients \eqn{\chi(u)}{chi(u)} and \eqn{\bar\chi(u)}{chibar(u)} of Coles, Heffernan
  and Tawn (1999) over a grid of thresholds, with confidence intervals: a
  check of whether two variables are asymptotically dependent, as the
  Smith model assumes.
}
\usage{
taildep(x, y, u = seq(0.5, 0.995, by = 0.005), level = 0.95, na.rm = FALSE)
\method{plot}{taildep}(x, fit = NULL, ...)
}
\arguments{
  \item{x, y}{the sample, as in \code{\link{stdf}}. In \code{plot},
    \code{x} is the result of \code{taildep}, or a subset of its
    columns: the panels of the estimates it holds are drawn, each with
    its band where both its ends are there.}
  \item{u}{thresholds strictly between 0 and 1, on the scale of the
    margins' distribution functions.}
  \item{level}{the confidence level.}
  \item{na.rm}{as in \code{\link{stdf}}.}
  \item{fit}{in \code{plot}, optionally a fit of \code{\link{fitsmith2}}
    (at its chosen, or middle, \eqn{k}{k}) or \code{\link{fitev2}}: its
    \eqn{\chi = 2 - \theta}{chi = 2 - theta} is drawn across the
    \eqn{\chi(u)}{chi(u)} panel, the limit the empirical
    \eqn{\chi(u)}{chi(u)} approaches as \eqn{u \to 1}{u -> 1} if the model
    holds.}
  \item{\dots}{passed to \code{plot}.}
}
\details{
  With the margins made uniform by their ranks, \eqn{C(u) = P(U \le u, V
  \le u)}{C(u) = P(U <= u, V <= u)} and \eqn{\bar C(u) = P(U > u, V > u)}{Cbar(u) = P(U > u, V > u)},
  \deqn{\chi(u) = 2 - \frac{\log C(u)}{\log u}, \qquad
    \bar\chi(u) = \frac{2 \log(1 - u)}{\log \bar C(u)} - 1.}{
    chi(u) = 2 - log C(u) / log u,   chibar(u) = 2 log(1 - u) / log Cbar(u) - 1.}
  As \eqn{u \to 1}{u -> 1}, \eqn{\chi(u)}{chi(u)} tends to the tail dependence coefficient
  \eqn{\chi}{chi} (for the Smith model \eqn{2 - \theta}{2 - theta}) and \eqn{\bar\chi(u)}{chibar(u)} to
  1 under asymptotic dependence; under asymptotic independence
  \eqn{\chi = 0}{chi = 0} and \eqn{\bar\chi < 1}{chibar < 1}. The intervals are the delta
  method applied to the binomial variances of the empirical \eqn{C}{C} and
  \eqn{\bar C}{Cbar}. \eqn{\bar\chi(u)}{chibar(u)} is \code{NA} where no pair exceeds
  \eqn{u}{u} in both variables, and \eqn{\chi(u)}{chi(u)} where no observation exceeds
  \eqn{u}{u} (at or above the largest score, \eqn{C(u) = 1}{C(u) = 1} says nothing of
  the tail). The formulas take \eqn{P(U \le u) = u}{P(U <= u) = u}; a value
  shared by 5\% or more of a variable's observations (zero rainfall, a
  detection limit) puts them all at one score, and where the level
  \eqn{u}{u} falls among the places they take that fails: \code{taildep}
  warns, naming those \eqn{u}{u} (90\% zeros of an independent variable give
  \eqn{\chi(0.5)}{chi(0.5)} above 0.8). Estimates and intervals are kept within the bounds each
  coefficient has at \eqn{u}{u}: \eqn{2 - \log(2u - 1)/\log u \le \chi(u)
  \le 1}{2 - log(2u - 1)/log(u) <= chi(u) <= 1} (the Fréchet bounds of
  \eqn{C}{C}) and \eqn{2\log(1 - u)/\log(1 - 2u) - 1 \le \bar\chi(u) \le 1}{2 log(1 - u)/log(1 - 2u) - 1 <= chibar(u) <= 1}
  (from \eqn{\max(0, 1 - 2u) \le \bar C(u) \le 1 - u}{max(0, 1 - 2u) <= Cbar(u) <= 1 - u};
  the lower bound is \eqn{-1}{-1} from \eqn{u = 1/2}{u = 1/2} on). The
  plot leaves a panel empty, and says why, where every value is
  \code{NA}. No ranks of the sample are formed: the value at which each variable's
  mid-rank score passes each \eqn{u}{u} comes from a radix ordering of its
  top, each observation's place among those values from one
  \code{findInterval}, and one tabulation of the larger and the smaller
  place of each pair serves every \eqn{u}{u}: 0.16 s at
  \eqn{n = 10^6}{n = 10^6}. % Rscript bench/speed-r.R
  At a fixed high threshold, \eqn{\bar\chi(u)}{chibar(u)}
  does not tell the two kinds of dependence apart reliably: at \eqn{u =
  0.98}{u = 0.98} Smith data with \eqn{a = 2}{a = 2} can show a smaller value than a normal
  sample with correlation 0.8. The test that \code{\link{fitsmith2}}
  reports uses the coefficient \eqn{\eta}{eta} instead, estimated with its
  bias at finite levels removed and on a share of the sample that falls
  as \eqn{n^{-1/3}}{n^(-1/3)}.
}
\value{A data frame of class \code{"taildep"} with a row per threshold:
  \code{u}, \code{chi} with \code{chi.lower} and \code{chi.upper},
  \code{chibar} with \code{chibar.lower} and \code{chibar.upper}, and
  \code{joint}, the number of pairs above \eqn{u}{u} in both variables.}
\references{
  Coles, S., Heffernan, J. and Tawn, J. (1999). Dependence measures for
  extreme value analyses. \emph{Extremes}, \bold{2}, 339--365.

  Ledford, A. W. and Tawn, J. A. (1996). Statistics for near independence
  in multivariate extreme values. \emph{Biometrika}, \bold{83}, 169--187.
}
\seealso{\code{\link{fitsmith2}}}
\examples{
set.seed(1)
z <- rsmith2(5000, a = 1)
td <- taildep(z)
tail(td, 3)
plot(td)
}
\keyword{multivariate}
