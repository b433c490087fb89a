\name{likelihood}
\alias{likelihood}
\alias{print.likfit}
\alias{vcov.likfit}
\alias{confint.likfit}
\alias{summary.likfit}
\alias{confint.likfit2}
\title{Censored Pairwise Likelihood of Huesler-Reiss Pairs}
\description{
  \code{method = "likelihood"} in \code{\link{fitsmith2}},
  \code{\link{fitsmith}}, \code{\link{fitbr}} and \code{\link{fithr}}: the
  parameters maximise the sum over the pairs of the censored likelihood of
  each pair, started from the moment estimate.
}
\usage{
\method{print}{likfit}(x, digits = 4L, ...)
\method{vcov}{likfit}(object, R = 200L, cl = NULL, ...)
\method{confint}{likfit}(object, parm = NULL, level = 0.95, R = 200L,
        type = NULL, cl = NULL, boot = NULL, ...)
\method{summary}{likfit}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{confint}{likfit2}(object, parm = c("a", "theta"), level = 0.95, R = 200L,
        type = c("perc", "basic", "norm", "wald"), which.k = NULL, cl = NULL,
        method, ...)
}
\arguments{
  \item{x, object}{a fit with \code{method = "likelihood"}.}
  \item{digits}{significant digits to print.}
  \item{R}{in \code{vcov}, the number of resamples that estimate the
    variance of the score; elsewhere the number of bootstrap replicates.}
  \item{parm, level, which.k, cl, method}{as in \code{\link{confint.fitsmith}}
    and \code{\link{confint.fitsmith2}}.}
  \item{type}{the bootstrap interval, \code{"perc"}, \code{"basic"} or
    \code{"norm"}, or \code{"wald"}, the estimate plus or minus z times the
    sandwich se (for the fields from \code{vcov(fit, R)}), as in
    \code{\link{confint.fitsmith}}.  For the fields the default
    (\code{NULL}) is \code{"norm"} for \code{fitsmith} and \code{fitbr},
    whose replicates repeat the estimate's bias, and \code{"perc"} for
    \code{fithr}; see Details.}
  \item{boot}{the result of an earlier \code{confint()} of the same
    fit, whose bootstrap replicates are then reused instead of drawn
    again, as in \code{\link{confint.fitsmith}}.}
  \item{\dots}{not used.}
}
\details{
  A Smith, Brown-Resnick or Huesler-Reiss pair with parameter \eqn{a}{a}
  (\eqn{a^2 = h' \Sigma^{-1} h}{a^2 = h' Sigma^-1 h}, \eqn{2\gamma(h)}{2 gamma(h)}
  and \eqn{\Gamma_{ij}}{Gamma_ij}) has on unit Frechet margins the exponent
  measure
  \deqn{V(x, y) = \ell(1/x, 1/y) = \Phi(z_1)/x + \Phi(z_2)/y,\quad
    z_{1,2} = a/2 \pm \log(y/x)/a,}{V(x, y) = l(1/x, 1/y) = Phi(z1)/x + Phi(z2)/y,
    z1, z2 = a/2 +- log(y/x)/a,}
  with \eqn{-V_x = \Phi(z_1)/x^2}{-V_x = Phi(z1)/x^2} and
  \eqn{-V_{xy} = \phi(z_1)/(a x^2 y)}{-V_xy = phi(z1)/(a x^2 y)}.  Each margin
  is made unit Frechet from its ranks and censored at its \eqn{1 - k/n}{1 - k/n}
  quantile \eqn{u}{u}.  An observation of a pair contributes
  \eqn{\log F(u, u) = -V(u, u)}{log F(u, u) = -V(u, u)} when both lie below
  \eqn{u}{u}, \eqn{\log(-V_x) - V}{log(-V_x) - V} at \eqn{(x, u)}{(x, u)} when only
  \eqn{x}{x} exceeds, and \eqn{\log(V_x V_y - V_{xy}) - V}{log(V_x V_y - V_xy) - V}
  when both do: the rows below \eqn{u}{u} enter through their count, and the
  work is \eqn{O(1)}{O(1)} per exceedance.  Ties in the ranks are averaged
  (\code{ties.method = "expected"} and \code{"average"}), or broken as
  \code{\link{rank}} does.

  Pairs, \code{maxdist} and gaps are those of the moment fit: a pair uses
  the observations where both of its sites are present, ranked among
  them, censored at the same fraction \eqn{k/n}{k/n} of them (the pair's
  \eqn{k}{k} of the moment fit).  \code{fitsmith} and \code{fitbr} maximise over
  the same parameters as the moment fit, within the same region, by
  Newton's method with the Hessian from the closed-form second
  derivatives in \eqn{a}{a} (L-BFGS-B where it is not negative definite);
  \code{fithr} and \code{fitsmith2} maximise each pair's (each
  \eqn{k}{k}'s) likelihood over \eqn{a}{a}, by Newton's method in
  \eqn{\log a}{log a} for all pairs at once.  \code{fithr} projects the
  matrix of \eqn{a^2}{a^2} onto valid variograms in the moment fit's norm
  (\code{projection}, by default each entry weighted by its precision);
  with \code{graph}, each edge's \eqn{\Gamma_e = a^2}{Gamma_e = a^2} comes
  from its likelihood and is completed on the moment fit's graph (for
  \code{"tree"} the tree learned from the moment fit's pairwise
  \eqn{\Gamma}{Gamma}), and the fit has the class \code{"fithr_graph"}.  With
  \eqn{k}{k} missing, every fit chooses \eqn{k}{k} on the moment path, which
  the stability plot and \code{as.data.frame(fit, what = "path")} of a field
  fit show; the plot marks the likelihood estimate at the chosen \eqn{k}{k}
  beside it.

  Standard errors come from the sandwich (Godambe) matrix
  \eqn{H^{-1} K H^{-1}}{H^-1 K H^-1} of the composite likelihood, with
  \eqn{H}{H} its Hessian at the estimate and \eqn{K}{K} the variance of its
  score, estimated from the scores at the estimate of \code{R} resamples
  of the observations, each ranked afresh, so that \eqn{K}{K} holds the noise
  of the ranks' margins.  For \code{fithr} they are those of the pairwise
  \eqn{\Gamma_{ij}}{Gamma_ij}, before the projection.  \code{vcov} computes
  them on demand (scoring the resamples on the workers of \code{cl}, if
  given, with the result of a run without it; a kept bootstrap, \code{boot}, is refused there: the
  sandwich is no covariance of replicates); \code{fitsmith2} stores them as
  \code{se}, from 50 resamples; where \eqn{a}{a} is held at an end of its
  range (12 under independence, 0.001 under complete dependence) it has no
  se (\code{NA}), as the moment fit has none at \eqn{a = \infty}{a = Inf}.
  With \eqn{k}{k} chosen the resamples serve every third
  \eqn{k}{k} of the path, its ends and the chosen \eqn{k}{k} (the se there is
  that of the fit at those \eqn{k}{k}, from the same draws); at the other
  \eqn{k}{k} the se is the inverse information's,
  \eqn{(-H)^{-1/2}}{(-H)^(-1/2)}, times the ratio of the sandwich's to it
  interpolated linearly in \eqn{\log k}{log k}.  \code{confint} gives bootstrap intervals of the likelihood
  estimate itself (each replicate refitted from the estimate), and so
  do the standard errors and intervals of \code{summary};
  \code{confint(fit, type = "wald")} uses the sandwich se: a
  \code{fitsmith2} fit's own, a field fit's from \code{vcov(fit, R)}.

  Measured on simulated fields and pairs: against mvPot's censored
  pairwise likelihood (its pnorm line corrected), run on the same 20 to
  200 data sets per design, the ratio of RMSEs peer / likelihood is
  1.01--1.23 for the entries of \eqn{\Sigma}{Sigma}, 1.00--1.20 for
  \code{fitbr}'s range and smooth, and 0.99--3.30 for \code{fithr}'s
  \eqn{\Gamma}{Gamma} (at least 1 on 44 of the 46 entries, the other two
  ties just below 1, 0.998 and 0.992, with 9 sites or variables); mvPot takes 186--1190 times as
  long.  The likelihood fit takes 1.2--2.6 times the moment fit's CPU time
  for the fields and 1.7--3.9 times for \code{fithr}.  The moment
  estimator stays the default: it is the more accurate one for the
  fields at \eqn{n = 1000}{n = 1000}, \eqn{k = 20}{k = 20}, and near
  independence (\eqn{a = 4}{a = 4}) by up to 3 times; the likelihood is
  ahead for \code{fithr} in every design (moment / likelihood RMSE
  1.10--1.18 in the field table and the coverage design) and for \code{fitsmith2} with \eqn{a \le 2}{a <= 2}.
  In \code{fitsmith}'s coverage design the sandwich intervals covered
  94--97\% on exact samples and with gaps and 90--92\% with light-tailed
  noise; \code{confint}'s percentile intervals covered 91.7--96.7\% for
  \code{fitsmith}, 93.3--95.6\% for \code{fitbr}'s range and 94.3--94.5\%
  for \code{fithr} (in its design, \eqn{d = 5}{d = 5}), but 84--85\% for \code{fitbr}'s smooth, whose bias
  the bootstrap doubles: \code{type = "norm"}, which subtracts it,
  covered 94.4--95.0\% there, 93.9--96.1\% for \code{fitsmith} on exact
  samples, 92.8--95.0\% with noise (93.2--95.5\% on 200 more data sets
  pooled) and 94.4--95.6\% for \code{fitbr}'s
  range, but 91.2\% for \code{fithr}.  Hence the default \code{type}:
  \code{"norm"} for \code{fitsmith} and \code{fitbr}, \code{"perc"} for
  \code{fithr}.
  % The peer table's commands in README.md, 20 to 200 data sets per row (outputs in
  % bench/out/peer/: bench/fitsmith.R 20 20 1,2,3,7, 100 100 1, 100 100 3, 100 100 4,
  % 20 20 5, 40 40 6, 40 40 8; bench/fitbr.R 20 20 0 1,2,3,7, 200 200 0 4, 20 20 0 5,
  % 20 20 0 6, 20 20 0 8; bench/fithr.R 20 20 0 1,3,5, 200 200 0 2, 20 20 0 4,
  % 100 100 0 6); bench/likelihood.R 200 100 (README);
  % bench/likelihood-coverage.R 100 200 200 5 and ... 80 200 200 5 <file> 12345 10
}
\value{
  The fit of the moment method's class, with class \code{"likfit"} (fields)
  or \code{"likfit2"} (\code{fitsmith2}) in front, \code{method =
  "likelihood"}, the likelihood estimates in place of the moment ones, and
  for the fields \code{loglik}, the composite log-likelihood at the
  estimate.
}
\references{
Ledford, A. W. and Tawn, J. A. (1996). Statistics for near independence
in multivariate extreme values. \emph{Biometrika} 83, 169--187.

Varin, C., Reid, N. and Firth, D. (2011). An overview of composite
likelihood methods. \emph{Statistica Sinica} 21, 5--42.
}
\seealso{\code{\link{fitsmith2}}, \code{\link{fitsmith}}, \code{\link{fitbr}},
  \code{\link{fithr}}}
\examples{
co <- as.matrix(expand.grid(1:3, 1:3))
set.seed(1)
z <- rbr(1000, co, range = 3, smooth = 1.2)
f <- fitbr(z, co, k = 50, method = "likelihood")
f
sqrt(diag(vcov(f, R = 50)))
g <- fitsmith2(rsmith2(2000, 1), k = 100, method = "likelihood")
confint(g, type = "wald")
}
\keyword{models}
