\name{fitsmith2}
\alias{fitsmith2}
\alias{print.fitsmith2}
\alias{summary.fitsmith2}
\alias{print.summary.fitsmith2}
\alias{coef.fitsmith2}
\alias{confint.fitsmith2}
\alias{plot.fitsmith2}
\alias{nobs.fitsmith2}
\alias{fitted.fitsmith2}
\alias{residuals.fitsmith2}
\alias{print.merovane_ci}
\alias{vcov.fitsmith2}
\title{Fit the Bivariate Smith Model by the Method of Moments}
\description{
  Estimates the dependence parameter \eqn{a}{a} of the Smith model from a
  bivariate sample, by matching the integral of the stable tail dependence
  function over the unit square with its empirical counterpart.
}
\usage{
fitsmith2(x, y, k, ties.method = "expected", na.rm = FALSE,
          method = c("moment", "likelihood"),
          bias = c("none", "corrected", "aggregated"), rho = -1, u = NULL)

\method{print}{fitsmith2}(x, digits = 4L, ...)
\method{summary}{fitsmith2}(object, R = 200L, level = 0.95, cl = NULL, ...)
\method{coef}{fitsmith2}(object, ...)
\method{confint}{fitsmith2}(object, parm = c("a", "theta"), level = 0.95, R = 200L,
        type = c("perc", "basic", "norm", "wald"), which.k = NULL, cl = NULL,
        method, ...)
\method{vcov}{fitsmith2}(object, which.k = NULL, ...)
\method{plot}{fitsmith2}(x, ci = NULL, which.k = NULL, ...)
\method{nobs}{fitsmith2}(object, ...)
\method{fitted}{fitsmith2}(object, ...)
\method{residuals}{fitsmith2}(object, ...)
\method{print}{merovane_ci}(x, digits = 4L, ...)
}
\arguments{
  \item{x, y}{the sample, as in \code{\link{stdf}}: two numeric vectors,
    or a two-column matrix or data frame \code{x}. In the methods,
    \code{x} is a fit.}
  \item{k}{one or more whole numbers in \eqn{1, \dots, n}{1, ..., n}; one estimate is
    made for each (sorted, repeats dropped). If missing, \eqn{k}{k} is chosen:
    see Details.  A \eqn{k}{k} below 10 is warned of, as in the field fits.}
  \item{u}{the threshold as a probability instead of \code{k}: \eqn{k = n -
    \lfloor n u\rfloor}{k = n - floor(n u)}, the pairs above the \code{u}
    quantile of each variable, as in \code{\link{fitmargins}}.}
  \item{method}{in \code{fitsmith2}, \code{"moment"} (the default) or
    \code{"likelihood"}: the censored likelihood of the pair at each
    \eqn{k}{k}, started from the moment estimate, with sandwich standard errors
    (see \code{\link{likelihood}}); with \eqn{k}{k} missing, \eqn{k}{k} is
    chosen on the moment estimates as below.  In \code{confint},
    deprecated: \code{method = "boot"} is \code{type = "perc"} and
    \code{method = "wald"} is \code{type = "wald"}, with a warning.}
  \item{type}{the kind of interval, as in every \code{confint} of the
    package: from the bootstrap over pairs \code{"perc"} (percentile, the
    default), \code{"basic"} or \code{"norm"} (as \code{boot::boot.ci}
    forms them), or \code{"wald"} from the asymptotic standard error.}
  \item{cl}{a cluster from \code{parallel::makeCluster} whose workers
    compute the replicates, or \code{NULL} to compute them here. The
    resamples are drawn in this session, so the result is the same with or
    without a cluster, except with \code{ties.method = "random"}, where
    each worker breaks the resamples' ties with its own random numbers.}
  \item{ties.method, na.rm}{as in \code{\link{stdf}}.}
  \item{bias}{\code{"none"} (the default) for the plain empirical integral;
    \code{"corrected"} or \code{"aggregated"} to remove its second-order
    term first (moment method only): see Bias correction in Details.}
  \item{rho}{the second-order index \eqn{\rho}{rho} of the correction, a
    number in \eqn{[-2, -0.2]}{[-2, -0.2]}: \eqn{-1}{-1} (the default) is that of every
    max-stable pair; \code{NA} estimates it from the path.  With
    \code{bias = "none"} it has no role, and a number other than
    \eqn{-1}{-1} is warned of as ignored.}
  \item{object}{a fit, of class \code{"fitsmith2"}.}
  \item{digits}{significant digits to print.  \code{print} shows a row
    per given \eqn{k}{k}, up to 20; of a longer grid the first 10 and a
    count of the rest, which \code{as.data.frame} and \code{summary} hold.}
  \item{parm}{which parameters: \code{"a"}, \code{"theta"} or both.}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates; in \code{summary},
    \code{R = 0} gives Wald intervals and no bootstrap.}
  \item{ci}{\code{NULL} for no intervals, \code{TRUE} to bootstrap them, or
    the result of \code{confint(fit, which.k = "all")}: bands in the
    stability plot, and the interval of the curve in the Pickands panel; an
    interval at the \eqn{k}{k} drawn (such as \code{confint(fit)} at the
    chosen \eqn{k}{k}) bands the Pickands panel only.}
  \item{which.k}{one of the fitted \eqn{k}{k}: the one whose Pickands function
    is drawn (and marked in the stability plot), or whose variance
    \code{vcov} gives; by default the chosen \eqn{k}{k}, or else the middle
    one. In \code{confint}, also \code{"all"} for every fitted
    \eqn{k}{k}; by default the chosen \eqn{k}{k}, or every fitted
    \eqn{k}{k} when \code{k} was given (the rows of \code{coef}).}
  \item{\dots}{further arguments, passed to \code{plot} in the plot method.}
}
\details{
  For the Smith model, the integral of \eqn{\ell}{l} over the unit square is
  \deqn{M(a) = \frac12 + \int_0^1 (1 - t)\,I_3(t, a)\,dt,}{
    M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt,}
  with \eqn{I_3}{I_3} of \code{\link{I3smith2}}; it increases from 2/3
  (\eqn{a = 0}{a = 0}, complete dependence) to 1 (\eqn{a = \infty}{a = Inf},
  independence). A \code{k} above \eqn{n/2}{n/2} gives a warning: the
  "tail" then holds most of the sample. The estimate is the \eqn{a}{a} with \eqn{M(a)}{M(a)} equal to
  \code{stdf(x, y, k)} (Einmahl, Krajina and Segers, 2008). An empirical
  value at or below 2/3 gives \eqn{a = 0}{a = 0}, at or above 1 gives
  \eqn{a = \infty}{a = Inf}, each with a warning. The extremal coefficient is
  \eqn{\theta = 2\Phi(a/2)}{theta = 2 Phi(a/2)}, between 1 and 2.

  \eqn{M}{M} is computed by adaptive quadrature in \eqn{\log t}{log t}, tabulated
  once per session and inverted by Newton steps on the quadrature itself,
  started from the table (two or three quadratures; a relative accuracy of
  about \eqn{10^{-10}}{10^-10} in \eqn{a}{a}; where \eqn{0 < a < \infty}{0 < a < Inf}
  \code{model} then differs from \code{empirical} by at most about
  \eqn{10^{-14}}{1e-14}).

  \code{confint} is a nonparametric bootstrap: the \eqn{n}{n} pairs are
  resampled with replacement, ranked again and the equation solved at
  each \eqn{k}{k} asked for (with the tabulated \eqn{M}{M}); percentile
  intervals are returned by default, with the replicates of \eqn{a}{a} as
  attribute \code{"replicates"} (not printed). A replicate draws only the
  tail the largest of these \eqn{k}{k} needs: at the chosen \eqn{k}{k}
  alone far less than the path's largest \eqn{k = n/5}{k = n/5}. The
  intervals of
  \eqn{\theta}{theta} are those of \eqn{a}{a} mapped through
  \eqn{\theta = 2\Phi(a/2)}{theta = 2 Phi(a/2)}. A progress bar is shown in an
  interactive session. Only the resample's tail enters the estimate, and
  it is drawn from the sample's tail: the multiplicities of the pairs
  with a value among the \eqn{c}{c} largest of either variable are
  multinomial, drawn exactly, and their ranks in the resample follow from
  them, in \eqn{O(c)}{O(c)} per replicate. With the default ties
  \code{"expected"} every \eqn{k}{k} of a replicate then costs \eqn{O(1)}{O(1)}:
  the draws take each rank above \eqn{n - k}{n - k} once on average over
  tie-breaking, so the integral is \eqn{1 - k^{-3} \sum_i w_i D_{1i}
  D_{2i}}{1 - k^-3 sum_i w_i D1_i D2_i}, a sum over the pairs in both
  tails only (\eqn{D = k(1 - E\min(u, 1))}{D = k (1 - E min(u, 1))}),
  accumulated once down the pairs sorted by their smaller rank. With
  ties broken by position
  (\code{"first"}, \code{"last"}, \code{"random"}), or when these pairs
  hold too few draws, the replicate is drawn in full.

  \strong{Standard errors.} The estimator is asymptotically normal
  (Einmahl, Krajina and Segers, 2008): \eqn{\sqrt{k}(\hat a - a) \to N(0,
  \sigma^2(a))}{sqrt(k)(ahat - a) -> N(0, sigma^2(a))} with \eqn{\sigma^2(a) = \mathrm{Var}(\int\!\!\int B) /
  M'(a)^2}{sigma^2(a) = Var(int int B) / M'(a)^2}, where \eqn{B(x, y) = W(x, y) - \partial_1\ell(x, y) W(x, 0) -
  \partial_2\ell(x, y) W(0, y)}{B(x, y) = W(x, y) - d_1 l(x, y) W(x, 0) - d_2 l(x, y) W(0, y)} and \eqn{W}{W} is a Gaussian process with
  \eqn{\mathrm{Cov}(W(p), W(q)) = \ell(p) + \ell(q) - \ell(p \vee q)}{Cov(W(p), W(q)) = l(p) + l(q) - l(max(p, q))}.
  The variance is reduced to one-dimensional integrals of \eqn{1 - I_3}{1 - I_3}
  and \eqn{x + y - \ell}{x + y - l} (and one two-dimensional integral), computed by
  quadrature and tabulated once per session. At \eqn{n = 10^4}{n = 10^4}, \eqn{k =
  200}{k = 200}, \eqn{\sigma(a)/\sqrt{k}}{sigma(a)/sqrt(k)} is within 7.2\% of the simulated sd of
  \eqn{\hat a}{ahat} for \eqn{a}{a} = 0.5, 1, 2 and 4. The fit holds it as
  \code{se}; \code{vcov} gives \eqn{\sigma^2(\hat a)/k}{sigma^2(ahat)/k} and
  \code{confint(type = "wald")} the intervals \eqn{\hat a \pm z
  \sigma(\hat a)/\sqrt{k}}{ahat +- z sigma(ahat)/sqrt(k)}. At \eqn{n}{n} = 2000
  (200 data sets, exact Smith samples and the same with exponential
  noise), the 95\% Wald and bootstrap intervals both covered 91.5--97.5\%
  where the bias of \eqn{\hat a}{ahat} is small against its sd
  (\eqn{k/n \le 5\%}{k/n <= 5\%}, \eqn{a \le 2}{a <= 2}), and both fall
  together where it is not (19--20.5\% at \eqn{a}{a} = 4, \eqn{k}{k} = 200).
  % Coverage: Rscript bench/fitsmith2-coverage.R 200 (NEWS.md)

  \strong{Choosing k.} With \code{k} missing, the estimate is computed on
  40 values of \eqn{k}{k} evenly spaced in \eqn{\log k}{log k} from \eqn{\max(10,
  n/1000)}{max(10, n/1000)} to \eqn{n/5}{n/5}, and \eqn{k}{k} minimises a plug-in
  estimate of the asymptotic mean squared error (Hall and Welsh, 1985),
  \eqn{\beta(k)^2 + \sigma^2/k}{beta(k)^2 + sigma^2 / k}. The bias
  \eqn{\beta}{beta} is read from the path of estimates in two parts. Every
  max-stable pair has the first: with \eqn{t = k/n}{t = k/n}, the empirical
  integral is off by \eqn{t D(a)}{t D(a)}, \eqn{D(a) = \int\int (x^2
  \partial_1\ell + y^2 \partial_2\ell - \ell^2)/2}{D(a) = int int (x^2 d1
  l + y^2 d2 l - l^2)/2}, a second-order term with \eqn{\rho = -1}{rho =
  -1} (compare Fougères, de Haan and Mercadier, 2015). \eqn{D}{D} falls from
  0 (complete dependence) to \eqn{-1/4}{-1/4} (independence) and is tabulated
  once per session; the estimate then follows \eqn{p(a_0, t) = M^{-1}\{M(a_0)
  + t D(a_0)\}}{p(a0, t) = M^-1(M(a0) + t D(a0))}, which bends down fast
  near independence, where \eqn{M'}{M'} is small. The second part is a
  departure from max-stability, taken as zero up to a knee and linear in
  \eqn{k/n}{k/n} beyond it: in the domain of attraction it is often negligible
  up to some level and then grows fast (light-tailed noise, a mixture with
  an independent part). So \eqn{\hat a_k \approx p(a_0, k/n) + b \max(k/n
  - x_0, 0)}{a_k ~ p(a0, k/n) + b max(k/n - x0, 0)}, a two-phase
  regression with an unknown change point (Hinkley, 1969), fitted by
  weighted least squares with weights \eqn{k/\sigma^2(\hat a_k)}{k /
  sigma^2(a_k)}, the knee \eqn{x_0}{x0} profiled over 0 and the fitted
  \eqn{k/n}{k/n} with at least four beyond it, \eqn{a_0}{a0} by a line search;
  \eqn{\sigma^2 = \sigma^2(a_0)}{sigma^2 = sigma^2(a0)}. The two parts
  may cancel: noise pushes the estimate up while the max-stable part pulls
  it down.

  The slope is read off one path, and a slope near zero by chance would
  let \eqn{k}{k} run to the end of the path. Its variance
  \eqn{\mathrm{Var}(\hat b)}{Var(b)} is that of the weighted linear fit
  when the path is a Brownian motion in \eqn{1/k}{1/k},
  \eqn{\mathrm{Cov}(\hat a_i, \hat a_j) = \sigma^2/\max(k_i,
  k_j)}{Cov(a_i, a_j) = sigma^2 / max(k_i, k_j)} (the tail samples are
  nested), and with \eqn{\beta(k)}{beta(k)} the fitted bias,
  \eqn{\mathrm{MSE}(k) = \beta(k)^2 + 8\,\mathrm{Var}(\hat b) \max(k/n -
  x_0, 0)^2 + 4\sigma^2/k}{MSE(k) = beta(k)^2 + 8 Var(b) max(k/n - x0,
  0)^2 + 4 sigma^2 / k}. Estimates at an end of
  the model (\eqn{\hat a = 0}{a = 0} or \eqn{\infty}{Inf}) are left out
  of the fit and never chosen.

  The chosen value is \code{k.chosen}; \code{print}, \code{summary}
  and the stability plot show it, \code{coef} and the other methods use
  it; \code{\link{gof}} tests at about half of it, where its bias is
  smaller against the test's noise. Over 1000 simulated data sets in each
  of ten designs (exact Smith samples and data in the domain of
  attraction, among them light-tailed noise near independence,
  \eqn{a = 4}{a = 4}), the RMSE at the chosen \eqn{k}{k} was 1.04--1.23
  times that at the best fixed \eqn{k}{k}; the balancing principle (Lepski,
  1991) stops too early on them and does worse.
  % RMSE ratios: Rscript bench/choose-k.R 1000 (NEWS.md)

  \strong{Bias correction.} In the domain of attraction the empirical
  integral has a second-order term, \eqn{E\,\mathrm{stdf}(k) = M(a) + \beta
  (k/n)^{-\rho} + o((k/n)^{-\rho})}{E stdf(k) = M(a) + beta (k/n)^(-rho) +
  o((k/n)^(-rho))}, \eqn{\rho < 0}{rho < 0} (Fougères, de Haan and Mercadier, 2015;
  Beirlant, Escobar-Bach, Goegebeur and Guillou, 2016): on max-stable data
  \eqn{\rho = -1}{rho = -1} and \eqn{\beta = D(a)}{beta = D(a)} (above), on slower tails such as the t
  copula's \eqn{\rho = -2/\nu}{rho = -2/nu}. With \code{bias} other than \code{"none"},
  \code{stdf} is computed on the fit's \eqn{k}{k} and on 24 values spaced in
  \eqn{\log k}{log k} from \eqn{\max(10, n/1000)}{max(10, n/1000)} to \eqn{n/4}{n/4}, and
  for each \eqn{k}{k}, \eqn{c + \beta (k'/n)^{-\rho}}{c + beta (k'/n)^(-rho)} is fitted
  to the values at \eqn{k' \ge k}{k' >= k} (the last four when fewer) by
  generalised least squares, the path taken as a Brownian motion in
  \eqn{1/k}{1/k}, \eqn{\mathrm{Cov}(\mathrm{stdf}(k_i), \mathrm{stdf}(k_j)) \propto
  1/\max(k_i, k_j)}{Cov(stdf(k_i), stdf(k_j)) ~ 1 / max(k_i, k_j)}.
  \code{"corrected"} solves the moment equation with \eqn{\mathrm{stdf}(k) -
  \hat\beta (k/n)^{-\rho}}{stdf(k) - beta_hat (k/n)^(-rho)}, \code{"aggregated"}
  with the fitted intercept \eqn{\hat c}{c_hat}, a weighted mean of the path
  over \eqn{k' \ge k}{k' >= k} whose weights sum to 1. Either is
  \eqn{h'\mathrm{stdf}}{h' stdf}, linear in the path, and its standard error
  \eqn{\sqrt{V(\hat a)\, h' \Sigma h} / M'(\hat a)}{sqrt(V(a) h' Sigma h) / M'(a)},
  \eqn{\Sigma_{ij} = 1/\max(k_i, k_j)}{Sigma_ij = 1 / max(k_i, k_j)}, counts the
  extra variance of the correction. With \code{rho = NA}, \eqn{\rho}{rho}
  is profiled by the same least squares over the whole path, in
  \eqn{[-2, -0.2]}{[-2, -0.2]}, and then held fixed: the standard error leaves out
  its variance, the bootstrap (which estimates \eqn{\rho}{rho} again in
  each replicate) does not. \code{a}, \code{theta}, \code{se} and
  \code{empirical} are then the corrected ones, \code{coef},
  \code{confint} (both methods) and \code{vcov} use them, and
  \code{uncorrected} holds the plain path; \eqn{k}{k} is chosen on the plain
  path as below, where the choice's model of the bias holds. The stability
  panel of \code{plot} draws both paths. \code{\link{gof}} tests a
  corrected fit at its plain estimate, which its null distribution refits.

  In simulations at the chosen \eqn{k}{k} (200 data sets per design, \eqn{n}{n}
  from 300 to 50000), \code{bias = "aggregated"} with \eqn{\rho = -1}{rho = -1} had
  |bias|/sd at most 0.22 on exact Hüsler--Reiss and Gumbel data, RMSE
  0.49--0.87 of the plain estimate's and Wald coverage 91.5--97.5\% at
  \eqn{n \ge 5000}{n >= 5000} (plain 67--86\%), and its path over \eqn{k}{k} from
  \eqn{n/100}{n/100} to \eqn{n/5}{n/5} moved by less than one standard error in every
  design. It costs variance at small \eqn{n}{n} (RMSE 1.15 of the plain
  one at \eqn{n = 300}{n = 300}) and does not remove the bias of the t copula
  (\eqn{\nu = 4}{nu = 4}, \eqn{\rho = -1/2}{rho = -1/2}; coverage 0--58\% at \eqn{n \ge 5000}{n >= 5000}), where
  \code{rho = NA} does, at 1.0--2.8 times the plain RMSE elsewhere. The
  bootstrap interval of \code{bias = "aggregated", rho = NA} (\code{confint}'s
  default method; \eqn{\rho}{rho} re-estimated in each replicate) covered 87.5--97.5\%
  in the five designs at \eqn{n}{n} from 5000 to 50000 (200 data sets per design;
  90.5--96.5\% in 13 of the 15 cells), the t copula 91.5--96.5\%,
  where its Wald interval covered 82.5--99\%.
  % Figures: bench/bias.R 200 4 and the pieces of bench/bias-boot.R on
  % BOOT_SEED 3e7, pooled by bench/bias-boot.R bench/out/bias-boot/boot-30000000-*.rds (the README)

  \strong{Asymptotic dependence.} The Smith model is asymptotically
  dependent. The fit tests that hypothesis with Ledford and Tawn's (1996)
  coefficient of tail dependence \eqn{\eta}{eta}, from the \eqn{k_\eta =
  \min(2 n^{2/3}, n/5)}{k_eta = min(2 n^(2/3), n/5)} (at least 10) largest values of \eqn{T = \min\{1/(1 - \hat F_1), 1/(1 -
  \hat F_2)\}}{T = min{1/(1 - Fhat_1), 1/(1 - Fhat_2)}}, \eqn{T_{(1)} \ge T_{(2)} \ge \dots}{T_(1) >= T_(2) >= ...}. Hill's estimator on them
  is biased low at any finite level, since for a max-stable pair
  \eqn{P(T > t) = \chi/t + c/t^2 + \dots}{P(T > t) = chi/t + c/t^2 + ...}; on a fixed share of the sample its false
  alarms grow with \eqn{n}{n}. The estimate is instead the intercept of the
  least-squares line through the scaled log-spacings \eqn{Z_j = j \log(T_{(j)}/T_{(j+1)})}{Z_j = j log(T_(j)/T_(j+1))},
  \eqn{j = 1, \dots, k_\eta}{j = 1, ..., k_eta}, against \eqn{j}{j} (Beirlant et al., 1999; Feuerverger and Hall,
  1999): their means are nearly \eqn{\eta + b j/k_\eta}{eta + b j/k_eta} when the second-order term is
  \eqn{1/t}{1/t}, so the intercept removes that bias, at twice the standard error of
  Hill's estimator. The test of \eqn{\eta = 1}{eta = 1} is one-sided at level 5\%, with the
  standard error under that hypothesis,
  \eqn{s_0 = \sqrt{2(2k_\eta + 1)/(k_\eta(k_\eta - 1))} \approx 2/\sqrt{k_\eta}}{s0 = sqrt(2 (2 k_eta + 1) / (k_eta (k_eta - 1))), about 2/sqrt(k_eta)};
  the printed se is \eqn{|\hat\eta| s_0}{|eta_hat| s0}, its estimate away from the hypothesis.
  Over 200 data sets each, it flagged exact Smith samples with \eqn{a = 2}{a = 2} in 9.0\%,
  5.0\% and 3.5\% at \eqn{n = 10^4}{n = 10^4}, \eqn{10^5}{10^5} and \eqn{10^6}{10^6} (Hill's estimator on the \eqn{n/50}{n/50}
  largest: 12.5\%, 71\% and 100\%), and normal pairs with correlation 0.7 at
  \eqn{n = 5000}{n = 5000} in 90\% and 0.9 at \eqn{n = 5 \cdot 10^4}{n = 5 10^4} in 92.5\%. It still rejects
  near independence (\eqn{a = 3}{a = 3} at \eqn{n = 10^4}{n = 10^4}: 96\%) and on tails that converge
  slowly (the t copula with 4 degrees of freedom and correlation 0.5 at
  \eqn{n = 5 \cdot 10^4}{n = 5 10^4}: 70.5\%), where at the levels a sample reaches the tail looks
  like that of an asymptotically independent pair.
  % Rscript bench/taildep.R 200 200 3 (README)
  When it rejects, \code{fitsmith2} warns (once), \code{print} and \code{summary} say so,
  and \code{eta$rejected} is \code{TRUE};
  \code{\link{taildep}} shows \eqn{\chi(u)}{chi(u)} and \eqn{\bar\chi(u)}{chibar(u)}.

  \code{print} shows the call, the estimate at the chosen \eqn{k}{k} (at
  each fitted \eqn{k}{k} when \code{k} was given) with its asymptotic
  standard error, the Wald interval and \eqn{\theta}{theta}; the number of
  tied values among the \eqn{k}{k} largest of each variable when there
  are any; at the chosen (or middle) \eqn{k}{k} the model-free extremal
  coefficient \eqn{\hat\ell(1, 1)}{lhat(1, 1)} with its asymptotic
  interval, warning when the model's \eqn{\theta}{theta} lies outside it
  (see \code{\link{fitev2}}); and the result of the test of asymptotic
  dependence. \code{summary} gives the estimate with bootstrap intervals
  and standard error (\code{boot.se}, from \code{R} replicates) beside
  the asymptotic one, and the path over \eqn{k}{k}: at each \eqn{k}{k} the
  estimate, its standard error, the empirical integral, the ties and the
  largest distance between the empirical and the fitted Pickands
  functions over a grid of \eqn{t}{t}, a plain check of fit.
  \code{as.data.frame} gives the estimates as a data frame (see
  \code{\link{as.data.frame.fitsmith2}}).
  \code{nobs} is \eqn{n}{n}. \code{fitted} and \code{residuals} are errors:
  the moment equation is solved exactly, so the fitted integral equals the
  empirical one by construction. There is no \code{predict} method: the
  fit's predictions are joint exceedance probabilities, from
  \code{\link{pjoint}} (and the joint return-level curve from
  \code{\link{jrl}}).

  \code{plot} draws the empirical Pickands dependence function
  \eqn{A(t) = \hat\ell(t, 1 - t)}{A(t) = lhat(t, 1 - t)} with the fitted model's curve and the
  bounds \eqn{\max(t, 1 - t) \le A(t) \le 1}{max(t, 1 - t) <= A(t) <= 1}; when several \eqn{k}{k} were
  fitted, a second panel shows the estimate of \eqn{a}{a} against \eqn{k}{k}
  (\eqn{\theta}{theta} on the right axis), with bootstrap bands if asked for,
  on a log axis when the fitted \eqn{k}{k} are spaced in \eqn{\log k}{log k}.
  An infinite bound of a band (independence within the interval) is drawn
  at the top edge of the panel, as the legend says.
}
\value{
  \code{fitsmith2} returns an object of class \code{"fitsmith2"}, a list
  with \code{a}, \code{theta}, \code{k}, \code{n}, \code{empirical} (the
  empirical integrals), \code{model} (\eqn{M}{M} at the estimates),
  \code{se} (asymptotic standard errors), \code{k.chosen} (\code{NULL} unless
  \eqn{k}{k} was chosen), \code{eta} (the test of asymptotic dependence:
  a list with the estimate \code{eta}, its standard error \code{se}, \code{k},
  \code{p.value} and \code{rejected}, \code{TRUE} when \code{p.value} is below 0.05 and
  \code{NA} with fewer than 4 pairs),
  \code{ties} (a two-row matrix: tied values among the \eqn{k}{k} largest of
  \code{x} and of \code{y}), \code{data} (the complete pairs, a matrix with
  columns \code{x} and \code{y}, formed when it is read by \code{$} or
  \code{[[}: the fit keeps the two columns as given, as the list
  \code{xy}, and does not copy the sample, so that \code{names(fit)},
  \code{unclass(fit)} and \code{fit["data"]} show \code{xy} instead;
  assigning \code{fit$data} replaces \code{xy}, and \code{NULL} removes it),
  \code{vars} (the names of a two-column \code{x}'s columns, or \code{NULL}:
  margins fitted to them in another order are refused), \code{ties.method}
  and \code{call}; with \code{bias} other than
  \code{"none"} also \code{uncorrected} (\code{a}, \code{theta}, \code{se},
  \code{empirical} of the plain fit) and \code{bias} (the type, \code{rho},
  whether it was estimated, the \code{grid} of \eqn{k}{k}, the \code{weights}
  \eqn{h}{h}, one row per \eqn{k}{k}, and the variance \code{factor}
  \eqn{h'\Sigma h}{h' Sigma h}).
  \code{coef} returns the estimates of \eqn{a}{a} (at the chosen \eqn{k}{k} when
  it was chosen); \code{confint} a matrix with a row per parameter and
  \eqn{k}{k}, of class \code{"merovane_ci"}.
}
\references{
  Beirlant, J., Dierckx, G., Goegebeur, Y. and Matthys, G. (1999). Tail
  index estimation and an exponential regression model. \emph{Extremes},
  \bold{2}, 177--200.

  Beirlant, J., Escobar-Bach, M., Goegebeur, Y. and Guillou, A. (2016).
  Bias-corrected estimation of stable tail dependence function.
  \emph{Journal of Multivariate Analysis}, \bold{143}, 453--466.

  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.

  Feuerverger, A. and Hall, P. (1999). Estimating a tail exponent by
  modelling departure from a Pareto distribution. \emph{The Annals of
  Statistics}, \bold{27}, 760--781.

  Fougères, A.-L., de Haan, L. and Mercadier, C. (2015). Bias correction
  in multivariate extremes. \emph{The Annals of Statistics}, \bold{43},
  903--934.

  Hall, P. and Welsh, A. H. (1985). Adaptive estimates of parameters of
  regular variation. \emph{The Annals of Statistics}, \bold{13}, 331--341.

  Hinkley, D. V. (1969). Inference about the intersection in two-phase
  regression. \emph{Biometrika}, \bold{56}, 495--504.

  Lepski, O. V. (1991). Asymptotically minimax adaptive estimation I:
  upper bounds. \emph{Theory of Probability and its Applications},
  \bold{36}, 682--697.

  Ledford, A. W. and Tawn, J. A. (1996). Statistics for near independence
  in multivariate extreme values. \emph{Biometrika}, \bold{83}, 169--187.
}
\seealso{\code{\link{likelihood}}, \code{\link{rsmith2}}, \code{\link{stdf}}, \code{\link{I3smith2}}, \code{\link{pjoint}} (the model's joint exceedance probabilities), \code{\link{jrl}}, \code{\link{smithpar}}, \code{\link{taildep}}, \code{\link{gof}}}
\examples{
set.seed(1)
z <- rsmith2(2000, a = 1)
fit <- fitsmith2(z, k = c(50, 100, 200))
fit
coef(fit)
summary(fit, R = 0)
confint(fit, type = "wald")
# k chosen from the data
auto <- fitsmith2(z)
auto$k.chosen
coef(auto)
confint(auto, type = "wald")
# the second-order term removed: the corrected path is flatter in k
corr <- fitsmith2(z, bias = "aggregated")
coef(corr)
\donttest{
confint(auto, R = 50)
confint(fit, R = 50)
plot(fit, ci = TRUE)
plot(auto)
}
}
\keyword{multivariate}
