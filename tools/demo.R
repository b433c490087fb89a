# The main job: simulate a sample from the Smith model with a known a, fit
# it over a range of k, print the estimates beside the truth and write the
# plots to PNG files.  Then the same question on real data, in its units:
# two Danube gauges, both above their 50-year levels.
library(merovane)

a_true <- 1
n <- 10000L
k <- seq(50L, 1000L, by = 50L)
set.seed(20261222)
z <- rsmith2(n, a_true)
fit <- fitsmith2(z, k = k)
ci <- confint(fit, parm = "a", R = 200L, which.k = "all")

cat(sprintf("Sample of n = %d pairs from the Smith model with a = %g (theta = %.4f)\n\n",
            n, a_true, 2 * pnorm(a_true / 2)))
tab <- as.data.frame(fit, which.k = "all")
boot <- as.data.frame(ci)
tab <- data.frame(k = tab$k, a = tab$a, a.low = boot$lower, a.high = boot$upper,
                  theta = tab$theta, stdf = tab$stdf)
print(tab, digits = 4, row.names = FALSE)
cat(sprintf("\ntruth: a = %g, theta = %.4f; at k = 200: a = %.4f, theta = %.4f\n",
            a_true, 2 * pnorm(a_true / 2), fit$a[fit$k == 200], fit$theta[fit$k == 200]))

# The question most users have: how likely are both variables above their
# 1-in-100 and 1-in-1000 levels together?
cat("\njoint exceedance at k = 200, with 95% bootstrap intervals:\n")
j <- pjoint(fit, p1 = c(0.01, 0.001), which.k = 200L, R = 200L)
print(j[, c("p1", "model", "model.lower", "model.upper", "empirical", "conditional",
            "return.period")], digits = 3, row.names = FALSE)
cat(sprintf("truth: p (2 - theta) = %s\n",
            paste(format(c(0.01, 0.001) * (2 - 2 * pnorm(a_true / 2)), digits = 3), collapse = ", ")))

# On real data, in m^3/s and years: margins' tails by generalised Pareto
# fits above the 90% quantiles, the pair's dependence at k = 40, and the
# joint 50-year question with its bootstrap interval (the seed of the
# README's figures).
cat("\nDanube gauges 2 and 3 (35 km apart), declustered summer peaks 1960-2010:\n")
npy <- nrow(danube$discharge) / length(unique(danube$year))
d2 <- danube$discharge[, 2:3]
m <- fitmargins(d2, u = 0.9, npy = npy)
cat("return levels, m^3/s:\n")
print(rlevels(m, c(10, 50, 100)), digits = 4)
set.seed(20261225)
fd <- fitsmith2(d2, k = 40)
jd <- pjoint(fd, period = 50, margins = m, R = 200L)
cat(sprintf(paste0("both above their 50-year levels (%.0f and %.0f m^3/s): once in %.0f years ",
                   "(95%% interval %.0f-%.0f)\n"),
            jd$x1, jd$x2, jd$return.period, jd$return.period.lower, jd$return.period.upper))

out <- file.path(getwd(), "demo-output")
dir.create(out, showWarnings = FALSE)
files <- c(fit = file.path(out, "fitsmith2.png"), single = file.path(out, "pickands-k200.png"),
           jrl = file.path(out, "danube-jrl50.png"))
png(files[["fit"]], width = 1000, height = 480)
plot(fit, ci = ci, which.k = 200L)
invisible(dev.off())
png(files[["single"]], width = 520, height = 480)
plot(fitsmith2(z, k = 200L))
invisible(dev.off())
png(files[["jrl"]], width = 520, height = 480)
plot(jrl(fd, period = 50, margins = m, R = 200L))
invisible(dev.off())
cat("\nplots written to:\n", paste0("  ", files, "\n"), sep = "")
