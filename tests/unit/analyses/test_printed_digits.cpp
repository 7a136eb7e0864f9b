// What the digits of a relatedness file's values say of their precision: a
// token's own digits, and the rounding of a file's cells family by family,
// so that the same values written with other digits in one family, or in
// another, leave each family's rounding as its own digits give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/relatedness/printed_digits.h"

namespace TESSIR_TEST_FILE {

// Each token: its significant digits and last digit, whether a double holds
// it, whether its digits show a writer that rounds (fewer than 10 digits
// that no double holds), the exponent of its rounding and the unit of its
// last digit (as the agreement of a pair's two values takes it).
TEST(PrintedDigits, ATokensDigitsSayItsPrecision) {
	const struct {
		const char* S_tok;
		int         N_sig, N_last;
		bool        B_held, B_exact, B_shows;
		int         N_exp;
		double      R_unit;
	} Xa_case[] = {
	    {"1", 1, 0, true, false, false, -5, -1e-5},
	    {"0.5", 1, -1, true, false, false, -6, 0.1},
	    {"0.500", 3, -3, true, false, false, -6, 1e-3},
	    {"-0.125", 3, -3, true, false, false, -6, 1e-3},
	    {"1500", 4, 0, true, false, false, -2, -1e-2},
	    {"0.001953125", 7, -9, true, false, false, -9, 1e-9},   // 2^-9
	    {"7.62939453125e-06", 12, -17, true, false, false, -17, 1e-17}, // 2^-17
	    {"1.0000000", 8, -7, true, false, false, -7, 1e-7},
	    {"0.9999999", 7, -7, false, false, true, -7, 1e-7},
	    {"0.999999", 6, -6, false, false, true, -6, 1e-6},
	    {"0.9999", 4, -4, false, false, true, -6, 1e-4},
	    {"0.1", 1, -1, false, false, true, -6, 0.1},
	    {"2e-05", 1, -5, false, false, true, -10, -1e-10},
	    {"1.5e-03", 2, -4, false, false, true, -8, 1e-4},
	    {"1.00000000000000", 15, -14, true, true, false, -14, 1e-14},
	    {"0.98213753836283624", 17, -17, false, true, false, -17, 1e-17},
	    // %.17g of a value whose last three digits are 0: no writer that rounds.
	    {"0.15686425860181", 14, -14, false, false, false, -14, 1e-14},
	    {"0.123456789", 9, -9, false, false, true, -9, 1e-9},
	    {"0", 0, 0, true, true, false, -6, 0.0},
	    {"0.000", 0, -3, true, true, false, -9, 1e-3},
	};
	for (const auto& X_c : Xa_case) {
		PrintedDigits D = printedDigits(X_c.S_tok);
		EXPECT_EQ(D.N_sig, X_c.N_sig) << X_c.S_tok;
		EXPECT_EQ(D.N_last, X_c.N_last) << X_c.S_tok;
		EXPECT_EQ(D.held(), X_c.B_held) << X_c.S_tok;
		EXPECT_EQ(D.exact(), X_c.B_exact) << X_c.S_tok;
		EXPECT_EQ(D.showsRounding(), X_c.B_shows) << X_c.S_tok;
		if (!D.exact()) {
			EXPECT_EQ(D.roundingExp(), X_c.N_exp) << X_c.S_tok;
		}
		EXPECT_NEAR(D.unit(), X_c.R_unit, 1e-9 * std::fabs(X_c.R_unit)) << X_c.S_tok;
		// How far the value it stands for may lie: half its rounding unit.
		EXPECT_NEAR(D.halfUnit(), D.N_sig ? 0.5 * std::pow(10.0, X_c.N_exp) : 0.0, 1e-9 * std::pow(10.0, X_c.N_exp))
		    << X_c.S_tok;
	}
}

namespace {

// A file's cells as text, and its rounding by textRounding.
struct cFile {
	std::vector<std::vector<std::string>> Sa;
	std::vector<std::vector<double>>      Ra;
	std::vector<double*>                  Ra_rows;
	TextRounding                          X;
	explicit cFile(std::vector<std::vector<std::string>> Sa_cells) : Sa(std::move(Sa_cells)) {
		for (const auto& Sa_row : Sa) {
			Ra.emplace_back();
			for (const std::string& S : Sa_row) Ra.back().push_back(strtod(S.c_str(), nullptr));
		}
		for (auto& Ra_row : Ra) Ra_rows.push_back(Ra_row.data());
		X = textRounding(Ra_rows.data(), (uint32_t)Ra.size(),
		                 [&](uint32_t i, uint32_t j) { return printedDigits(Sa[i][j]); });
	}
	double cell(uint32_t i, uint32_t j) const { return X.X_cells.cell(i, j, Ra[i][j]); }
};

// Parents 0 and 1 of MZ twins 2 and 3 written twin (0.9999999 or 1), a
// parent and child 4 and 5, an unrelated sample 6, and a pair 7 and 8
// written as a "%g" writer writes a third; S_diag the diagonal of the
// samples Na_diag.
std::vector<std::vector<std::string>> study(const std::string& S_twin, const std::string& S_diag,
                                            const std::vector<uint32_t>& Na_diag) {
	std::vector<std::vector<std::string>> Sa(9, std::vector<std::string>(9, "0"));
	for (uint32_t i = 0; i < 9; i++) Sa[i][i] = "1";
	for (uint32_t p : {0u, 1u})
		for (uint32_t c : {2u, 3u}) Sa[p][c] = Sa[c][p] = "0.5";
	Sa[2][3] = Sa[3][2] = S_twin;
	Sa[4][5] = Sa[5][4] = "0.5";
	Sa[7][8] = Sa[8][7] = "0.333333";
	for (uint32_t i : Na_diag) Sa[i][i] = S_diag;
	return Sa;
}

} // namespace

// The twins' family shows a writer that rounds (0.9999999): its cells are
// rounded, "1" at its sixth digit; so is the pair written to six digits;
// the parent and child and the unrelated sample, written only in values
// that a double holds, are exact.  Written with other digits ("1" as "1.00000000000000"
// or "1.0000000"), in the twins' family or in another, every family keeps
// the rounding its own digits give it: a cell of 15 digits is exact, but
// makes no other cell exact.
TEST(PrintedDigits, EachFamilyIsRoundedByItsOwnDigits) {
	const cFile X_written(study("0.9999999", "1", {}));
	EXPECT_EQ(X_written.X.N_families, 4u);
	EXPECT_EQ(X_written.X.N_rounded, 2u);
	EXPECT_EQ(X_written.X.N_minDigits, 1);
	EXPECT_EQ(X_written.X.N_maxDigits, 7);
	EXPECT_DOUBLE_EQ(X_written.cell(2, 2), 5e-6);
	EXPECT_DOUBLE_EQ(X_written.cell(3, 2), 5e-8);
	EXPECT_DOUBLE_EQ(X_written.cell(0, 2), 5e-7);
	EXPECT_DOUBLE_EQ(X_written.cell(8, 7), 5e-7);
	EXPECT_DOUBLE_EQ(X_written.cell(7, 7), 5e-6);
	for (uint32_t i : {4u, 5u, 6u}) EXPECT_EQ(X_written.cell(i, i), 0.0) << i;
	EXPECT_EQ(X_written.cell(5, 4), 0.0);
	EXPECT_EQ(X_written.cell(6, 2), 0.0);
	// The twins' family: 4 diagonal cells of 5e-6, 8 cells of 0.5 at 5e-7, 2 of the twins at 5e-8.
	EXPECT_NEAR(X_written.X.R_largest, std::sqrt(4 * 25e-12 + 8 * 25e-14 + 2 * 25e-16), 1e-18);

	const struct {
		const char*           S_what;
		std::string           S_diag;
		std::vector<uint32_t> Na_diag;
		uint32_t              N_rounded;
	} Xa_sibling[] = {
	    {"a twin's diagonal of 15 digits", "1.00000000000000", {2}, 2},
	    {"every diagonal of 15 digits", "1.00000000000000", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 2},
	    {"the other families' diagonals of 8 digits", "1.0000000", {4, 5, 6, 7, 8}, 2},
	    {"a parent's diagonal of 8 digits", "1.0000000", {0}, 2},
	};
	for (const auto& X_s : Xa_sibling) {
		const cFile X(study("0.9999999", X_s.S_diag, X_s.Na_diag));
		EXPECT_EQ(X.X.N_rounded, X_s.N_rounded) << X_s.S_what;
		for (uint32_t i = 0; i < 9; i++)
			for (uint32_t j = 0; j < 9; j++) {
				// A cell rewritten keeps the rounding of its new digits; every other its own.
				bool   B_rewritten = i == j && std::find(X_s.Na_diag.begin(), X_s.Na_diag.end(), i) != X_s.Na_diag.end();
				double R_expect    = X_written.cell(i, j);
				if (B_rewritten) R_expect = (printedDigits(X_s.S_diag).exact() || (i >= 4 && i <= 6)) ? 0.0 : 5e-8;
				EXPECT_DOUBLE_EQ(X.cell(i, j), R_expect) << X_s.S_what << ": cell " << i << "," << j;
			}
	}
	// MZ twins written 1, as a pedigree gives them, in values that a double
	// holds: their family shows no rounding and is exact.
	const cFile X_pedigree(study("1", "1", {}));
	EXPECT_EQ(X_pedigree.X.N_rounded, 1u); // the pair written to six digits
	EXPECT_EQ(X_pedigree.cell(2, 2), 0.0);
	EXPECT_EQ(X_pedigree.cell(3, 2), 0.0);
}

// A file as --makecor writes it ("%.17g"): 17 digits, fewer where the last
// are 0, or a short value that a double holds exactly.  No value shows a
// writer that rounds, and every cell is exact.  The two cells of a pair share the
// coarser rounding of their two texts.
TEST(PrintedDigits, AFileOfEveryDigitIsExactAndAPairTakesItsCoarserCell) {
	const cFile X_makecor({{"1", "0.5", "0.12345678901234566", "0"},
	                       {"0.5", "1.0000000000000002", "0.25", "0"},
	                       {"0.12345678901234566", "0.25", "0.99999999999999989", "0.15686425860181"},
	                       {"0", "0", "0.15686425860181", "1"}});
	EXPECT_EQ(X_makecor.X.N_rounded, 0u);
	EXPECT_TRUE(X_makecor.X.X_cells.exact());
	EXPECT_EQ(X_makecor.X.N_maxDigits, 17);
	const cFile X_pair({{"1", "0.5"}, {"0.500000000", "0.99"}});
	EXPECT_EQ(X_pair.X.N_rounded, 1u);
	EXPECT_DOUBLE_EQ(X_pair.cell(1, 0), 5e-7);
	EXPECT_DOUBLE_EQ(X_pair.cell(0, 1), 5e-7);
}

} // namespace TESSIR_TEST_FILE
