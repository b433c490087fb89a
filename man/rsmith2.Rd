\name{rsmith2}
\alias{rsmith2}
\title{Simulate the Bivariate Smith Model}
\description{
  Independent pairs from the bivariate max-stable distribution with unit
  Frechet margins whose stable tail dependence function is the Smith model's
  \eqn{\ell}{l} of \code{\link{ellsmith2}}.
}
\usage{
rsmith2(n, a)
}
\arguments{
  \item{n}{the number of pairs, a whole number from 0 to 2147483647 (the
    most rows of a matrix).}
  \item{a}{the dependence parameter, a single number \eqn{\ge 0}{>= 0};
    \code{0} gives complete dependence and \code{Inf} independence.}
}
\details{
  The pair \eqn{(Z_1, Z_2)}{(Z_1, Z_2)} has \eqn{P(Z_1 \le z_1, Z_2 \le z_2) =
  \exp\{-\ell(1/z_1, 1/z_2)\}}{P(Z_1 <= z_1, Z_2 <= z_2) = exp{-l(1/z_1, 1/z_2)}} with
  \eqn{\ell(x, y) = E \max(x, y\,e^{aN - a^2/2})}{l(x, y) = E max(x, y e^(aN - a^2/2))}, \eqn{N}{N} standard normal.
  It is simulated exactly by the extremal functions of its spectral
  representation (Dombry, Engelke and Oesting, 2016): no truncation of
  the Poisson process is involved. The random numbers come from \R's
  generator, so \code{set.seed} makes the result reproducible.
}
\value{An \code{n} by 2 matrix.}
\references{
  Dombry, C., Engelke, S. and Oesting, M. (2016). Exact simulation of
  max-stable processes. \emph{Biometrika}, \bold{103}, 303--317.
}
\seealso{\code{\link{fitsmith2}}, \code{\link{ellsmith2}}}
\examples{
set.seed(1)
z <- rsmith2(1000, a = 1)
mean(z[, 1] <= 1 & z[, 2] <= 1)   # about exp(-ellsmith2(1, 1, 1))
exp(-ellsmith2(1, 1, 1))
}
\keyword{distribution}
