# Independent upper tails of weighted sums of one-df chi-squares, base R:
# Imhof's integral and the inversion integral along the line through the
# saddlepoint.  Sourced by make_kernel_tail_fixtures.R.
## integrate() at a relative tolerance of 1e-12; a run that reports a
## problem is accepted only when its own error estimate is within the
## tolerance (QUADPACK flags round-off long before that at this setting).
integ <- function(f, a, b, abs.tol) {
  r <- integrate(f, a, b, subdivisions = 10000L, rel.tol = 1e-12, abs.tol = abs.tol, stop.on.error = FALSE)
  if (!(r$abs.error <= max(abs.tol, 1e-10 * abs(r$value)))) stop("integral not converged on [", a, ", ", b, "]: ", r$message, " ", r$abs.error)
  r$value
}
## int_0^inf f for an integrand that oscillates with period 2 pi / x once
## past u0: the head [0, u0] in pieces that halve towards 0; then segments of
## one half-period, whose sums alternate in sign and shrink slowly, so their
## partial sums are averaged repeatedly.
oscIntegral <- function(f, u0, x, abs.tol) {
  br <- c(0, u0 * 2^(-20:0)); s <- 0
  for (i in seq_len(length(br) - 1)) s <- s + integ(f, br[i], br[i + 1], abs.tol)
  h <- pi / x; np <- 600
  parts <- sapply(0:(np - 1), function(k) integ(f, u0 + k * h, u0 + (k + 1) * h, abs.tol / 100))
  cs <- cumsum(parts)
  for (k in 1:200) cs <- 0.5 * (cs[-1] + cs[-length(cs)])
  s + cs[length(cs)]
}
## Imhof: P(Q > x) = 1/2 + (1/pi) int_0^inf sin(theta(u)) / (u rho(u)) du.
imhof <- function(x, lambda) {
  f <- function(u) {
    lu <- outer(lambda, u)
    th <- 0.5 * colSums(atan(lu)) - 0.5 * x * u
    rh <- exp(0.25 * colSums(log1p(lu^2)))
    v <- sin(th) / (u * rh)
    v[u == 0] <- 0.5 * sum(lambda) - 0.5 * x
    v
  }
  s <- oscIntegral(f, 200 / max(lambda), x, 1e-15)
  0.5 + s / pi
}
## Inversion along the vertical line through the saddlepoint zeta > 0:
## P(Q > x) = (1/pi) int_0^inf Re[exp(K(zeta + is) - (zeta + is) x) / (zeta + is)] ds,
## K(t) = -1/2 sum log(1 - 2 t lambda).  The factor exp(K(zeta) - zeta x) is
## taken out, so that the integrand keeps its precision however small p is.
## Returns log10 P.
contour_log10 <- function(x, lambda) {
  zeta <- uniroot(function(z) sum(lambda / (1 - 2 * z * lambda)) - x,
                  c(0, 0.5 / max(lambda) * (1 - 1e-15)), tol = 1e-300)$root
  a0 <- 1 - 2 * zeta * lambda
  K0 <- -0.5 * sum(log(a0)) - zeta * x
  f <- function(s) {
    t <- complex(real = zeta, imaginary = s)
    dk <- -0.5 * colSums(log(1 - 2 * outer(lambda, t) / a0 + 2 * zeta * lambda / a0)) - 1i * s * x
    ## 1 - 2 t l = a0 (1 - 2 i s l / a0)
    dk <- -0.5 * colSums(log(1 - 2i * outer(lambda / a0, s))) - 1i * s * x
    Re(exp(dk) / t)
  }
  ## Past a0 / lambda of the largest weight the amplitude falls as a power of s.
  ## The integral is of the order f(0) times the spread of K at zeta; the
  ## pieces are held to 1e-13 of that.
  scale <- f(0) / sqrt(2 * sum((lambda / a0)^2))
  s <- oscIntegral(f, 200 * min(a0 / lambda), x, 1e-13 * scale)
  (K0 + log(s / pi)) / log(10)
}
