\name{jrl}
\alias{jrl}
\alias{print.jrl}
\alias{plot.jrl}
\title{Joint Return-Level Curve of a Pair}
\description{
  The set of level pairs \eqn{(x_1, x_2)}{(x1, x2)} that both variables
  exceed together with a given probability per observation, or once in a
  given number of years, from a \code{\link{fitsmith2}} fit, in the data's
  units when margins are given, with a pointwise bootstrap band; and its
  plot, the curve hydrologists draw for two gauges.
}
\usage{
jrl(fit, p = NULL, period = NULL, margins = NULL, npy = NULL, which.k = NULL,
    level = 0.95, R = 200L, points = 101L, pmax = NULL, cl = NULL)
\method{print}{jrl}(x, digits = 4L, \dots)
\method{plot}{jrl}(x, data = TRUE, band = TRUE, xlab = NULL, ylab = NULL, main = NULL, \dots)
}
\arguments{
  \item{fit}{a fit of \code{\link{fitsmith2}}.}
  \item{p}{the joint exceedance probability per observation, at least
    \eqn{10^{-12}}{1e-12}: below it the curve's points near its ends, where
    \eqn{1 - \ell}{1 - l} is a difference of numbers near 1, lose their digits.}
  \item{period}{instead, its return period in years (with \code{npy}):
    \eqn{p = 1/(period \cdot npy)}{p = 1/(period npy)}.}
  \item{margins}{a fit of \code{\link{fitmargins}} to the pair, in the
    fit's order of its variables, for the curve in the data's units.}
  \item{npy}{observations per year; by default that of \code{margins}.}
  \item{which.k}{the fitted \eqn{k}{k}; by default the chosen one, else the
    middle one.}
  \item{level}{the level of the band.}
  \item{R}{the number of bootstrap replicates; 0 gives the fitted curve
    with an \code{NA} band.}
  \item{points}{the number of points along the curve.}
  \item{pmax}{the largest marginal upper-tail probability on the curve; by
    default \eqn{k/n}{k/n}, the tail the fit rests on.}
  \item{cl}{a cluster for the bootstrap's replicates, as in
    \code{\link{pjoint}}: the same band with or without it.}
  \item{x}{a \code{jrl} object.}
  \item{digits}{digits to print.}
  \item{data}{whether to draw the observations.}
  \item{band}{whether to draw the band.}
  \item{xlab, ylab, main}{axis labels and title; by default the margins'
    names (or the probabilities) and the return period.}
  \item{\dots}{passed to \code{plot}.}
}
\details{
  With \eqn{A(w) = \ell(w, 1 - w)}{A(w) = l(w, 1 - w)} the fitted Pickands
  function, the homogeneity of \eqn{\ell}{l} gives, along the ray
  \eqn{p_1/(p_1 + p_2) = w}{p1/(p1 + p2) = w} of marginal upper-tail
  probabilities,
  \deqn{p_1 + p_2 - \ell(p_1, p_2) = (p_1 + p_2)(1 - A(w)),}{
    p1 + p2 - l(p1, p2) = (p1 + p2) (1 - A(w)),}
  so the curve of joint probability \eqn{p}{p} is
  \eqn{p_1 + p_2 = p/(1 - A(w))}{p1 + p2 = p/(1 - A(w))} in closed form;
  with margins each probability becomes a level through
  \code{\link{qmargins}}. Towards its ends one level falls into the body
  of the data and the other tends to its own level of probability
  \eqn{p}{p}; the curve is drawn while both probabilities stay within
  \code{pmax}.

  The band is pointwise along the rays: each replicate of the bootstrap
  over pairs (over rows, with \eqn{a}{a} refitted by the likelihood, for a
  fit by \code{method = "likelihood"}) gives the curve of its \eqn{a}{a} on the same rays; with
  margins the bootstrap is over rows and each replicate also refits both
  margins' GPD on its resample (as in \code{\link{pjoint}}); the band holds the \code{level} quantiles of each
  coordinate. A pair fit with gaps (\code{na.rm = TRUE}) holds the
  complete pairs only: the curve takes the margins given, fitted to every
  value of each column, while each replicate refits them on the complete
  pairs of its resample. A warning says when the fit's test rejects asymptotic
  dependence.
}
\value{An object of class \code{"jrl"}: a list with \code{curve} (a data
  frame: \code{p1}, \code{p2}, with margins \code{x1}, \code{x2}, and the
  band \code{p1.lower}, \code{p1.upper}, \code{p2.lower}, \code{p2.upper},
  with margins \code{x1.lower}, \ldots, \code{x2.upper}), \code{p},
  \code{period}, \code{npy}, \code{k}, \code{a}, \code{level}, \code{R}
  (the replicates used), \code{pmax} and the data.}
\seealso{\code{\link{pjoint}}, \code{\link{fitmargins}}}
\examples{
npy <- nrow(danube$discharge) / length(unique(danube$year))
d2 <- danube$discharge[, 2:3]
m <- fitmargins(d2, u = 0.9, npy = npy)
cv <- jrl(fitsmith2(d2, k = 40), period = 50, margins = m, R = 50)
cv
plot(cv, xlab = "gauge 2 (m^3/s)", ylab = "gauge 3 (m^3/s)")
}
\keyword{multivariate}
\keyword{hplot}
