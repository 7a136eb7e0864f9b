# Helpers shared by the fixture scripts of this folder.
options(digits = 17)
f17 <- function(v) ifelse(is.na(v), "NA", sprintf("%.17g", v))
write_tab <- function(df, file) {
  out <- as.data.frame(lapply(df, function(col) if (is.numeric(col)) f17(col) else col),
                       stringsAsFactors = FALSE)
  write.table(out, file, sep = "\t", quote = FALSE, row.names = FALSE)
}

## The truncated Poisson sum behind the non-central chi-square tail (A&S
## 26.4.25 summed outward from the heaviest term, each direction stopping once
## a term is below 1e-5 of the sum), written with R's own central tails.
cumchn_ref <- function(x, df, pnonc) {
  if (x <= 0) return(0)
  if (pnonc <= 1e-10) return(pchisq(x, df))
  xnonc <- pnonc / 2
  icent <- floor(xnonc); if (icent == 0) icent <- 1
  chid2 <- x / 2
  centwt <- exp(-xnonc + icent * log(xnonc) - lgamma(icent + 1))
  pcent <- pchisq(x, df + 2 * icent)
  dfd2 <- (df + 2 * icent) / 2
  centaj <- exp(dfd2 * log(chid2) - chid2 - lgamma(1 + dfd2))
  sum <- centwt * pcent
  adj <- centaj; wt <- centwt; sumadj <- 0; i <- icent; iter <- 0
  repeat {
    dfd2 <- (df + 2 * i) / 2
    adj <- adj * dfd2 / chid2
    sumadj <- sumadj + adj
    term <- wt * i / xnonc * (pcent + sumadj)
    wt <- wt * i / xnonc
    sum <- sum + term
    i <- i - 1; iter <- iter + 1
    if (iter > 1000 || sum < 1e-20 || term < 1e-5 * sum || i == 0) break
  }
  adj <- centaj; sumadj <- centaj; wt <- centwt; i <- icent; iter <- 0
  repeat {
    wt <- wt * xnonc / (i + 1)
    term <- wt * (pcent - sumadj)
    sum <- sum + term
    i <- i + 1
    dfd2 <- (df + 2 * i) / 2
    adj <- adj * chid2 / dfd2
    sumadj <- sumadj + adj
    iter <- iter + 1
    if (iter > 1000 || sum < 1e-20 || term < 1e-5 * sum) break
  }
  sum
}
