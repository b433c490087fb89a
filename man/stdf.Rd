\name{stdf}
\alias{stdf}
\title{Integrated Empirical Stable Tail Dependence Function}
\description{
  The integral over the unit square of the empirical stable tail
  dependence function of a bivariate sample: a scalar summary of how
  strongly the two variables are large together.
}
\usage{
stdf(x, y, k, ties.method = "expected", na.rm = FALSE, u = NULL)
}
\arguments{
  \item{x, y}{numeric vectors of one length \eqn{n}{n}: the pairs
    \code{(x[i], y[i])}. Or \code{x} a numeric two-column matrix or data
    frame, with \code{y} missing.}
  \item{k}{a single whole number in \eqn{1, \dots, n}{1, ..., n}: the number of upper
    order statistics of each variable treated as extreme.}
  \item{u}{the threshold as a probability instead of \code{k}: \eqn{k = n -
    \lfloor n u\rfloor}{k = n - floor(n u)}, the observations above the
    \code{u} quantile of each variable, as in \code{\link{fitmargins}}.
    Give \code{k} or \code{u}, not both.}
  \item{ties.method}{how tied values are ranked. \code{"expected"} (the
    default) averages the result over every uniformly random way of
    breaking the ties; \code{"average"} gives tied values their mid-rank;
    \code{"first"}, \code{"last"}, \code{"random"}, \code{"min"} and
    \code{"max"} are as in \code{\link{rank}}. See Details.}
  \item{na.rm}{if \code{TRUE}, pairs with a missing value (\code{NA} or
    \code{NaN}) are dropped before ranking; if \code{FALSE} (the default)
    missing values are an error.}
}
\details{
  Each variable is ranked \eqn{1, \dots, n}{1, ..., n} (the larger value gets the
  larger rank; \code{Inf} and \code{-Inf} are the largest and smallest
  values). With ranks \eqn{r_{1i}, r_{2i}}{r_1i, r_2i}, the empirical stable tail
  dependence function is
  \deqn{\hat\ell(x, y) = \frac{1}{k} \#\{i : r_{1i} > n + 1/2 - kx
    \mbox{ or } r_{2i} > n + 1/2 - ky\},}{
    lhat(x, y) = (1/k) #{i : r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y},}
  (see \code{\link{ellemp}}) and \code{stdf} returns
  \deqn{\int_0^1\!\!\int_0^1 \hat\ell(x, y)\,dx\,dy = \frac{1}{k}
    \sum_i \bigl[1 - \min(u_i, 1)\min(v_i, 1)\bigr],}{
    int int lhat = (1/k) sum_i [1 - min(u_i, 1) min(v_i, 1)],}
  with \eqn{u_i = (n + 1/2 - r_{1i})/k}{u_i = (n + 1/2 - r_1i)/k} and \eqn{v_i = (n + 1/2 - r_{2i})/k}{v_i = (n + 1/2 - r_2i)/k}.
  Only the pairs with a rank above \eqn{n - k}{n - k} contribute. The sum is
  computed in compiled code in a fixed order of floating-point operations,
  so that the result is reproducible to the last bit.

  The value lies between 2/3 (complete dependence, when \eqn{\hat\ell(x,y)
  = \max(x,y)}{lhat(x,y) = max(x,y)}) and 1 (independence, \eqn{\hat\ell(x,y) = x + y}{lhat(x,y) = x + y}), up to
  the discreteness of the ranks. It is the empirical side of the moment
  equation that estimates the Smith model's parameter; see
  \code{\link{I3smith2}}.

  Ranking is by radix ordering, linear in \eqn{n}{n}; only the top \eqn{k}{k}
  ranks of each variable are computed exactly when that is quicker, and
  only the pairs with a rank above \eqn{n - k}{n - k} are passed to the compiled
  code (with ranks shifted by \eqn{n - m}{n - m} for \eqn{m}{m} such pairs), which
  leaves the result unchanged to the last bit.  They are passed in an
  order fixed by the ranks: sorted by the rank of the first variable,
  ties broken by the rank of the second, every rank of at most \eqn{n -
  k}{n -
  k} (outside the tail, where each gives the same term) counting as
  equal.  So the sum, and every fit built on it, is the same to the last
  bit under any permutation of the rows, tied or not, for every ties
  method that depends only on the values.  A constant variable has no
  tail and is an error.

  \strong{Ties.} Measured data are rounded, and ties in the tail change
  the answer: breaking them by position (\code{"first"}) makes it depend
  on the order of the rows, and \code{"min"} or \code{"max"} move every
  tied group to one end.  The default \code{"expected"} is the mean of the
  estimator over all uniformly random tie-breakings, in closed form: a
  tied group occupying ranks \eqn{lo, \dots, hi}{lo, ..., hi} gives each member each of
  these ranks with probability \eqn{1/(hi - lo + 1)}{1/(hi - lo + 1)}, independently for the
  two variables, so each pair contributes \eqn{1 - E\min(u_i, 1)\,
  E\min(v_i, 1)}{1 - Emin(u_i, 1) 
 Emin(v_i, 1)}.  It is deterministic and does not depend on the order of
  the rows (where a tied group reaches the tail the terms are added in
  increasing order).  This is the discrete counterpart of the
  multilinear extension of the empirical copula of Genest, Nešlehová and
  Rémillard (2014).  On rounded Smith samples it has the small bias of
  random tie-breaking, where mid-ranks (\code{"average"}) are biased by
  coarse rounding: on Smith samples of \eqn{n}{n} = 5000 rounded to 0.5 on the
  Gumbel scale (99\% of the top 250 values tied, \eqn{k}{k} = 250, 200
  samples), the bias of \eqn{\hat a}{ahat} was 0.017 with \code{"expected"},
  0.019 with \code{"random"} and \eqn{-0.28}{-0.28} with \code{"average"} at
  \eqn{a}{a} = 1 (\eqn{-0.046}{-0.046}, \eqn{-0.049}{-0.049} and \eqn{-0.38}{-0.38} at \eqn{a}{a} = 2). % Ties: Rscript bench/ties.R (NEWS.md)
  Where no tied group reaches the tail, \code{"expected"} and
  \code{"average"} give the compiled routine's value, bit for bit the same
  as \code{"first"}.  With \code{"average"} the ranks are multiples of
  1/2, which the compiled routine does not take: that path evaluates the
  same formula, in the same order of operations, in R.

  On coarse data a tied group at the top can empty a variable's tail:
  with \code{"average"} when it holds \eqn{2k}{2k} values or more (its
  mid-rank is then at most \eqn{n + 1/2 - k}{n + 1/2 - k}), with \code{"min"} when it
  holds more than \eqn{k}{k}. \eqn{\hat\ell}{lhat} would count nothing there,
  below any value \eqn{\ell}{l} can take, so \code{stdf}, \code{ellemp}
  and \code{fitsmith2} refuse it with an error naming the \eqn{k}{k}, and
  point to \code{"expected"}, which gives each tied value its share of
  the tail.  With \code{"max"} such a group of \eqn{m > k}{m > k} values
  overfills the tail instead: all of them share the rank \eqn{n}{n}, and
  \eqn{\hat\ell(x, 0) = m/k > 1}{lhat(x, 0) = m/k > 1} for
  \eqn{1/(2k) < x \le 1}{1/(2k) < x <= 1}, above any value \eqn{\ell}{l}
  can take; that is refused in the same way.
}
\value{A single number.}
\references{
  Einmahl, J. H. J., Krajina, A. and Segers, J. (2008). A method of moments
  estimator of tail dependence. \emph{Bernoulli}, \bold{14}, 1003--1026.

  Huang, X. (1992). \emph{Statistics of Bivariate Extreme Values}. PhD
  thesis, Erasmus University Rotterdam.

  Genest, C., Nešlehová, J. G. and Rémillard, B. (2014). On the empirical
  multilinear copula process for count data. \emph{Bernoulli}, \bold{20},
  1344--1371.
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
