# Reference values of the multiple-testing correction.
# Run from this folder:  Rscript multtest_reference.R
# multtest_reference.tsv: one row per statistic of each set, in input order;
#   a statistic that is negative or NaN is not a valid test (valid 0, the
#   other columns NA).  rank is the test's place (1 = first) in increasing p,
#   ties by decreasing statistic.  P_ORIG is pchisq's upper tail; P_BON,
#   P_HOLM, P_FDRBH, P_FDRBY come from p.adjust; GC is the upper tail of
#   s / lambda with lambda = max(1, median / 0.456); the Sidak columns are
#   -expm1(k * log1p(-p)), k = t for the single-step form and t - i + 1 (with
#   a running maximum) for the step-down form.
# multtest_sidak.tsv: one small p among t tests whose other statistics are 0
#   (p = 1): its single-step Sidak value, from p down to 1e-20.
source("common.R")

correct <- function(set, s) {
  valid <- !is.na(s) & s >= 0
  v <- s[valid]
  p <- pchisq(v, 1, lower.tail = FALSE)
  t <- length(v)
  lambda <- max(1, median(v) / 0.456)
  o <- order(p, -v)
  k <- t - seq_len(t) + 1
  ss <- -expm1(t * log1p(-p))
  sd <- numeric(t)
  sd[o] <- cummax(-expm1(k * log1p(-p[o])))
  rank <- integer(t)
  rank[o] <- seq_len(t)
  out <- data.frame(set = set, idx = seq_along(s) - 1, stat = s, valid = as.integer(valid),
                    rank = NA, P_ORIG = NA, GC = NA, P_BON = NA, P_HOLM = NA, P_SIDAKSS = NA,
                    P_SIDAKSD = NA, P_FDRBH = NA, P_FDRBY = NA, lambda = lambda, mean = mean(v))
  out$rank[valid] <- rank
  out$P_ORIG[valid] <- p
  out$GC[valid] <- pchisq(v / lambda, 1, lower.tail = FALSE)
  out$P_BON[valid] <- p.adjust(p, "bonferroni")
  out$P_HOLM[valid] <- p.adjust(p, "holm")
  out$P_SIDAKSS[valid] <- ss
  out$P_SIDAKSD[valid] <- sd
  out$P_FDRBH[valid] <- p.adjust(p, "BH")
  out$P_FDRBY[valid] <- p.adjust(p, "BY")
  out
}

set.seed(20240611)
big <- rchisq(300, 1, ncp = 0.8)
big[c(10, 20, 30)] <- big[5]          # ties
big[c(40, 41)] <- c(NaN, -3)
big[50:54] <- c(30, 45, 60, 0, 1e-8)  # small p and p = 1

sets <- list(
  # Ties, NaN, negative values, zero, a statistic above the largest double,
  # and two statistics past the chi-square cut-off (both p = 0).
  mixed = c(3.2, 0.5, NaN, -1, 3.2, 10, Inf, 0, 0.01, 1500, 2000, 25, 3.2, 0.3, 7.1, -0.5, 3.2, 0.9),
  # Median 1.14: lambda 2.5; the statistic 1500 comes before 2000, both p = 0.
  cutoff = c(1500, 0.1, 2000, 0.2, 0.3, 1.14, 2),
  # Median below 0.456: lambda 1, GC equals p.
  small_median = c(0.01, 0.2, 0.3, 12, 0.02, NaN),
  # Two statistics: the median is their mean.
  two = c(3, 8),
  # An even count with tied middle values.
  even = c(4, 1, 4, 9, -2, 0.5, 4, 16),
  one_small = c(-1, 0.3, NaN),
  one_large = c(5),
  random = big)
tab <- do.call(rbind, mapply(correct, names(sets), sets, SIMPLIFY = FALSE))
write_tab(tab, "multtest_reference.tsv")

# One case with a million tests (p = 1e-20: about 1e-14, where (1 - p)^t is 1).
sidak <- rbind(expand.grid(p = c(1e-20, 1e-15, 1e-10, 1e-6, 0.01, 0.3), t = c(2, 10, 1000)),
               data.frame(p = 1e-20, t = 1e6))
sidak$stat <- qchisq(sidak$p, 1, lower.tail = FALSE)
# The p of that statistic as pchisq gives it back.
sidak$p <- pchisq(sidak$stat, 1, lower.tail = FALSE)
sidak$P_SIDAKSS <- -expm1(sidak$t * log1p(-sidak$p))
write_tab(sidak[, c("stat", "t", "p", "P_SIDAKSS")], "multtest_sidak.tsv")
