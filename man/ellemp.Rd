\name{ellemp}
\alias{ellemp}
\title{Empirical Stable Tail Dependence Function}
\description{
  The empirical stable tail dependence function of a bivariate sample,
  evaluated at given points.
}
\usage{
ellemp(x, y, data, k, ties.method = "expected", na.rm = FALSE, u = NULL)
}
\arguments{
  \item{x, y}{non-negative numeric vectors: the points \code{(x[j], y[j])};
    one of length 1 is recycled to the other's length.}
  \item{data}{a numeric two-column matrix or data frame: the sample of
    \eqn{n}{n} pairs.}
  \item{k}{a single whole number in \eqn{1, \dots, n}{1, ..., n}.}
  \item{u}{the threshold as a probability instead of \code{k}: \eqn{k = n -
    \lfloor n u\rfloor}{k = n - floor(n u)}, the observations above the
    \code{u} quantile of each variable, as in \code{\link{fitmargins}}.
    Give \code{k} or \code{u}, not both.}
  \item{ties.method, na.rm}{as in \code{\link{stdf}}.}
}
\details{
  With \eqn{r_{1i}, r_{2i}}{r_1i, r_2i} the ranks of the two columns of \code{data},
  \deqn{\hat\ell(x, y) = \frac{1}{k} \#\{i : r_{1i} > n + 1/2 - kx
    \mbox{ or } r_{2i} > n + 1/2 - ky\}.}{
    lhat(x, y) = (1/k) #{i : r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y}.}
  It estimates the stable tail dependence function \eqn{\ell}{l}: for
  \eqn{x, y \le 1}{x, y <= 1} it depends only on the \eqn{k}{k} largest values of each
  variable. \eqn{\hat\ell(x, 0) = \hat\ell(0, x)}{lhat(x, 0) = lhat(0, x)} is about \eqn{x}{x}, and
  \eqn{\hat\ell(t, 1 - t)}{lhat(t, 1 - t)} is the empirical Pickands dependence function.
  Its integral over the unit square is \code{\link{stdf}}.  With the
  default ties \code{"expected"} it is the mean of this count over every
  random tie-breaking (see \code{\link{stdf}}).

  Only the pairs with a rank above \eqn{n + 1/2 - k\max(x, y)}{n + 1/2 - k max(x, y)} over the
  finite points can count, so only those are ranked exactly and looked at:
  the work is \eqn{O(n)}{O(n)} for the ranking plus \eqn{O(\mbox{points} \times
  \mbox{tail})}{O(points x tail)}.
}
\value{A numeric vector with \eqn{\hat\ell}{lhat} at each point; \code{NA} where
  a coordinate is \code{NA}.}
\references{
  Huang, X. (1992). \emph{Statistics of Bivariate Extreme Values}. PhD
  thesis, Erasmus University Rotterdam.

  Drees, H. and Huang, X. (1998). Best attainable rates of convergence for
  estimators of the stable tail dependence function. \emph{Journal of
  Multivariate Analysis}, \bold{64}, 25--47.
}
\seealso{\code{\link{stdf}}, \code{\link{ellsmith2}}}
\examples{
set.seed(1)
x <- rnorm(2000)
data <- cbind(x, x + rnorm(2000))
ellemp(1, 1, data, k = 100)                       # between 1 and 2
t <- seq(0, 1, by = 0.25)
ellemp(t, 1 - t, data, k = 100)                   # Pickands function
}
\keyword{multivariate}
