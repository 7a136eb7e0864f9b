// Least-squares residuals of a phenotype on a design, for the set-up of the
// gene-level tests that take the phenotype adjusted for the covariates.
#pragma once
#include <vector>

#include "linalg/kernel_algebra.h"

// y - X (X'X)^-1 X'y for the n x k design X (one row per sample) and the n
// values y.  (X'X)^-1 is its Cholesky inverse while every pivot keeps more
// than 1e-10 of its diagonal cell.  A design with collinear columns (a pivot
// below that, where the inverse would be rounding noise) takes the
// generalized inverse instead: y minus its projection on the span of the
// columns, found by Gram-Schmidt steps that leave out a column whose part
// outside the earlier ones is below 1e-7 of its length (as R's lm does).  An
// X of another row count than y halts.
std::vector<double> residualize(const RealMatrix& X, const std::vector<double>& Ra_y);
