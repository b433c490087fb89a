\name{gof}
\alias{gof}
\title{Goodness of Fit of the Smith Model}
\description{
  Tests whether the stable tail dependence function of the data is a
  Smith \eqn{\ell}{l}, by the Cramér–von Mises distance between the empirical
  and the fitted function, with a parametric bootstrap p-value.
}
\usage{
gof(fit, which.k = NULL, R = 200L, B, cl = NULL)
}
\arguments{
  \item{fit}{a fit of \code{\link{fitsmith2}}, or of \code{\link{fitev2}}
    (any family), which is tested at its own \eqn{k}{k}, by the same statistic
    with the null law from samples of the fitted family.}
  \item{which.k}{the fitted \eqn{k}{k} to test at; by default the fitted
    \eqn{k}{k} nearest half the chosen one, or else the middle one.}
  \item{R}{the number of bootstrap samples, as in every bootstrap of the
    package.}
  \item{B}{deprecated: the former name of \code{R}, still taken, with a
    warning.}
  \item{cl}{a cluster from \code{parallel::makeCluster} whose workers refit
    the bootstrap samples (of a Smith fit or of a \code{fitev2} family), or
    \code{NULL} to refit them here. The samples are drawn in this session,
    so the test is the same with or without a cluster.}
}
\details{
  The statistic is
  \deqn{T = k \int_0^1\!\!\int_0^1 \{\hat\ell(x, y) - \ell_{\hat a}(x, y)\}^2
    \,dx\,dy,}{T = k int int (lhat(x, y) - l_ahat(x, y))^2 dx dy,}
  the integral taken by the midpoint rule on a 20 by 20 grid of cells. Its
  null distribution, with \eqn{a}{a} estimated, comes from \code{R} samples of
  \eqn{n}{n} pairs from the fitted model, each fitted again at the same
  \eqn{k}{k} by the moment estimator; so a fit by \code{method = "likelihood"}
  is tested at the moment estimate of its integral, as the moment fit is; the p-value is \eqn{(1 + \#\{T^* \ge T\}) / (R + 1)}{(1 + #{T*
  >= T}) / (R + 1)}. The statistic at \eqn{k}{k} reads only the pairs with a
  rank above \eqn{n - k}{n - k}, so each sample is simulated only above a level
  \eqn{t}{t} that about \eqn{k + 8\sqrt k + 32}{k + 8 sqrt(k) + 32} values of
  each variable exceed: in the representation of \code{\link{rsmith2}}, a
  pair exceeds \eqn{t}{t} in either variable with probability \eqn{1 -
  e^{-\theta/t}}{1 - exp(-theta/t)}, and then its values above \eqn{t}{t}
  are the maxima of a Poisson number (at least one) of points from the
  spectral law tilted by \eqn{\max(1, W)}{max(1, W)}. This has the law of
  the tail of a full sample and costs \eqn{O(k)}{O(k)} instead of \eqn{O(n)}{O(n)}
  per sample (a full sample is drawn when fewer than \eqn{k}{k} values of a
  variable exceed \eqn{t}{t}). The bootstrap samples are exactly max-stable: they have the
  max-stable part of the O(\eqn{k/n}{k/n}) bias of the empirical function, but
  not what data only in the domain of attraction add to it. The \eqn{k}{k} that \code{fitsmith2} chooses balances the bias of
  \eqn{\hat a}{a_hat} against its sd, and the test would see that bias
  as lack of fit: its null law needs \eqn{\sqrt{k}}{sqrt(k)} times the bias to
  vanish (Einmahl, Krajina and Segers, 2008), that is \eqn{k}{k} of smaller
  order than the \eqn{k}{k} of least mean squared error. By default the test
  therefore works at the fitted \eqn{k}{k} nearest half the chosen one, where
  a bias linear in \eqn{k/n}{k/n} is \eqn{2^{3/2}}{2^(3/2)} times smaller
  against the sd. On Smith pairs plus light-tailed noise (\eqn{n = 10^4}{n = 10^4},
  400 data sets) the size at 5\%
  was 3.8\% at the default \eqn{k}{k} and 7.0\% at the chosen \eqn{k}{k}; on
  exact samples 4.2\% and 6.8\%. The power against a Marshall--Olkin
  mixture was 100\% at both. Against models close to the Smith family,
  such as the symmetric logistic, power is low (6.5\% and 18.5\%).
  % Size and power: Rscript bench/gof.R 200 400 3 (NEWS.md)
}
\value{An object of class \code{"htest"}: the statistic \code{CvM}, the
  parameters \code{k} and \code{R}, the estimate \code{a} at that
  \eqn{k}{k} (for a fit of \code{fitev2}, the family's parameters), the p-value, and the bootstrap statistics as \code{null}.}
\references{
  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.

  Genest, C., Kojadinovic, I., Nešlehová, J. and Yan, J. (2011). A
  goodness-of-fit test for bivariate extreme-value copulas.
  \emph{Bernoulli}, \bold{17}, 253--275.
}
\seealso{\code{\link{fitsmith2}}, \code{\link{ellemp}}}
\examples{
set.seed(1)
fit <- fitsmith2(rsmith2(2000, a = 1), k = 100)
gof(fit, R = 49)
}
\keyword{htest}
