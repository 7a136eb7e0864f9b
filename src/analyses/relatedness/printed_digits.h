// What the digits of a relatedness file's values say of their precision, and
// the rounding of the file's cells that follows.
//
// A cell is rounded at its last printed digit, or at its sixth significant
// digit where it prints fewer (a "%g" writer drops trailing zeros: it prints
// 0.9999996 as "1").  A cell of 15 or more significant digits holds a
// double (as the shortest text that reads back to it, or R's 15 digits).
// A short value that a double holds exactly ("1", "0.5", "0.25") says
// nothing of its writer by itself: "%.17g" prints 1 as "1" and so does a
// "%g" writer 0.9999996.  Nor does any value alone, but a value of fewer
// than 10 significant digits that no double holds ("0.9999999", "0.333333")
// comes from a writer that rounds: a writer of every digit prints it only
// when the 8 digits after it are all 0, once in 10^8 values, while a
// computed value from a writer that rounds at 7 or 9 digits looks so every
// time.  A family (the samples that its file's non-zero cells join) with
// such a cell is taken as written by a writer that rounds, each of its cells
// rounded by its own digits; a family without one, as no family of a file
// that --makecor writes has, as written with every digit, each of its cells
// exact.  So each family's cells are judged by its own digits, whatever the
// digits of the other families, and a value written with more digits ("1"
// as "1.00000000000000") makes no other cell exact.  A 0 is exact: the
// families are those the file writes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "linalg/cell_rounding.h"
#include "utils/printed_digits.h"

// The rounding of an n x n matrix R read from a text file, cell (i, j)
// printed with the digits F_digits(i, j); the cells of a pair share the
// coarser of their two roundings.
struct TextRounding {
	cCellRounding X_cells;
	int           N_minDigits = 0, N_maxDigits = 0; // over the values other than 0
	uint32_t      N_families  = 0;                  // groups of samples joined by non-zero cells
	uint32_t      N_rounded   = 0;                  // of them those with rounded cells
	double        R_largest   = 0.0;                // the largest bound of a family (cCellRounding's Frobenius norm)
};
TextRounding textRounding(const double* const* R, uint32_t N_n,
                          const std::function<PrintedDigits(uint32_t i, uint32_t j)>& F_digits);
