# The count columns of gene.res (NSAMP, SZSET, NVARIANT, NSINGLETON, MAC,
# NIMP, START, END) on the shared dataset "famx" with samples of unknown sex,
# counted here from the BED file and the sexes given, by the rules of the
# README's output table: NSAMP of an X-chromosome gene counts the kept
# samples of known sex, and its MAC, NSINGLETON and NIMP their calls, a
# male's homozygous call as one copy (his heterozygous call missing); other
# genes count every kept sample's calls as coded.  The minor allele is the
# founders' (every call two copies), and an X variant enters its gene when
# one of those samples carries it (any kept sample where none has a sex),
# an autosomal one always.
#   genetest_x_counts_partial_sex  the second child of families X01 to X30
#                                  and the unrelated S01 to S10 of unknown
#                                  sex (the parents keep theirs)
#   torvel_x_no_sexed_sample       a cohort: no parents and no sexes, so no
#                                  sample is of known sex; its X genes get
#                                  NA in every column of the own test and
#                                  SKAT (SKATliu 0)
#   torvelx_no_sexed_sample,       the same cohort, under --torvelx and on
#   genetest_x_no_sex_no_pvalue    the X genes alone: the run stops
# Writes each case's files/x.fam and the expected rows (file.r.gene.res).
# Run from this folder:  Rscript make_expected.R
here <- getwd()
source(file.path(here, "../../../data/genetests/common.R"))
data <- file.path(here, "../../data/famx")
plink <- read_plink(file.path(data, "x"))
fam0 <- plink$fam; bim <- plink$bim; codes <- plink$codes
ph <- read.table(file.path(data, "x.pheno"), header = TRUE, stringsAsFactors = FALSE)
stopifnot(all(ph$IID == fam0$iid), all(codes != -9))
genes <- lapply(strsplit(readLines(file.path(data, "genes.txt")), " "), function(g) list(name = g[1], vrt = g[-1]))

write_fam <- function(case, fam) {
  write.table(fam, file.path(here, "..", case, "files", "x.fam"), quote = FALSE, sep = " ",
              row.names = FALSE, col.names = FALSE)
}

rows <- function(fam, x_rest = "") {
  founder <- fam$father == "0"
  # Allele 2 is the founders' minor allele.
  f <- rowSums(codes[, founder]) / (2 * sum(founder))
  stopifnot(all(f != 0.5))
  minor <- codes
  minor[f > 0.5, ] <- 2L - codes[f > 0.5, ]
  kept <- ph$Q != -9
  male <- fam$sex == 1; known <- fam$sex %in% c(1, 2)
  model <- kept & (known | !any(known & kept))
  out <- character(0)
  for (g in genes[order(sapply(genes, `[[`, "name"))]) {
    v <- match(g$vrt, bim$name)
    x <- all(bim$chr[v] == 23)
    # An X variant's calls in the X-chromosome model: a male's homozygous
    # call one copy, his heterozygous call missing.
    copies <- function(j, s) {
      m <- minor[j, s]
      if (x) m <- ifelse(male[s], ifelse(m == 1, NA, m / 2), m)
      m
    }
    s <- if (x) which(model) else which(kept)
    sel <- v[sapply(v, function(j) bim$chr[j] != 23 || any(copies(j, s) > 0, na.rm = TRUE))]
    counted <- if (x && !any(known & kept)) integer(0) else s
    mac <- sapply(sel, function(j) sum(copies(j, counted), na.rm = TRUE))
    nimp <- sum(sapply(sel, function(j) sum(is.na(copies(j, counted)))))
    row <- sprintf("%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d", if (x) "X" else bim$chr[v[1]], g$name,
                   length(counted), length(v), length(sel), sum(mac == 1), sum(mac), nimp,
                   min(bim$pos[sel]), max(bim$pos[sel]))
    out <- c(out, if (x && nzchar(x_rest)) paste0("re:^", row, x_rest) else paste0(row, "\t"))
  }
  out
}

partial <- fam0
unknown <- (grepl("_C2$", partial$iid) & as.integer(substr(partial$fid, 2, 3)) <= 30) |
  partial$iid %in% sprintf("S%02d", 1:10)
stopifnot(!any(partial$iid[unknown] %in% c(partial$father, partial$mother)))
partial$sex[unknown] <- 0
write_fam("genetest_x_counts_partial_sex", partial)
writeLines(rows(partial), file.path(here, "file.r.gene.res"))

cohort <- fam0
cohort$father <- "0"; cohort$mother <- "0"; cohort$sex <- 0
for (case in c("torvel_x_no_sexed_sample", "torvelx_no_sexed_sample", "genetest_x_no_sex_no_pvalue"))
  write_fam(case, cohort)
# Under --torvel --skat: CMC and collapsing (5 columns), SKAT (3, SKATliu 0)
# and the SKAT-O group (8) all NA.
writeLines(rows(cohort, "(\tNA){7}\t0(\tNA){8}$"), file.path(here, "../torvel_x_no_sexed_sample/file.r.gene.res"))
