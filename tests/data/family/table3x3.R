# Pearson's chi-square and Bowker's symmetry test of a 3 x 3 table of counts
# (rows 10 4 3 / 6 12 5 / 2 7 15): writes table3x3.txt.
m <- matrix(c(10, 4, 3, 6, 12, 5, 2, 7, 15), 3, byrow = TRUE)
b <- mcnemar.test(m)
out <- c(pearson = unname(suppressWarnings(chisq.test(m, correct = FALSE))$statistic),
         bowker = unname(b$statistic), bowker_p = b$p.value)
write.table(format(out, digits = 17), "table3x3.txt", quote = FALSE, col.names = FALSE)
