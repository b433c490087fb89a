\name{simulate.fitsmith2}
\alias{simulate.fitsmith2}
\alias{simulate.fitsmith}
\alias{simulate.fitbr}
\alias{simulate.fithr}
\alias{simulate.fithr_graph}
\title{Simulate from a Fitted Model}
\description{
  New samples from a fit, drawn exactly by \code{\link{rsmith2}},
  \code{\link{rsmith}}, \code{\link{rbr}} or \code{\link{rhr}} with the
  fitted parameters (a tree fit of \code{fithr(graph = )} along its edges
  by \code{\link{rhrtree}}, another graph fit from its completed Gamma): on the unit Frechet scale, or in the data's units
  when margins are given.
}
\usage{
\method{simulate}{fitsmith2}(object, nsim = 1, seed = NULL, which.k = NULL, n = object$n,
         margins = NULL, \dots)
\method{simulate}{fitsmith}(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, \dots)
\method{simulate}{fitbr}(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, \dots)
\method{simulate}{fithr}(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, \dots)
\method{simulate}{fithr_graph}(object, nsim = 1, seed = NULL, n = object$n, margins = NULL,
         \dots)
}
\arguments{
  \item{object}{a fit of \code{\link{fitsmith2}}, \code{\link{fitsmith}},
    \code{\link{fitbr}} or \code{\link{fithr}} (with or without a graph).}
  \item{nsim}{the number of samples.}
  \item{seed}{as for \code{\link[stats]{simulate}}: \code{NULL}, or an
    integer for \code{set.seed} that leaves the caller's random stream as
    it was.}
  \item{which.k}{for \code{fitsmith2}: the fitted \eqn{k}{k} whose \eqn{a}{a} is
    used; by default the chosen one, else the middle one.}
  \item{n}{the number of rows of each sample; by default the fit's.}
  \item{margins}{a fit of \code{\link{fitmargins}} with one margin per
    variable, in the fit's order (fitted to its named variables in another
    order they are refused): the samples are then mapped to the data's units by
    \eqn{x = F^{-1}(e^{-1/z})}{x = F^-1(exp(-1/z))}.}
  \item{\dots}{ignored.}
}
\value{A list of \code{nsim} matrices (\code{sim_1}, \ldots), each with
  \code{n} rows and a column per variable, with attribute \code{seed} as
  in \code{\link[stats]{simulate}}.}
\seealso{\code{\link{fitmargins}}, \code{\link{pjoint}}}
\examples{
fit <- fitsmith2(claims$loss, claims$alae)
m <- fitmargins(claims[, c("loss", "alae")])
s <- simulate(fit, seed = 1, margins = m)[[1]]
head(s)
}
\keyword{datagen}
