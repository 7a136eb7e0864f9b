// p-value text, base-2 logarithm, the capped Bonferroni product and the
// zero-filled square matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "dev/memmgr.h"
#include "test_paths.h"
#include "utils/numeric.h"

namespace TESSIR_TEST_FILE {

TEST(Numeric, PvalText) {
	const double Inf = std::numeric_limits<double>::infinity();
	struct Case {
		double      p;
		const char* S_want;
	};
	for (Case X : {Case{0, "0.0"}, Case{1, "1.00e-0"}, Case{0.05, "5.00e-2"}, Case{0.000123, "1.23e-4"},
	               Case{5e-324, "4.94e-324"},
	               // a mantissa that rounds up to 10 takes the next exponent
	               Case{0.0999999, "1.00e-1"}, Case{1e-300, "1.00e-300"},
	               // not a probability
	               Case{1.5, "1.5"}, Case{1e300, "1e+300"}, Case{-0.05, "-0.05"}, Case{Inf, "inf"},
	               Case{-Inf, "-inf"}, Case{std::numeric_limits<double>::quiet_NaN(), "nan"}}) {
		char S_buf[64];
		pvalText(X.p, S_buf, sizeof(S_buf));
		EXPECT_STREQ(S_buf, X.S_want) << X.p;
		// A buffer of 6 bytes between guards: the text is cut, the guards stay.
		char S_small[16];
		memset(S_small, '#', sizeof(S_small));
		pvalText(X.p, S_small + 5, 6);
		EXPECT_EQ(std::string(S_small + 5), std::string(X.S_want).substr(0, 5)) << X.p;
		for (int i : {0, 1, 2, 3, 4, 11, 12, 13, 14, 15}) EXPECT_EQ(S_small[i], '#') << X.p << " byte " << i;
	}
}

// 10^-k for k = 1..323, every binary exponent of the subnormals, mantissas
// that round up to 10 and a log-uniform sample down to the smallest double,
// against R's formatC (tests/data/numeric/make_pval_text.R).
TEST(Numeric, PvalTextAgainstR) {
	std::ifstream H_in(std::string(testDataDir()) + "/numeric/pval_text.tsv");
	ASSERT_TRUE(H_in) << "pval_text.tsv";
	std::string S_line;
	std::getline(H_in, S_line); // header
	size_t N_rows = 0, N_subnormal = 0;
	while (std::getline(H_in, S_line)) {
		size_t      N_tab = S_line.find('\t');
		std::string S_p = S_line.substr(0, N_tab), S_want = S_line.substr(N_tab + 1);
		double      p = strtod(S_p.c_str(), nullptr);
		char        S_buf[64];
		pvalText(p, S_buf, sizeof(S_buf));
		EXPECT_EQ(std::string(S_buf), S_want) << S_p;
		N_rows++;
		N_subnormal += p < std::numeric_limits<double>::min();
	}
	EXPECT_GE(N_rows, 1399u);
	EXPECT_GE(N_subnormal, 60u);
}

TEST(Numeric, LogBase2AndBonferroniCap) {
	for (double x : {1.0, 2.0, 8.0, 0.5, 1024.0, 3.0})
		EXPECT_NEAR(logBase2(x), std::log2(x), 4e-16 * std::max(1.0, std::fabs(std::log2(x)))) << x;
	struct Case {
		double  p;
		int32_t n;
		double  want;
	};
	for (Case X : {Case{0.02, 100, 1}, Case{0.001, 100, 0.1}, Case{0.01, 100, 1}, Case{0.3, 0, 0}, Case{0.25, 3, 0.75}})
		EXPECT_DOUBLE_EQ(bonferroniCap(X.p, X.n), X.want) << X.p << " x " << X.n;
}

TEST(Numeric, SquareMatrixShellIsZeroFilled) {
	const uint32_t N = 37;
	// Freed rows of the same size, left non-zero, are what the allocator is
	// likely to hand out next.
	double** Ra_dirty = _sseMatrix(N, N);
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j < N; j++) Ra_dirty[i][j] = 1.5;
	deallocMatrix(Ra_dirty, N, true);
	double** Ra_mat = squareMatrixShell(nullptr, N);
	for (uint32_t i = 0; i < N; i++)
		for (uint32_t j = 0; j < N; j++) ASSERT_EQ(Ra_mat[i][j], 0.0) << i << "," << j;
	deallocMatrix(Ra_mat, N, true);
}

}  // namespace TESSIR_TEST_FILE
