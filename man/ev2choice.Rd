\name{ev2choice}
\alias{ev2choice}
\alias{print.ev2choice}
\alias{plot.ev2choice}
\title{Choosing a Bivariate Dependence Family}
\description{
  Fits every family of \code{\link{fitev2}} at one \eqn{k}{k} and tabulates
  each one's extremal coefficient, goodness-of-fit distance and p-value and
  Pickands gap, marking the family a rule chooses; the plot overlays their
  Pickands functions on the empirical one.
}
\usage{
ev2choice(x, y, k, models = c("log", "neglog", "extt", "alog", "smith"), nu = 4,
          R = 200L, alpha = 0.05, method = c("moment", "likelihood"),
          ties.method = "expected", na.rm = FALSE, u = NULL, cl = NULL,
          bias = c("none", "corrected", "aggregated"), rho = -1,
          rho.se = c("given", "estimated"))
}
\arguments{
  \item{x, y, ties.method, na.rm}{the sample, as in \code{\link{fitev2}}.}
  \item{k}{the number of upper order statistics; by default the fitted
    \eqn{k}{k} nearest half the one \code{\link{fitsmith2}} chooses, where
    \code{\link{gof}} tests a Smith fit.}
  \item{models}{the families to fit.}
  \item{nu}{the degrees of freedom of the extremal-t; \code{NULL} estimates
    it (a two-parameter family for the rule).}
  \item{method}{the estimator of every family, as in \code{\link{fitev2}};
    the test's null samples are refitted by the same one.}
  \item{R}{the number of bootstrap samples of each test.}
  \item{alpha}{the level below which a family is rejected.}
  \item{u}{the threshold as a probability instead of \code{k}, as in
    \code{\link{fitev2}}: \eqn{k = n - \lfloor n u\rfloor}{k = n - floor(n u)}.}
  \item{cl}{a cluster for the tests' bootstrap refits, as in
    \code{\link{gof}}: the same table with or without it.}
  \item{bias, rho, rho.se}{the correction of every family's moments, as in
    \code{\link{fitev2}}: \code{"none"} (the default), \code{"corrected"} or
    \code{"aggregated"} with the second-order index \code{rho}, and the
    standard errors at that \code{rho} or with it estimated.}
}
\details{
  For each family: \code{theta} and its delta-method \code{theta.se};
  \code{cvm}, the Cramér--von Mises distance
  \eqn{k \int\!\!\int (\hat\ell - \ell)^2}{k int int (lhat - l)^2} over the unit square and
  \code{p.value} from \code{\link{gof}}'s parametric bootstrap (each
  bootstrap sample drawn from the fitted family and refitted at the same
  \eqn{k}{k}); \code{pickands.gap}, the largest
  \eqn{|\hat A(t) - A(t)|}{|A_hat(t) - A(t)|}. The rule chooses the
  smallest distance among the one-parameter families not rejected at
  \code{alpha}; when all of them are rejected, the smallest among the
  others not rejected (the asymmetric logistic, the extremal-t with
  \eqn{\nu}{nu} estimated); when every family is
  rejected, the smallest distance. Print adds the model-free
  \eqn{\hat\theta = \hat\ell(1, 1)}{theta_hat = lhat(1, 1)} with its interval.

  With \code{bias}, \code{fits}, \code{par}, \code{theta} and
  \code{theta.se} are the corrected fits' and \code{pickands.gap} is theirs;
  \code{cvm} and \code{p.value} stay those of the plain fits at the same
  \eqn{k}{k}: the test's null samples refit the plain estimator (a corrected
  refit of each would need its own path of \eqn{k}{k}, and the plain fit's
  distance is the one the test's null calibrates), so the choice is the
  plain one's and the correction moves the chosen family's estimates.
  On the same 200 data sets per design, \code{bias = "aggregated"} with
  \eqn{\rho = -1}{rho = -1} gave a family within 2 sd (of the corrected fit)
  of the truth in 88--97\% of the samples of the six designs other than
  the t copula, and 68\% on the t copula; \code{rho = NA} there 88\%, but
  52\% within 2 sd of the plain fit, whose sd is smaller.
  % BENCH_CORES=4 R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families-bias.R 200 5000 (README.md)
  On 200 data sets per design at \eqn{n = 5000}{n = 5000}, \eqn{k = n/20}{k = n/20} % R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families.R 200 100 7e8 5000:1-20 (then 5000:21-40, 5000:41-200; README.md)
  the rule chose the true
  family, or one whose \eqn{\theta}{theta} and Pickands function at 1/4, 1/2,
  3/4 were within 2 sd of the truth, in 90--97\% of the samples of five
  max-stable designs and a Gumbel pair with noise, and 56\% of those of a
  t copula, where the tail bias at that \eqn{k}{k} is 2.1 sd; the smallest
  distance alone, which often takes the asymmetric logistic on symmetric
  data, in 76--100\% and 42\%.
}
\value{An object of class \code{"ev2choice"}: \code{table}, \code{fits}
  (the \code{fitev2} fits), \code{k}, \code{free}.}
\seealso{\code{\link{fitev2}}, \code{\link{gof}}}
\examples{
set.seed(2)
z <- rev2(2000, "neglog", 0.8)
ch <- ev2choice(z, k = 100, R = 19)
ch
plot(ch)
}
\keyword{multivariate}
