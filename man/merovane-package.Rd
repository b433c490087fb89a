\name{merovane-package}
\alias{merovane-package}
\alias{merovane}
\docType{package}
\title{Tail Dependence of Bivariate Extremes and the Smith Model}
\description{
  Measures how strongly two or more variables are large together, from
  ranks: pairs, fields of sites in the plane and many variables.  The
  numerical core is compiled code whose results are fixed to the last bit
  by the order of its floating-point operations.  \code{vignette("merovane")}
  goes from raw data to a joint-exceedance answer.
}
\section{Functions}{
  The empirical tail and the Smith model's functions:
  \describe{
    \item{\code{\link{stdf}}:}{the integral over the unit square of the
      empirical stable tail dependence function of a sample, at one
      \eqn{k}{k}.}
    \item{\code{\link{ellemp}}:}{the empirical stable tail dependence
      function itself, at any points.}
    \item{\code{\link{ellsmith2}}, \code{\link{I3smith2}}:}{the Smith
      model's stable tail dependence function and the integral term of its
      moment equation.}
    \item{\code{\link{smithpar}}:}{the model's parameter in the conventions
      of other software (\eqn{a}{a}, \eqn{\theta}{theta}, \eqn{\chi}{chi},
      evd's \code{dep}, copula's \code{alpha}, the variogram
      \eqn{\Gamma}{Gamma}, \ldots).}
  }
  Pairs:
  \describe{
    \item{\code{\link{rsmith2}}:}{exact simulation of the bivariate Smith
      model.}
    \item{\code{\link{fitsmith2}}:}{the moment estimator of \eqn{a}{a} over
      one or several \eqn{k}{k}, or at a \eqn{k}{k} chosen from the data,
      with intervals, a test of asymptotic dependence and plots.}
    \item{\code{\link{pjoint}}:}{joint exceedance probabilities, conditional
      probabilities and joint return periods from a fit, with intervals.}
    \item{\code{\link{taildep}}:}{the coefficients \eqn{\chi(u)}{chi(u)} and
      \eqn{\bar\chi(u)}{chibar(u)} over thresholds, model-free.}
    \item{\code{\link{gof}}:}{a bootstrap goodness-of-fit test of the Smith
      model, or of any family of \code{fitev2}.}
    \item{\code{\link{fitev2}}, \code{\link{rev2}}, \code{\link{ev2choice}},
      \code{\link{ev2par}}:}{other dependence families for a pair (logistic,
      negative logistic, extremal-t, asymmetric logistic) by the same
      method of moments, their exact simulation, a table that fits them all
      at one \eqn{k}{k} and chooses, and the converter to the peers'
      parametrisations.}
  }
  Fields and many variables:
  \describe{
    \item{\code{\link{rsmith}}, \code{\link{fitsmith}}:}{the Smith field with
      covariance \eqn{\Sigma}{Sigma}: exact simulation at sites of the plane
      and the pairwise moment fit of \eqn{\Sigma}{Sigma}.}
    \item{\code{\link{rbr}}, \code{\link{fitbr}}:}{the Brown-Resnick field
      with a power variogram: exact simulation and pairwise fit.}
    \item{\code{\link{rhr}}, \code{\link{fithr}}:}{the Huesler-Reiss model of
      many variables from its variogram matrix \eqn{\Gamma}{Gamma}: exact
      simulation and the pairwise fit of \eqn{\Gamma}{Gamma}.}
    \item{\code{fithr(graph = )}, \code{\link{edgefreq}}, \code{\link{graphtest}}:}{Hüsler–Reiss
      graphical models (\code{\link{graphs}}): the extremal tree learned as the
      minimum spanning tree of the pairwise \eqn{\Gamma}{Gamma}, or a given
      graph with \eqn{\Gamma}{Gamma} completed so that the precision is zero
      off the edges; the bootstrap frequency of the tree's edges and a
      test of whether the graph is enough; \code{\link{rhrtree}} simulates a
      tree model along its edges.}
  }
  Answers in the data's units:
  \describe{
    \item{\code{\link{fitmargins}}, \code{\link{pmargins}},
      \code{\link{qmargins}}, \code{\link{rlevels}}:}{each margin's tail
      (a generalised Pareto above a threshold, the empirical distribution
      below it), the transforms to and from probabilities and the unit
      Frechet scale, and return levels in years.}
    \item{\code{\link{jrl}}:}{the joint return-level curve of a pair on
      the data scale, with its bootstrap band.}
    \item{\code{simulate()}:}{new data from any fit, on the data scale when
      margins were fitted (\code{\link{simulate.fitsmith2}}).}
  }
  Data: \code{\link{claims}} (liability claims, two variables) and
  \code{\link{danube}} (river discharges at 31 gauges, with the river network).
}
\keyword{package}
