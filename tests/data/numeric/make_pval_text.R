# Reference texts for the p-value text test: R's formatC with two decimals in
# scientific form, its exponent rewritten as "e-<k>" (the program's form).
# Run from this folder:  Rscript make_pval_text.R   (base R only)
# Writes pval_text.tsv: p with 17 significant digits (it reads back as the
# same double) and the text.
pval_text <- function(p) {
  s <- formatC(p, format = "e", digits = 2)
  sprintf("%se-%d", sub("e.*", "", s), -as.integer(sub(".*e", "", s)))
}
k <- 1:323
p <- c(
  as.numeric(paste0("1e-", k)),                     # 10^-k as parsed, normal and subnormal
  2^-1074 * 2^(0:52),                               # every binary exponent of the subnormals, up to DBL_MIN
  2^-1074 * c(3, 5, 7, 10, 99, 1000, 123456789),   # subnormals with more than one bit
  .Machine$double.xmin, 2.2250738585072009e-308,    # DBL_MIN and the largest subnormal
  # mantissas that round up to 10 and take the next exponent, and ones just below
  0.0999999, 9.996e-5, 9.9951e-200, 9.9949e-200, 9.996e-310, 9.996e-321,
  1, 0.999, 0.9951, 0.5, 0.05, 0.000123, 1.005e-10, 2.675e-3)
set.seed(20240613)
p <- c(p, 10^-runif(1000, 0, 323.3))                # log-uniform down to the smallest double
p <- p[p > 0]
out <- data.frame(p = sprintf("%.17g", p), text = pval_text(p), stringsAsFactors = FALSE)
write.table(out, "pval_text.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
