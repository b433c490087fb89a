\name{fitmargins}
\alias{fitmargins}
\alias{pmargins}
\alias{qmargins}
\alias{rlevels}
\alias{print.margins}
\alias{as.data.frame.margins}
\title{Marginal Tails: Generalised Pareto above a Threshold}
\description{
  Fits each margin of a sample: the empirical distribution up to a high
  threshold, a generalised Pareto distribution (GPD) above it, with its
  exceedance rate. The transforms \code{pmargins} and \code{qmargins} go
  from the data's units to probabilities or the unit Frechet scale and
  back, so that the rank-based dependence fits answer in the data's units;
  \code{rlevels} gives return levels in years.
}
\usage{
fitmargins(x, u = 0.9, npy = NULL)
pmargins(q, margins, scale = c("probability", "frechet"), lower.tail = TRUE)
qmargins(p, margins, scale = c("probability", "frechet"), lower.tail = TRUE)
rlevels(margins, period, npy = margins$npy)
\method{print}{margins}(x, digits = 4L, \dots)
\method{as.data.frame}{margins}(x, row.names = NULL, optional = FALSE, \dots)
}
\arguments{
  \item{x}{a numeric vector (one margin), matrix or data frame (a column
    per margin); \code{NA}s are dropped margin by margin. For the methods,
    a fit of \code{fitmargins}.}
  \item{u}{the threshold of each margin as a probability: the threshold is
    the order statistic with \eqn{n(1 - u)}{n (1 - u)} observations above
    it. One value for all margins or one per margin. At least 10
    observations must lie above it.}
  \item{npy}{the number of observations per year, for return levels and
    periods in years (used by \code{rlevels}, \code{\link{pjoint}} and
    \code{\link{jrl}}); e.g. the number of rows over the number of years.}
  \item{q}{levels in the data's units: a matrix or data frame with a
    column per margin; with several margins a vector is one point (one
    value per margin, or one value for all).}
  \item{p}{probabilities (or unit Frechet values), shaped like \code{q}.}
  \item{margins}{a fit of \code{fitmargins}.}
  \item{scale}{\code{"probability"}: the distribution function \eqn{F}{F}
    (or \eqn{1 - F}{1 - F} with \code{lower.tail = FALSE});
    \code{"frechet"}: the unit Frechet value \eqn{z = -1/\log F(x)}{z = -1/log F(x)}.}
  \item{lower.tail}{on the probability scale, \code{FALSE} for upper-tail
    probabilities \eqn{1 - F}{1 - F}, computed without cancellation.}
  \item{period}{return periods in years.}
  \item{digits}{digits to print.}
  \item{row.names, optional}{ignored.}
  \item{\dots}{ignored.}
}
\details{
  With threshold \eqn{t}{t}, \eqn{m}{m} of the \eqn{n}{n} observations above it and
  \eqn{\zeta = m/n}{zeta = m/n},
  \deqn{F(x) = 1 - \zeta \left(1 + \xi \frac{x - t}{\sigma}\right)_+^{-1/\xi}, \quad x > t,}{
    F(x) = 1 - zeta (1 + xi (x - t)/sigma)_+^(-1/xi),   x > t,}
  (Davison and Smith, 1990) and \eqn{F(x) = \#\{x_i \le x\}/n}{F(x) = #(x_i <= x)/n}
  below, which meets the tail at \eqn{F(t) = 1 - \zeta}{F(t) = 1 - zeta}.
  The scale \eqn{\sigma}{sigma} and shape \eqn{\xi}{xi} are maximum
  likelihood estimates from \pkg{evd}'s \code{\link[evd]{fpot}}, with
  standard errors from its observed information. \code{fpot}'s default
  optimisation can stop short of the maximum on a flat likelihood (on the
  \code{claims} losses its defaults give a shape of 0.12 where the maximum
  is at 0.25); it is therefore run twice, from its defaults and scaled by
  the median excess, and the higher likelihood kept.

  The \eqn{T}{T}-year return level is the level exceeded on average once in
  \eqn{T}{T} years: its upper-tail probability per observation is
  \eqn{1/(T \cdot npy)}{1/(T npy)} (Coles, 2001, section 4.3.3).

  The quantile below the threshold is the order statistic
  \eqn{x_{(\lceil np \rceil)}}{x_(ceiling(n p))}; above it the GPD's.
}
\value{
  \code{fitmargins}: an object of class \code{"margins"}, a list with
  \code{margins} (per margin: \code{threshold}, \code{exceed},
  \code{zeta}, \code{scale}, \code{shape}, \code{vcov} of scale and shape,
  \code{deviance}, and the sorted data), \code{names}, \code{u},
  \code{npy}. \code{as.data.frame} gives one row per margin with the
  estimates and standard errors.

  \code{pmargins}, \code{qmargins}: a matrix with a column per margin.
  \code{rlevels}: a matrix with a row per period and a column per margin.
}
\references{
  Coles, S. (2001). \emph{An Introduction to Statistical Modeling of
  Extreme Values}. Springer.

  Davison, A. C. and Smith, R. L. (1990). Models for exceedances over high
  thresholds. \emph{Journal of the Royal Statistical Society, Series B},
  \bold{52}, 393--442.
}
\seealso{\code{\link{pjoint}}, \code{\link{jrl}}, \code{\link[evd]{fpot}}}
\examples{
# Two Danube gauges: 428 summer peaks in 51 years.
npy <- nrow(danube$discharge) / length(unique(danube$year))
m <- fitmargins(danube$discharge[, 2:3], u = 0.9, npy = npy)
m
rlevels(m, c(10, 50, 100))                   # m^3/s
pmargins(c(2000, 1500), m, lower.tail = FALSE)  # upper-tail probabilities
qmargins(pmargins(c(2000, 1500), m), m)         # back
}
\keyword{distribution}
