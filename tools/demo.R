# The three routines through .C, beside their worked values.
library(merovane)

stdf_C <- function(r1, r2, k) {
  .C("stdf", as.integer(r1), as.integer(r2), length(r1), as.integer(k),
     out = double(1), PACKAGE = "merovane")$out
}
ell_C <- function(x, y, a) .C("ellsmith2", c(x, y), a, out = double(1), PACKAGE = "merovane")$out
I3_C <- function(x, a) .C("I3smith2", x, a, out = double(1), PACKAGE = "merovane")$out

rows <- list(
  list("stdf(1:5, 5:1, k = 2)",           stdf_C(1:5, 5:1, 2),               "1"),
  list("stdf(c(3,1,2), c(1,3,2), k = 3)", stdf_C(c(3, 1, 2), c(1, 3, 2), 3), "0.8240740740740741"),
  list("stdf(1:3, c(1,3,2), k = 3)",      stdf_C(1:3, c(1, 3, 2), 3),        "0.7129629629629631"),
  list("ellsmith2(1, 1, a = 1)",          ell_C(1, 1, 1),                    "1.382924922548"),
  list("ellsmith2(1, 2, a = 1)",          ell_C(1, 2, 1),                    "2.190610115237"),
  list("ellsmith2(3, 1, a = 1)",          ell_C(3, 1, 1),                    "3.109855563444"),
  list("ellsmith2(1, 1, a = 2)",          ell_C(1, 1, 2),                    "1.682689492137"),
  list("I3smith2(1, a = 1)",              I3_C(1, 1),                        "0.873063262493"),
  list("I3smith2(0.5, a = 1)",            I3_C(0.5, 1),                      "0.708672423594"),
  list("I3smith2(0.1, a = 0.5)",          I3_C(0.1, 0.5),                    "0.128401765025")
)
cat(sprintf("%-34s %-20s %s\n", "call", "result", "worked value"))
for (r in rows) cat(sprintf("%-34s %-20.16g %s\n", r[[1]], r[[2]], r[[3]]))
