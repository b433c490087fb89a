\name{ev2par}
\alias{ev2par}
\title{Dependence Parameters in the Peers' Conventions}
\description{
  A family's parameter in the conventions of evd, copula and ExtremalDep,
  with the extremal coefficient and the tail dependence coefficient, from
  any one of them: the sibling of \code{\link{smithpar}} for the families
  of \code{\link{fitev2}}.
}
\usage{
ev2par(model, dep, param, theta, chi, rho, asy, nu = 4)
}
\arguments{
  \item{model}{\code{"log"}, \code{"neglog"}, \code{"extt"}, \code{"alog"}
    or \code{"smith"} (which returns \code{\link{smithpar}}'s table).}
  \item{dep}{evd's \code{dep}.}
  \item{param}{copula's parameter: \eqn{1/\code{dep}}{1/dep} for its
    \code{gumbelCopula}, \code{dep} for its \code{galambosCopula} and
    \code{huslerReissCopula} (evd's \code{"hr"} \code{dep}, \eqn{2/a}{2/a}).}
  \item{theta}{the extremal coefficient \eqn{\ell(1, 1)}{l(1, 1)}.}
  \item{chi}{the tail dependence coefficient \eqn{2 - \theta}{2 - theta}.}
  \item{rho}{the extremal-t's correlation (copula's \code{tevCopula} and
    ExtremalDep's \code{rho}), with \code{nu} degrees of freedom.}
  \item{asy}{evd's \code{asy} of the asymmetric logistic, with \code{dep}.}
  \item{nu}{the extremal-t's degrees of freedom.}
}
\details{
  Give exactly one of the arguments that the family has (the asymmetric
  logistic needs \code{asy} and \code{dep}, and gives only \eqn{\theta}{theta}
  and \eqn{\chi}{chi}). \eqn{\theta = 2^{dep}}{theta = 2^dep} (logistic),
  \eqn{2 - 2^{-1/dep}}{2 - 2^(-1/dep)} (negative logistic),
  \eqn{2 T_{\nu+1}(\sqrt{(\nu+1)(1-\rho)/(1+\rho)})}{2 T(sqrt((nu + 1)(1 - rho)/(1 + rho)))}
  (extremal-t), \eqn{2 - t_1 - t_2 + (t_1^{1/dep} + t_2^{1/dep})^{dep}}{2 - t1 - t2 + (t1^(1/dep) + t2^(1/dep))^dep}
  (asymmetric logistic). The Pickands function here is
  \eqn{A(t) = \ell(1 - t, t)}{A(t) = l(1 - t, t)}, as copula's \code{A}; evd's
  \code{abvevd(t)} is \eqn{\ell(t, 1 - t)}{l(t, 1 - t)}, the same for the
  symmetric families.
}
\value{A data frame, one row per value given.}
\seealso{\code{\link{smithpar}}, \code{\link{fitev2}}}
\examples{
ev2par("log", theta = c(1.2, 1.5))
ev2par("extt", rho = 0.5, nu = 4)
ev2par("alog", asy = c(0.3, 1), dep = 0.5)
ev2par("smith", param = 0.8)
}
\keyword{multivariate}
