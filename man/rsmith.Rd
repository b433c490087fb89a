\name{rsmith}
\alias{rsmith}
\title{Simulate the Smith Max-Stable Field at Many Sites}
\description{
  Independent realisations of the Smith (Gaussian storm) max-stable field in
  the plane at given sites, with unit Frechet margins.
}
\usage{
rsmith(n, coord, Sigma)
}
\arguments{
  \item{n}{the number of realisations, a whole number from 0 to
    2147483647 (the most rows of a matrix).}
  \item{coord}{a numeric matrix with two columns: the coordinates of the
    \eqn{d}{d} sites, one row each, all distinct.}
  \item{Sigma}{the storms' covariance, a symmetric positive definite
    \eqn{2 \times 2}{2 x 2} matrix, of any size but not nearly singular: its
    smallest eigenvalue must be at least \eqn{10^{-8}}{1e-8} times its
    largest, as \eqn{\Sigma^{-1}}{Sigma^-1} enters every variogram.}
}
\details{
  The field is \eqn{Z(x) = \max_i \zeta_i \varphi_\Sigma(x - U_i)}{Z(x) = max_i zeta_i phi_Sigma(x - U_i)}, with
  \eqn{(\zeta_i, U_i)}{(zeta_i, U_i)} a Poisson process on \eqn{(0, \infty) \times R^2}{(0, Inf) x R^2}
  with intensity \eqn{\zeta^{-2} d\zeta\,du}{zeta^-2 d zeta du} and \eqn{\varphi_\Sigma}{phi_Sigma} the
  bivariate normal density. Two sites at offset \eqn{h}{h} have the stable
  tail dependence function \code{\link{ellsmith2}} with
  \eqn{a = \sqrt{h^\top \Sigma^{-1} h}}{a = sqrt(h' Sigma^-1 h)} and extremal coefficient
  \eqn{\theta(h) = 2\Phi(a/2)}{theta(h) = 2 Phi(a/2)}. The simulation is exact, by the extremal
  functions of the field's Brown-Resnick representation with variogram
  \eqn{h^\top \Sigma^{-1} h}{h' Sigma^-1 h} (Dombry, Engelke and Oesting, 2016).
}
\value{An \code{n} by \eqn{d}{d} matrix, a column per site.}
\references{
  Smith, R. L. (1990). Max-stable processes and spatial extremes.
  Unpublished manuscript, University of Surrey.

  Dombry, C., Engelke, S. and Oesting, M. (2016). Exact simulation of
  max-stable processes. \emph{Biometrika}, \bold{103}, 303--317.
}
\seealso{\code{\link{fitsmith}}, \code{\link{rsmith2}}}
\examples{
set.seed(1)
coord <- as.matrix(expand.grid(x = 1:3, y = 1:3))
z <- rsmith(500, coord, Sigma = matrix(c(1, 0.3, 0.3, 0.5), 2))
dim(z)
}
\keyword{spatial}
