\name{stdf}
\alias{stdf}
\title{Integrated Empirical Stable Tail Dependence Function}
\description{
  The integral over the unit square of the empirical stable tail
  dependence function of a bivariate sample: a scalar summary of how
  strongly the two variables are large together.
}
\usage{
stdf(x, y, k, ties.method = "first", na.rm = FALSE)
}
\arguments{
  \item{x, y}{numeric vectors of one length \eqn{n}: the pairs
    \code{(x[i], y[i])}. Or \code{x} a numeric two-column matrix or data
    frame, with \code{y} missing.}
  \item{k}{a single whole number in \eqn{1, \dots, n}: the number of upper
    order statistics of each variable treated as extreme.}
  \item{ties.method}{how tied values are ranked: one of \code{"first"},
    \code{"last"}, \code{"random"}, \code{"min"} or \code{"max"}, as in
    \code{\link{rank}}.}
  \item{na.rm}{if \code{TRUE}, pairs with a missing value (\code{NA} or
    \code{NaN}) are dropped before ranking; if \code{FALSE} (the default)
    missing values are an error.}
}
\details{
  Each variable is ranked \eqn{1, \dots, n} (the larger value gets the
  larger rank; \code{Inf} and \code{-Inf} are the largest and smallest
  values). With ranks \eqn{r_{1i}, r_{2i}}, the empirical stable tail
  dependence function is
  \deqn{\hat\ell(x, y) = \frac{1}{k} \#\{i : r_{1i} > n + 1/2 - kx
    \mbox{ or } r_{2i} > n + 1/2 - ky\},}{
    lhat(x, y) = (1/k) #{i : r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y},}
  (see \code{\link{ellemp}}) and \code{stdf} returns
  \deqn{\int_0^1\!\!\int_0^1 \hat\ell(x, y)\,dx\,dy = \frac{1}{k}
    \sum_i \bigl[1 - \min(u_i, 1)\min(v_i, 1)\bigr],}{
    int int lhat = (1/k) sum_i [1 - min(u_i, 1) min(v_i, 1)],}
  with \eqn{u_i = (n + 1/2 - r_{1i})/k} and \eqn{v_i = (n + 1/2 - r_{2i})/k}.
  Only the pairs with a rank above \eqn{n - k} contribute. The sum is
  computed in compiled code in a fixed order of floating-point operations,
  so that the result is reproducible to the last bit.

  The value lies between 2/3 (complete dependence, when \eqn{\hat\ell(x,y)
  = \max(x,y)}) and 1 (independence, \eqn{\hat\ell(x,y) = x + y}), up to
  the discreteness of the ranks. It is the empirical side of the moment
  equation that estimates the Smith model's parameter; see
  \code{\link{I3smith2}}.

  Ranking is by radix ordering, linear in \eqn{n}; only the top \eqn{k}
  ranks of each variable are computed exactly when that is quicker, which
  leaves the result unchanged.
}
\value{A single number.}
\references{
  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.

  Huang, X. (1992). \emph{Statistics of Bivariate Extreme Values}. PhD
  thesis, Erasmus University Rotterdam.
}
\seealso{\code{\link{ellemp}}, \code{\link{ellsmith2}}, \code{\link{I3smith2}}}
\examples{
set.seed(1)
x <- rnorm(1000)
stdf(x, x + rnorm(1000), k = 50)   # dependent: well below 1
stdf(x, rnorm(1000), k = 50)       # independent: close to 1
stdf(cbind(x, -x), k = 50)         # counter-monotone: exactly 1
}
\keyword{multivariate}
