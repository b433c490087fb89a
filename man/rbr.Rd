\name{rbr}
\alias{rbr}
\alias{rhr}
\title{Simulate Brown-Resnick Fields and Huesler-Reiss Vectors}
\description{
  Exact simulation of the Brown–Resnick max-stable field with a power
  variogram at sites of the plane, and of the Hüsler–Reiss max-stable
  vector with a given variogram matrix, with unit Fréchet margins.
}
\usage{
rbr(n, coord, range, smooth)
rhr(n, Gamma)
}
\arguments{
  \item{n}{the number of independent replicates, a whole number from 0 to
    2147483647 (the most rows of a matrix).}
  \item{coord}{a numeric matrix with two columns: the sites, all distinct.}
  \item{range, smooth}{the power variogram in SpatialExtremes'
    parametrisation: semivariogram \eqn{\gamma(h) = (\|h\|/\mathrm{range})^
    \mathrm{smooth}}{gamma(h) = (|h| / range)^smooth},
    \eqn{\mathrm{range} > 0}{range > 0}, \eqn{0 < \mathrm{smooth} \le 2}{0 < smooth <= 2}.}
  \item{Gamma}{a \eqn{d \times d}{d x d} variogram matrix \eqn{\Gamma_{ij} =
    \mathrm{Var}(W_i - W_j)}{Gamma[i, j] = Var(W_i - W_j)} (graphicalExtremes' convention): symmetric,
    zero diagonal, non-negative and conditionally negative definite.}
}
\details{
  \eqn{Z_i = \max_l \zeta_l \exp(W_l(i) - \mathrm{Var}\,W_l(i)/2)}{Z_i =
  max_l zeta_l exp(W_l(i) - Var W_l(i) / 2)} over the
  points \eqn{\zeta_l}{zeta_l} of a Poisson process with intensity \eqn{\zeta^{-2}}{zeta^-2}
  and independent Gaussian processes \eqn{W_l}{W_l} with variogram \eqn{\Gamma}{Gamma}
  (for the field, \eqn{\Gamma = 2\gamma}{Gamma = 2 gamma}). The simulation is exact, by the
  extremal functions of Dombry, Engelke and Oesting (2016), as in
  \code{\link{rsmith}}. A pair with \eqn{\Gamma_{ij} = a^2}{Gamma[i, j] = a^2} is the
  bivariate Smith model with parameter \eqn{a}{a} (\code{\link{rsmith2}}):
  its extremal coefficient is \eqn{2\Phi(a/2)}{2 Phi(a/2)}. With \eqn{\mathrm{smooth} =
  2}{smooth = 2} the field is the isotropic Smith field with \eqn{\Sigma =
  (\mathrm{range}^2/2) I}{Sigma = (range^2 / 2) I}.

  A \eqn{\Gamma}{Gamma} structured on a tree or a graph, as fitted by
  \code{fithr(graph = )} (see \code{\link{graphs}}), is a variogram like any
  other: \code{rhr} simulates the graphical model by the same exact
  algorithm.

  The independence limit: sites whose variogram to every site of another
  group is at least \eqn{77^2}{77^2} are drawn as independent groups, a
  single site as a unit Fréchet variable.  Their tail dependence
  \eqn{2\Phi(-\sqrt{\Gamma_{ij}}/2)}{2 Phi(-sqrt(Gamma_ij)/2)} is then below
  \eqn{2\Phi(-38.5)}{2 Phi(-38.5)}, less than the smallest double, so the draws
  have the model's law to double precision, also where \eqn{\Gamma}{Gamma}
  is infinite (a \code{range} near 0) or near the largest double.
}
\value{An \eqn{n \times d}{n x d} matrix, a column per site or variable.}
\references{
  Brown, B. M. and Resnick, S. I. (1977). Extreme values of independent
  stochastic processes. \emph{Journal of Applied Probability}, \bold{14},
  732--739.

  Kabluchko, Z., Schlather, M. and de Haan, L. (2009). Stationary
  max-stable fields associated to negative definite functions.
  \emph{Annals of Probability}, \bold{37}, 2042--2065.

  Dombry, C., Engelke, S. and Oesting, M. (2016). Exact simulation of
  max-stable processes. \emph{Biometrika}, \bold{103}, 303--317.
}
\seealso{\code{\link{fitbr}}, \code{\link{fithr}}, \code{\link{rsmith}}}
\examples{
set.seed(1)
coord <- as.matrix(expand.grid(1:3, 1:3))
z <- rbr(500, coord, range = 2, smooth = 1)
G <- abs(outer(1:4, 1:4, "-"))
x <- rhr(500, G)
}
\keyword{spatial}
