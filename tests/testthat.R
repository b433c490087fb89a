library(testthat)
library(merovane)

test_check("merovane")
