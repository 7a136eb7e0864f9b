// Both tails and the upper-tail quantile of the non-central chi-square, each
// with the relative accuracy of the central tails it is built from.
//
// The tails are Poisson-weighted sums of central chi-square tails, each tail
// summed on its own from the heaviest Poisson term outward until the Poisson
// mass left cannot change the sum, so a small upper tail (1e-10, 1e-30) keeps
// its digits instead of being one minus a lower tail.  The kernel tests need
// this: their p-values are upper tails of matched non-central chi-squares,
// and their optimal-rho integrand needs a lower tail that is exact far below
// 1e-10 in absolute terms.
//
// No state; safe on several threads at once.
#pragma once

// P(X <= x) and P(X > x) for X non-central chi-square with df > 0 degrees of
// freedom and non-centrality ncp >= 0.  x <= 0 gives 0 and 1, x = +inf 1 and
// 0; infinite df or ncp (the mass at +infinity) 0 and 1 below x = +inf; NaN
// arguments, df <= 0, ncp < 0 or a finite non-centrality too large to sum
// (above 1e7) give NaN in both.
void ncChisqTails(double R_x, double R_df, double R_ncp, double* Rp_lower, double* Rp_upper);
double ncChisqUpper(double R_x, double R_df, double R_ncp);
double ncChisqLower(double R_x, double R_df, double R_ncp);

// The x with P(X > x) = pUpper: 0 for pUpper >= 1, +inf for pUpper <= 0 or
// infinite df or ncp, NaN for invalid arguments.  Solved on the tail that is
// below one half, to a relative accuracy of about 1e-12 in x.
double ncChisqUpperQuantile(double R_pUpper, double R_df, double R_ncp);
