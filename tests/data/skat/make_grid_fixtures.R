# Reference values of SKAT-O on fine rho grids (--skatondiv): the own test of
# the "indep" and "fam" genes of make_fixtures.R, read back from their .mat
# files, by the full-matrix formulas of kernel_reference.R (the integrand
# compares every rho at every point).  The scores are multiplied by a factor
# f (the scale divided by f^2) so that the optimal rho moves inside the grid
# and the p-values get small.
# Run from this folder:  Rscript make_grid_fixtures.R
# Writes: grid_expected.tsv (case, quantity, value).
options(digits = 17)
source("kernel_reference.R")
rd <- function(f) as.matrix(read.table(f))
expected <- data.frame(case = character(), quantity = character(), value = character(), stringsAsFactors = FALSE)
put <- function(case, quantity, value)
  expected[nrow(expected) + 1, ] <<- list(case, quantity, trimws(formatC(value, digits = 17, format = "g")))

# The own test's scores S = G r and scale of a gene.
own_terms <- function(prefix, related) {
  G <- rd(paste0(prefix, "_G.mat")); Y <- as.vector(rd(paste0(prefix, "_Y.mat")))
  n <- ncol(G); one <- rep(1, n)
  Phi <- if (related) rd(paste0(prefix, "_phi.mat")) else diag(n)
  Pinv <- solve(Phi)
  cc <- 1 / as.numeric(t(one) %*% Pinv %*% one); mw <- cc * as.vector(Pinv %*% one)
  list(S = as.vector(G %*% (Y - mw * sum(Y))), H = cov(t(G)), w = as.vector(rd(paste0(prefix, "_w.mat"))),
       scale = as.numeric(t(Y) %*% Phi %*% Y - cc * sum(Y)^2))
}

for (cs in list(list("indep", FALSE), list("fam", TRUE))) {
  tt <- own_terms(cs[[1]], cs[[2]])
  for (f in c(1, 2, 3)) for (N in c(41, 1000)) {
    so <- skato_ref(tt$S, tt$H, tt$w, tt$scale / f^2, (0:(N - 1)) / (N - 1))
    q <- sprintf("own_f%d_n%d", f, N)
    put(cs[[1]], paste0(q, "_rho"), so$rho)
    put(cs[[1]], paste0(q, "_pmin"), min(so$p))
    put(cs[[1]], paste0(q, "_P"), so$P)
  }
}
write.table(expected, "grid_expected.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
