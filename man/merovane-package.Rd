\name{merovane-package}
\alias{merovane-package}
\alias{merovane}
\docType{package}
\title{Tail Dependence of Bivariate Extremes and the Smith Model}
\description{
  Measures how strongly two variables are large together. \code{\link{stdf}}
  integrates the empirical stable tail dependence function
  (\code{\link{ellemp}}) of a sample over the unit square;
  \code{\link{ellsmith2}} and \code{\link{I3smith2}} are the Smith model's
  stable tail dependence function and the integral term of its moment
  equation. The numerical core is compiled code whose results are fixed to
  the last bit by the order of its floating-point operations.
}
\keyword{package}
