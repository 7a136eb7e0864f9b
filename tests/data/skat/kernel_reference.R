# Reference computations of the gene-level kernel tests, written out from
# their definitions with full matrices and base R only: Imhof's inversion of
# a weighted sum of chi-squares, Liu's moment matching, the optimal-rho
# p-value of SKAT-O from Z1, and SKAT-O of a score vector with its kernel.
# Sourced by make_fixtures.R and by the scripts of the command-line cases.
tr <- function(M) sum(diag(M))

# ---- Imhof's inversion of P(sum lambda_j chi2_1 > q) --------------------------------
imhof <- function(q, lambda) {
  lambda <- lambda[lambda > 0]
  f <- function(u) {
    theta <- 0.5 * sapply(u, function(x) sum(atan(lambda * x))) - 0.5 * q * u
    rho <- sapply(u, function(x) prod((1 + lambda^2 * x^2)^0.25))
    sin(theta) / (u * rho)
  }
  r <- integrate(f, 0, Inf, subdivisions = 100000L, rel.tol = 1e-10, abs.tol = 1e-13, stop.on.error = FALSE)
  0.5 + r$value / pi
}

# ---- Liu's moment match (l = 1/s2 when s1^2 <= s2) ----------------------------------
liu_match <- function(c1, c2, c3, c4) {
  l <- 0; delta <- 0
  if (c2 != 0) {
    s1 <- c3 / c2^1.5; s2 <- c4 / c2^2
    if (s2 != 0) {
      if (s1^2 > s2) { a <- 1 / (s1 - sqrt(s1^2 - s2)); delta <- s1 * a^3 - a^2; l <- a^2 - 2 * delta }
      else { l <- 1 / s2; delta <- 0 }
    }
  }
  list(muQ = c1, sigmaQ = sqrt(2 * c2), l = l, delta = delta, muX = l + delta, sigmaX = sqrt(2 * (l + 2 * delta)))
}
liu_of <- function(M) { M2 <- M %*% M; liu_match(tr(M), tr(M2), tr(M2 %*% M), tr(M2 %*% M2)) }
liu_x <- function(P, q) (q - P$muQ) / P$sigmaQ * P$sigmaX + P$muX
pch <- function(x, df, ncp, lower) if (ncp > 0) pchisq(x, df, ncp = ncp, lower.tail = lower) else pchisq(x, df, lower.tail = lower)
qch <- function(p, df, ncp) if (ncp > 0) qchisq(p, df, ncp = ncp, lower.tail = FALSE) else qchisq(p, df, lower.tail = FALSE)
liu_upper <- function(P, q) pch(liu_x(P, q), P$l, P$delta, FALSE)

sym_sqrt <- function(H) { e <- eigen(H, symmetric = TRUE); e$vectors %*% diag(sqrt(abs(e$values)), nrow(H)) %*% t(e$vectors) }

# ---- optimal-rho p-value from Z1 (m x p), written out with full matrices -----------
# The integrand F(q(x)) dchisq(x, 1) of the minimum p-value, and the points
# where it jumps: at x = qmin / tau of rho = 1 the burden bound changes from
# +inf to -inf.
optimal_integrand <- function(Z1, rhos, P_rho, pmin) {
  m <- nrow(Z1); p <- ncol(Z1)
  z <- rowMeans(Z1); Sz <- sum(z^2)
  A <- Z1 %*% t(Z1)
  D <- (diag(m) - z %*% t(z) / Sz) %*% A
  MuQ <- tr(D); T2 <- tr(D %*% D)
  W <- max(0, tr((A - D) %*% D)); sdRemain <- 2 * sqrt(W); sdQ <- sqrt(2 * T2 + sdRemain^2)
  tau <- sapply(rhos, function(r) r * p^2 * Sz + (1 - r) * sum((t(z) %*% Z1)^2) / Sz)
  qmin <- sapply(seq_along(rhos), function(k) {
    P <- P_rho[[k]]
    if (pmin == 0) Inf else (qch(pmin, P$l, P$delta) - P$muX) * P$sigmaQ / P$sigmaX + P$muQ
  })
  D2 <- D %*% D
  Rm <- liu_match(tr(D), tr(D2), tr(D2 %*% D), tr(D2 %*% D2))
  f <- function(x) sapply(x, function(xx) {
    terms <- sapply(seq_along(rhos), function(k) {
      num <- qmin[k] - tau[k] * xx
      if (rhos[k] == 1) { if (num >= 0) Inf else -Inf } else num / (1 - rhos[k])
    })
    qs <- min(terms)
    qss <- if (is.infinite(qs)) qs else MuQ + (qs - MuQ) * sqrt(sdQ^2 - sdRemain^2) / sdQ
    xs <- if (is.infinite(qss)) qss else liu_x(Rm, qss)
    Fv <- if (xs <= 0) 0 else if (is.infinite(xs)) 1 else pch(xs, Rm$l, Rm$delta, TRUE)
    Fv * dchisq(xx, 1)
  })
  cut <- (qmin / tau)[rhos == 1]
  list(f = f, cut = cut[is.finite(cut) & cut > 0])
}
# 1 - the integral of the integrand over [0, 40], to 1e-7 or better: piece by
# piece between the jumps of the integrand (a quadrature over the whole range
# misses an integrand that lives only on a short head).
optimal_p <- function(Z1, rhos, P_rho, pmin) {
  I <- optimal_integrand(Z1, rhos, P_rho, pmin)
  # Geometric pieces towards 0, where dchisq(x, 1) has its x^-1/2 pole.
  br <- sort(unique(c(0, 10^(-10:1), I$cut[I$cut < 40], 40)))
  v <- 0
  for (i in seq_len(length(br) - 1)) {
    r <- integrate(I$f, br[i], br[i + 1], subdivisions = 5000L, rel.tol = 1e-10, abs.tol = 1e-13,
                   stop.on.error = FALSE)
    if (!(r$abs.error < 1e-7)) stop(sprintf("piece [%g, %g]: %s, error %g", br[i], br[i + 1], r$message, r$abs.error))
    v <- v + r$value
  }
  1 - v
}

# SKAT-O with R(rho) = (1-rho) W^2 + rho w w' on unweighted scores S with
# Var(S) = scale * H; returns per-rho stat and p, optimal rho and p.
skato_ref <- function(S, H, w, scale, rhos) {
  Sw <- S * w; QS <- sum(Sw^2); QB <- sum(Sw)^2
  P_rho <- list(); stat <- c(); pv <- c()
  for (k in seq_along(rhos)) {
    r <- rhos[k]
    R <- (1 - r) * diag(w^2, length(w)) + r * w %*% t(w)
    P <- liu_of(R %*% H)
    st <- ((1 - r) * QS + r * QB) / scale
    P_rho[[k]] <- P; stat[k] <- st; pv[k] <- liu_upper(P, st)
  }
  best <- which.min(pv); pmin <- pv[best]
  Z1 <- sym_sqrt(H) %*% diag(w, length(w))
  list(stat = stat, p = pv, l = sapply(P_rho, function(P) P$l), rho = rhos[best],
       P = optimal_p(Z1, rhos, P_rho, pmin))
}

# The own test's SKAT-O: a kernel of rank 1 (variants carried by the same
# samples, or a single variant) makes every rho the same test, and P is then
# the smallest per-rho p-value.
skato_own_ref <- function(S, H, w, scale, rhos) {
  K <- diag(w, length(w)) %*% H %*% diag(w, length(w))
  b <- sum(K); k1 <- rowSums(K)
  K2 <- K - k1 %*% t(k1) / b
  rank1 <- !(b > 1e-9 * length(w) * tr(K)) || !(tr(K2) > 1e-9 * tr(K))
  if (rank1) {
    Sw <- S * w
    Ps <- lapply(rhos, function(r) liu_of(((1 - r) * diag(w^2, length(w)) + r * w %*% t(w)) %*% H))
    st <- sapply(rhos, function(r) ((1 - r) * sum(Sw^2) + r * sum(Sw)^2) / scale)
    pv <- mapply(liu_upper, Ps, st)
    return(list(stat = st, p = pv, l = sapply(Ps, function(P) P$l), rho = rhos[which.min(pv)], P = min(pv)))
  }
  skato_ref(S, H, w, scale, rhos)
}

# The X-chromosome form of the own test for one gene: G (variants x
# samples), Y the test phenotype, female and founder flags, the grid of d,
# d of the founder frequency weights.  Returns pB, pC, pO per grid value and
# Brown's two combinations (variance of T over the full correlation matrix).
xform_ref <- function(G, Y, Phi, female, founder, dgrid, rhos, dfounder = 0.5) {
  n <- ncol(G)
  Phiinv <- solve(Phi)
  vv <- ifelse(female, 2, 1)
  xs <- 1 / as.numeric(t(vv) %*% Phiinv %*% vv)
  A <- Phi - vv %*% t(vv) * xs
  M <- diag(n) - (vv * xs) %*% t(Phiinv %*% vv)
  a <- ifelse(female, 2 * dfounder, 1)
  fw <- ifelse(founder, a / diag(Phi), 0); fscale <- 1 / sum((a^2 / diag(Phi))[founder])
  f <- as.vector(G %*% fw) * fscale
  w <- dbeta(f, 1, 25)
  gpv <- G %*% Phiinv %*% vv
  S <- (G %*% Phiinv %*% t(G) - gpv %*% t(gpv) * xs) / (n - 1)
  K <- diag(w, length(w)) %*% S %*% diag(w, length(w))
  lam <- eigen(K, symmetric = TRUE)$values
  s1 <- sum(K); t2 <- tr(K %*% K); s2 <- sum(K %*% K)
  ys <- lapply(dgrid, function(d) { yy <- Y; yy[female] <- yy[female] * d; yy })
  pB <- c(); pC <- c(); pO <- c(); sdv <- c()
  for (j in seq_along(dgrid)) {
    yj <- ys[[j]]; q <- as.numeric(t(yj) %*% A %*% yj); sdv[j] <- sqrt(1 / q)
    rj <- as.vector(t(yj) %*% M)
    U0 <- as.vector(G %*% rj); U <- sdv[j] * w * U0
    pB[j] <- pchisq(sum(U)^2 / s1, 1, lower.tail = FALSE); pC[j] <- imhof(sum(U^2), lam)
    pO[j] <- skato_own_ref(U0, S, w, q, rhos)$P
  }
  N2 <- 2 * length(dgrid); Cm <- matrix(0, N2, N2)
  for (aa in 1:N2) for (bb in 1:N2) {
    ja <- (aa - 1) %/% 2 + 1; jb <- (bb - 1) %/% 2 + 1
    ea <- (aa - 1) %% 2 == 0; eb <- (bb - 1) %% 2 == 0
    rho <- if (aa == bb) 1 else sdv[ja] * sdv[jb] * as.numeric(t(ys[[ja]]) %*% A %*% ys[[jb]])
    Cm[aa, bb] <- (if (ea && eb) t2 else if (!ea && !eb) s1^2 else s2) * rho
  }
  Rx <- Cm / sqrt(diag(Cm) %o% diag(Cm))
  pa <- as.vector(rbind(pC, pB))
  brown <- function(p, R, g) {
    Tt <- -2 * sum(log(p)); N <- length(p) / 2
    V <- 8 * N + sum(g(R[row(R) != col(R)])); E <- 4 * N
    pchisq(Tt * 2 * E / V, 2 * E^2 / V, lower.tail = FALSE)
  }
  list(pB = pB, pC = pC, pO = pO, R1 = brown(pa, Rx, function(r) 3.279 * r + 0.711 * r^2),
       R2 = brown(pa, Rx, function(r) 3.263 * r + 0.71 * r^2 + 0.027 * r^3))
}
