# Builds the shared dataset "xindef": the samples and pedigree of "xnull"
# with 40 autosomal variants dropped down that pedigree (founder
# frequencies 0.05 to 0.5, children one random allele of each parent) and
# the X-chromosome variants of ten of its genes.  The empirical relatedness
# of 40 variants over 374 samples is far from positive definite (167
# negative eigenvalues), and under --x2 the X-chromosome kernel of three of
# the ten genes (XG001, XG004, XG087) has a burden variance 1'K1 below 0.
# Run from this folder:  Rscript make_xindef.R   (needs plink1.9 on the PATH)
set.seed(1)
here <- getwd()
tmp <- tempfile()
fam <- read.table(file.path(here, "xnull", "n.fam"), stringsAsFactors = FALSE)
n <- nrow(fam)
fa <- match(fam$V3, fam$V2); mo <- match(fam$V4, fam$V2)
stopifnot(all(is.na(fa) | fa < seq_len(n)), all(is.na(mo) | mo < seq_len(n)))
m <- 40
q <- runif(m, 0.05, 0.5)
h1 <- h2 <- matrix(0L, n, m)
for (i in seq_len(n)) {
  if (is.na(fa[i])) h1[i, ] <- rbinom(m, 1, q)
  else { p <- runif(m) < 0.5; h1[i, ] <- ifelse(p, h1[fa[i], ], h2[fa[i], ]) }
  if (is.na(mo[i])) h2[i, ] <- rbinom(m, 1, q)
  else { p <- runif(m) < 0.5; h2[i, ] <- ifelse(p, h1[mo[i], ], h2[mo[i], ]) }
}
g <- h1 + h2
calls <- ifelse(g == 2, "A A", ifelse(g == 1, "A C", "C C"))
write.table(cbind(fam[, 1:6], calls), paste0(tmp, ".ped"), quote = FALSE, row.names = FALSE, col.names = FALSE)
write.table(data.frame(1, sprintf("a%02d", 1:m), 0, 1:m * 1000), paste0(tmp, ".map"), quote = FALSE,
            row.names = FALSE, col.names = FALSE)
genes <- c(sprintf("XG%03d", 1:5), "XG016", "XG042", "XG049", "XG071", "XG087")
lines <- readLines(file.path(here, "xnull", "genes.txt"))
lines <- lines[sapply(strsplit(lines, " "), `[`, 1) %in% genes]
stopifnot(length(lines) == length(genes))
writeLines(unlist(lapply(strsplit(lines, " "), `[`, -1)), paste0(tmp, ".x"))
dir.create(file.path(here, "xindef"), showWarnings = FALSE)
writeLines(lines, file.path(here, "xindef", "genes.txt"))
run <- function(args) stopifnot(system(paste("plink1.9", args, "> /dev/null")) == 0)
run(paste("--ped", paste0(tmp, ".ped"), "--map", paste0(tmp, ".map"), "--make-bed --out", paste0(tmp, ".a")))
run(paste("--bfile", file.path(here, "xnull", "n"), "--extract", paste0(tmp, ".x"), "--make-bed --out", paste0(tmp, ".x")))
run(paste("--bfile", paste0(tmp, ".a"), "--bmerge", paste0(tmp, ".x"), "--make-bed --allow-no-sex --out",
          file.path(here, "xindef", "i")))
unlink(file.path(here, "xindef", c("i.log", "i.nosex", "i.hh")))
