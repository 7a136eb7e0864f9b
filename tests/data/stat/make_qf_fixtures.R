# Reference values for the weighted chi-square tail routines.
# Run from this folder:  Rscript make_qf_fixtures.R
# Base R only.  Writes qf_*.tsv, tab-separated with one header line; numbers
# carry 17 significant digits so that doubles round-trip.  Weight lists are
# written as comma-separated text.
source("common.R")
wtxt <- function(w) paste(sprintf("%.17g", w), collapse = ",")

## ---- Exact tail by inversion of the characteristic function -------------------
## P(Q > x) = 1/2 + (1/pi) int_0^inf sin(theta(u)) / (u rho(u)) du with
## theta(u) = sum(atan(l u))/2 - x u/2 and rho(u) = prod (1 + l^2 u^2)^(1/4).
imhof <- function(x, lambda) {
  f <- function(u) {
    lu <- outer(lambda, u)
    th <- 0.5 * colSums(atan(lu)) - 0.5 * x * u
    rh <- exp(0.25 * colSums(log1p(lu^2)))
    v <- sin(th) / (u * rh)
    v[u == 0] <- 0.5 * sum(lambda) - 0.5 * x
    v
  }
  seg <- function(a, b) integrate(f, a, b, subdivisions = 2000L, rel.tol = 1e-13,
                                    abs.tol = 1e-17, stop.on.error = FALSE)$value
  # Head: the first stretch, where the amplitude varies fastest.
  u0 <- 8 / min(abs(lambda)[lambda != 0])
  if (x != 0) u0 <- max(u0, 20 * 2 * pi / abs(x))
  head <- 0; br <- c(0, u0 * 2^(-12:0))
  for (i in seq_len(length(br) - 1)) head <- head + seg(br[i], br[i + 1])
  if (x == 0) return(0.5 + (head + seg(u0, Inf)) / pi)
  # Tail: segments of one half-period of sin(x u / 2); their sums alternate in
  # sign and shrink slowly, so the partial sums are averaged repeatedly.
  h <- 2 * pi / abs(x); np <- 400
  parts <- sapply(0:(np - 1), function(k) seg(u0 + k * h, u0 + (k + 1) * h))
  s <- cumsum(parts)
  for (k in 1:150) s <- 0.5 * (s[-1] + s[-length(s)])
  0.5 + (head + s[length(s)]) / pi
}
## ---- Davies' algorithm (AS 155) written out in R -----------------
## Returns list(value = 1 - F or NaN, fault, count).
davies_ref <- function(lb, nc, n, sigma, cval, lim, acc) {
  r <- length(lb)
  st <- new.env()
  st$sigsq <- sigma^2; st$count <- 0; st$intl <- 0; st$ersm <- 0
  st$ndtsrt <- TRUE; st$fail <- FALSE; st$th <- integer(r)
  pi_ <- 3.141592653589793; twopi <- 6.283185307179586; log28 <- 0.08664339756999316
  exp1 <- function(x) if (x < -50) 0 else exp(x)
  log1 <- function(x, first) {
    if (abs(x) > 0.1) return(if (first) log(1 + x) else log(1 + x) - x)
    y <- x / (2 + x); term <- 2 * y^3; k <- 3
    s <- (if (first) 2 else -x) * y; y <- y^2
    s1 <- s + term / k
    while (s1 != s) { k <- k + 2; term <- term * y; s <- s1; s1 <- s + term / k }
    s
  }
  counter <- function() { st$count <- st$count + 1; if (st$count > lim) stop("termlimit") }
  errbd <- function(u) {
    counter()
    xconst <- u * st$sigsq; sum1 <- u * xconst; u <- 2 * u
    for (j in r:1) { if (r == 0) break
      x <- u * lb[j]; y <- 1 - x
      xconst <- xconst + lb[j] * (nc[j] / y + n[j]) / y
      sum1 <- sum1 + nc[j] * (x / y)^2 + n[j] * (x^2 / y + log1(-x, FALSE))
    }
    list(b = exp1(-0.5 * sum1), cx = xconst)
  }
  ctff <- function(accx, upn) {
    u2 <- upn; u1 <- 0; c1 <- st$mean
    rb <- 2 * (if (u2 > 0) st$lmax else st$lmin)
    repeat { e <- errbd(u2 / (1 + u2 * rb)); c2 <- e$cx; if (!(e$b > accx)) break
             u1 <- u2; c1 <- c2; u2 <- 2 * u2 }
    while ((c1 - st$mean) / (c2 - st$mean) < 0.9) {
      u <- (u1 + u2) / 2
      e <- errbd(u / (1 + u * rb))
      if (e$b > accx) { u1 <- u; c1 <- e$cx } else { u2 <- u; c2 <- e$cx }
    }
    list(c = c2, up = u2)
  }
  truncation <- function(u, tausq) {
    counter()
    sum1 <- 0; prod2 <- 0; prod3 <- 0; s <- 0
    sum2 <- (st$sigsq + tausq) * u^2; prod1 <- 2 * sum2; u <- 2 * u
    for (j in seq_len(r)) {
      x <- (u * lb[j])^2
      sum1 <- sum1 + nc[j] * x / (1 + x)
      if (x > 1) { prod2 <- prod2 + n[j] * log(x); prod3 <- prod3 + n[j] * log1(x, TRUE); s <- s + n[j] }
      else prod1 <- prod1 + n[j] * log1(x, TRUE)
    }
    sum1 <- 0.5 * sum1; prod2 <- prod1 + prod2; prod3 <- prod1 + prod3
    x <- exp1(-sum1 - 0.25 * prod2) / pi_; y <- exp1(-sum1 - 0.25 * prod3) / pi_
    err1 <- if (s == 0) 1 else x * 2 / s
    err2 <- if (prod3 > 1) 2.5 * y else 1
    if (err2 < err1) err1 <- err2
    x <- 0.5 * sum2
    err2 <- if (x <= y) 1 else y / x
    if (err1 < err2) err1 else err2
  }
  findu <- function(ut, accx) {
    u <- ut / 4
    if (truncation(u, 0) > accx) { u <- ut; while (truncation(u, 0) > accx) { ut <- ut * 4; u <- ut } }
    else { ut <- u; u <- u / 4; while (truncation(u, 0) <= accx) { ut <- u; u <- u / 4 } }
    for (d in c(2, 1.4, 1.2, 1.1)) { u <- ut / d; if (truncation(u, 0) <= accx) ut <- u }
    ut
  }
  integ <- function(nterm, interv, tausq, mainx) {
    inpi <- interv / pi_
    for (k in nterm:0) {
      u <- (k + 0.5) * interv
      sum1 <- -2 * u * cval; sum2 <- abs(sum1); sum3 <- -0.5 * st$sigsq * u^2
      for (j in r:1) {
        x <- 2 * lb[j] * u; y <- x^2
        sum3 <- sum3 - 0.25 * n[j] * log1(y, TRUE)
        y <- nc[j] * x / (1 + y); z <- n[j] * atan(x) + y
        sum1 <- sum1 + z; sum2 <- sum2 + abs(z); sum3 <- sum3 - 0.5 * x * y
      }
      x <- inpi * exp1(sum3) / u
      if (!mainx) x <- x * (1 - exp1(-0.5 * tausq * u^2))
      st$intl <- st$intl + sin(0.5 * sum1) * x; st$ersm <- st$ersm + 0.5 * sum2 * x
    }
  }
  cfe <- function(x) {
    counter()
    if (st$ndtsrt) { st$th <- order(-abs(lb), seq_len(r)); st$ndtsrt <- FALSE }
    th <- st$th
    axl <- abs(x); sxl <- if (x > 0) 1 else -1; sum1 <- 0
    for (j in r:1) {
      t <- th[j]
      if (lb[t] * sxl > 0) {
        lj <- abs(lb[t]); axl1 <- axl - lj * (n[t] + nc[t]); axl2 <- lj / log28
        if (axl1 > axl2) axl <- axl1 else {
          if (axl > axl2) axl <- axl2
          sum1 <- (axl - axl1) / lj
          if (j > 1) for (k in (j - 1):1) sum1 <- sum1 + (n[th[k]] + nc[th[k]])
          break
        }
      }
    }
    if (sum1 > 100) { st$fail <- TRUE; return(1) }
    2^(sum1 / 4) / (pi_ * axl^2)
  }
  body <- function() {
    sd <- st$sigsq; lmax <- 0; lmin <- 0; mean <- 0
    for (j in seq_len(r)) {
      if (n[j] < 0 || nc[j] < 0) return(list(F = NaN, fault = 3))
      sd <- sd + lb[j]^2 * (2 * n[j] + 4 * nc[j]); mean <- mean + lb[j] * (n[j] + nc[j])
      if (lmax < lb[j]) lmax <- lb[j] else if (lmin > lb[j]) lmin <- lb[j]
    }
    st$lmax <- lmax; st$lmin <- lmin; st$mean <- mean
    if (sd == 0) return(list(F = if (cval > 0) 1 else 0, fault = 0))
    if (lmin == 0 && lmax == 0 && sigma == 0) return(list(F = NaN, fault = 3))
    sd <- sqrt(sd); almx <- if (lmax < -lmin) -lmin else lmax
    utx <- 16 / sd; up <- 4.5 / sd; un <- -up; acc1 <- acc; xlim <- lim
    utx <- findu(utx, 0.5 * acc1)
    if (cval != 0 && almx > 0.07 * sd) {
      tausq <- 0.25 * acc1 / cfe(cval)
      if (st$fail) st$fail <- FALSE
      else if (truncation(utx, tausq) < 0.2 * acc1) {
        st$sigsq <- st$sigsq + tausq; utx <- findu(utx, 0.25 * acc1)
      }
    }
    acc1 <- 0.5 * acc1
    repeat {
      cu <- ctff(acc1, up); up <- cu$up; d1 <- cu$c - cval
      if (d1 < 0) return(list(F = 1, fault = 0))
      cl <- ctff(acc1, un); un <- cl$up; d2 <- cval - cl$c
      if (d2 < 0) return(list(F = 0, fault = 0))
      intv <- twopi / max(d1, d2)
      xnt <- utx / intv; xntm <- 3 / sqrt(acc1)
      if (!(xnt > xntm * 1.5)) break
      if (xntm > xlim) return(list(F = NaN, fault = 1))
      ntm <- floor(xntm + 0.5); intv1 <- utx / ntm; x <- twopi / intv1
      if (x <= abs(cval)) break
      tausq <- 0.33 * acc1 / (1.1 * (cfe(cval - x) + cfe(cval + x)))
      if (st$fail) break
      acc1 <- 0.67 * acc1
      integ(ntm, intv1, tausq, FALSE)
      xlim <- xlim - xntm; st$sigsq <- st$sigsq + tausq
      utx <- findu(utx, 0.25 * acc1); acc1 <- 0.75 * acc1
    }
    if (xnt > xlim) return(list(F = NaN, fault = 1))
    nt <- floor(xnt + 0.5)
    integ(nt, intv, 0, TRUE)
    F <- 0.5 - st$intl
    e <- st$ersm; e1 <- e + acc / 10; fault <- 0
    for (k in c(1, 2, 4, 8)) if (k * e1 == k * e) fault <- 2
    list(F = F, fault = fault)
  }
  res <- tryCatch(body(), error = function(e) {
    if (conditionMessage(e) == "termlimit") list(F = NaN, fault = 4) else stop(e)
  })
  failed <- res$fault %in% c(1, 3, 4) || is.na(res$F) || res$F < 0
  list(value = if (failed) NaN else 1 - res$F, fault = res$fault, count = st$count)
}
davies_val <- function(x, lambda) {
  v <- davies_ref(lambda, rep(0, length(lambda)), rep(1L, length(lambda)), 0, x, 10000, 1e-4)$value
  if (is.nan(v)) -1 else v
}

## ---- Liu: the published formula, tail through the truncated Poisson sum -----
## The non-central tail of the program is the complement of a Poisson sum cut
## once a term falls below 1e-5 of the total (see make_fixtures.R); the same
## sum is written out here so that the comparison can be tight.

liu_par <- function(q, lambda) {
  c1 <- sum(lambda); c2 <- sum(lambda^2); c3 <- sum(lambda^3); c4 <- sum(lambda^4)
  s1 <- c3 / c2^1.5; s2 <- c4 / c2^2
  t <- (q - c1) / sqrt(2 * c2)
  if (s1^2 > s2) { a <- 1 / (s1 - sqrt(s1^2 - s2)); d <- s1 * a^3 - a^2; l <- a^2 - 2 * d }
  else { a <- 1 / s1; d <- 0; l <- c2^3 / c3^2 }
  list(qs = t * sqrt(2) * a + l + d, l = l, d = d)
}
liu_ref <- function(q, lambda) {   # the program's tail (truncated series)
  p <- liu_par(q, lambda)
  if (p$qs < 0) return(1)
  1 - cumchn_ref(p$qs, p$l, p$d)
}
liu_exact <- function(q, lambda) { # the same formula with R's own non-central tail
  p <- liu_par(q, lambda)
  pchisq(p$qs, p$l, ncp = p$d, lower.tail = FALSE)
}

## ---- Satterthwaite and saddlepoint ---------------------------------------------
satt <- function(q, lambda, k, lower) {
  w <- rep(lambda, k)
  scale <- sum(w^2) / sum(w); d <- sum(w)^2 / sum(w^2)
  pchisq(q / scale, d, lower.tail = lower)
}
saddle_ref <- function(x, lambda) {
  d <- max(lambda); lambda <- lambda * (1 / d); x <- x / d; n <- length(lambda)
  f <- function(z) sum(lambda / (1 - 2 * z * lambda)) - x
  neg <- lambda[lambda < 0]; pos <- lambda[lambda > 0]
  lower <- if (length(neg)) 0.99999 * max(1 / (2 * neg)) else if (x > sum(lambda)) -0.01 else -n / (2 * x)
  upper <- if (length(pos)) 0.99999 * min(1 / (2 * pos)) else Inf
  z <- uniroot(f, c(lower, upper), tol = 1e-8, maxiter = 1000)$root
  K <- -0.5 * sum(log(1 - 2 * z * lambda))
  w <- sign(z + (z == 0)) * sqrt(2 * (z * x - K))
  v <- z * sqrt(2 * sum(lambda^2 / (1 - 2 * z * lambda)^2))
  pnorm(w + log(v / w) / w, lower.tail = FALSE)
}

## ---- Cases -------------------------------------------------------------------------
sets <- list(
  positive = c(3, 2, 1, 0.5),
  mixed    = c(2, -1, 0.5, -0.3),
  one      = 1,
  small    = seq(0.001, 0.05, length.out = 120),
  equal    = rep(0.7, 5),
  kernel   = c(6.2, 1.9, 0.8, 0.31, 0.12, 0.05, 0.02, 0.007),
  negdom   = c(-3, -1.5, 0.4),
  # Far upper tail where the integration error leaves the value just below 0.
  negtail  = c(1.149255874858629, 0.00040539121205885323, 1.931468532356887,
               -0.0012132336471493423, -0.00025328793545131097, -0.0067720715164353131),
  # Far lower tail where the distribution value comes out just below 0: a failure.
  overone  = c(-0.15732685859197032, 0.96262447849048827, 5.5567547665639561)
)
pts <- list(
  positive = c(0.5, 3, 6.5, 12, 25, 45),
  mixed    = c(-6, -1.5, -0.2, 0.4, 2, 7),
  one      = c(0.05, 1, 3.84, 10, 20),
  small    = c(1.2, 2.5, 3.06, 3.8, 4.7),
  equal    = c(0.8, 2.5, 3.5, 6, 11),
  kernel   = c(0.9, 4, 9.5, 20, 40),
  negdom   = c(-15, -6, -2, 0.5, 2),
  negtail  = 46.987139442844608,
  overone  = -3.3320594488093329
)
rows <- list()
for (nm in names(sets)) {
  lam <- sets[[nm]]
  for (x in pts[[nm]]) {
    allpos <- all(lam > 0)
    rows[[length(rows) + 1]] <- data.frame(
      set = nm, weights = wtxt(lam), x = x,
      exact = imhof(x, lam),
      davies = davies_val(x, lam),
      liu = liu_ref(x, lam), liu_exact = liu_exact(x, lam),
      satt_up = satt(x, lam, 1, FALSE), satt_low = satt(x, lam, 1, TRUE),
      satt2_up = satt(x, lam, 2, FALSE),
      saddle = if (x > 0 || any(lam < 0)) saddle_ref(x, lam) else NA,
      saddle2 = if (x > 0 || any(lam < 0)) saddle_ref(x, rep(lam, 2)) else NA,
      exact2 = if (x > 0) imhof(x, rep(lam, 2)) else NA,
      stringsAsFactors = FALSE)
  }
}
tab <- do.call(rbind, rows)
write_tab(tab, "qf_cases.tsv")
