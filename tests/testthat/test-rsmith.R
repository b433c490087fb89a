# Simulation of the Smith field at many sites.

grid_sites <- as.matrix(expand.grid(x = 1:3, y = 1:3))
Sigma0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)

test_that("rsmith has unit Frechet margins at every site", {
  set.seed(51)
  z <- rsmith(4000, grid_sites, Sigma0)
  expect_identical(dim(z), c(4000L, 9L))
  p <- apply(z, 2L, function(v) suppressWarnings(ks.test(exp(-1 / v), "punif"))$p.value)
  # Nine tests: a level of 1e-3 each.
  expect_true(all(p > 1e-3))
})

test_that("every pair of sites has the extremal coefficient 2 Phi(a/2), a = sqrt(h' Sigma^-1 h)", {
  # theta = -log P(Z_s <= 1, Z_t <= 1); the delta-method standard error of
  # its estimate is sqrt((1 - p)/(n p)) with p = exp(-theta).
  set.seed(52)
  n <- 20000L
  z <- rsmith(n, grid_sites, Sigma0)
  Q <- solve(Sigma0)
  for (s in 1:8) for (t in (s + 1):9) {
    h <- grid_sites[t, ] - grid_sites[s, ]
    theta <- 2 * pnorm(sqrt(sum(h * (Q %*% h))) / 2)
    p <- mean(z[, s] <= 1 & z[, t] <= 1)
    se <- sqrt((1 - exp(-theta)) / (n * exp(-theta)))
    expect_lt(abs(-log(p) - theta), 4 * se, label = sprintf("sites %d and %d", s, t))
  }
})

test_that("rsmith is reproducible and checks its arguments", {
  set.seed(53); a <- rsmith(50, grid_sites, Sigma0)
  set.seed(53); b <- rsmith(50, grid_sites, Sigma0)
  expect_identical(a, b)
  bad <- list(
    list(function() rsmith(-1, grid_sites, Sigma0), "`n` must be a single whole number"),
    list(function() rsmith(10, grid_sites[, 1, drop = FALSE], Sigma0), "two columns"),
    list(function() rsmith(10, grid_sites[1, , drop = FALSE], Sigma0), "at least 2 sites"),
    list(function() rsmith(10, rbind(grid_sites, grid_sites[2, ]), Sigma0), "duplicate sites: row 10"),
    list(function() rsmith(10, grid_sites, diag(3)), "2 x 2 matrix"),
    list(function() rsmith(10, grid_sites, matrix(c(1, 0.5, 0, 1), 2)), "symmetric"),
    list(function() rsmith(10, grid_sites, matrix(c(1, 2, 2, 1), 2)), "positive definite")
  )
  for (b in bad) expect_error(b[[1]](), b[[2]], fixed = TRUE)
  # Refusal goes by the condition number, not the size: an elongated but
  # well-conditioned Sigma simulates.
  expect_true(all(is.finite(rsmith(20, grid_sites, diag(c(1, 1e-6))))))
})
