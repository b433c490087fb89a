\name{as.data.frame.fitsmith2}
\alias{as.data.frame.fitsmith2}
\alias{as.data.frame.fitev2}
\alias{as.data.frame.fitsmith}
\alias{as.data.frame.fitbr}
\alias{as.data.frame.fithr}
\alias{as.data.frame.fithr_graph}
\alias{as.data.frame.merovane_ci}
\title{Fits and Intervals as Data Frames}
\description{
  The estimates of a fit, or the intervals of \code{confint}, as a data
  frame with a row per estimate, ready for a table or for \pkg{ggplot2}.
}
\usage{
\method{as.data.frame}{fitsmith2}(x, row.names = NULL, optional = FALSE, which.k = NULL,
              level = 0.95, ...)
\method{as.data.frame}{fitev2}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{fitsmith}(x, row.names = NULL, optional = FALSE,
              what = c("coef", "pairs", "path"), ...)
\method{as.data.frame}{fitbr}(x, row.names = NULL, optional = FALSE,
              what = c("coef", "pairs", "path"), ...)
\method{as.data.frame}{fithr}(x, row.names = NULL, optional = FALSE,
              what = c("coef", "pairs", "path"), ...)
\method{as.data.frame}{fithr_graph}(x, row.names = NULL, optional = FALSE,
              what = c("coef", "pairs", "path"), ...)
\method{as.data.frame}{merovane_ci}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x}{a fit of \code{\link{fitsmith2}}, \code{\link{fitev2}},
    \code{\link{fitsmith}}, \code{\link{fitbr}} or \code{\link{fithr}}
    (with or without a graph, whose \code{coef} holds its edges), or
    the result of \code{confint} of one of them.}
  \item{row.names}{\code{NULL} or row names for the result.}
  \item{optional}{not used; there for the generic.}
  \item{which.k}{the \eqn{k}{k} of the rows: by default the chosen
    \eqn{k}{k} (every fitted \eqn{k}{k} when \code{k} was given), one of
    the fitted \eqn{k}{k}, or \code{"all"} for the whole path.}
  \item{level}{the level of the Wald interval.}
  \item{what}{\code{"coef"}: a row per entry of \code{coef(x)};
    \code{"pairs"}: the fit's table of pairs; \code{"path"}: a row per
    \eqn{k}{k} and parameter of the path \eqn{k}{k} was chosen from (only
    for a fit that chose \eqn{k}{k}).}
  \item{\dots}{not used.}
}
\value{
  A data frame.  For \code{fitsmith2}: \code{k}, \code{a}, \code{se} (the
  asymptotic standard error), \code{lower} and \code{upper} (the Wald
  interval, cut at 0), \code{theta}, \code{stdf} (the empirical
  integral), \code{chosen} (whether \eqn{k}{k} is the chosen one;
  \code{NA} when \eqn{k}{k} was given) and \code{n}.  For \code{fitev2}: a
  row per parameter and one for \code{theta}, with \code{model},
  \code{term}, \code{estimate}, \code{se}, \code{k} and \code{n}.  For
  the field fits with \code{what = "coef"}: \code{term},
  \code{estimate}, \code{k} and \code{n}; with \code{what = "path"}:
  \code{k}, \code{term}, \code{estimate}, \code{lower}, \code{upper} (the
  path's pointwise interval) and \code{chosen}.  For intervals:
  \code{term}, \code{k} (for the bivariate fits), \code{lower},
  \code{upper}, \code{level} and \code{type}, the kind of interval as
  \code{confint}'s \code{type} takes it (\code{"perc"}, \code{"basic"},
  \code{"norm"} or \code{"wald"}).
}
\seealso{\code{\link{fitsmith2}}, \code{\link{fitsmith}}, \code{\link{fitev2}}}
\examples{
set.seed(1)
z <- rsmith2(2000, a = 1)
fit <- fitsmith2(z)
as.data.frame(fit)
head(as.data.frame(fit, which.k = "all"))
as.data.frame(confint(fit, type = "wald"))
}
\keyword{manip}
