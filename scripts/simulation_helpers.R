# The pieces that the simulations of the calibration scripts share:
# pedigrees, alleles and polygenic values dropped down them, and the PLINK
# binary files the program reads.  Base R only.  A script sources this file
# from its own folder:
#   HELPERS=$(cd "$(dirname "$0")" && pwd)/simulation_helpers.R
#   HELPERS=$HELPERS Rscript - <<'EOF' ... source(Sys.getenv("HELPERS")) ...
# Every function draws its random numbers in a fixed order, so that a
# script's seed keeps fixing the datasets it writes.

# ---- pedigrees ---------------------------------------------------------------------------------

# An empty pedigree: fid, iid, father and mother ("0" for a founder), sex
# (1 male, 2 female), typed (FALSE: a parent named in the FAM file but not
# genotyped) and mz (the co-twin an MZ twin copies, NA for none).  Parents
# come before their children.
pedigree <- function() data.frame(fid = character(), iid = character(), father = character(), mother = character(),
                                  sex = integer(), typed = logical(), mz = character(), stringsAsFactors = FALSE)

# s with one more member; a sex not given is drawn.  s is forced first: R
# evaluates the new row before the s it goes into, so a pedigree passed
# still to be built (add_unrelated(twin_families(...), ...)) would draw its
# sexes after this member's.
add_member <- function(s, fid, iid, father = "0", mother = "0", sex = sample(1:2, 1), typed = TRUE, mz = NA) {
  force(s)
  s[nrow(s) + 1, ] <- list(fid, iid, father, mother, sex, typed, mz)
  s
}

# s with n unrelated founders, each its own family, named sprintf(format, 1..n).
add_unrelated <- function(s, n, format) {
  for (u in seq_len(n)) s <- add_member(s, sprintf(format, u), sprintf(format, u))
  s
}

# n_fam nuclear families <letter>001, <letter>002, ...: a father F, a
# mother M and n_child children C1, C2, ...
nuclear_families <- function(n_fam, n_child = 2, letter = "N") {
  s <- pedigree()
  for (f in seq_len(n_fam)) {
    id <- sprintf("%s%03d", letter, f)
    s <- add_member(s, id, paste0(id, "F"), sex = 1); s <- add_member(s, id, paste0(id, "M"), sex = 2)
    for (k in seq_len(n_child)) s <- add_member(s, id, paste0(id, "C", k), paste0(id, "F"), paste0(id, "M"))
  }
  s
}

# n_fam three-generation pedigrees G01, G02, ...: a couple GF and GM, their
# three children P1 to P3, each with a founder spouse S1 to S3 and two
# children K11, K12, ... by them.
three_generation_pedigrees <- function(n_fam) {
  s <- pedigree()
  for (f in seq_len(n_fam)) {
    id <- sprintf("G%02d", f)
    s <- add_member(s, id, paste0(id, "GF"), sex = 1); s <- add_member(s, id, paste0(id, "GM"), sex = 2)
    for (k in 1:3) {
      ch <- paste0(id, "P", k); sp <- paste0(id, "S", k)
      s <- add_member(s, id, ch, paste0(id, "GF"), paste0(id, "GM"))
      s <- add_member(s, id, sp, sex = 3 - s$sex[nrow(s)])
      par <- if (s$sex[nrow(s) - 1] == 1) c(ch, sp) else c(sp, ch)
      for (g in 1:2) s <- add_member(s, id, paste0(id, "K", k, g), par[1], par[2])
    }
  }
  s
}

# n_fam families T001, T002, ... of a father F and a mother M, genotyped in
# the first n_typed families only, an older sibling S where
# older_sibling(f), and a twin pair A and B: MZ where is_mz(f) (B copies A,
# sex included), DZ elsewhere.
twin_families <- function(n_fam, n_typed, is_mz, older_sibling = function(f) FALSE) {
  s <- pedigree()
  for (f in seq_len(n_fam)) {
    id <- sprintf("T%03d", f); typed <- f <= n_typed
    s <- add_member(s, id, paste0(id, "F"), sex = 1, typed = typed)
    s <- add_member(s, id, paste0(id, "M"), sex = 2, typed = typed)
    if (older_sibling(f)) s <- add_member(s, id, paste0(id, "S"), paste0(id, "F"), paste0(id, "M"))
    sx <- sample(1:2, 1); mz <- is_mz(f)
    s <- add_member(s, id, paste0(id, "A"), paste0(id, "F"), paste0(id, "M"), sex = sx)
    s <- add_member(s, id, paste0(id, "B"), paste0(id, "F"), paste0(id, "M"), sex = if (mz) sx else sample(1:2, 1),
                    mz = if (mz) paste0(id, "A") else NA)
  }
  s
}

# The TWIN column of a sample-variable file for the members of pedigree s:
# the number of each MZ pair on both twins, 0 on every other sample.
twin_column <- function(s) {
  twin <- integer(nrow(s))
  mzb <- which(!is.na(s$mz))
  twin[mzb] <- seq_along(mzb); twin[match(s$mz[mzb], s$iid)] <- seq_along(mzb)
  twin
}

# ---- genotypes and polygenic values ---------------------------------------------------------------

# Variants of founder frequencies q dropped down pedigree s: a founder draws
# two haplotypes, a child takes one of its father's two and one of its
# mother's at random, an MZ twin copies his co-twin.  With n_trait > 0,
# also n_trait polygenic values of variance h2 that pass down the same
# pedigree: a founder's drawn, a child's the mean of its parents' plus a
# Mendelian part of variance h2 / 2, an MZ twin's his co-twin's.  Returns
# G, the allele counts (samples x variants), and g (samples x n_trait).
drop_alleles <- function(s, q, n_trait = 0, h2 = 0) {
  n <- nrow(s); m <- length(q); idx <- setNames(seq_len(n), s$iid)
  h1 <- matrix(0L, n, m); h2m <- matrix(0L, n, m); g <- matrix(0, n, n_trait)
  for (i in seq_len(n)) {
    if (!is.na(s$mz[i])) { j <- idx[s$mz[i]]; h1[i, ] <- h1[j, ]; h2m[i, ] <- h2m[j, ]; g[i, ] <- g[j, ]; next }
    if (s$father[i] == "0") {
      # rnorm(0) draws nothing: without traits the stream is the alleles' alone.
      h1[i, ] <- rbinom(m, 1, q); h2m[i, ] <- rbinom(m, 1, q); g[i, ] <- rnorm(n_trait, 0, sqrt(h2)); next
    }
    fa <- idx[s$father[i]]; mo <- idx[s$mother[i]]
    pick <- runif(m) < 0.5
    h1[i, ] <- ifelse(pick, h1[fa, ], h2m[fa, ])
    pick <- runif(m) < 0.5
    h2m[i, ] <- ifelse(pick, h1[mo, ], h2m[mo, ])
    g[i, ] <- (g[fa, ] + g[mo, ]) / 2 + rnorm(n_trait, 0, sqrt(h2 / 2))
  }
  list(G = h1 + h2m, g = g)
}

# X-chromosome variants of founder frequencies q dropped down pedigree s: a
# female founder draws two X haplotypes and a male one; a daughter takes her
# father's X and one of her mother's two, a son one of his mother's; an MZ
# twin copies his co-twin.  Returns the allele counts as PLINK files write
# them (samples x variants): a male's one copy as a homozygote, 0 or 2.
drop_x_alleles <- function(s, q) {
  n <- nrow(s); m <- length(q); idx <- setNames(seq_len(n), s$iid)
  h1 <- matrix(0L, n, m); h2m <- matrix(0L, n, m)
  for (i in seq_len(n)) {
    if (!is.na(s$mz[i])) { j <- idx[s$mz[i]]; h1[i, ] <- h1[j, ]; h2m[i, ] <- h2m[j, ]; next }
    if (s$father[i] == "0") {
      h1[i, ] <- rbinom(m, 1, q)
      h2m[i, ] <- if (s$sex[i] == 1) h1[i, ] else rbinom(m, 1, q)
      next
    }
    fa <- idx[s$father[i]]; mo <- idx[s$mother[i]]
    pick <- runif(m) < 0.5
    h1[i, ] <- ifelse(pick, h1[mo, ], h2m[mo, ])
    h2m[i, ] <- if (s$sex[i] == 1) h1[i, ] else h1[fa, ]
  }
  h1 + h2m
}

# ---- PLINK binary files ------------------------------------------------------------------------

# "<prefix>.bed", variant-major, of the allele counts G (samples x variants,
# -9 missing): two bits a call, 00 two copies of allele 1, 10 one, 11 none,
# 01 missing; four samples a byte, the first in the low bits.
write_bed <- function(prefix, G) {
  n <- nrow(G)
  code <- matrix(1L, n, ncol(G))
  ok <- G != -9
  code[ok] <- c(3L, 2L, 0L)[G[ok] + 1]
  pad <- (4 - n %% 4) %% 4
  if (pad) code <- rbind(code, matrix(0L, pad, ncol(code)))
  a <- array(code, c(4, nrow(code) / 4, ncol(code)))
  bytes <- a[1, , ] + 4L * a[2, , ] + 16L * a[3, , ] + 64L * a[4, , ]
  con <- file(paste0(prefix, ".bed"), "wb")
  writeBin(as.raw(c(0x6c, 0x1b, 0x01)), con)
  writeBin(as.raw(as.vector(bytes)), con)
  close(con)
}

# "<prefix>.bim" of the variants named names, alleles A (allele 1) and C.
write_bim <- function(prefix, names, chr = 1, pos = seq_along(names) * 100L) {
  write.table(data.frame(chr, names, 0, pos, "A", "C"), paste0(prefix, ".bim"), quote = FALSE, row.names = FALSE,
              col.names = FALSE)
}

# "<prefix>.fam" of the members of pedigree s, no phenotype.
write_fam <- function(prefix, s) {
  write.table(data.frame(s$fid, s$iid, s$father, s$mother, s$sex, -9), paste0(prefix, ".fam"), quote = FALSE,
              row.names = FALSE, col.names = FALSE)
}

# The three files of a dataset: genotypes G of the members of s at the
# variants named names.
write_plink <- function(prefix, G, names, s) {
  write_bed(prefix, G)
  write_bim(prefix, names)
  write_fam(prefix, s)
}
