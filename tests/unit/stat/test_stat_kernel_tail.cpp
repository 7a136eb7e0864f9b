// Tails of kernel statistics as the gene tests report them, against the
// independent tails of tests/data/stat/make_kernel_tail_fixtures.R.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "kernel_tail_fixture.h"
#include "stat/qf.h"

namespace TESSIR_TEST_FILE {

namespace {

const char* methodName(uint8_t N_method) {
	return N_method == CHISQ_TAIL_DAVIES ? "davies" : N_method == CHISQ_TAIL_SADDLEPOINT ? "saddlepoint" : "liu";
}

TEST(KernelTail, HoldsItsAccuracyRelativeToTheTail) {
	std::vector<KernelTailCase> Xa = kernelTailCases();
	ASSERT_GE(Xa.size(), 100u);
	int N_saddle = 0;
	for (const KernelTailCase& X : Xa) {
		uint8_t N_method = 0xff;
		double  R_p      = weightedChisqTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size(), &N_method);
		double  R_rel    = R_p / X.R_p - 1.0;
		// The per-row method, for the record of where each one takes over.
		std::printf("%-9s p_ref %-10.3g p %-10.3g rel %+.2e %s\n", X.S_kernel.c_str(), X.R_p, R_p, R_rel,
		            methodName(N_method));
		EXPECT_TRUE(R_p > 0.0 && R_p <= 1.0) << X.S_kernel << " x " << X.R_x;
		EXPECT_LE(std::fabs(R_rel), kernelTailTolerance(X.R_p)) << X.S_kernel << " p " << X.R_p;
		EXPECT_NE(N_method, CHISQ_TAIL_LIU) << X.S_kernel << " p " << X.R_p;
		N_saddle += N_method == CHISQ_TAIL_SADDLEPOINT;
	}
	// The table reaches past what Davies' method can deliver.
	EXPECT_GT(N_saddle, 0);
}

TEST(KernelTail, AboveOneTenthDaviesAnswerStandsUnchanged) {
	for (const KernelTailCase& X : kernelTailCases()) {
		double R_d = davies(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size());
		if (R_d < 0.1) continue;
		uint8_t N_method = 0xff;
		EXPECT_EQ(weightedChisqTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size(), &N_method), R_d);
		EXPECT_EQ(N_method, CHISQ_TAIL_DAVIES);
	}
}

TEST(KernelTail, SaddlepointAloneHoldsFarOut) {
	// The fallback must hold wherever it may be called on, not only on the
	// rows where Davies' method gives up; the references are exact to 1e-7.
	for (const KernelTailCase& X : kernelTailCases()) {
		if (X.R_p > 1e-4) continue;
		double R_p = saddlepointTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size());
		EXPECT_LE(std::fabs(R_p / X.R_p - 1.0), 1e-6) << X.S_kernel << " p " << X.R_p;
	}
}

TEST(KernelTail, SaddlepointMatchesClosedForms) {
	// One weight: a chi-square(1) tail, erfc(sqrt(x/2)); two equal weights:
	// exp(-x/2); four: the chi-square(4) tail exp(-x/2)(1 + x/2); weights
	// {2, 2, -1, -1}: A - B with exponentials of means 4 and 2, whose tail
	// above x > 0 is (2/3) exp(-x/4) (the saddlepoint needs x above the mean, 2).
	struct {
		std::vector<double> Ra_lambda;
		double              R_x, R_exact;
	} Xa[] = {
	    {{1.0}, 60.0, std::erfc(std::sqrt(30.0))},
	    {{1.0}, 400.0, std::erfc(std::sqrt(200.0))},
	    {{2.0}, 120.0, std::erfc(std::sqrt(30.0))},
	    {{1.0, 1.0}, 3.0, std::exp(-1.5)},
	    {{1.0, 1.0}, 50.0, std::exp(-25.0)},
	    {{1.0, 1.0}, 600.0, std::exp(-300.0)},
	    {{0.5, 0.5}, 100.0, std::exp(-100.0)},
	    {{3.0, 3.0, 3.0, 3.0}, 90.0, std::exp(-15.0) * 16.0},
	    {{2.0, 2.0, -1.0, -1.0}, 3.0, 2.0 / 3.0 * std::exp(-0.75)},
	    {{2.0, 2.0, -1.0, -1.0}, 200.0, 2.0 / 3.0 * std::exp(-50.0)},
	    {{-1.0, 2.0, -1.0, 2.0}, 2000.0, 2.0 / 3.0 * std::exp(-500.0)},
	};
	for (const auto& X : Xa) {
		double R_p = saddlepointTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size());
		EXPECT_LE(std::fabs(R_p / X.R_exact - 1.0), 1e-9) << X.Ra_lambda.size() << " weights, x " << X.R_x;
	}
}

TEST(KernelTail, LugannaniRiceStaysWithinAFewPerCent) {
	// The fallback of the saddlepoint method when its integral does not
	// settle: never more than 7% off, and at most 2% above p = 1e-6.
	for (const KernelTailCase& X : kernelTailCases()) {
		double R_p = lugannaniRiceTail(X.R_x, X.Ra_lambda.data(), (uint32_t)X.Ra_lambda.size());
		if (X.R_p > 0.4) {
			EXPECT_TRUE(std::isnan(R_p)) << X.S_kernel; // at or below the mean
			continue;
		}
		EXPECT_LE(std::fabs(R_p / X.R_p - 1.0), X.R_p >= 1e-6 ? 0.02 : 0.07) << X.S_kernel << " p " << X.R_p;
	}
}

TEST(KernelTail, TailBelowTheSmallestDoubleIsThatDouble) {
	// erfc(sqrt(1000)) is about 1e-436: reported as the smallest normal
	// double, an upper bound, never 0.
	std::vector<double> Ra_l = {1.0};
	uint8_t             N_method = 0xff;
	EXPECT_EQ(saddlepointTail(2000.0, Ra_l.data(), 1), std::numeric_limits<double>::min());
	EXPECT_EQ(weightedChisqTail(2000.0, Ra_l.data(), 1, &N_method), std::numeric_limits<double>::min());
	EXPECT_EQ(N_method, CHISQ_TAIL_SADDLEPOINT);
}

TEST(KernelTail, SaddlepointIsNotFormedAtOrBelowTheMean) {
	std::vector<double> Ra_l = {3.0, 2.0, 1.0};
	EXPECT_TRUE(std::isnan(saddlepointTail(6.0, Ra_l.data(), 3)));
	EXPECT_TRUE(std::isnan(saddlepointTail(2.0, Ra_l.data(), 3)));
	EXPECT_TRUE(std::isnan(saddlepointTail(2.0, Ra_l.data(), 0)));
	EXPECT_FALSE(std::isnan(saddlepointTail(30.0, Ra_l.data(), 3)));
}

} // namespace

}  // namespace TESSIR_TEST_FILE
