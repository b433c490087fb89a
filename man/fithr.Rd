\name{fithr}
\alias{fithr}
\alias{print.fithr}
\alias{coef.fithr}
\alias{confint.fithr}
\alias{vcov.fithr}
\alias{summary.fithr}
\alias{plot.fithr}
\alias{nobs.fithr}
\alias{fitted.fithr}
\alias{residuals.fithr}
\title{Fit the Huesler-Reiss Model to Many Variables}
\description{
  Estimates the variogram matrix \eqn{\Gamma}{Gamma} of the Hüsler–Reiss
  max-stable model for \eqn{d}{d} variables without coordinates (several
  rivers, several assets) from the pairs' moment estimates.
}
\usage{
fithr(data, k = NULL, ties.method = "expected", cores = 1L, cl = NULL,
      projection = c("weighted", "frobenius"), method = c("moment", "likelihood"),
      graph = NULL, u = NULL, bias = c("none", "corrected", "aggregated"), rho = -1)

\method{print}{fithr}(x, digits = 4L, ...)
\method{coef}{fithr}(object, ...)
\method{confint}{fithr}(object, parm = NULL, level = 0.95, R = 200L,
        type = c("perc", "basic", "norm"), cl = NULL, boot = NULL, ...)
\method{vcov}{fithr}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{summary}{fithr}(object, R = 200L, cl = NULL, boot = NULL, ...)
\method{plot}{fithr}(x, which = c("fit", "stability"), parm = NULL, ...)
\method{nobs}{fithr}(object, ...)
\method{fitted}{fithr}(object, ...)
\method{residuals}{fithr}(object, ...)
}
\arguments{
  \item{data}{a numeric matrix, \eqn{n}{n} observations of \eqn{d}{d} variables
    (columns); gaps are allowed, as in \code{\link{fitsmith}}.}
  \item{k, ties.method, cores, cl, u}{as in \code{\link{fitsmith}}; without
    \code{k} and \code{u}, \eqn{k}{k} is chosen as there, each entry's
    variance along the path from its asymptotic formula.}
  \item{which}{\code{"fit"} or \code{"stability"}, as in
    \code{\link{plot.fitsmith}}; the stability plot shows the entries
    named by \code{parm} (by default the first four).}
  \item{projection}{the norm in which the pairwise matrix is projected
    onto the valid variograms: \code{"weighted"} (each entry by its
    precision, the default) or \code{"frobenius"} (all entries alike, as
    released first; quicker for many variables).}
  \item{graph}{\code{NULL} for the full matrix; \code{"tree"}, an \pkg{igraph}
    object or a two-column matrix of edges for a Hüsler–Reiss graphical
    model, conditionally independent off the edges: see \code{\link{graphs}}.}
  \item{x, object}{a fit, of class \code{"fithr"}.}
  \item{digits}{significant digits to print.}
  \item{parm}{names of entries of \code{coef(fit)}, such as
    \code{"G[1,2]"}; by default all (in \code{confint}).}
  \item{level, R, type, boot}{as in \code{\link{confint.fitsmith}}.}
  \item{\dots}{further arguments, passed to \code{image} in the plot method.}
  \item{method}{\code{"moment"} (the default), or \code{"likelihood"}: the
    censored pairwise likelihood of the pairs, started from the moment
    estimate, with sandwich standard errors; see \code{\link{likelihood}}.}
  \item{bias, rho}{\code{"none"} (the default) for the plain pairwise
    integrals; \code{"aggregated"} or \code{"corrected"} to take each
    pair's \eqn{\hat a_{ij}}{ahat_ij} from its bias-corrected integral, as
    \code{\link{fitsmith}} and \code{\link{fitbr}} do (moment method, no
    \code{graph}; with gaps each pair on its own joint rows): see Bias
    correction in Details.
    \code{rho} as in \code{\link{fitsmith2}}.}
}
\details{
  Each pair of variables is fitted by the bivariate moment estimator of
  \code{\link{fitsmith2}} on the same pairwise machinery as the spatial
  fits, and \eqn{\Gamma_{ij} = \hat a_{ij}^2}{Gamma_ij = ahat_ij^2} (graphicalExtremes'
  convention); an independent pair (\eqn{\hat a = \infty}{ahat = Inf}) is held at
  \eqn{a = 12}{a = 12}, where \eqn{\theta = 2}{theta = 2} to within \eqn{10^{-9}}{10^-9}. A variogram
  matrix must be conditionally negative definite: \eqn{-P\Gamma P/2}{-P Gamma P/2}, with
  \eqn{P = I - 11^\top/d}{P = I - 11'/d}, positive semi-definite. The pairwise matrix is
  projected onto the nearest such matrix in the norm
  \eqn{\sum_{i<j} w_{ij}(G_{ij} - \hat\Gamma_{ij})^2}{sum over i < j of w_ij (G_ij - Gammahat_ij)^2}
  that weights each entry by the inverse of its asymptotic variance,
  \eqn{w_{ij} = k_{ij}/(2 a_{ij} \sigma(a_{ij}))^2}{w_ij = k_ij / (2 a_ij sigma(a_ij))^2}
  (\eqn{\sigma}{sigma} as in \code{\link{fitsmith2}}, \eqn{a}{a} held in
  \eqn{[0.25, 12]}{[0.25, 12]}, weights below \eqn{10^{-4}}{10^-4} of the largest raised to it):
  a nearly independent pair, whose \eqn{\Gamma}{Gamma} is barely determined, then
  gives way instead of moving the well-determined entries.  The minimiser
  is found by the alternating direction method of multipliers between
  the weighted fit with a zero diagonal and the cone above (Hayden and
  Wells' projection, one eigendecomposition per step), until the two
  agree and a step moves no entry by more than \eqn{10^{-9}}{10^-9} of the
  largest.  It starts from the nearest matrix of squared distances
  between points in few dimensions, found by quasi-Newton steps over the
  points, dimensions being added while its optimality conditions fail
  (Burer and Monteiro), and from the multipliers those conditions give:
  the nearest variogram of a field's pairwise matrix usually has a low
  embedding dimension, and the method then needs a few steps instead of
  hundreds.  When most of the multipliers' eigenvalues are positive (a
  minimiser far from low-dimensional) it starts at the pairwise matrix.
  \code{projection = "frobenius"} takes all weights equal.  A
  message says when the projection moved the matrix, how many
  entries it moved by more than their standard error, and which; the
  shifts are in \code{pairs$moved.se}.  The fit warns as the spatial fits
  do (\eqn{k < 10}{k < 10}, \eqn{k > n/2}{k > n/2}, wide pair tails, nearly every pair
  independent).  \code{confint}, \code{vcov} and \code{summary} bootstrap
  over observations; \code{summary} gives each entry with its bootstrap
  standard error and 95\% percentile interval, as for
  \code{\link{fitsmith}} (the first 30 rows printed, all in
  \code{$table}).

  \bold{Bias correction.}  With \code{bias} other than \code{"none"}, each
  pair's integral at \eqn{k}{k} is the one
  \code{fitsmith2(data[, i], data[, j], k, bias = bias, rho = rho)} gives,
  from the pair's own path of \eqn{k}{k} (as for \code{\link{fitsmith}}),
  \eqn{\Gamma_{ij}}{Gamma_ij} is the square of the \eqn{a}{a} that solves
  the moment equation at it, and the pairwise matrix is projected as
  above.  The corrected integral \eqn{h^\top S}{h' S} has variance
  \eqn{V(a)\, h^\top \Sigma h}{V(a) h' Sigma h} against the plain one's
  \eqn{V(a)/k}{V(a) / k}: each entry's standard error (\code{pairs$se},
  and the units of \code{moved.se}) grows by
  \eqn{\sqrt{k\, h^\top \Sigma h}}{sqrt(k h' Sigma h)}, a factor common to
  the pairs (they share the weights \eqn{h}{h}), so the projection's norm
  is unchanged; with \code{rho = NA} the factor is taken at the pairs'
  median \eqn{\rho}{rho}, without the estimated \eqn{\rho}{rho}'s share.
  With gaps each pair is corrected on its own joint rows at its own
  \eqn{k_{ij}}{k_ij}, as \code{\link{fitsmith}} does, with its own weights
  \eqn{h_{ij}}{h_ij}: its entry's factor
  \eqn{\sqrt{k_{ij}\, h_{ij}^\top \Sigma_{ij} h_{ij}}}{sqrt(k_ij h_ij' Sigma_ij h_ij)}
  (at its own \eqn{\rho}{rho} when estimated) differs from pair to pair
  and so weighs in the projection's norm, in the fit and in every
  bootstrap replicate alike; every pair needs at least 80 joint rows.
  The plain fit is kept in \code{uncorrected} (\code{Gamma},
  \code{Gamma.pairwise}, \code{empirical}), the correction in \code{bias}
  (as for \code{\link{fitsmith}}), and the print says the integrals are
  corrected; \code{confint}, \code{vcov} and \code{summary} correct
  every bootstrap replicate the same way.  Without \code{k} and
  \code{u}, \eqn{k}{k} is chosen on the plain path.  The correction
  refuses a pair with fewer than 80 joint rows, \eqn{n < 80}{n < 80},
  \code{method = "likelihood"} (as
  \code{\link{fitsmith}} does) and \code{graph}, whose fit reads only
  the edges' pairs and completes \eqn{\Gamma}{Gamma} from them.
  For \eqn{d = 5}{d = 5}, \eqn{\Gamma_{ij} = |i - j|}{Gamma_ij = |i - j|},
  \eqn{n}{n} = 5000 and 20000, \eqn{k = n/50}{k = n/50} and \eqn{n/20}{n/20}
  (100 data sets), the aggregated fit of exact vectors had every lag's
  mean bias within 0.036 at 0.52--0.92 of the plain RMSE, its intervals
  covering 92--98\%; with light-tailed noise, whose bias over \eqn{k}{k}
  up to \eqn{n/4}{n/4} is not of the max-stable form, it biased every
  entry down by 0.12--0.19, its percentile intervals covering 57--95\%
  (the plain ones 93--98\%) and its RMSE above the plain one's at lag 1
  in three of the four cells (1.18--1.84 times); estimating \eqn{\rho}{rho}
  per pair (\code{rho = NA}) left lags 1--2 biased down and pushed lags
  3--4 up, at 1.5--3.4 times the sd.  The default stays \code{"none"}.
  % Figures: FIELD_BIAS_MODEL=hr Rscript --vanilla bench/field-bias.R 100 100 100 (README, NEWS.md); FIELD_BIAS_RHO=NA FIELD_BIAS_DESIGNS=DoA ... 100 0 100 5000
  With 20\% of each variable's values removed at random from the data
  sets at \eqn{n}{n} = 5000, the aggregated fit of exact vectors had every
  lag's mean bias within 0.019 (plain \eqn{-0.028}{-0.028} to
  \eqn{-0.26}{-0.26}) at 0.54--0.91 of the plain RMSE; with the noise
  every lag was biased down by 0.11--0.21.
  % Figures: FIELD_BIAS_GAPS=0.2 FIELD_BIAS_MODEL=hr BENCH_CORES=2 Rscript --vanilla bench/field-bias.R 100 0 100 5000 (README)

  \code{plot} shows the matrices of the pairwise empirical extremal
  coefficients and of the fitted ones, \eqn{2\Phi(\sqrt{\Gamma_{ij}}/2)}{2 Phi(sqrt(Gamma_ij)/2)},
  with a colour key, the variables named by the column names of
  \code{data}.
}
\value{An object of class \code{"fithr"}: a list with \code{Gamma}, the
  pairwise matrix before projection \code{Gamma.pairwise}, \code{moved}
  (the largest change relative to the largest entry), \code{pairs} (a row
  per pair: \code{i}, \code{j}, \code{nobs}, \code{k}, \code{a},
  \code{empirical}, \code{model}, \code{residual}, \code{theta}, the
  standard error \code{se} of the pairwise entry and the projection's
  shift \code{moved.se} in those units), \code{k}, \code{n}, \code{data},
  \code{informative}, \code{ties.method} and \code{call}; when \eqn{k}{k}
  was chosen, also \code{k.chosen} and \code{path}, as in
  \code{\link{fitsmith}}, with the projected entries along the path.
  \code{coef} gives the upper triangle of \eqn{\Gamma}{Gamma}, named
  \code{G[i,j]}.  With \code{bias} other than \code{"none"}, \code{pairs}
  holds the corrected integrals and their entries, and the fit also has
  \code{uncorrected} and \code{bias}, as described in Details.}
\references{
  Hüsler, J. and Reiss, R.-D. (1989). Maxima of normal random vectors:
  between independence and complete dependence. \emph{Statistics and
  Probability Letters}, \bold{7}, 283--286.

  Glunt, W., Hayden, T. L., Hong, S. and Wells, J. (1990). An
  alternating projection algorithm for computing the nearest Euclidean
  distance matrix. \emph{SIAM Journal on Matrix Analysis and
  Applications}, \bold{11}, 589--600.

  Burer, S. and Monteiro, R. D. C. (2003). A nonlinear programming
  algorithm for solving semidefinite programs via low-rank
  factorization. \emph{Mathematical Programming, Series B}, \bold{95},
  329--357.

  Hayden, T. L. and Wells, J. (1988). Approximation by matrices positive
  semidefinite on a subspace. \emph{Linear Algebra and its Applications},
  \bold{109}, 115--130.

  Boyd, S., Parikh, N., Chu, E., Peleato, B. and Eckstein, J. (2011).
  Distributed optimization and statistical learning via the alternating
  direction method of multipliers. \emph{Foundations and Trends in
  Machine Learning}, \bold{3}, 1--122.

  Engelke, S. and Hitz, A. S. (2020). Graphical models for extremes.
  \emph{Journal of the Royal Statistical Society, Series B}, \bold{82},
  871--932.
}
\seealso{\code{\link{graphs}} for \code{graph = }, \code{\link{likelihood}},
  \code{\link{rhr}}, \code{\link{fitsmith2}}, \code{\link{fitbr}}}
\examples{
set.seed(1)
G <- abs(outer(1:4, 1:4, "-"))
x <- rhr(2000, G)
fit <- fithr(x, k = 100)
fit
\donttest{
confint(fit, R = 50)
summary(fit, R = 50)
plot(fit)
}
# The Danube: the extremal tree learned from the discharges against the
# river network (danube$flow), and the graph test of the tree.
tree <- fithr(danube$discharge, k = 50, graph = "tree")
key <- function(i, j) paste(pmin(i, j), pmax(i, j))
sum(key(tree$edges$i, tree$edges$j) \%in\% key(danube$flow[, 1], danube$flow[, 2]))
plot(tree, coord = danube$stations[, c("x", "y")], against = danube$flow)
\donttest{
graphtest(tree, R = 50)
}
}
\keyword{multivariate}
