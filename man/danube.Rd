\name{danube}
\alias{danube}
\docType{data}
\title{Summer River Discharges in the Upper Danube Basin}
\description{
  Declustered summer discharges at 31 gauging stations on the Danube and its
  tributaries in Bavaria, 1960--2010, with the stations' coordinates: a
  spatial extremes data set for \code{\link{fitsmith}} and
  \code{\link{fitbr}}, and, with its river network, for the extremal
  tree of \code{fithr(graph = "tree")} (\code{\link{graphs}}).
}
\usage{danube}
\format{
  A list with four components:
  \describe{
    \item{\code{discharge}}{a 428 by 31 numeric matrix of river discharges
      (daily means, in cubic metres per second), one column per station:
      the peaks of the declustered June--August series, between seven and
      ten per year.}
    \item{\code{year}}{integer vector of length 428: the year of each row.}
    \item{\code{stations}}{a data frame with one row per station (the
      columns of \code{discharge}):
      \describe{
        \item{\code{river}}{the river at the gauge.}
        \item{\code{lat}, \code{long}}{latitude and longitude of the gauge,
          in degrees.}
        \item{\code{x}, \code{y}}{planar coordinates in kilometres: the
          equirectangular projection of \code{long} and \code{lat} about
          their means, so that Euclidean distances approximate great-circle
          distances to within about 2\% over the basin.  These are the
          coordinates to pass to the spatial fits.}
        \item{\code{area}}{the size of the station's catchment, as given by
          the source (which states no unit; it orders the catchments by
          size).}
        \item{\code{altitude}}{mean altitude of the catchment, in metres.}
      }
    }
    \item{\code{flow}}{the river network: a 30 by 2 integer matrix of the
      edges between neighbouring gauges, columns \code{from} (upstream)
      and \code{to} (downstream), by station (column of \code{discharge});
      the 31 stations and these edges form a tree.}
  }
}
\details{
  Daily discharges come in clusters of dependent days; declustering (Asadi,
  Davison and Engelke, 2015) keeps one peak per cluster, leaving rows that
  are close to independent in time, so that the rank-based estimators
  apply.
  Dependence in the basin follows the river network as well as distance: two
  stations on the same river are more dependent than their distance alone
  suggests, which is where the isotropic fields fit least well.
}
\source{
  Bavarian Environmental Agency (Bayerisches Landesamt fuer Umwelt),
  \url{https://www.gkd.bayern.de}.

  Taken from the data set \code{danube} (its \code{data_clustered},
  \code{info} and \code{flow_edges}) of the CRAN package \pkg{graphicalExtremes}, version 0.3.5
  (Engelke, Hitz, Gnecco, Hentschel and others), distributed there under
  the GPL-3 and redistributed here under the same licence.  The column
  \code{year} comes from that matrix's row names; \code{x} and \code{y}
  were computed here.
}
\references{
  Asadi, P., Davison, A. C. and Engelke, S. (2015) Extremes on river
  networks. \emph{Annals of Applied Statistics} \bold{9}(4), 2023--2050.

  Engelke, S. and Hitz, A. S. (2020) Graphical models for extremes (with
  discussion). \emph{Journal of the Royal Statistical Society, Series B}
  \bold{82}(4), 871--932.
}
\seealso{
  \code{vignette("merovane")} for the fits of the Smith and Brown--Resnick
  fields to these data.
}
\examples{
dim(danube$discharge)
head(danube$stations)
plot(danube$stations$x, danube$stations$y, asp = 1,
     xlab = "x (km)", ylab = "y (km)", main = "Gauging stations and rivers")
f <- danube$flow
segments(danube$stations$x[f[, 1]], danube$stations$y[f[, 1]],
         danube$stations$x[f[, 2]], danube$stations$y[f[, 2]], col = "blue")
}
\keyword{datasets}
