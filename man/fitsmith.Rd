\name{fitsmith}
\alias{fitsmith}
\alias{print.fitsmith}
\alias{coef.fitsmith}
\alias{confint.fitsmith}
\alias{plot.fitsmith}
\alias{nobs.fitsmith}
\alias{fitted.fitsmith}
\alias{residuals.fitsmith}
\alias{vcov.fitsmith}
\alias{summary.fitsmith}
\alias{print.summary_field}
\title{Fit the Smith Max-Stable Field by Pairwise Moments}
\description{
  Estimates the covariance matrix \eqn{\Sigma} of the Smith max-stable
  field from joint observations at many sites, by matching the integrated
  empirical stable tail dependence function of pairs of sites with the
  model's.
}
\usage{
fitsmith(data, coord, k, pairs = NULL, maxdist = Inf, ties.method = "expected",
         cores = 1L, cl = NULL, method = c("moment", "likelihood"))

\method{print}{fitsmith}(x, digits = 4L, ...)
\method{coef}{fitsmith}(object, ...)
\method{confint}{fitsmith}(object, parm = c("s11", "s12", "s22"), level = 0.95,
        R = 200L, type = c("perc", "basic", "norm"), cl = NULL, ...)
\method{vcov}{fitsmith}(object, R = 200L, cl = NULL, ...)
\method{summary}{fitsmith}(object, R = 200L, cl = NULL, ...)
\method{plot}{fitsmith}(x, distance = c("mahalanobis", "euclidean"), ...)
\method{nobs}{fitsmith}(object, ...)
\method{fitted}{fitsmith}(object, ...)
\method{residuals}{fitsmith}(object, ...)
}
\arguments{
  \item{data}{a numeric matrix, \eqn{n} observations (rows) at \eqn{d}
    sites (columns). Missing values (gaps in the records) are allowed:
    each pair uses the rows where both of its sites are observed.}
  \item{coord}{a numeric matrix with \eqn{d} rows and two columns: the
    sites, all distinct.}
  \item{k}{a single whole number in \eqn{1, \dots, n}, as in
    \code{\link{stdf}}.}
  \item{pairs}{\code{NULL} for all pairs of sites, or a two-column matrix
    of site indices.}
  \item{maxdist}{only pairs of sites at most this far apart are used.}
  \item{ties.method}{as in \code{\link{stdf}}.}
  \item{cores}{the number of cores for the pairs' empirical integrals
    (with \code{parallel::mclapply}; not on Windows). The result is
    identical to a serial run.}
  \item{cl}{a cluster from \code{parallel::makeCluster} (for example
    \code{makePSOCKcluster} over several hosts, each with merovane
    installed), for the pairs' integrals and the bootstrap refits. The
    results are identical to a run without it.}
  \item{type}{the bootstrap interval of \code{\link[boot]{boot.ci}}:
    \code{"perc"} (percentile), \code{"basic"} or \code{"norm"}.}
  \item{x, object}{a fit, of class \code{"fitsmith"}.}
  \item{digits}{significant digits to print.}
  \item{parm}{which entries of \eqn{\Sigma}.}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates.}
  \item{distance}{the horizontal axis of the extremal-coefficient plot.}
  \item{\dots}{further arguments, passed to \code{plot} in the plot method.}
  \item{method}{\code{"moment"} (the default), or \code{"likelihood"}: the
    censored pairwise likelihood of the pairs, started from the moment
    estimate, with sandwich standard errors; see \code{\link{likelihood}}.}
}
\details{
  For sites \eqn{s} and \eqn{t} at offset \eqn{h = t - s}, the pair
  follows the bivariate Smith model with
  \eqn{a = \sqrt{h^\top \Sigma^{-1} h}}{a = sqrt(h' Sigma^-1 h)}, whose integral of \eqn{\ell}{l} over
  the unit square is \eqn{M(a)} (see \code{\link{fitsmith2}}). Each site is
  ranked once; the empirical integral \eqn{\hat M_{st}}{M_st} of each pair is
  \code{stdf} of its two columns. \eqn{\Sigma} minimises
  \deqn{\sum_{\mathrm{pairs}} \{\hat M_{st} - M(a_{st}(\Sigma))\}^2}{
    sum over pairs of (Mhat_st - M(a_st(Sigma)))^2}
  over positive definite matrices, through the Cholesky factor of
  \eqn{\Sigma^{-1}}, starting from a least-squares fit of the pairwise
  estimates. \eqn{M} is tabulated once per session and interpolated
  (within \eqn{10^{-8}} of direct integration).

  The offsets must identify \eqn{\Sigma}: they must point in at least
  three directions.  Each site is ranked once, and the integral of a pair
  is computed from the union of the two sites' tails only, so that memory
  is \eqn{O(nd + \mbox{pairs})}{O(nd + pairs)}.  With gaps in the records, each pair is
  ranked on the rows where both sites are observed; a pair with at most
  \eqn{k} such rows is left out, with a message.

  Far pairs have \eqn{M(a)} near 1 for every \eqn{\Sigma}, so the objective
  is flat where \eqn{\Sigma} is small, and a fit started there stays there.
  The fit starts from a weighted least-squares fit of the pairwise
  estimates \eqn{a_{st}^2 = h^\top \Sigma^{-1} h}{a_st^2 = h' Sigma^-1 h} over the informative
  pairs only (those whose integral lies clearly below 1, the value under
  independence), and also from that start scaled by 4 and by 1/4 and
  from an isotropic start; it is minimised by L-BFGS-B from each within a
  bounded region (\eqn{a} between \eqn{10^{-3}} and \eqn{10^3} at the
  pairs' distances), and the best is kept (\code{restarts} holds the
  value reached from each start). The inverse is taken in closed form,
  so it never fails. A warning names the cause when the data carry little
  information: \eqn{k < 10}; fewer than 3 informative pairs ("nearly every
  pair looks independent"); or an estimate on the boundary of the region.
  Weighting the pairs by the inverse of their asymptotic variances was
  tried: on a 5 by 5 grid it raised the RMSE of every entry, because it
  gives most weight to the far pairs, whose bias is largest, so the plain
  sum of squares is kept.

  \code{confint}, \code{vcov} and \code{summary} bootstrap over
  observations (rows of \code{data}, so the dependence between sites is
  kept) with \code{\link[boot]{boot}}: every site is ranked again and the
  fit restarted from the estimate.  \code{confint} returns
  \code{\link[boot]{boot.ci}} intervals of the chosen type (their coverage
  is in the README); \code{vcov} the covariance of the replicates;
  \code{summary} the estimates with bootstrap standard errors and
  percentile intervals.  \code{plot} shows the pairwise empirical extremal
  coefficients \eqn{\hat\theta = \hat\ell(1, 1)}{theta = l(1, 1)} against the fitted
  Mahalanobis distance \eqn{a} with the curve \eqn{2\Phi(a/2)} (or
  against the Euclidean distance, with the model's \eqn{\theta} of each
  pair), and the sites with the ellipses \eqn{h^\top \hat\Sigma^{-1} h = 1}{h' Sigma^-1 h = 1}
  and \eqn{4}.
}
\value{
  \code{fitsmith} returns an object of class \code{"fitsmith"}, a list
  with \code{Sigma}, \code{pairs} (a data frame with a row per pair: sites
  \code{i} and \code{j}, offset \code{h1}, \code{h2}, \code{dist}, the
  number of joint observations \code{nobs}, fitted
  \code{a}, the \code{empirical} and \code{model} integrals, their
  \code{residual} and the empirical extremal coefficient \code{theta}),
  \code{k}, \code{n}, \code{coord}, \code{data}, \code{value} (the
  residual sum of squares), \code{convergence}, \code{restarts},
  \code{informative} (the number of informative pairs), \code{boundary},
  \code{ties.method} and
  \code{call}.  \code{confint} returns a matrix of intervals that prints
  without its replicates (attribute \code{"replicates"}).  \code{nobs} is
  \eqn{n}; \code{fitted} the model integrals \eqn{M(a_{st})} of the pairs
  and \code{residuals} the empirical integrals minus them.
}
\references{
  Einmahl, J. H. J., Kiriliouk, A., Krajina, A. and Segers, J. (2016). An
  M-estimator of spatial tail dependence. \emph{Journal of the Royal
  Statistical Society, Series B}, \bold{78}, 275--298.

  Einmahl, J. H. J., Kiriliouk, A. and Segers, J. (2018). A continuous
  updating weighted least squares estimator of tail dependence in high
  dimensions. \emph{Extremes}, \bold{21}, 205--233.
}
\seealso{\code{\link{likelihood}}, \code{\link{rsmith}}, \code{\link{fitsmith2}}, \code{\link{stdf}}}
\examples{
set.seed(1)
coord <- as.matrix(expand.grid(x = 1:4, y = 1:3))
Sigma <- matrix(c(1.5, 0.4, 0.4, 0.8), 2)
z <- rsmith(2000, coord, Sigma)
fit <- fitsmith(z, coord, k = 100)
fit
coef(fit)
\donttest{
confint(fit, R = 20)
plot(fit)
}
}
\keyword{spatial}
