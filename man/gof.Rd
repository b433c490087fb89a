\name{gof}
\alias{gof}
\title{Goodness of Fit of the Smith Model}
\description{
  Tests whether the stable tail dependence function of the data is a
  Smith \eqn{\ell}, by the Cramér–von Mises distance between the empirical
  and the fitted function, with a parametric bootstrap p-value.
}
\usage{
gof(fit, which.k = NULL, B = 200L)
}
\arguments{
  \item{fit}{a fit of \code{\link{fitsmith2}}, or of \code{\link{fitev2}}
    (any family), which is tested at its own \eqn{k}, by the same statistic
    with the null law from samples of the fitted family.}
  \item{which.k}{the fitted \eqn{k} to test at; by default the fitted
    \eqn{k} nearest half the chosen one, or else the middle one.}
  \item{B}{the number of bootstrap samples.}
}
\details{
  The statistic is
  \deqn{T = k \int_0^1\!\!\int_0^1 \{\hat\ell(x, y) - \ell_{\hat a}(x, y)\}^2
    \,dx\,dy,}{T = k int int (lhat(x, y) - l_ahat(x, y))^2 dx dy,}
  the integral taken by the midpoint rule on a 20 by 20 grid of cells. Its
  null distribution, with \eqn{a} estimated, comes from \code{B} samples of
  \eqn{n} pairs from the fitted model (\code{\link{rsmith2}}), each fitted
  again at the same \eqn{k}; the p-value is \eqn{(1 + \#\{T^* \ge T\}) /
  (B + 1)}{(1 + #{T* >= T}) / (B + 1)}. The bootstrap samples are exactly max-stable: they have the
  max-stable part of the O(\eqn{k/n}) bias of the empirical function, but
  not what data only in the domain of attraction add to it. The \eqn{k} that \code{fitsmith2} chooses balances the bias of
  \eqn{\hat a}{a_hat} against its sd, and the test would see that bias
  as lack of fit: its null law needs \eqn{\sqrt{k}}{sqrt(k)} times the bias to
  vanish (Einmahl, Krajina and Segers, 2008), that is \eqn{k} of smaller
  order than the \eqn{k} of least mean squared error. By default the test
  therefore works at the fitted \eqn{k} nearest half the chosen one, where
  a bias linear in \eqn{k/n} is \eqn{2^{3/2}}{2^(3/2)} times smaller
  against the sd. On Smith pairs plus light-tailed noise (\eqn{n = 10^4},
  600 data sets, \file{bench/gof.R}) the size at 5\% was 4.8\% at the
  default \eqn{k} and 8.0\% at the chosen \eqn{k}; on exact samples
  3.7\% and 5.8\%. The power against a Marshall--Olkin mixture was 100\%
  at both. Against models close to the Smith family, such as the
  symmetric logistic, power is low (5.5\% and 12\%); the README has the
  table.
}
\value{An object of class \code{"htest"}, with the bootstrap statistics
  as \code{null}.}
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
gof(fit, B = 49)
}
\keyword{htest}
