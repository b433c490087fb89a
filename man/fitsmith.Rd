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
  Estimates the covariance matrix \eqn{\Sigma}{Sigma} of the Smith max-stable
  field from joint observations at many sites, by matching the integrated
  empirical stable tail dependence function of pairs of sites with the
  model's.
}
\usage{
fitsmith(data, coord, k = NULL, pairs = NULL, maxdist = Inf, ties.method = "expected",
         cores = 1L, cl = NULL, method = c("moment", "likelihood"), u = NULL,
         bias = c("none", "corrected", "aggregated"), rho = -1)

\method{print}{fitsmith}(x, digits = 4L, ...)
\method{coef}{fitsmith}(object, ...)
\method{confint}{fitsmith}(object, parm = c("s11", "s12", "s22"), level = 0.95,
        R = 200L, type = c("perc", "basic", "norm"), cl = NULL, boot = NULL, ...)
\method{vcov}{fitsmith}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{summary}{fitsmith}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{plot}{fitsmith}(x, distance = c("mahalanobis", "euclidean"),
     which = c("fit", "stability"), parm = NULL, ...)
\method{nobs}{fitsmith}(object, ...)
\method{fitted}{fitsmith}(object, ...)
\method{residuals}{fitsmith}(object, ...)
}
\arguments{
  \item{data}{a numeric matrix, \eqn{n}{n} observations (rows) at \eqn{d}{d}
    sites (columns). Missing values (gaps in the records) are allowed:
    each pair uses the rows where both of its sites are observed, at its
    own \eqn{k}{k} (see Details).}
  \item{coord}{a numeric matrix with \eqn{d}{d} rows and two columns: the
    sites, all distinct.}
  \item{k}{a single whole number in \eqn{1, \dots, n}{1, ..., n}, as in
    \code{\link{stdf}}. With gaps, each pair takes the same fraction
    \eqn{k/n}{k/n} of its own joint rows.  \code{NULL} (the default,
    with \code{u} also \code{NULL}): \eqn{k}{k} is chosen (see Details).}
  \item{u}{the threshold as a probability instead of \code{k}:
    \eqn{k = n - \lfloor n u \rfloor}{k = n - floor(n u)}, the observations above the
    \eqn{u}{u} quantile, as \code{\link{fitmargins}} counts them. Give
    \code{k} or \code{u}, not both.}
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
    results are identical to a run without it. Each call first asks the
    workers to load merovane, and names those that cannot.  Each worker
    is sent only its chunk of pairs and the ranked tails of the sites
    they use (choosing \eqn{k}{k}: those sites' columns, once for the
    whole path).}
  \item{type}{the bootstrap interval of \code{\link[boot]{boot.ci}}:
    \code{"perc"} (percentile), \code{"basic"} or \code{"norm"}, the
    argument every \code{confint} of the package takes; \code{"wald"}, the
    bivariate fits' interval from an asymptotic standard error, is refused
    here, as these fits have none.  The default is \code{"perc"}; for a
    fit with \code{method = "likelihood"} it is \code{"norm"} (see
    \code{\link{confint.likfit}}).}
  \item{x, object}{a fit, of class \code{"fitsmith"}.}
  \item{digits}{significant digits to print.}
  \item{parm}{which entries of \eqn{\Sigma}{Sigma} (in the stability plot:
    names of columns of \code{path$estimate}; by default the first four).}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates.}
  \item{boot}{\code{NULL} to resample, or the result of an earlier
    \code{confint} of the same fit, whose bootstrap (kept as its attribute
    \code{"boot"}) is then reused: \code{summary(fit, boot = ci)},
    \code{vcov(fit, boot = ci)} and \code{confint(fit, boot = ci, type =
    "basic")} give what they would from that run, without resampling
    again.}
  \item{distance}{the horizontal axis of the extremal-coefficient plot.}
  \item{which}{\code{"fit"} for the plot of the fit, \code{"stability"} for
    the parameters against \eqn{k}{k} of a fit that chose \eqn{k}{k}.}
  \item{\dots}{further arguments, passed to \code{plot} in the plot method.}
  \item{method}{\code{"moment"} (the default), or \code{"likelihood"}: the
    censored pairwise likelihood of the pairs, started from the moment
    estimate, with sandwich standard errors; see \code{\link{likelihood}}.}
  \item{bias}{\code{"none"} (the default) for the plain empirical
    integrals; \code{"aggregated"} or \code{"corrected"} to fit the field to
    each pair's bias-corrected integral instead, as
    \code{\link{fitsmith2}} corrects it (moment method only; with gaps
    each pair on its own joint rows): see Bias correction in Details.}
  \item{rho}{the second-order index \eqn{\rho}{rho} of the correction, as in
    \code{\link{fitsmith2}}: a number in \eqn{[-2, -0.2]}{[-2, -0.2]},
    \eqn{-1}{-1} (the default) that of every max-stable pair, or \code{NA} to
    estimate it from each pair's path.}
}
\details{
  For sites \eqn{s}{s} and \eqn{t}{t} at offset \eqn{h = t - s}{h = t - s}, the pair
  follows the bivariate Smith model with
  \eqn{a = \sqrt{h^\top \Sigma^{-1} h}}{a = sqrt(h' Sigma^-1 h)}, whose integral of \eqn{\ell}{l} over
  the unit square is \eqn{M(a)}{M(a)} (see \code{\link{fitsmith2}}). Each site is
  ranked once; the empirical integral \eqn{\hat M_{st}}{M_st} of each pair is
  \code{stdf} of its two columns. \eqn{\Sigma}{Sigma} minimises
  \deqn{\sum_{\mathrm{pairs}} \{\hat M_{st} - M(a_{st}(\Sigma))\}^2}{
    sum over pairs of (Mhat_st - M(a_st(Sigma)))^2}
  over positive definite matrices, through the Cholesky factor of
  \eqn{\Sigma^{-1}}{Sigma^-1}, starting from a least-squares fit of the pairwise
  estimates. \eqn{M}{M} is tabulated once per session and interpolated
  (within \eqn{10^{-8}}{10^-8} of direct integration).

  The offsets must identify \eqn{\Sigma}{Sigma}: they must point in at least
  three directions.  Each site is ranked once, and the integral of a pair
  is computed from the union of the two sites' tails only, so that memory
  is \eqn{O(nd + \mbox{pairs})}{O(nd + pairs)}; the pairs of sites whose top
  \eqn{k}{k} ranks are untied are computed together, at a fixed cost of a few
  microseconds per pair.  Each pair's tail is passed to the library sorted
  by the rank at the first site, ties broken by the rank at the second, so
  that the fit is the same bit for bit under any permutation of the rows.

  With gaps in the records, each pair is ranked on the \eqn{n_{st}}{n_st} rows
  where both sites are observed, at its own
  \eqn{k_{st} = \max(\min(k, 10), \mathrm{round}(k n_{st}/n))}{k_st = max(min(k, 10), round(k n_st / n))}:
  the same fraction of the tail as a complete pair, so that a pair with
  gaps is not looked at further into its body (at a common \eqn{k}{k} the
  bias grows as \eqn{k/n_{st}}{k / n_st}); the print says so.  A pair with at
  most \eqn{k_{st}}{k_st} joint rows is left out, with a message.

  Far pairs have \eqn{M(a)}{M(a)} near 1 for every \eqn{\Sigma}{Sigma}, so the objective
  is flat where \eqn{\Sigma}{Sigma} is small, and a fit started there stays there.
  The fit starts from a weighted least-squares fit of the pairwise
  estimates \eqn{a_{st}^2 = h^\top \Sigma^{-1} h}{a_st^2 = h' Sigma^-1 h} over the informative
  pairs only (those whose integral lies clearly below 1, the value under
  independence), and also from that start scaled by 4 and by 1/4 and
  from an isotropic start; it is minimised by L-BFGS-B from each within a
  bounded region (\eqn{a}{a} between \eqn{10^{-3}}{10^-3} and \eqn{10^3}{10^3} at the
  pairs' distances), and the best is kept (\code{restarts} holds the
  value reached from each start). The inverse is taken in closed form,
  so it never fails. A warning names the cause when the data carry little
  information: \eqn{k < 10}{k < 10}; \eqn{k > n/2}{k > n/2}, or a pair whose \eqn{k_{st}}{k_st}
  exceeds half of its joint rows (the tail is then no longer a tail);
  fewer than 3 informative pairs, and fewer than half ("nearly every pair
  looks independent"); or an estimate on the boundary of the region.  A
  pair is informative when its integral lies 4 standard deviations below
  its mean under independence, \eqn{1 - k/(4n)}{1 - k/(4n)}; that standard deviation
  is the exact one of the permutation law,
  \eqn{S/(k\sqrt{n-1})}{S / (k sqrt(n - 1))} with
  \eqn{S = (4k^2 - 1)/(12k) - k^2/(4n)}{S = (4k^2 - 1)/(12k) - k^2/(4n)}, which
  stays well above the least possible integral on short records such as
  annual maxima.
  Weighting the pairs by the inverse of their asymptotic variances was
  tried: on a 5 by 5 grid it raised the RMSE of every entry, because it
  gives most weight to the far pairs, whose bias is largest, so the plain
  sum of squares is kept.

  \code{confint}, \code{vcov} and \code{summary} bootstrap over
  observations (rows of \code{data}, so the dependence between sites is
  kept) with \code{\link[boot]{boot}}: every site is ranked again and the
  fit restarted from the estimate.  A serial bootstrap whose first refit
  says it will take more than 3 seconds shows a progress bar in an
  interactive session (\code{options(merovane.progress = TRUE)} shows it
  elsewhere too, \code{FALSE} never).  \code{confint} returns
  \code{\link[boot]{boot.ci}} intervals of the chosen type (on a 5 by 5
  grid, \eqn{n}{n} = 5000, \eqn{k}{k} = 100, 200 data sets, the 95\%
  intervals of the three entries of \eqn{\Sigma}{Sigma} covered 92--96\%
  for every type, on exact samples and with exponential noise alike;
  the percentile interval, the default, 93--96\%); \code{vcov} the covariance of the replicates;
  \code{summary} the estimates with bootstrap standard errors and
  percentile intervals. % Coverage: Rscript bench/fitsmith-coverage.R (NEWS.md)
  \code{plot} shows the pairwise empirical extremal
  coefficients \eqn{\hat\theta = \hat\ell(1, 1)}{theta = l(1, 1)} against the fitted
  Mahalanobis distance \eqn{a}{a} with the curve \eqn{2\Phi(a/2)}{2 Phi(a/2)} (or
  against the Euclidean distance, with the model's \eqn{\theta}{theta} of each
  pair), and the sites with the ellipses \eqn{h^\top \hat\Sigma^{-1} h = 1}{h' Sigma^-1 h = 1}
  and \eqn{4}{4}.

  Without \code{k} and \code{u}, \eqn{k}{k} is chosen from the path of the
  estimates over 12 values of \eqn{k}{k} spaced evenly in \eqn{\log k}{log k}
  from \eqn{\max(10, n/1000)}{max(10, n/1000)} to \eqn{n/5}{n/5}; the pairs'
  integrals are computed once at each.  The standard error of each
  parameter at each \eqn{k}{k} is the linearised fit
  \eqn{H = (J^\top J)^{-1} J^\top}{H = (J'J)^-1 J'} (\eqn{J}{J} the
  Jacobian of the model's integrals) applied to the covariance of the
  pairs' integrals, estimated by the delete-a-group jackknife (10 groups
  of rows, \eqn{k}{k} scaled to the rows kept), which keeps the
  correlation of pairs that share a site; for \code{\link{fithr}} it is
  each entry's asymptotic \eqn{2 a \sigma(a) / \sqrt{k}}{2 a sigma(a) / sqrt(k)}.
  The bias is read from the path as in \code{\link{fitsmith2}}: zero up to
  a knee in \eqn{k/n}{k/n} and linear beyond it, fitted by weighted least
  squares with the knee profiled; each parameter's estimated MSE is its
  squared bias, with the variance of the fitted slope, plus its
  variance, and \eqn{k}{k} minimises their sum, each divided by the
  smallest variance on its path; for the jackknife's standard errors the
  sum reads them as \eqn{\sigma / \sqrt{k}}{sigma / sqrt(k)} fitted to the
  whole path (variances proportional to \eqn{1/k}{1/k}, as for nested
  tails), so that the choice does not follow their noise from one
  \eqn{k}{k} to the next, and counts the fitted slope's variance 4
  times.  The fit at the chosen \eqn{k}{k} is the one
  \code{k = k.chosen} gives, bit for bit; the print names the chosen
  \eqn{k}{k}, and \code{plot(fit, which = "stability")} shows each
  parameter against \eqn{k}{k} with the path's pointwise 95\% intervals
  (normal, with sd the root of the estimated squared bias plus the
  pointwise variance, so that they widen with the bias; cut at 0 for the
  non-negative parameters: Gamma's entries, the range and smoothness,
  \eqn{\Sigma}{Sigma}'s diagonal, and at 2 above for the smoothness) and the chosen \eqn{k}{k} marked.  On 4 by 4 Brown-Resnick grids, exact and with
  light-tailed noise, at \eqn{n = 1000}{n = 1000} and \eqn{10^4}{10^4},
  the RMSE at the chosen \eqn{k}{k} was within 1.25 of the best fixed
  \eqn{k}{k}'s in 6 of the 8 cells (range and smooth; at most 1.50) and
  the 95\% intervals covered 90.5--97\%; for Smith fields within 1.25
  in 9 of 12 cells (at most 1.84), with coverage 81--97\%.
  % FIELDK_SEED=7e6 Rscript bench/field-k.R 400 160; FIELDK_MODEL=smith, same (NEWS.md)

  \bold{Bias correction.}  With \code{bias} other than \code{"none"}, each
  pair's integral at \eqn{k}{k} is replaced by the one
  \code{fitsmith2(x, y, k, bias = bias, rho = rho)} gives for the pair's two
  columns: its integrals on the path of \eqn{k'}{k'} from
  \eqn{\max(10, n/1000)}{max(10, n/1000)} to \eqn{n/4}{n/4} (with \eqn{k}{k}
  itself) and
  \eqn{\mathrm{stdf}(k') \approx c + \beta (k'/n)^{-\rho}}{stdf(k') ~ c + beta (k'/n)^(-rho)}
  fitted by generalised least squares on the window from \eqn{k}{k} up,
  with
  \eqn{\mathrm{Cov}(\mathrm{stdf}(k_i), \mathrm{stdf}(k_j)) \propto 1/\max(k_i, k_j)}{Cov(stdf(k_i), stdf(k_j)) proportional to 1 / max(k_i, k_j)};
  \code{"aggregated"} takes the intercept \eqn{\hat c}{c_hat},
  \code{"corrected"} takes
  \eqn{\mathrm{stdf}(k) - \hat\beta (k/n)^{-\rho}}{stdf(k) - beta_hat (k/n)^(-rho)}.
  With \eqn{\rho}{rho} given every pair has the same weights, so the
  corrected integrals are one linear map of the pairs' paths; with
  \code{rho = NA} each pair's \eqn{\rho}{rho} is estimated on its own path.
  The field is then fitted to those integrals exactly as to the plain ones
  (starts, restarts, bounds and warnings); the plain fit is kept in
  \code{uncorrected}, and the print says the integrals are corrected.
  \code{confint}, \code{vcov} and \code{summary} correct every bootstrap
  replicate the same way, from the replicate's own paths.  Without
  \code{k} and \code{u}, \eqn{k}{k} is chosen on the plain path (where the
  choice's model of the bias holds) and the corrected fit is made at it.
  With gaps each pair is corrected on its own \eqn{n_{st}}{n_st} joint
  rows at its own \eqn{k_{st}}{k_st}, as
  \code{fitsmith2(x[rows], y[rows], k_st, bias = bias, rho = rho)}
  corrects it: its path runs up to \eqn{n_{st}/4}{n_st / 4} and its weights
  are its own.  A pair with fewer than 80 joint rows has no such path and
  leaves the fit (and the plain one beside it), with a message; a
  bootstrap replicate, whose resampled rows keep their gaps, corrects
  each pair on its own joint rows in it.  The correction needs
  \eqn{n \ge 80}{n >= 80} and refuses \code{method = "likelihood"}, which
  has no correction.
  On the 5 by 5 grid with \eqn{\Sigma}{Sigma} = [1.5 0.4; 0.4 0.8]
  (\eqn{n}{n} = 5000 and 20000, \eqn{k = n/50}{k = n/50} and \eqn{n/20}{n/20}, 100
  data sets) the aggregated fit removed the bias of exact samples at
  0.23--0.78 of the plain RMSE; with light-tailed noise it biased
  \eqn{s_{11}}{s11} up by about 0.065, more than the plain fit at
  \eqn{k = n/50}{k = n/50}, and its intervals covered 89--95\% at
  \eqn{n}{n} = 5000 and 76--85\% at 20000 against the plain 87--93\%; estimating \eqn{\rho}{rho} per pair (\code{rho = NA})
  turned that bias negative and doubled the sd.  The default stays
  \code{"none"}.
  % Figures: FIELD_BIAS_MODEL=smith Rscript --vanilla bench/field-bias.R 100 30 100 5000, its coverage pieces and the n = 20000 runs of the README, pooled by bench/field-bias-pool.R; FIELD_BIAS_RHO=NA FIELD_BIAS_DESIGNS=DoA ... 100 0 100 5000
  With 20\% of each site's values removed at random from the same data
  sets at \eqn{n}{n} = 5000, the aggregated fit of exact samples kept every
  entry within 0.008 of the truth (plain up to +0.124), at 0.53--0.78 of
  the plain RMSE; with the noise it biased \eqn{s_{11}}{s11} up by 0.058
  and 0.062, as without gaps.
  % Figures: FIELD_BIAS_GAPS=0.2 FIELD_BIAS_MODEL=smith BENCH_CORES=2 Rscript --vanilla bench/field-bias.R 100 0 100 5000 (README)
}
\value{
  \code{fitsmith} returns an object of class \code{"fitsmith"}, a list
  with \code{Sigma}, \code{pairs} (a data frame with a row per pair: sites
  \code{i} and \code{j}, offset \code{h1}, \code{h2}, \code{dist}, the
  number of joint observations \code{nobs}, the pair's \code{k}, fitted
  \code{a}, the \code{empirical} and \code{model} integrals, their
  \code{residual} and the empirical extremal coefficient \code{theta}),
  \code{k}, \code{n}, \code{coord}, \code{data}, \code{value} (the
  residual sum of squares), \code{convergence}, \code{restarts},
  \code{informative} (the number of informative pairs), \code{boundary},
  \code{ties.method} and
  \code{call}; with \code{bias} other than \code{"none"}, \code{empirical}
  holds the corrected integrals and the fit also has \code{uncorrected}
  (the plain fit's \code{Sigma}, \code{coefficients} and
  \code{empirical}) and \code{bias} (the \code{type}, \code{rho} (one per
  pair when estimated), \code{estimated}, the path's \code{grid} and, with
  \eqn{\rho}{rho} given, the \code{weights} of the path's integrals; with
  gaps, \code{gaps = TRUE}, one \code{grid} and one vector of
  \code{weights} per pair (lists), and each pair's \code{nobs},
  \code{k} and variance factor \eqn{h^\top \Sigma h}{h' Sigma h},
  \code{factor}); when \eqn{k}{k} was chosen, also \code{k.chosen} and
  \code{path}, a list with the path's \code{k}, the matrices
  \code{estimate}, \code{se}, \code{rmse} (the root of the estimated MSE),
  \code{lower} and \code{upper} (a row per \eqn{k}{k}, a column per
  parameter), \code{level}, the criterion \code{mse} and
  \code{k.chosen}.  \code{confint} returns a matrix of intervals that prints
  without its replicates (attribute \code{"replicates"}).  \code{nobs} is
  \eqn{n}{n}; \code{fitted} the model integrals \eqn{M(a_{st})}{M(a_st)} of the pairs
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
# R = 40 or more: each end of a 95\% interval then lies between two replicates
confint(fit, R = 40)
plot(fit)
}
}
\keyword{spatial}
