\name{fitev2}
\alias{fitev2}
\alias{rev2}
\alias{print.fitev2}
\alias{summary.fitev2}
\alias{print.summary.fitev2}
\alias{coef.fitev2}
\alias{vcov.fitev2}
\alias{nobs.fitev2}
\alias{confint.fitev2}
\alias{plot.fitev2}
\alias{simulate.fitev2}
\alias{pjoint.fitev2}
\title{Moment and Likelihood Fits of Bivariate Dependence Families}
\description{
  Fits a bivariate extreme-value dependence family to the tail of a
  sample by the method of moments on the empirical stable tail dependence
  function at one \eqn{k}{k}, or by the censored likelihood at the same
  threshold: the logistic (Gumbel), the negative logistic
  (Galambos), the extremal-t with \eqn{\nu}{nu} given or estimated, the asymmetric
  logistic and the Smith (Huesler--Reiss) model. Prints the model's
  extremal coefficient beside the model-free one. \code{rev2} simulates
  the families exactly.
}
\usage{
fitev2(x, y, k, model = c("log", "neglog", "extt", "alog", "smith"), nu = 4,
       method = c("moment", "likelihood"), ties.method = "expected", na.rm = FALSE,
       u = NULL, bias = c("none", "corrected", "aggregated"), rho = -1,
       rho.se = c("given", "estimated"))
rev2(n, model = "log", par, nu = 4)
\method{confint}{fitev2}(object, parm = c(names(object$par), "theta"),
        level = 0.95, R = 200L, type = c("perc", "basic", "norm", "wald"),
        cl = NULL, method, ...)
\method{simulate}{fitev2}(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, ...)
\method{pjoint}{fitev2}(fit, p1, p2 = p1, x1 = NULL, x2 = x1, period = NULL,
       margins = NULL, npy = NULL, level = 0.95, R = 200L, cl = NULL, ...)
}
\arguments{
  \item{x, y}{the sample: two numeric vectors, or a two-column matrix or
    data frame as \code{x} with \code{y} missing.}
  \item{k}{the number of upper order statistics, one whole number; by
    default the \eqn{k}{k} that \code{\link{fitsmith2}} chooses.  Below 10
    it is warned of, as in the field fits.}
  \item{model}{the family: \code{"log"}, \code{"neglog"} and
    \code{"alog"} as evd's \code{fbvevd} names them, \code{"smith"} (evd's
    \code{"hr"}) or \code{"extt"}, the extremal-t (copula's
    \code{tevCopula}; evd has no extremal-t).}
  \item{nu}{the degrees of freedom of the extremal-t, held fixed; \code{NULL}
    estimates it with \eqn{\rho}{rho} (in [0.5, 50]), a two-parameter fit.}
  \item{ties.method, na.rm}{as in \code{\link{stdf}}.}
  \item{n}{the number of pairs to simulate; for \code{simulate}, by default the fit's.}
  \item{par}{the family's parameters: \code{dep} (logistic, negative
    logistic), \code{rho} (extremal-t), \code{c(asy1, asy2, dep)}
    (asymmetric logistic) or \code{a} (Smith).}
  \item{object, fit}{a fit of \code{fitev2}.}
  \item{p1, p2, x1, x2, period, margins, npy}{the levels of the joint
    exceedance, as in \code{\link{pjoint}}: upper-tail probabilities, levels
    in the data's units (with \code{margins}, taken as known) or a return
    period in years (with \code{npy}). For \code{simulate}, \code{margins}
    maps the draws to the data's units, as in \code{\link{simulate.fitsmith2}}.}
  \item{parm}{the parameters to give intervals for.}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates; in \code{pjoint}, 0 gives
    the model's value with \code{NA} intervals.}
  \item{type}{the kind of interval, as in every \code{confint} of the
    package: \code{"perc"} (the default), \code{"basic"} or \code{"norm"}
    from the bootstrap (as \code{\link{confint.fitsmith2}} over pairs for a
    moment fit; over rows ranked afresh, the likelihood refitted, for a
    likelihood fit);
    \code{"wald"}: the estimate plus or minus a normal quantile times the
    delta-method standard error; all cut at the parameter's bounds.}
  \item{cl}{a cluster for the bootstrap's replicates, as in
    \code{\link{confint.fitsmith2}}: the same result with or without it.}
  \item{method}{for \code{fitev2}, the estimator: \code{"moment"} or
    \code{"likelihood"} (see Details). For \code{confint}, deprecated: \code{"boot"} is \code{type = "perc"},
    \code{"wald"} is \code{type = "wald"}, with a warning.}
  \item{u}{the threshold as a probability instead of \code{k}: \eqn{k = n -
    \lfloor n u\rfloor}{k = n - floor(n u)}, the pairs above the
    \code{u} quantile of each variable, as in \code{\link{fitmargins}}.
    Give \code{k} or \code{u}, not both.}
  \item{bias}{\code{"none"} (the default) for the plain moments;
    \code{"corrected"} or \code{"aggregated"} to remove their second-order
    term first, as \code{\link{fitsmith2}} does (moment method only): see
    Bias correction in Details.}
  \item{rho}{the second-order index of the correction, as in
    \code{\link{fitsmith2}}: a number in \eqn{[-2, -0.2]}{[-2, -0.2]}, \eqn{-1}{-1} (the
    default) that of every max-stable pair, or \code{NA} to estimate it (not
    the extremal-t's parameter, which is \code{par}).}
  \item{rho.se}{with \code{rho} given, the standard errors of the corrected
    fit: \code{"given"} (the default) those at that \code{rho}; \code{"estimated"}
    those of the fit with \code{rho} estimated, at the estimate with \code{rho}
    given, for a tail whose second-order index may not be \code{rho}.}

  \item{nsim, seed}{the number of samples to draw and an optional seed.}
  \item{...}{unused.}
}
\details{
  The families, as stable tail dependence functions \eqn{\ell(x, y)}{l(x, y)}:
  \itemize{
    \item logistic: \eqn{(x^{1/\alpha} + y^{1/\alpha})^\alpha}{(x^(1/alpha) + y^(1/alpha))^alpha},
      \eqn{0 < \alpha \le 1}{0 < alpha <= 1} (\code{dep}), \eqn{\theta = 2^\alpha}{theta = 2^alpha};
    \item negative logistic: \eqn{x + y - (x^{-r} + y^{-r})^{-1/r}}{x + y - (x^-r + y^-r)^(-1/r)},
      \eqn{r > 0}{r > 0} (\code{dep}), \eqn{\theta = 2 - 2^{-1/r}}{theta = 2 - 2^(-1/r)};
    \item extremal-t: \eqn{x T_{\nu+1}(b\{(x/y)^{1/\nu} - \rho\}) + y T_{\nu+1}(b\{(y/x)^{1/\nu} - \rho\})}{x T(b ((x/y)^(1/nu) - rho)) + y T(b ((y/x)^(1/nu) - rho))},
      \eqn{T_{\nu+1}}{T} the Student distribution function with \eqn{\nu + 1}{nu + 1} degrees of
      freedom, \eqn{b = \sqrt{(\nu + 1)/(1 - \rho^2)}}{b = sqrt((nu + 1)/(1 - rho^2))},
      \eqn{-1 < \rho < 1}{-1 < rho < 1}: the limit of the t copula;
    \item asymmetric logistic (evd's \code{asy = c(asy1, asy2)}, \code{dep}):
      \eqn{(1 - t_1)x + (1 - t_2)y + ((t_1 x)^{1/\alpha} + (t_2 y)^{1/\alpha})^\alpha}{(1 - t1) x + (1 - t2) y + ((t1 x)^(1/alpha) + (t2 y)^(1/alpha))^alpha};
    \item Smith: as \code{\link{ellsmith2}}.
  }
  A one-parameter family is fitted, as \code{\link{fitsmith2}} fits the
  Smith model, by solving
  \deqn{M(p) = \int_0^1\!\!\int_0^1 \ell_p(x, y)\,dx\,dy = \code{stdf}(x, y, k),}{M(p) = int int l_p(x, y) dx dy = stdf(x, y, k),}
  with \eqn{M}{M} tabulated once per session (within \eqn{10^{-10}}{1e-10}) from
  \eqn{M(p) = (2/3)\int_0^1 \ell_p(1, z)\,dz}{M(p) = (2/3) int_0^1 l_p(1, z) dz} and the
  equation solved on the integral itself. The \code{"smith"} fit is
  \code{fitsmith2}'s estimate at the same \eqn{k}{k}. The asymmetric logistic's three
  parameters minimise the sum of squared differences between the
  integrals of \eqn{\hat\ell}{lhat} and of \eqn{\ell}{l} over the rectangles
  \eqn{[0, a] \times [0, b]}{[0, a] x [0, b]} with \eqn{(a, b)}{(a, b)} = (1, 1),
  (1, 1/2), (1/2, 1), (1, 1/4), (1/4, 1) (Einmahl, Kiriliouk, Krajina and
  Segers, 2016, with the identity weight). The model's integrals come from the
  Pickands function \eqn{A(w) = \ell(1 - w, w)}{A(w) = l(1 - w, w)}:
  \deqn{\int_0^a\!\!\int_0^b \ell = \frac13 \int_0^1 A(w) \min\{a/(1-w), b/w\}^3\,dw,}{int_0^a int_0^b l = (1/3) int_0^1 A(w) min(a/(1 - w), b/w)^3 dw,}
  the empirical ones exactly from the ranks,
  \eqn{(1/k)\sum_i \{ab - \min(a, u_i)\min(b, v_i)\}}{(1/k) sum_i (ab - min(a, u_i) min(b, v_i))} with
  \eqn{u_i = (n + 1/2 - r_i)/k}{u_i = (n + 1/2 - r_i)/k}.

  Standard errors are the delta method from the Brownian-bridge limit
  \eqn{B(x, y) = W(x, y) - \partial_1\ell\,W(x, 0) - \partial_2\ell\,W(0, y)}{B(x, y) = W(x, y) - d1 l W(x, 0) - d2 l W(0, y)}
  of \eqn{\sqrt{k}(\hat\ell - \ell)}{sqrt(k) (lhat - l)} (Einmahl, Krajina and Segers, 2008),
  the covariance of its integrals computed on a 24 by 24 grid; for the
  asymmetric logistic the sandwich \eqn{(J'J)^{-1}J'SJ(J'J)^{-1}/k}{(J'J)^-1 J' S J (J'J)^-1 / k}.
  For \code{model = "smith"} the estimate of a is \code{fitsmith2()}'s, and
  its standard error is the same limit computed another way
  (\code{fitsmith2()} has \eqn{\sigma(a)/\sqrt{k}}{sigma(a)/sqrt(k)} in closed form,
  here the grid), so the two can differ slightly.
  A parameter at a bound of its range (asy = 1, say) gets no standard
  error and counts as known for the others. Near independence the
  asymmetric logistic's \code{dep} is barely identified (with
  \code{asy1} and \code{asy2} near 0, \eqn{A}{A} is near 1 whatever
  \code{dep}), so the resampled fits wander and a percentile interval may
  exclude the estimate.

  With \code{nu = NULL} the extremal-t's \eqn{(\rho, \nu)}{(rho, nu)} are
  fitted like the asymmetric logistic, to the five rectangles. The two
  are nearly confounded at the usual \eqn{k}{k} (\eqn{\theta}{theta} fixes a
  curve in them), so \eqn{\hat\nu}{nu_hat} is far from precise; see the
  README's figures.

  \code{method = "likelihood"} maximises the censored likelihood of the
  pair (Ledford and Tawn, 1996) at the threshold of the \eqn{k}{k}
  largest: both margins made unit Fréchet by their ranks, \eqn{x_i = -1/\log\{r_i/(n+1)\}}{x_i = -1/log(r_i/(n + 1))},
  and censored at \eqn{u = -1/\log(1 - k/n)}{u = -1/log(1 - k/n)}; with
  \eqn{V(x, y) = \ell(1/x, 1/y)}{V(x, y) = l(1/x, 1/y)} a pair contributes
  \eqn{\exp(-V(u, u))}{exp(-V(u, u))} when both lie below \eqn{u}{u},
  \eqn{-V_x \exp(-V)}{-V_x exp(-V)} when only \eqn{x}{x} exceeds it and
  \eqn{(V_x V_y - V_{xy})\exp(-V)}{(V_x V_y - V_xy) exp(-V)} when both do. The
  logistic and Smith terms are in closed form; the others come from
  central differences of the Pickands function, which lose the digits of
  a density below about \eqn{10^{-10}}{1e-10} of \eqn{\ell_1\ell_2}{l1 l2} (far from
  the diagonal under strong dependence). It starts from the moment
  estimate; its standard errors come from the sandwich
  \eqn{H^{-1}KH^{-1}}{H^-1 K H^-1}, \eqn{H}{H} the Hessian of the log-likelihood and
  \eqn{K}{K} the variance of its score over 100 resamples of the rows, each
  ranked afresh (so that a likelihood fit draws random numbers). This is evd's \code{fbvpot}
  with the margins fixed to the unit Fréchet tail, up to the threshold's
  definition.

  \strong{Bias correction.} With \code{bias} other than \code{"none"} the
  moments are corrected as \code{\link{fitsmith2}} corrects its integral
  (see there): each moment is computed on the path of \eqn{k'}{k'} from
  \eqn{\max(10, n/1000)}{max(10, n/1000)} to \eqn{n/4}{n/4} and \eqn{k}{k}, \eqn{c +
  \beta (k'/n)^{-\rho}}{c + beta (k'/n)^(-rho)} is fitted to its values at \eqn{k' \ge
  k}{k' >= k} by generalised least squares with
  \eqn{\mathrm{Cov} \propto 1/\max(k_i, k_j)}{Cov ~ 1 / max(k_i, k_j)}, and the moment
  equation is solved with the corrected value \eqn{h'm}{h' m}. A one-parameter
  family solves \eqn{M(p)}{M(p)} at the corrected integral over the square,
  the one \code{fitsmith2(x, y, k, bias = , rho = )} solves (so the
  \code{"smith"} fit is again \code{fitsmith2}'s \eqn{a}{a}). The asymmetric
  logistic (and the extremal-t with \eqn{\nu}{nu} estimated) corrects each
  rectangle's integral on its own path with the same weights \eqn{h}{h}: the
  integral of \eqn{\hat\ell}{lhat} over any rectangle has the same
  expansion in \eqn{(k/n)^{-\rho}}{(k/n)^(-rho)}, \eqn{\rho}{rho} being that of
  \eqn{\ell}{l}'s second-order condition, and its path the same covariance up
  to a factor; with \code{rho = NA}, \eqn{\rho}{rho} is estimated on the square's
  path and serves every rectangle. The standard errors are the delta
  method's with the covariance \eqn{S/k}{S / k} of the moments replaced by
  \eqn{S\,h'\Sigma h}{S h' Sigma h}, \eqn{\Sigma_{ij} = 1/\max(k_i, k_j)}{Sigma_ij = 1 / max(k_i, k_j)}, and with
  \code{rho = NA} the variance of \eqn{\hat\rho}{rho_hat} added by the delta method
  (through the square's path). \code{par}, \code{se}, \code{theta},
  \code{theta.se} and \code{moments} are then the corrected ones,
  \code{uncorrected} holds the plain ones, \code{bias} the correction;
  \code{confint}'s bootstrap corrects each replicate (\eqn{\rho}{rho}
  estimated again in each when it was estimated), as does
  \code{pjoint}'s; \code{\link{gof}} tests the fit at its plain estimate,
  which its null distribution refits. The likelihood method has no
  correction.

  On the data sets of the families bench at \eqn{n = 5000}{n = 5000}, \eqn{k = n/20}{k = n/20}
  (200 per design), \code{bias = "aggregated"} with \eqn{\rho = -1}{rho = -1} had
  |bias|/sd of \eqn{\hat\theta}{theta_hat} at most 0.22 on five max-stable designs,
  RMSE 0.74--0.91 of the plain moment fit's and 0.65--0.98 of evd's
  \code{fbvpot}'s on the same data, and Wald coverage 94.5--97.5\%; with
  light-tailed noise it left the bias (\eqn{-0.40}{-0.40} sd). On the t copula
  (\eqn{\nu = 4}{nu = 4}, second-order index \eqn{-1/2}{-1/2}) it took the bias from 2.0
  to 1.6 sd (coverage 67\%); \code{rho = NA} removed it (+0.36 sd) at 1.76
  times the plain RMSE, 12 of 200 fits extrapolating to independence,
  coverage 76\%.
  % BENCH_CORES=4 R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families-bias.R 200 5000 (README.md)
  With \code{rho.se = "estimated"} and \eqn{\rho = -1}{rho = -1} the estimates
  stay those at \eqn{\rho = -1}{rho = -1} and the covariance is that of the fit
  with \eqn{\rho}{rho} estimated: on the same data sets the t copula's
  \eqn{\theta}{theta} interval covered 95.0\%, the other six designs'
  94.0--98.5\%, with a standard error 3.06 times the one at
  \eqn{\rho = -1}{rho = -1} at the median on the t copula and 1.52--2.30 times on
  the others.
  % BENCH_CORES=2 R_LIBS=lib Rscript --vanilla bench/tcop-rho.R bench/out/families-bias/tcop-rho-paths-7e+08-5000.rds, bench/tcop-rho-width.R (README.md)

  \code{pjoint} gives \eqn{P(X_1 > x_1, X_2 > x_2) \approx p_1 + p_2 - \ell(p_1, p_2)}{P(X1 > x1, X2 > x2) ~ p1 + p2 - l(p1, p2)},
  kept within the Fréchet bounds, with the empirical share beside it and
  bootstrap percentile intervals for both (the bootstrap of \code{confint}).

  Print shows the model-free extremal coefficient
  \eqn{\hat\theta = \hat\ell(1, 1)}{theta_hat = lhat(1, 1)} at the same \eqn{k}{k} with the interval
  \eqn{\hat\theta \pm z\,\sigma/\sqrt{k}}{theta_hat +- z sigma / sqrt(k)},
  \eqn{\sigma^2 = \mathrm{Var}\,B(1, 1) = \theta + \ell_1^2 + \ell_2^2 - 2\ell_1 - 2\ell_2 + 2\ell_1\ell_2(2 - \theta)}{sigma^2 = Var B(1, 1) = theta + l1^2 + l2^2 - 2 l1 - 2 l2 + 2 l1 l2 (2 - theta)},
  with \eqn{\ell_1 + \ell_2 = \theta}{l1 + l2 = theta} and \eqn{\ell_1 - \ell_2}{l1 - l2} the slope of
  \eqn{\hat A}{A_hat} at 1/2 (a central difference of width 0.1 on each
  side), and warns when the model's \eqn{\theta}{theta} lies outside it.
  \code{print.fitsmith2} shows the same line at its chosen (or middle) \eqn{k}{k}.

  \code{rev2} and \code{simulate} draw exactly, with unit Fréchet margins
  (\code{simulate} in the data's units with \code{margins}),
  by the extremal functions of Dombry, Engelke and Oesting (2016); the
  asymmetric logistic as the componentwise maximum of two single
  variables and a logistic pair. \code{\link{gof}} tests a fit of any
  family; \code{\link{ev2choice}} fits them all and chooses.
}
\value{
  \code{fitev2}: an object of class \code{"fitev2"} with \code{par},
  \code{se}, \code{vcov}, \code{theta}, \code{theta.se}, \code{k}, \code{n},
  \code{moments} and \code{fitted.moments} (the empirical and the model's
  integrals), \code{free} (the model-free \eqn{\theta}{theta} and its
  interval), \code{method}, \code{data} and \code{vars} (as
  \code{\link{fitsmith2}}'s); with \code{bias}, also
  \code{uncorrected} and \code{bias}. \code{pjoint}: a data frame as
  \code{\link{pjoint}}'s, without \code{a}. \code{rev2}: an \eqn{n \times 2}{n x 2}
  matrix. \code{simulate}: a list of \code{nsim} such matrices (\code{sim_1},
  \ldots, with \code{n} rows and the fit's variables as columns), with
  attribute \code{seed}, as \code{\link{simulate.fitsmith2}}'s: a given
  \code{seed} leaves the caller's random stream as it was.
}
\references{
  Ledford, A. W. and Tawn, J. A. (1996). Statistics for near independence
  in multivariate extreme values. \emph{Biometrika}, \bold{83}, 169--187.

  Dombry, C., Engelke, S. and Oesting, M. (2016). Exact simulation of
  max-stable processes. \emph{Biometrika}, \bold{103}, 303--317.

  Einmahl, J. H. J., Kiriliouk, A., Krajina, A. and Segers, J. (2016). An
  M-estimator of spatial tail dependence. \emph{J. R. Stat. Soc. B},
  \bold{78}, 275--298.

  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.

  Opitz, T. (2013). Extremal t processes: elliptical domain of attraction
  and a spectral representation. \emph{J. Multivariate Anal.}, \bold{122}, 409--413.

  Tawn, J. A. (1988). Bivariate extreme value theory: models and
  estimation. \emph{Biometrika}, \bold{75}, 397--415.
}
\seealso{\code{\link{ev2choice}}, \code{\link{ev2par}}, \code{\link{gof}}, \code{\link{fitsmith2}}}
\examples{
set.seed(1)
z <- rev2(3000, "alog", c(0.3, 1, 0.5))
fit <- fitev2(z, k = 150, model = "alog")
fit
confint(fit, type = "wald")
fitev2(z, k = 150, model = "log")
fitev2(z, k = 150, model = "log", method = "likelihood")
pjoint(fit, p1 = c(0.01, 0.001), R = 50)
}
\keyword{multivariate}
