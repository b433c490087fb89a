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
  \item{fit}{a fit of \code{\link{fitsmith2}}.}
  \item{which.k}{the fitted \eqn{k} to test at; by default the chosen
    \eqn{k}, or else the middle one.}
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
  (B + 1)}. The bootstrap samples are exactly max-stable, so the test has
  the O(\eqn{k/n}) bias of the empirical function in the data to
  absorb; its size and power on data in the domain of attraction are in
  the README (\file{bench/gof.R}). The \eqn{k} that \code{fitsmith2}
  chooses balances the bias of \eqn{\hat a}{a_hat} against its sd, and the test
  sees that bias too: on Smith pairs plus light-tailed noise
  (\eqn{n = 10^4}) the size at 5\% was 9.8\% at the chosen \eqn{k} and
  4.7\% at \eqn{k = 500}; a smaller \code{which.k} keeps it nearer the
  level. Against models close to the Smith family, such as the symmetric
  logistic, power is low.
}
\value{An object of class \code{"htest"}, with the bootstrap statistics
  as \code{null}.}
\references{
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
