\name{pjoint}
\alias{pjoint}
\title{Joint Exceedance Probabilities from a Fit}
\description{
  The probability that both variables exceed high marginal levels, for
  example that both rivers are above their 100-year level in the same year,
  under the fitted Smith model and empirically, with the conditional
  probability, the joint return period and bootstrap intervals.
}
\usage{
pjoint(fit, p1, p2 = p1, which.k = NULL, level = 0.95, R = 200L)
}
\arguments{
  \item{fit}{a fit of \code{\link{fitsmith2}}.}
  \item{p1, p2}{marginal exceedance probabilities, strictly between 0 and
    1: the levels are the \eqn{1 - p_1}{1 - p_1} quantile of \code{x} and the
    \eqn{1 - p_2}{1 - p_2} quantile of \code{y}. One of length 1 is recycled.}
  \item{which.k}{the fitted \eqn{k}{k} to use; by default the chosen
    \eqn{k}{k} when \code{k} was chosen by \code{\link{fitsmith2}}, or
    else the middle of the fitted ones.}
  \item{level}{the confidence level.}
  \item{R}{the number of bootstrap replicates.}
}
\details{
  For small \eqn{p_1, p_2}{p_1, p_2} the homogeneity of the stable tail dependence
  function gives
  \deqn{P(X > x_{1-p_1}, Y > y_{1-p_2}) \approx p_1 + p_2 - \ell(p_1, p_2),}{
    P(X > x_(1-p1), Y > y_(1-p2)) ~ p1 + p2 - l(p1, p2),}
  evaluated with the fitted \eqn{a}{a}. The empirical value is the share of
  pairs with both ranks above \eqn{n(1 - p)}{n(1 - p)} (with the fit's ties method);
  it is zero when no pair is that extreme, which is why the model is
  needed beyond the data. The conditional probability is
  \eqn{P(Y > y_{1-p_2} \mid X > x_{1-p_1})}{P(Y > y_(1-p_2) | X > x_(1-p_1))} = joint / \eqn{p_1}{p_1}, and the
  joint return period is 1 / joint, in units of the observation interval
  (years for annual maxima).

  The intervals are percentile intervals of one bootstrap over pairs (as
  in \code{confint}): the model's from the interval of \eqn{a}{a} (the
  joint probability falls as \eqn{a}{a} grows), the empirical one from the
  same replicates.
}
\value{A data frame with a row per level: \code{p1}, \code{p2}, \code{k},
  \code{a}, \code{model} with \code{model.lower} and \code{model.upper},
  \code{empirical} with \code{empirical.lower} and \code{empirical.upper},
  \code{conditional} and \code{return.period} (both from the model).}
\seealso{\code{\link{fitsmith2}}, \code{\link{ellsmith2}}}
\examples{
set.seed(1)
z <- rsmith2(5000, a = 1)
fit <- fitsmith2(z, k = 250)
pjoint(fit, c(0.01, 0.002), R = 50)
}
\keyword{multivariate}
