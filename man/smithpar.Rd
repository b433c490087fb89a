\name{smithpar}
\alias{smithpar}
\title{The Smith Model's Parameter in Every Convention}
\description{
  Give the bivariate Smith (Hüsler–Reiss) model's dependence in any one of
  the parametrisations in use and get all of them.
}
\usage{
smithpar(a, theta, dep, alpha, lambda, Gamma, chi)
}
\arguments{
  \item{a}{this package's parameter, \eqn{a \ge 0}{a >= 0}, as in
    \code{\link{ellsmith2}}.}
  \item{theta}{the extremal coefficient \eqn{\theta = \ell(1, 1) =
    2\Phi(a/2)}{theta = l(1, 1) = 2 Phi(a/2)}, in \eqn{[1, 2]}{[1, 2]}.}
  \item{dep}{the \code{dep} parameter of evd's Hüsler–Reiss model
    (\code{model = "hr"}), \eqn{2/a}{2/a}.}
  \item{alpha}{the parameter of copula's \code{huslerReissCopula},
    \eqn{2/a}{2/a}.}
  \item{lambda}{ExtremalDep's Hüsler–Reiss parameter, \eqn{a/2}{a/2}.}
  \item{Gamma}{the variogram value of graphicalExtremes, \eqn{a^2}{a^2}.}
  \item{chi}{the tail dependence coefficient \eqn{\chi = 2 - \theta}{chi = 2 - theta}, in
    \eqn{[0, 1]}{[0, 1]}.}
}
\details{
  Exactly one argument must be given; it may be a vector. The ends are
  \eqn{a = 0}{a = 0} (complete dependence: \eqn{\theta = 1}{theta = 1}, \eqn{\chi = 1}{chi = 1}) and
  \eqn{a = \infty}{a = Inf} (independence: \eqn{\theta = 2}{theta = 2}, \eqn{\chi = 0}{chi = 0}).
}
\value{A data frame with the columns \code{a}, \code{theta}, \code{dep},
  \code{alpha}, \code{lambda}, \code{Gamma} and \code{chi}, a row per value
  given.}
\references{
  Hüsler, J. and Reiss, R.-D. (1989). Maxima of normal random vectors:
  between independence and complete dependence. \emph{Statistics and
  Probability Letters}, \bold{7}, 283--286.
}
\seealso{\code{\link{ellsmith2}}, \code{\link{fitsmith2}}}
\examples{
smithpar(a = c(0.5, 1, 2))
smithpar(theta = 1.5)       # the a with extremal coefficient 1.5
smithpar(dep = 1.25)        # from evd's parametrisation
}
\keyword{multivariate}
