\name{pjoint}
\alias{pjoint}
\alias{pjoint.fitsmith2}
\alias{pjoint.fitsmith}
\alias{pjoint.fitbr}
\alias{pjoint.fithr}
\alias{pjoint.fithr_graph}
\alias{pjoint.default}
\title{Joint Exceedance Probabilities from a Fit}
\description{
  The probability that two variables, or all or at least one of several
  sites, exceed high levels together, for example that both rivers are
  above their 50-year levels in the same event, under the fitted model
  and empirically, with the conditional probability, the joint return
  period and bootstrap intervals. Levels are given as probabilities, in
  the data's units (with margins from \code{\link{fitmargins}}) or as
  return periods in years.
}
\usage{
pjoint(fit, \dots)
\method{pjoint}{fitsmith2}(fit, p1, p2 = p1, x1 = NULL, x2 = x1, period = NULL,
       margins = NULL, npy = NULL, which.k = NULL, level = 0.95, R = 200L,
       cl = NULL, p = NULL, x = NULL, \dots)
\method{pjoint}{fitsmith}(fit, p = NULL, sites, x = NULL, period = NULL, margins = NULL,
       npy = NULL, type = c("all", "any"), level = 0.95, R = 0L, cl = NULL, \dots)
\method{pjoint}{fitbr}(fit, p = NULL, sites, x = NULL, period = NULL, margins = NULL,
       npy = NULL, type = c("all", "any"), level = 0.95, R = 0L, cl = NULL, \dots)
\method{pjoint}{fithr}(fit, p = NULL, sites, x = NULL, period = NULL, margins = NULL,
       npy = NULL, type = c("all", "any"), level = 0.95, R = 0L, cl = NULL, \dots)
\method{pjoint}{fithr_graph}(fit, p = NULL, sites, x = NULL, period = NULL, margins = NULL,
       npy = NULL, type = c("all", "any"), level = 0.95, R = 0L, cl = NULL, \dots)
}
\arguments{
  \item{fit}{a fit of \code{\link{fitsmith2}}, \code{\link{fitsmith}},
    \code{\link{fitbr}} or \code{\link{fithr}}, with or without a graph
    (a graph fit's bootstrap refits the Gamma of its edges, the graph held
    fixed, as its \code{confint} does).}
  \item{p1, p2}{marginal upper-tail probabilities per observation,
    strictly between 0 and 1: the levels are the \eqn{1 - p_1}{1 - p1}
    quantile of \code{x} and the \eqn{1 - p_2}{1 - p2} quantile of
    \code{y}. One of length 1 is recycled. \code{p1} alone may also be a
    two-column matrix or data frame, a row per question.}
  \item{x1, x2}{levels in the data's units instead, with \code{margins};
    \code{x1} alone may be a two-column matrix or data frame.}
  \item{period}{instead, a return period in years (with \code{npy}): each
    margin at its own \code{period}-year level, of upper-tail probability
    \eqn{1/(period \cdot npy)}{1/(period npy)}.}
  \item{margins}{a fit of \code{\link{fitmargins}} to the same variables
    (for the fields: to every column of the data, or to the chosen sites).
    Needed for \code{x1}, \code{x2} and \code{x}; with probabilities or a
    period it adds the levels in the data's units to the result.  The
    margins are taken in the order of the fit's variables; fitted to the
    fit's own (named) variables in another order they are refused.}
  \item{npy}{observations per year (by default that of \code{margins}):
    return periods are then in years, else in observations.}
  \item{which.k}{the fitted \eqn{k}{k} to use; by default the chosen \eqn{k}{k}
    when \eqn{k}{k} was chosen, else the middle of the fitted ones.}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates; 0 skips the bootstrap and
    gives the model's value with \code{NA} intervals (for the fields the
    default, as each replicate refits the field, and the interval columns
    are then left out).}
  \item{cl}{a cluster from \code{parallel::makeCluster} whose workers
    compute the bootstrap replicates, or \code{NULL} to compute them here.
    The resamples are drawn in this session, so the result is the same with
    or without a cluster, except with \code{ties.method = "random"}, where
    each worker breaks the resamples' ties with its own random numbers.}
  \item{p}{for the fields, and for a pair instead of \code{p1},
    \code{p2}: the upper-tail probability of each chosen site or variable
    (one for all, one per site, or a matrix with a row per question).}
  \item{sites}{for the fields: 2 to 7 site indices (or column names).}
  \item{x}{for the fields, and for a pair instead of \code{x1},
    \code{x2}: levels in the data's units, shaped like \code{p}, with
    \code{margins}.}
  \item{type}{for the fields: \code{"all"} sites above their levels, or
    \code{"any"} (at least one).}
  \item{\dots}{ignored.}
}
\details{
  For small \eqn{p_1, p_2}{p1, p2} the homogeneity of the stable tail
  dependence function gives
  \deqn{P(X > x_{1-p_1}, Y > y_{1-p_2}) \approx p_1 + p_2 - \ell(p_1, p_2),}{
    P(X > x_(1-p1), Y > y_(1-p2)) ~ p1 + p2 - l(p1, p2),}
  evaluated with the fitted \eqn{a}{a}. This is a tail approximation: every
  answer is kept within the Frechet bounds
  \eqn{\max(0, p_1 + p_2 - 1) \le P \le \min(p_1, p_2)}{max(0, p1 + p2 - 1) <= P <= min(p1, p2)},
  and a warning says when a marginal probability exceeds \eqn{k/n}{k/n}, the
  share of the sample the fit rests on. A warning also says when the fit's
  test of asymptotic dependence rejects it (the model then overstates the
  joint risk), and when \eqn{a = \infty}{a = Inf} at that \eqn{k}{k} (the
  model's answer is then 0 with interval [0, 0]).

  The empirical value is the share of pairs with both ranks above
  \eqn{n(1 - p)}{n (1 - p)} (with the fit's ties method), or with both
  values above \code{x1}, \code{x2}; it is zero when no pair is that
  extreme, which is why the model is needed beyond the data. The
  conditional probability is \eqn{P(Y > y_{1-p_2} \mid X > x_{1-p_1})}{P(Y > y_(1-p2) | X > x_(1-p1))}
  = joint / \eqn{p_1}{p1}, and the joint return period is
  \eqn{1/(npy \cdot P)}{1/(npy P)} years (or \eqn{1/P}{1/P} observations
  without \code{npy}).

  The intervals are percentile intervals of a bootstrap: with
  probabilities or a period (each margin's probability then fixed), of
  one bootstrap over pairs (as in \code{confint}), the model's from the
  interval of \eqn{a}{a} (the joint probability falls as \eqn{a}{a}
  grows); with levels in the data's units, of a bootstrap over
  rows that refits \eqn{a}{a} and both margins' GPD (above the same
  quantile \code{u} of the resample) on each resample, so that the interval
  carries the margins' uncertainty and its correlation with the
  dependence's. A fit by \code{method = "likelihood"} refits its own
  estimator: the rows are resampled, ranked afresh and \eqn{a}{a} is
  refitted by the likelihood on each, as in its \code{confint}.
  Near the boundary \eqn{a = 0}{a = 0} (complete dependence in the tail)
  the resampled \eqn{a}{a} may all lie above the estimate, and the
  percentile interval of the joint probability may then exclude the
  model's value.

  For the fields, the chosen sites form a Huesler-Reiss vector with
  variogram \eqn{\Gamma}{Gamma} (\eqn{h^\top \Sigma^{-1} h}{h' Sigma^-1 h}
  for the Smith field, \eqn{2(\|h\|/range)^{smooth}}{2 (|h|/range)^smooth}
  for the Brown-Resnick field, the fitted \eqn{\Gamma}{Gamma} for
  \code{fithr}), whose stable tail dependence function is
  \deqn{\ell(x) = \sum_j x_j \Phi_{d-1}\left(\Gamma_{ij}/2 + \log(x_j/x_i), i \ne j; \Sigma^{(j)}\right),}{
    l(x) = sum_j x_j Phi_(d-1)( Gamma_ij/2 + log(x_j/x_i), i != j ; Sigma_j ),}
  \eqn{\Sigma^{(j)}_{im} = (\Gamma_{ij} + \Gamma_{mj} - \Gamma_{im})/2}{Sigma_j[i, m] = (Gamma_ij + Gamma_mj - Gamma_im)/2},
  with \eqn{\Phi_{d-1}}{Phi_(d-1)} the multivariate normal distribution
  function from \pkg{mvtnorm}. Then \eqn{P(\mathrm{any}) \approx \ell(p)}{P(any) ~ l(p)}
  and \eqn{P(\mathrm{all})}{P(all)} follows by inclusion-exclusion over the
  subsets of sites, within the bounds
  \eqn{\max(0, \sum p_i - (d - 1)) \le P(\mathrm{all}) \le \min p_i}{max(0, sum p - (d - 1)) <= P(all) <= min p}
  and \eqn{\max p_i \le P(\mathrm{any}) \le \min(1, \sum p_i)}{max p <= P(any) <= min(1, sum p)}.
  For a pair this is the bivariate formula with \eqn{a = \sqrt{\Gamma_{12}}}{a = sqrt(Gamma_12)}.
  Against \eqn{10^6}{10^6} draws from the exact simulators (\code{rhr},
  \code{rsmith}, \code{rbr}; 3 to 5 sites, \eqn{p}{p} = 0.01 and 0.001), 15
  of 16 answers lie within 2 Monte Carlo standard deviations, the other at
  2.85. The
  empirical value uses the rows observed at every chosen site.
}
\value{A data frame with a row per question. For \code{fitsmith2}:
  \code{p1}, \code{p2}, (\code{x1}, \code{x2} with margins), \code{k},
  \code{a}, \code{model} with \code{model.lower} and \code{model.upper},
  \code{empirical} with \code{empirical.lower} and \code{empirical.upper},
  \code{conditional} and \code{return.period} (both from the model; with
  \code{npy} also \code{return.period.lower} and \code{.upper}, in years).
  For the fields: \code{sites}, \code{type}, the probabilities \code{p1},
  \code{p2}, \ldots, (levels \code{x1}, \ldots), \code{model} (with
  \code{model.lower}, \code{model.upper} when \code{R > 0}),
  \code{empirical} and \code{return.period} (with \code{return.period.lower}
  and \code{.upper} when \code{R > 0}, in years with \code{npy}, else in
  observations). Attributes \code{level} and
  \code{period.unit} (\code{"years"} or \code{"observations"}).}
\seealso{\code{\link{fitmargins}}, \code{\link{jrl}}, \code{\link{fitsmith2}},
  \code{\link{ellsmith2}}}
\examples{
set.seed(1)
z <- rsmith2(5000, a = 1)
fit <- fitsmith2(z, k = 250)
pjoint(fit, c(0.01, 0.002), R = 50)

# Two Danube gauges, both above their 50-year levels.
npy <- nrow(danube$discharge) / length(unique(danube$year))
d2 <- danube$discharge[, 2:3]
m <- fitmargins(d2, u = 0.9, npy = npy)
pjoint(fitsmith2(d2, k = 40), period = 50, margins = m, R = 50)

# Three sites of a Huesler-Reiss fit: all, and at least one, above.
G <- matrix(c(0, 1, 2, 1, 0, 1.5, 2, 1.5, 0), 3)
hr <- fithr(rhr(2000, G), k = 100)
pjoint(hr, p = 0.01, sites = 1:3)
pjoint(hr, p = 0.01, sites = 1:3, type = "any")
}
\keyword{multivariate}
