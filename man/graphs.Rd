\name{graphs}
\alias{graphs}
\alias{print.fithr_graph}
\alias{coef.fithr_graph}
\alias{confint.fithr_graph}
\alias{summary.fithr_graph}
\alias{vcov.fithr_graph}
\alias{plot.fithr_graph}
\alias{nobs.fithr_graph}
\alias{edgefreq}
\alias{graphtest}
\alias{print.graphtest}
\alias{rhrtree}
\alias{$.fithr_graph}
\alias{[[.fithr_graph}
\title{Huesler-Reiss Graphical Models: Extremal Trees and Given Graphs}
\description{
  \code{fithr(data, k, graph = )} fits the Hüsler–Reiss model whose
  variables are conditionally independent off the edges of a graph: the
  extremal tree learned from the data (\code{graph = "tree"}) or a given
  connected graph.  \code{edgefreq} gives the bootstrap frequency of each
  edge of a learned tree, \code{graphtest} tells whether the graph is
  enough, and \code{confint} bootstraps the edges' parameters.
  \code{rhrtree} simulates the Hüsler–Reiss model of a tree exactly, from
  the tree and its edges' \eqn{\Gamma}{Gamma}, in time of order
  \eqn{n d^2}{n d^2} (\code{rhr}: \eqn{d^4 + n d^3}{d^4 + n d^3}) and memory
  linear in \eqn{d}{d}.
}
\usage{
\method{print}{fithr_graph}(x, digits = 4L, ...)
\method{coef}{fithr_graph}(object, ...)
\method{confint}{fithr_graph}(object, parm = NULL, level = 0.95, R = 200L,
        type = c("perc", "basic", "norm"), cl = NULL, ...)
\method{summary}{fithr_graph}(object, R = 200L, cl = NULL, ...)
\method{vcov}{fithr_graph}(object, R = 200L, cl = NULL, ...)
\method{plot}{fithr_graph}(x, coord = NULL, freq = NULL, labels = TRUE, against = NULL,
     which = c("fit", "stability"), parm = NULL, ...)
\method{nobs}{fithr_graph}(object, ...)
\method{$}{fithr_graph}(x, name)
\method{[[}{fithr_graph}(x, i, ...)
edgefreq(object, R = 200L, cl = NULL)
graphtest(object, R = 200L, cl = NULL)
\method{print}{graphtest}(x, digits = 4L, ...)
rhrtree(n, tree, Gamma)
}
\arguments{
  \item{x, object}{a fit of \code{fithr(graph = )}, of class
    \code{"fithr_graph"}; for \code{print.graphtest}, a result of
    \code{graphtest}.}
  \item{digits}{significant digits to print.}
  \item{name, i}{an element of the fit, as for a list; \code{"Gamma"} and
    \code{"Theta"} of a tree are formed from its edges.}
  \item{parm}{names of entries of \code{coef(fit)}, such as \code{"G[1,2]"};
    by default all.}
  \item{cl}{a cluster for the bootstrap refits, as in \code{\link{fitsmith}}.}
  \item{level, R, type}{as in \code{\link{confint.fitsmith}}; \code{R} is the
    number of bootstrap samples.}
  \item{coord}{the sites of the variables, a two-column matrix (as
    \code{danube$stations[, c("x", "y")]}); by default a Kamada–Kawai layout
    of the graph with edge lengths \eqn{\sqrt{\Gamma_e}}{sqrt(Gamma_e)}.}
  \item{freq}{\code{edgefreq()} of the fit, to colour the edges by their
    bootstrap frequency instead of their \eqn{\Gamma}{Gamma}.}
  \item{labels}{whether to name the vertices.}
  \item{against}{a graph to compare with, in any form \code{graph} takes but
    \code{"tree"} (as \code{danube$flow}), drawn beneath in dashed grey.}
  \item{which}{\code{"fit"}, the graph, or \code{"stability"}: for a fit
    that chose \eqn{k}{k}, the path of \code{\link{fithr}} it was chosen
    from, as in \code{\link{plot.fithr}} (\code{parm} then names entries of
    that path, by default the first four).}
  \item{\dots}{further arguments, passed to \code{plot} in the plot method.}
  \item{n}{the number of observations to draw.}
  \item{tree}{a tree on the vertices \eqn{1, \ldots, d}{1, ..., d}: a
    two-column matrix of its \eqn{d - 1}{d - 1} edges (by vertex number,
    so \eqn{d}{d} is one more than the number of rows), or an \pkg{igraph}
    object.}
  \item{Gamma}{the edges' \eqn{\Gamma_e \ge 0}{Gamma_e >= 0}, one per edge of
    \code{tree} in its order (of its rows, or of \code{igraph::E(tree)});
    for a tree fit, \code{rhrtree(n, fit$graph, coef(fit))}.}
}
\details{
  The argument \code{graph} of \code{\link{fithr}} is \code{"tree"}, an
  \pkg{igraph} object with one vertex per column of \code{data} (matched by
  name when both have names, else in order), or a two-column matrix (or
  data frame) of edges, by column number or column name; the graph must be connected,
  without loops or repeated edges.  Gaps in \code{data} are allowed.

  In the Hüsler–Reiss model \eqn{Y_i}{Y_i} and \eqn{Y_j}{Y_j} are
  conditionally independent given the other variables exactly when
  \eqn{\Theta_{ij} = 0}{Theta_ij = 0}, where the precision matrix
  \eqn{\Theta}{Theta} is the pseudo-inverse of \eqn{\Sigma = -P\Gamma P/2}{Sigma
  = -P Gamma P / 2}, \eqn{P = I - 11^\top/d}{P = I - 11'/d} (Engelke and Hitz,
  2020; Hentschel, Engelke and Segers, 2022).  The fit estimates
  \eqn{\Gamma_{ij}}{Gamma_ij} for the edges only, by the pairwise moment
  estimate of \code{\link{fithr}} (the same pairwise step, with its gaps,
  \code{k}, \code{cl} and its refusal of pairs with too few joint
  observations), and completes the matrix:
  \itemize{
    \item on a tree, \eqn{\Gamma}{Gamma} is additive along paths: each other
      entry is the sum of the edges' \eqn{\Gamma}{Gamma} on the path between
      the two variables, and \eqn{\Theta}{Theta} is the graph Laplacian with
      edge weights \eqn{1/\Gamma_e}{1 / Gamma_e};
    \item on a general graph, \eqn{\Theta = \sum_e w_e (e_i - e_j)(e_i -
      e_j)^\top}{Theta = sum_e w_e (e_i - e_j)(e_i - e_j)'} is zero off the
      edges by construction, and the weights maximise the concave
      \eqn{\log \mathrm{pdet}\,\Theta - \sum_e w_e \hat\Gamma_e}{log pdet(Theta)
      - sum_e w_e Gammahat_e}, whose gradient is the difference between the
      model's and the estimated \eqn{\Gamma}{Gamma} on the edges: at the
      maximum the completion matches the estimates on the edges.  Newton's
      method finds it from the tree-like start \eqn{w_e = 1/\hat\Gamma_e}{w_e =
      1 / Gammahat_e}.  When the edges' estimates admit no such completion
      (for example a triangle whose \eqn{\sqrt{\Gamma}}{sqrt(Gamma)} break the
      triangle inequality) the function is unbounded and the fit stops
      with an error.
  }
  \code{graph = "tree"} estimates every pair and takes the minimum spanning
  tree with weights \eqn{\hat\Gamma_{ij}}{Gammahat_ij} (Engelke and Volgushev,
  2022), so it needs all \eqn{d(d-1)/2}{d(d-1)/2} pairs; a given tree needs only
  its \eqn{d - 1}{d - 1} neighbour pairs, which is how the fit scales to a thousand
  variables and more.  On a tree (learned or given) the fit keeps the edges
  only, and \code{fit$Gamma} and \code{fit$Theta}, dense \eqn{d \times d}{d x d}
  matrices, are formed from them each time they are asked for, so that the
  fit itself grows linearly in \eqn{d}{d}; on a general graph they are the
  result of Newton's method and are kept.

  Since the completed \eqn{\Gamma}{Gamma} is a variogram, \code{\link{rhr}}
  simulates the tree or graph model exactly, by the same algorithm as any
  other \eqn{\Gamma}{Gamma}.  \code{rhrtree} draws the same law for a tree without
  \eqn{\Gamma}{Gamma}: by the extremal functions of \code{rhr}, where the
  Gaussian vector \eqn{W - W_j}{W - W_j} of site \eqn{j}{j} comes from a
  random walk \eqn{W}{W} from vertex 1 with independent
  \eqn{N(0, \Gamma_e)}{N(0, Gamma_e)} increments along the edges (whose
  variogram is the tree's path sums, whatever the root), instead of a
  decomposition of a \eqn{d \times d}{d x d} covariance for every site.

  \code{confint} resamples the observations and refits the edges'
  \eqn{\Gamma}{Gamma} on the fitted graph (a learned tree held fixed);
  \code{vcov} is the covariance of the same replicates.
  \code{edgefreq} learns the tree again from each bootstrap sample and gives
  the share of samples that contain each edge of the fitted tree.
  \code{summary} gives, from one bootstrap, each edge's \eqn{\Gamma}{Gamma}
  with its standard error and the replicates' 2.5\% and 97.5\% quantiles
  and, for a learned tree fitted by moments, its \code{edgefreq}; a
  likelihood fit's replicates refit the likelihood (its \code{summary}
  takes \code{boot =}, as in \code{\link{summary.likfit}}).

  \code{graphtest} compares, for every pair, the empirical extremal
  coefficient \eqn{\hat\theta_{ij} = \hat\ell(1,1)}{thetahat_ij = lhat(1, 1)}
  with the graph fit's \eqn{2\Phi(\sqrt{\Gamma_{ij}}/2)}{2 Phi(sqrt(Gamma_ij)/2)}, and with
  that of the full fit \code{fithr(data, k)} for reference.  Each difference
  is divided by its bootstrap standard deviation (\code{z.graph},
  \code{z.full} in \code{$pairs}); the statistic is the mean of the squares
  over all pairs, and its p-value the share of bootstrap samples whose
  statistic, with the differences centred at the observed ones, is at
  least as large.  The bootstrap refits on the graph of the fit, so the
  test is conditional on a learned tree.  A small p-value for the graph
  says that it misses dependence; the full fit's line shows what
  the same statistic gives without the graph.
}
\value{
  \code{fithr(graph = )} returns an object of class \code{"fithr_graph"}, a
  list with \code{Gamma} and \code{Theta} (\eqn{d \times d}{d x d}),
  \code{edges} (a data frame of the edges \code{i < j} with \code{nobs}, the
  pairwise \code{Gamma} and the empirical extremal coefficient
  \code{theta}), the \pkg{igraph} object \code{graph} with the edges'
  \eqn{\Gamma}{Gamma} as weights, \code{learned}, \code{tree}, \code{pairs}
  (all pairs' estimates for a learned tree, else \code{NULL}),
  \code{iterations} (Newton steps), \code{k}, \code{n}, \code{data},
  \code{ties.method} and \code{call}; on a tree \code{Gamma} and \code{Theta}
  are stored as \code{NULL} and formed by \code{fit$Gamma},
  \code{fit[["Gamma"]]} (and the same for \code{Theta}).  \code{coef} gives the edges'
  \eqn{\Gamma}{Gamma}, named \code{G[i,j]}.  \code{rhrtree} returns an
  \eqn{n \times d}{n x d} matrix with unit Fréchet margins.

  \code{edgefreq} returns the frequencies named by the edges.
  \code{summary} returns a list of class \code{"summary_fithr_graph"}
  whose \code{table} holds \code{estimate}, \code{se}, \code{lower},
  \code{upper} (and \code{edgefreq}) by edge.
  \code{graphtest} returns a list of class \code{"graphtest"}: \code{table}
  (statistic, p-value and share of pairs with
  \eqn{|z| > 2}{|z| > 2}, for the graph and the full fit), \code{pairs}, \code{R}
  and \code{k}.
}
\section{Performance}{
  % Rscript bench/graphs.R 50 30 200 (recovery and RMSE re-run as 50 30 0)
  Measured on random trees with edge
  \eqn{\Gamma}{Gamma} uniform on [0.2, 2]; 50 trees per line):
  \itemize{
    \item share of wrong edges of the learned tree, \code{fithr} and, on
      the same data, the minimum spanning tree of the empirical variogram
      of Engelke and Volgushev (2022): \eqn{d = 20}{d = 20}, \eqn{n = 1000}{n = 1000},
      \eqn{k = 100}{k = 100}: 0.016 and 0.003 (0.008 from the pairwise
      \eqn{\Gamma}{Gamma} of \code{fithr(method = "likelihood")});
      \eqn{d = 50}{d = 50}: 0.019 and 0.002 (0.011); at
      \eqn{n = 10^4}{n = 10^4}, \eqn{k = 500}{k = 500}, none for all three;
    \item \eqn{\Gamma}{Gamma} on a known tree, \eqn{d = 50}{d = 50}, \eqn{n =
      1000}{n = 1000}: RMSE over all entries 0.814 given the tree, 0.834 on the
      learned tree, 1.387 for the unconstrained \code{fithr} (41\% lower; 30
      data sets);
    \item \code{danube}: of the 30 edges of the tree learned at \eqn{k = 30, 50,
      85}{k = 30, 50, 85}, 20, 23 and 26 are river-network edges
      (\code{danube$flow}); over 200 bootstrap samples at \eqn{k = 50}{k = 50}
      mean 22.3, sd 1.6 (the empirical-variogram tree: 23, 23, 24; 22.7, sd 1.7);
    \item a given tree with \eqn{d = 1000}{d = 1000}, \eqn{n = 1000}{n = 1000}: 0.16 s,
      and a live peak of R's vector heap during the fit of 9.8 MB (2.2, 5.2
      and 19.0 MB at \eqn{d = 250, 500, 2000}{d = 250, 500, 2000}: linear in
      \eqn{d}{d}); with \code{fit$Gamma} and \code{fit$Theta} formed, 22.2 MB
      at \eqn{d = 1000}{d = 1000} and 91.2 MB at \eqn{d = 2000}{d = 2000}.
      % Rscript bench/graphs-scale.R
  }
  % Rscript bench/graphs-inference.R 100 100
  On 100 data sets (
  \eqn{R = 100}{R = 100}, \eqn{n = 2000}{n = 2000}, \eqn{k = 100}{k = 100}):
  \code{graphtest} at level 5\% rejects a right tree (5 variables) in 4\% of the
  data sets (3\% with noise), the learned tree of the corners of a square
  in 86\% and the 5-cycle fitted to the corners of a pentagon in 99\%; the
  95\% percentile intervals of the four edges cover 94--98\%.
}
\references{
  Engelke, S. and Hitz, A. S. (2020). Graphical models for extremes (with
  discussion). \emph{Journal of the Royal Statistical Society, Series B},
  \bold{82}, 871--932.

  Engelke, S. and Volgushev, S. (2022). Structure learning for extremal
  tree models. \emph{Journal of the Royal Statistical Society, Series B},
  \bold{84}, 2055--2087.

  Hentschel, M., Engelke, S. and Segers, J. (2022). Statistical inference
  for Hüsler–Reiss graphical models through matrix completions.
  arXiv:2210.14292.
}
\seealso{\code{\link{fithr}}, \code{\link{rhr}}, \code{\link{danube}} (with the
  river network \code{danube$flow})}
\examples{
# The tree 1-2, 2-3, 2-4 with edge Gamma 0.5, 1, 2: the other entries are
# the sums along the paths.
G <- rbind(c(0, 0.5, 1.5, 2.5), c(0.5, 0, 1, 2), c(1.5, 1, 0, 3), c(2.5, 2, 3, 0))
set.seed(1)
x <- rhr(1000, G)
fit <- fithr(x, k = 100, graph = "tree")
fit
round(fit$Gamma, 2)
# On a 4-cycle the precision is zero across the cycle.
cyc <- fithr(x, k = 100, graph = rbind(c(1, 2), c(2, 3), c(3, 4), c(1, 4)))
round(cyc$Theta, 3)
# The same tree drawn along its edges, and new data from the fitted tree.
y <- rhrtree(1000, rbind(c(1, 2), c(2, 3), c(2, 4)), c(0.5, 1, 2))
y2 <- rhrtree(1000, fit$graph, coef(fit))
\donttest{
graphtest(fit, R = 50)
fq <- edgefreq(fit, R = 50)
plot(fit, freq = fq)
}
}
\keyword{multivariate}
