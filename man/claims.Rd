\name{claims}
\alias{claims}
\docType{data}
\title{General Liability Claims: Indemnity Payment and Expense}
\description{
  The indemnity payment (loss) and the allocated loss adjustment expense
  (ALAE) of 1500 general liability claims of an insurer, the standard
  bivariate sample for dependence between a claim's size and the cost of
  settling it.
}
\usage{claims}
\format{
  A data frame with 1500 rows, one per closed claim, sorted by loss:
  \describe{
    \item{\code{loss}}{indemnity payment, in US dollars.}
    \item{\code{alae}}{allocated loss adjustment expense (claim
      investigation, legal fees and other costs of settling this claim),
      in US dollars.}
    \item{\code{capped}}{\code{TRUE} for the 34 payments that were capped at
      the policy limit, so that the loss itself is larger.}
  }
}
\details{
  The claims were collected by the Insurance Services Office in the United
  States and closed around 1991--1992 (Frees and Valdez, 1998).  Both
  columns are heavy-tailed; large losses tend to come with large expenses.
  The 34 capped losses are right-censored; their ranks are lower bounds,
  which matters little for the rank-based tail estimators here because few
  of them are among the largest losses.  Ties are common (losses are often
  round amounts), so the rank-based functions break them as documented in
  \code{\link{stdf}}.
}
\source{
  Frees, E. W. and Valdez, E. A. (1998) Understanding relationships using
  copulas. \emph{North American Actuarial Journal} \bold{2}(1), 1--25.

  Taken from the data set \code{lossalae} of the CRAN package \pkg{evd}
  (Stephenson, 2002), distributed there under the GPL-3 and redistributed
  here under the same licence; the attribute \code{capped} of that data set
  became the column \code{capped}.
}
\references{
  Klugman, S. A. and Parsa, R. (1999) Fitting bivariate loss distributions
  with copulas. \emph{Insurance: Mathematics and Economics} \bold{24},
  139--148.

  Stephenson, A. G. (2002) evd: extreme value distributions. \emph{R News}
  \bold{2}(2), 31--32.
}
\seealso{
  \code{vignette("merovane")} for a complete analysis of these data.
}
\examples{
str(claims)
# On a common (rank) scale: the joint upper tail is visible.
plot(rank(claims$loss) / 1501, rank(claims$alae) / 1501, pch = ".",
     xlab = "loss (ranks)", ylab = "alae (ranks)")
fit <- fitsmith2(claims$loss, claims$alae, k = 150)
coef(fit)
}
\keyword{datasets}
