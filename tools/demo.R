# The main job: simulate a sample from the Smith model with a known a, fit
# it over a range of k, print the estimates beside the truth and write the
# plots to PNG files.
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

out <- file.path(getwd(), "demo-output")
dir.create(out, showWarnings = FALSE)
files <- c(fit = file.path(out, "fitsmith2.png"), single = file.path(out, "pickands-k200.png"))
png(files[["fit"]], width = 1000, height = 480)
plot(fit, ci = ci, which.k = 200L)
invisible(dev.off())
png(files[["single"]], width = 520, height = 480)
plot(fitsmith2(z, k = 200L))
invisible(dev.off())
cat("\nplots written to:\n", paste0("  ", files, "\n"), sep = "")
