\name{fitbr}
\alias{fitbr}
\alias{print.fitbr}
\alias{coef.fitbr}
\alias{confint.fitbr}
\alias{vcov.fitbr}
\alias{summary.fitbr}
\alias{plot.fitbr}
\alias{nobs.fitbr}
\alias{fitted.fitbr}
\alias{residuals.fitbr}
\title{Fit the Brown-Resnick Field by Pairwise Moments}
\description{
  Estimates the power variogram of the Brown–Resnick max-stable field,
  the model that spatial extremes are most often fitted with, from joint
  observations at many sites, by matching each pair's integrated empirical
  stable tail dependence function with the model's.
}
\usage{
fitbr(data, coord, k = NULL, pairs = NULL, maxdist = Inf, smooth = NULL,
      ties.method = "expected", cores = 1L, cl = NULL,
      method = c("moment", "likelihood"), u = NULL,
      bias = c("none", "corrected", "aggregated"), rho = -1)

\method{print}{fitbr}(x, digits = 4L, ...)
\method{coef}{fitbr}(object, ...)
\method{confint}{fitbr}(object, parm = c("range", "smooth"), level = 0.95, R = 200L,
        type = c("perc", "basic", "norm"), cl = NULL, boot = NULL, ...)
\method{vcov}{fitbr}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{summary}{fitbr}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{plot}{fitbr}(x, which = c("fit", "stability"), parm = NULL, ...)
\method{nobs}{fitbr}(object, ...)
\method{fitted}{fitbr}(object, ...)
\method{residuals}{fitbr}(object, ...)
}
\arguments{
  \item{data, coord, k, pairs, maxdist, ties.method, cores, cl, u}{as in
    \code{\link{fitsmith}}; gaps in the records are allowed, each pair at
    its own \eqn{k}{k}.  Without \code{k} and \code{u}, \eqn{k}{k} is chosen
    as there.}
  \item{bias, rho}{as in \code{\link{fitsmith}}: \code{"aggregated"} or
    \code{"corrected"} fits the variogram to each pair's bias-corrected
    integral (moment method only; with gaps each pair on its own joint
    rows; see Details).}
  \item{smooth}{\code{NULL} to estimate it, or a number in \eqn{(0, 2]}{(0, 2]} to
    fix it.}
  \item{x, object}{a fit, of class \code{"fitbr"}.}
  \item{digits}{significant digits to print.}
  \item{parm, level, R, type, boot}{as in \code{\link{confint.fitsmith}};
    with \code{smooth} fixed, \code{parm = "smooth"} is an error.}
  \item{which}{\code{"fit"} or \code{"stability"}, as in
    \code{\link{plot.fitsmith}}.}
  \item{\dots}{further arguments, passed to \code{plot} in the plot method.}
  \item{method}{\code{"moment"} (the default), or \code{"likelihood"}: the
    censored pairwise likelihood of the pairs, started from the moment
    estimate, with sandwich standard errors; see \code{\link{likelihood}}.}
}
\details{
  With the semivariogram \eqn{\gamma(h) = (\|h\|/\mathrm{range})^\mathrm{smooth}}{gamma(h) = (|h| / range)^smooth}
  (SpatialExtremes' parametrisation), the pair at distance \eqn{h}{h} is the
  bivariate Smith model with \eqn{a(h) = \sqrt{2\gamma(h)}}{a(h) = sqrt(2 gamma(h))} and extremal
  coefficient \eqn{\theta(h) = 2\Phi(a(h)/2)}{theta(h) = 2 Phi(a(h)/2)}. The estimate minimises
  \eqn{\sum_p \{\hat M_p - M(a(h_p))\}^2}{sum_p {Mhat_p - M(a(h_p))}^2} over the pairs, with the
  machinery of \code{\link{fitsmith}}: each pair from the tails of its two
  sites only (or from its joint observations when there are gaps), a start
  from the least-squares line of \eqn{\log(a_p^2/2)}{log(a_p^2/2)} on \eqn{\log h_p}{log h_p}
  over the informative pairs with restarts at \eqn{\mathrm{smooth}}{smooth} = 1
  and 2, a bounded region, the same bit-identical result under any order
  of the rows, and the same warnings. \code{confint},
  \code{vcov} and \code{summary} bootstrap over observations with
  \code{\link[boot]{boot}}.  The bootstrap does not see the bias of
  \eqn{\mathrm{smooth}}{smooth}, which grows with \eqn{k/n}{k/n}: on a 5 by 5 grid its
  95\% percentile intervals covered 93--95\% at \eqn{k/n}{k/n} = 2\% and 91\%
  for \eqn{\mathrm{smooth}}{smooth} at 5\% (\eqn{n}{n} = 5000 and 2000, \eqn{k}{k} = 100, 200 data
  sets).  \code{plot} shows the pairwise empirical
  extremal coefficients against distance with the fitted \eqn{\theta(h)}{theta(h)}:
  the median of up to 20 bins of distance with about equal numbers of
  pairs, a band over each bin's 10--90\% range, and the pairs themselves
  when there are at most 300.  The distance is in the units of
  \code{coord}, named by its \code{"units"} attribute if it has one.
  % Coverage: Rscript bench/fitbr.R 0 0 200 (NEWS.md)

  With \code{bias = "aggregated"} (or \code{"corrected"}) each pair's
  integral is replaced by its bias-corrected one before the fit, as in
  \code{\link{fitsmith}} (Bias correction in its Details): the same path
  of \eqn{k}{k} up to \eqn{n/4}{n/4} and the same weights as
  \code{\link{fitsmith2}}'s, the plain fit kept in \code{uncorrected}, every
  bootstrap replicate corrected the same way, \eqn{k}{k} when chosen the
  plain path's; with gaps each pair on its own joint rows at its own
  \eqn{k}{k}, with its own path and weights, and pairs with fewer than 80
  joint rows left out with a message.  On a 5 by 5 grid (range 3, smooth
  1.2, \eqn{n}{n} = 5000 and 20000, \eqn{k = n/50}{k = n/50} and \eqn{n/20}{n/20}, 100
  data sets) it removed the bias of exact samples at 0.47--0.76 of the
  plain RMSE; with light-tailed noise, whose bias over \eqn{k}{k} up to
  \eqn{n/4}{n/4} is not of the max-stable form, it biased smooth up by about
  0.1, at 1.8--3.4 times the plain RMSE, and estimating \eqn{\rho}{rho}
  per pair (\code{rho = NA}) about tripled that bias.  The default stays
  \code{"none"}.
  % Figures: Rscript --vanilla bench/field-bias.R 100 30 100 (README, NEWS.md); FIELD_BIAS_RHO=NA FIELD_BIAS_DESIGNS=DoA ... 100 0 100 5000
  With 20\% of each site's values removed at random from the data sets at
  \eqn{n}{n} = 5000, the aggregated range of exact samples stayed within
  0.008 of the truth (plain +0.10 and +0.16) and smooth kept a bias of
  \eqn{-0.011}{-0.011} and \eqn{-0.010}{-0.010} (plain \eqn{-0.032}{-0.032} and
  \eqn{-0.031}{-0.031}), at 0.48--0.75 of the plain RMSE; with the noise
  smooth was biased up by 0.094 and 0.097, as without gaps.
  % Figures: FIELD_BIAS_GAPS=0.2 BENCH_CORES=2 Rscript --vanilla bench/field-bias.R 100 0 100 5000 (README)
}
\value{An object of class \code{"fitbr"}: a list with \code{coefficients}
  (\code{range} and \code{smooth}), \code{smooth.fixed}, \code{pairs} (a
  data frame with a row per pair: sites, distance, joint observations,
  the pair's \eqn{k}{k}, fitted \eqn{a}{a}, the empirical and model integrals, their residual and the
  empirical extremal coefficient), \code{k}, \code{n}, \code{coord},
  \code{data}, \code{value}, \code{convergence}, \code{restarts},
  \code{informative}, \code{boundary}, \code{ties.method} and \code{call};
  when \eqn{k}{k} was chosen, also \code{k.chosen} and \code{path}, as in
  \code{\link{fitsmith}}; with \code{bias} other than \code{"none"},
  \code{empirical} holds the corrected integrals, and \code{uncorrected}
  (the plain \code{coefficients} and \code{empirical}) and \code{bias}
  are as in \code{\link{fitsmith}}.}
\references{
  Einmahl, J. H. J., Kiriliouk, A., Krajina, A. and Segers, J. (2016). An
  M-estimator of spatial tail dependence. \emph{Journal of the Royal
  Statistical Society, Series B}, \bold{78}, 275--298.

  Kabluchko, Z., Schlather, M. and de Haan, L. (2009). Stationary
  max-stable fields associated to negative definite functions.
  \emph{Annals of Probability}, \bold{37}, 2042--2065.
}
\seealso{\code{\link{likelihood}}, \code{\link{rbr}}, \code{\link{fitsmith}}, \code{\link{fithr}}}
\examples{
set.seed(1)
coord <- as.matrix(expand.grid(1:4, 1:4))
z <- rbr(1000, coord, range = 3, smooth = 1.2)
fit <- fitbr(z, coord, k = 50)
fit
\donttest{
confint(fit, R = 50)
plot(fit)
}
}
\keyword{spatial}
